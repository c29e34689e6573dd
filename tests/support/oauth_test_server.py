#!/usr/bin/env python3
"""A loopback OAuth 2.0 server for the sign-in tests, strict where a real one is: the consent
page needs PKCE (S256) and a loopback redirect, a code is good once and only with its verifier
and redirect URI, a refresh token only until it is revoked. Prints its port on the first line of
its output, then serves until it is stopped or its lifetime runs out. Every token it makes holds
"SECRET", so tests can look for tokens where they must not be.

Paths:
  GET  /authorize   the consent page: agrees at once and redirects back with a code. The login
                    hint picks the user: "deny@example.com" refuses, "forged@example.com" answers
                    with another state, "plain@example.com" has no names and no picture.
  POST /token       authorization_code and refresh_token grants; ID tokens carry the granted
                    scope and hosted domain as claims; "server_code" when "audience" was asked.
  POST /revoke      revokes a refresh token.
  GET  /stats       JSON: the consent requests' parameters and the revoked tokens.
"""
import argparse
import base64
import hashlib
import json
import os
import secrets
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
CODES = {}
REFRESH = {}
REVOKED = []
CONSENTS = []
CLIENT_ID = None


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def token(kind):
    return kind + "-SECRET-" + secrets.token_urlsafe(12)


def id_token(grant):
    claims = {"iss": "loopback", "aud": CLIENT_ID, "sub": grant["sub"], "email": grant["email"],
              "scope": grant["scope"]}
    if grant["email"] != "plain@example.com":
        claims.update({"name": "Ada Lovelace", "given_name": "Ada", "family_name": "Lovelace",
                       "picture": "https://lh3.example/a/ada=s96-c"})
    if grant.get("hd"):
        claims["hd"] = grant["hd"]
    head = b64url(json.dumps({"alg": "none"}).encode())
    return head + "." + b64url(json.dumps(claims).encode()) + ".SECRETsig"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type="application/json", extra=()):
        data = body.encode() if isinstance(body, str) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        if url.path == "/stats":
            with LOCK:
                self.send(200, {"consents": CONSENTS, "revoked": REVOKED})
            return
        if url.path != "/authorize":
            self.send(404, {"error": "not_found"})
            return
        redirect = query.get("redirect_uri", "")
        problems = [name for name, ok in [
            ("response_type", query.get("response_type") == "code"),
            ("client_id", query.get("client_id") == CLIENT_ID),
            ("redirect_uri", redirect.startswith("http://127.0.0.1:")),
            ("code_challenge_method", query.get("code_challenge_method") == "S256"),
            ("code_challenge", len(query.get("code_challenge", "")) == 43),
            ("state", bool(query.get("state"))),
            ("scope", "openid" in query.get("scope", "").split(" ")),
        ] if not ok]
        if problems:
            self.send(400, {"error": "invalid_request", "error_description": " ".join(problems)})
            return
        hint = query.get("login_hint", "ada@example.com")
        with LOCK:
            CONSENTS.append({k: v for k, v in query.items()
                             if k not in ("state", "code_challenge", "redirect_uri")})
        answer = {"state": query["state"]}
        if hint == "deny@example.com":
            answer["error"] = "access_denied"
        else:
            code = token("code")
            with LOCK:
                CODES[code] = {"challenge": query["code_challenge"], "redirect": redirect,
                               "email": hint, "sub": "sub-" + hint.split("@")[0],
                               "scope": query["scope"], "audience": query.get("audience"),
                               "hd": query.get("hd")}
            answer["code"] = code
            if hint == "forged@example.com":
                answer["state"] = "forged"
        self.send(302, "", "text/plain",
                  [("Location", redirect + "?" + urllib.parse.urlencode(answer))])

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode()))
        if self.path == "/revoke":
            with LOCK:
                known = form.get("token") in REFRESH
                if known:
                    REVOKED.append(form["token"])
                    del REFRESH[form["token"]]
            self.send(200 if known else 400, {} if known else {"error": "invalid_token"})
            return
        if self.path != "/token":
            self.send(404, {"error": "not_found"})
            return
        if form.get("client_id") != CLIENT_ID:
            self.send(401, {"error": "invalid_client"})
            return
        grant_type = form.get("grant_type")
        with LOCK:
            if grant_type == "authorization_code":
                grant = CODES.pop(form.get("code", ""), None)
                verifier = form.get("code_verifier", "").encode()
                if (grant is None or grant["redirect"] != form.get("redirect_uri")
                        or b64url(hashlib.sha256(verifier).digest()) != grant["challenge"]):
                    self.send(400, {"error": "invalid_grant", "error_description": "bad code"})
                    return
                refresh = token("rt")
                REFRESH[refresh] = grant
                answer = {"access_token": token("at"), "token_type": "Bearer", "expires_in": 3599,
                          "refresh_token": refresh, "id_token": id_token(grant)}
                if grant["audience"]:
                    answer["server_code"] = token("sc")
            elif grant_type == "refresh_token":
                grant = REFRESH.get(form.get("refresh_token", ""))
                if grant is None:
                    self.send(400, {"error": "invalid_grant",
                                    "error_description": "Token has been expired or revoked."})
                    return
                answer = {"access_token": token("at"), "token_type": "Bearer",
                          "expires_in": 3599, "id_token": id_token(grant)}
            else:
                self.send(400, {"error": "unsupported_grant_type"})
                return
        self.send(200, answer, extra=[("Cache-Control", "no-store")])


def main():
    global CLIENT_ID
    parser = argparse.ArgumentParser()
    parser.add_argument("--client-id", required=True)
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    CLIENT_ID = args.client_id
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    # Stops by itself even when the test that started it could not.
    threading.Timer(args.lifetime, lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    main()

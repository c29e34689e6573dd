#!/usr/bin/env python3
"""A loopback HTTP(S) server for the tests. Prints its port on the first line of its output,
then serves until it is stopped or its lifetime runs out.

Paths:
  /status/N             answers N with the text "status N"
  /redirect?to=U&code=C  answers C (default 302) with Location U
  /text?charset=C&hex=H  answers the bytes H (hex) as text/plain, with the charset when given
  /gzip?size=N           answers N zero bytes gzip-compressed (Content-Encoding: gzip)
  /bytes?size=N          answers N bytes of a fixed pattern; &chunked=1 without a length
  /slow?delay=S          waits S seconds, then answers "late"
  /trickle?size=N        answers N bytes with their length, 64 KiB every tenth of a second
  /echo                  answers JSON: method, path, headers and the body's length and text
  /upload                reads the body; answers JSON: length, sha256, content type, headers
                         and, for multipart bodies, the parts (name, filename, length, sha256)
  /cookie/set?v=X        sets the cookie "c=X"; /cookie/get answers the Cookie header
"""
import argparse
import gzip
import hashlib
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PATTERN = bytes(range(256)) * 256


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type="text/plain", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = bytearray()
            while True:
                size = int(self.rfile.readline().strip().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    return bytes(body)
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length) if length else b""

    def stream_body(self, digest):
        """Reads the body in pieces into the digest; answers its length."""
        length = int(self.headers.get("Content-Length", "0"))
        left = length
        while left:
            piece = self.rfile.read(min(left, 1 << 20))
            if not piece:
                break
            digest.update(piece)
            left -= len(piece)
        return length - left

    def handle_any(self):
        try:
            self.serve()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client went away: aborts and timeouts are what the tests do

    def serve(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        path = url.path
        if path.startswith("/status/"):
            code = int(path.split("/")[2])
            self.read_body()
            self.send_body(code, ("status %d" % code).encode())
        elif path == "/redirect":
            self.read_body()
            self.send_body(int(query.get("code", "302")), b"moved",
                           extra=[("Location", query["to"])])
        elif path == "/text":
            content_type = "text/plain"
            if "charset" in query:
                content_type += "; charset=" + query["charset"]
            self.send_body(200, bytes.fromhex(query.get("hex", "")), content_type)
        elif path == "/gzip":
            body = gzip.compress(b"\0" * int(query["size"]))
            self.send_body(200, body, extra=[("Content-Encoding", "gzip")])
        elif path == "/bytes":
            self.serve_bytes(int(query["size"]), query.get("chunked") == "1")
        elif path == "/trickle":
            self.serve_trickle(int(query["size"]))
        elif path == "/slow":
            time.sleep(float(query.get("delay", "5")))
            self.send_body(200, b"late")
        elif path == "/echo":
            body = self.read_body()
            answer = {"method": self.command, "path": self.path,
                      "headers": [[k, v] for k, v in self.headers.items()],
                      "length": len(body), "text": body.decode("latin-1")}
            self.send_body(200, json.dumps(answer).encode(), "application/json")
        elif path == "/upload":
            self.serve_upload()
        elif path == "/cookie/set":
            self.send_body(200, b"set", extra=[("Set-Cookie", "c=%s; Path=/" % query["v"])])
        elif path == "/cookie/get":
            self.send_body(200, self.headers.get("Cookie", "").encode())
        else:
            self.send_body(404, b"no such path")

    def serve_bytes(self, size, chunked):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        if self.command == "HEAD":
            return
        left = size
        while left:
            piece = PATTERN[:min(left, len(PATTERN))]
            if chunked:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            else:
                self.wfile.write(piece)
            left -= len(piece)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")

    def serve_trickle(self, size):
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        left = size
        while left:
            piece = PATTERN[:min(left, 65536)]
            self.wfile.write(piece)
            self.wfile.flush()
            left -= len(piece)
            time.sleep(0.1)

    def serve_upload(self):
        content_type = self.headers.get("Content-Type", "")
        answer = {"contentType": content_type,
                  "headers": [[k, v] for k, v in self.headers.items()]}
        if content_type.startswith("multipart/form-data"):
            body = self.read_body()
            answer["length"] = len(body)
            answer["parts"] = parse_multipart(body, content_type)
        else:
            digest = hashlib.sha256()
            if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
                body = self.read_body()
                digest.update(body)
                answer["length"] = len(body)
            else:
                answer["length"] = self.stream_body(digest)
            answer["sha256"] = digest.hexdigest()
        self.send_body(200, json.dumps(answer).encode(), "application/json")

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_HEAD = do_OPTIONS = handle_any


def parse_multipart(body, content_type):
    boundary = content_type.split("boundary=", 1)[1].encode()
    parts = []
    for chunk in body.split(b"--" + boundary)[1:]:
        if chunk.startswith(b"--"):
            break
        head, _, data = chunk[2:].partition(b"\r\n\r\n")
        data = data[:-2]
        part = {"head": head.decode("latin-1"), "length": len(data),
                "sha256": hashlib.sha256(data).hexdigest(), "text": data.decode("latin-1")[:200]}
        parts.append(part)
    return parts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--client-ca")
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        if args.client_ca:
            context.verify_mode = ssl.CERT_REQUIRED
            context.load_verify_locations(args.client_ca)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    # Stops by itself even when the test that started it could not.
    threading.Timer(args.lifetime, lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    main()

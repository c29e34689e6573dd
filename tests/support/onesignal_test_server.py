#!/usr/bin/env python3
"""A loopback stand-in for the push service's REST API (the /api/v1 paths the push client uses)
and for the push server behind a UnifiedPush endpoint. Prints its port on the first line of its
output, then serves until it is stopped or its lifetime runs out.

A posted notification goes to each included player's endpoint. Endpoints of this server,
http://127.0.0.1:<port>/push/<service>/<token>, are delivered the way a distributor delivers: a
Message call on the app's UnifiedPush connector on the bus given with --bus. The message is the
notification as JSON: notificationId, title, body, additionalData, launchURL. A tags write
that adds tags is answered after 0.3 s.

  GET /stats   JSON: the players with their fields and tags, outcomes, live activity calls,
               deliveries
"""
import argparse
import json
import os
import subprocess
import threading
import time
import urllib.parse
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
PLAYERS = {}
OUTCOMES = []
ACTIVITIES = []
DELIVERIES = []
EMAIL_LOGOUTS = []
ARGS = None


def deliver(endpoint, message):
    prefix = "http://127.0.0.1:%d/push/" % ARGS.port
    if not endpoint.startswith(prefix):
        return False
    service, token = endpoint[len(prefix):].split("/", 1)
    data = json.dumps(message).encode()
    result = subprocess.run(
        ["dbus-send", "--bus=" + ARGS.bus, "--type=method_call", "--print-reply",
         "--dest=" + service, "/org/unifiedpush/Connector", "org.unifiedpush.Connector1.Message",
         "string:" + token, "array:byte:" + ",".join(str(b) for b in data),
         "string:" + message["notificationId"]],
        capture_output=True, timeout=20)
    with LOCK:
        DELIVERIES.append({"service": service, "ok": result.returncode == 0,
                           "error": result.stderr.decode()[:200]})
    return result.returncode == 0


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def body(self):
        length = int(self.headers.get("Content-Length", "0"))
        return json.loads(self.rfile.read(length) or b"{}")

    def parts(self):
        return [p for p in urllib.parse.urlsplit(self.path).path.split("/") if p][2:]

    def do_GET(self):
        if self.path == "/stats":
            with LOCK:
                self.send(200, {"players": PLAYERS, "outcomes": OUTCOMES,
                                "activities": ACTIVITIES, "deliveries": DELIVERIES,
                                "emailLogouts": EMAIL_LOGOUTS})
            return
        parts = self.parts()
        with LOCK:
            if len(parts) == 2 and parts[0] == "players" and parts[1] in PLAYERS:
                self.send(200, PLAYERS[parts[1]])
                return
        self.send(404, {"errors": ["not found"]})

    def do_PUT(self):
        parts, body = self.parts(), self.body()
        if any(value != "" for value in body.get("tags", {}).values()):
            # Adding tags is slow here, so a client that sends its next call before this one is
            # answered has the service apply them out of order.
            time.sleep(0.3)
        with LOCK:
            if len(parts) != 2 or parts[0] != "players" or parts[1] not in PLAYERS:
                self.send(400, {"errors": ["No user with this id found"]})
                return
            player = PLAYERS[parts[1]]
            for key, value in body.items():
                if key == "tags":
                    tags = player.setdefault("tags", {})
                    for tag, tag_value in value.items():
                        if tag_value == "":
                            tags.pop(tag, None)
                        else:
                            tags[tag] = tag_value
                else:
                    player[key] = value
        self.send(200, {"success": True})

    def do_DELETE(self):
        parts = self.parts()
        with LOCK:
            ACTIVITIES.append({"method": "DELETE", "path": parts})
        self.send(200, {"success": True})

    def do_POST(self):
        parts, body = self.parts(), self.body()
        if body.get("app_id") != ARGS.app_id:
            self.send(400, {"errors": ["app_id not found"]})
            return
        if parts == ["notifications"]:
            self.notification(body)
            return
        with LOCK:
            if parts == ["players"]:
                player_id = str(uuid.uuid4())
                PLAYERS[player_id] = dict(body)
                self.send(200, {"success": True, "id": player_id})
            elif len(parts) == 3 and parts[0] == "players" and parts[2] == "email_logout":
                EMAIL_LOGOUTS.append(dict(body, player=parts[1]))
                self.send(200, {"success": True})
            elif parts == ["outcomes", "measure"]:
                OUTCOMES.append(body)
                self.send(200, {})
            elif len(parts) >= 3 and parts[0] == "apps":
                ACTIVITIES.append({"method": "POST", "path": parts, "body": body})
                self.send(200, {"success": True})
            else:
                self.send(404, {"errors": ["not found"]})

    def notification(self, body):
        if self.headers.get("Authorization") != "Basic " + ARGS.key:
            self.send(400, {"errors": ["Please include a case-sensitive header of "
                                       "Authorization: Basic <YOUR-REST-API-KEY-HERE>"]})
            return
        ids = body.get("include_player_ids", [])
        with LOCK:
            endpoints = [PLAYERS[i].get("identifier", "") for i in ids if i in PLAYERS]
        unknown = [i for i in ids if i not in PLAYERS]
        if not ids or unknown:
            self.send(400, {"errors": {"invalid_player_ids": unknown}})
            return
        notification_id = str(uuid.uuid4())
        message = {"notificationId": notification_id,
                   "title": body.get("headings", {}).get("en"),
                   "body": body.get("contents", {}).get("en"),
                   "additionalData": body.get("data"), "launchURL": body.get("url")}
        recipients = sum(1 for endpoint in endpoints if deliver(endpoint, message))
        self.send(200, {"id": notification_id, "recipients": recipients})


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--app-id", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--bus", required=True)
    parser.add_argument("--lifetime", type=float, default=300)
    ARGS = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    ARGS.port = server.server_address[1]
    print(ARGS.port, flush=True)
    # Stops by itself even when the test that started it could not.
    threading.Timer(ARGS.lifetime, lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    main()

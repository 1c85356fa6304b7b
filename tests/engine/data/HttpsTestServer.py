#!/usr/bin/env python3
"""Loopback HTTPS server for the engine's HTTP client tests.

Listens on 127.0.0.1 only, on ephemeral ports, one listener per --tls/--plain option.
Prints "<name> <port>" for each listener, then "ready". Exits when its standard input
closes, so it never outlives the test process that started it.

Routes (the same on every listener):
  /ok.json         200, a small JSON object that also echoes the Content-Type received
  /echo            200, JSON with the method, Content-Type and body received
  /missing         404 with an HTML page
  /hang            accepts the request and never answers
  /big             200 with a 64 KiB body and a Content-Length
  /big-stream      200 with a 64 KiB body and no Content-Length (ends at close)
  /redirect/N      N redirects in a row, then /ok.json
  /redirect-plain  redirect to /ok.json on the plain listener
"""
import argparse
import http.server
import json
import os
import socketserver
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
from tls_server import TlsServer  # noqa: E402

BIG_BYTES = 64 * 1024
stop = threading.Event()
ports = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"  # one request per connection; a body may end at close
    disable_nagle_algorithm = True  # headers and body go out in separate writes

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.route()

    def do_POST(self):
        self.route()

    def do_PUT(self):
        self.route()

    def reply(self, status, body, content_type="application/json", length=True):
        data = body if isinstance(body, bytes) else body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def route(self):
        length = int(self.headers.get("Content-Length") or 0)
        received = self.rfile.read(length) if length > 0 else b""
        path = self.path.split("?", 1)[0]
        content_type = self.headers.get("Content-Type")
        if path == "/ok.json":
            self.reply(200, json.dumps({"Ios": True, "Android": False, "scene2level1": 4,
                                        "receivedContentType": content_type}))
        elif path == "/echo":
            self.reply(200, json.dumps({"method": self.command, "contentType": content_type,
                                        "body": received.decode("utf-8", "replace")}))
        elif path == "/missing":
            self.reply(404, "<html><body><h1>404 Not Found</h1></body></html>", "text/html")
        elif path == "/hang":
            stop.wait()
        elif path == "/big":
            self.reply(200, b"x" * BIG_BYTES, "text/plain")
        elif path == "/big-stream":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.end_headers()
            for _ in range(BIG_BYTES // 1024):
                self.wfile.write(b"y" * 1024)
        elif path.startswith("/redirect/"):
            left = int(path[len("/redirect/"):] or 0)
            self.redirect("/ok.json" if left <= 1 else "/redirect/%d" % (left - 1))
        elif path == "/redirect-plain":
            self.redirect("http://127.0.0.1:%d/ok.json" % ports.get("plain", 1))
        else:
            self.reply(404, "<html><body>no such page</body></html>", "text/html")

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()


class PlainServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def handle_error(self, request, client_address):
        pass  # clients that give up early are part of the tests


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", nargs=3, action="append", default=[], metavar=("NAME", "CERT", "KEY"))
    parser.add_argument("--plain", action="append", default=[], metavar="NAME")
    args = parser.parse_args()

    servers = []
    for name in args.plain:
        servers.append((name, PlainServer(("127.0.0.1", 0), Handler)))
    for name, cert, key in args.tls:
        servers.append((name, TlsServer(("127.0.0.1", 0), Handler, cert, key)))
    for name, server in servers:
        ports[name] = server.server_address[1]
        threading.Thread(target=server.serve_forever, daemon=True).start()
    for name, server in servers:
        print("%s %d" % (name, ports[name]), flush=True)
    print("ready", flush=True)

    sys.stdin.read()  # returns when the test process closes the pipe or dies
    stop.set()
    os._exit(0)


if __name__ == "__main__":
    main()

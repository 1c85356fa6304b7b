#!/usr/bin/env python3
"""Development host for the remote ad configuration: a static HTTPS file host on loopback.

At every start it makes its own certificate authority and a server certificate for
127.0.0.1 and localhost (with the openssl command), then serves the files of one folder.
The game trusts it when given the CA file:

    python3 scripts/config-host.py                      # content/remote/ads-on on port 8443
    build/glimmerquest --platform android --remote-host 127.0.0.1:8443 --ca-file <the CA file it prints>

Options: --example NAME (a folder of content/remote), or --serve DIR (any folder); --port N
(0 picks a free one); --state DIR (where the CA and certificate go; default a temporary folder
removed at exit); --quit-with-stdin (exit when standard input closes, for a parent process).

On standard output it prints "port <n>", "ca <file>" and "ready", one per line; requests are
logged on standard error. Only GET and HEAD of files inside the folder are answered; anything
else gets the folder's 404.html (or a plain page) with the status 404. Every answer allows any
page's origin (CORS), and the browser's preflight OPTIONS is answered, so that the browser build
can read the files too (its browser must trust the printed CA).
"""
import argparse
import http.server
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import urllib.parse

from tls_server import TlsServer

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(ROOT, "content", "remote")
TYPES = {".json": "application/json", ".html": "text/html; charset=utf-8", ".txt": "text/plain; charset=utf-8"}
DEFAULT_404 = b"<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>\n"


def make_certificates(state):
    """A fresh CA and a server certificate it signs, valid for two days."""
    ca_key, ca = os.path.join(state, "ca.key"), os.path.join(state, "ca.pem")
    key, cert = os.path.join(state, "server.key"), os.path.join(state, "server.pem")
    common = ["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2"]
    steps = [
        common + ["-x509", "-keyout", ca_key, "-out", ca, "-subj", "/CN=GlimmerQuest development CA",
                  "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
        common + ["-keyout", key, "-out", cert, "-subj", "/CN=localhost", "-CA", ca, "-CAkey", ca_key,
                  "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-addext", "basicConstraints=CA:FALSE",
                  "-addext", "extendedKeyUsage=serverAuth"],
    ]
    for step in steps:
        done = subprocess.run(step, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            sys.exit("config-host: openssl failed (is it installed?):\n" + done.stdout.decode("utf-8", "replace"))
    os.chmod(ca_key, 0o600)
    os.chmod(key, 0o600)
    return ca, cert, key


def handler_for(folder):
    folder = os.path.realpath(folder)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"
        server_version = "GlimmerQuestConfigHost"
        sys_version = ""

        def log_message(self, fmt, *args):
            sys.stderr.write("config-host: %s\n" % (fmt % args))

        def do_GET(self):
            self.answer(send_body=True)

        def do_HEAD(self):
            self.answer(send_body=False)

        def do_OPTIONS(self):
            # A page's fetch with a Content-Type header asks first whether it may send it.
            self.send_response(204)
            self.send_cors_headers()
            self.send_header("Access-Control-Allow-Methods", "GET, HEAD")
            self.send_header("Access-Control-Allow-Headers", "Content-Type")
            self.send_header("Content-Length", "0")
            self.end_headers()

        def send_cors_headers(self):
            self.send_header("Access-Control-Allow-Origin", "*")

        def file_for(self, raw_path):
            """The file inside the folder that the path names, or None."""
            path = urllib.parse.unquote(urllib.parse.urlsplit(raw_path).path)
            parts = [p for p in path.split("/") if p]
            if not parts or any(p in (".", "..") or "\\" in p or "\0" in p for p in parts):
                return None
            candidate = os.path.realpath(os.path.join(folder, *parts))
            if os.path.commonpath([candidate, folder]) != folder or not os.path.isfile(candidate):
                return None
            return candidate

        def answer(self, send_body):
            name = self.file_for(self.path)
            status = 200
            if name is None:
                status = 404
                page = os.path.join(folder, "404.html")
                body = open(page, "rb").read() if os.path.isfile(page) else DEFAULT_404
                content_type = TYPES[".html"]
            else:
                body = open(name, "rb").read()
                content_type = TYPES.get(os.path.splitext(name)[1], "application/octet-stream")
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.send_cors_headers()
            self.end_headers()
            if send_body:
                self.wfile.write(body)

    return Handler


def main():
    parser = argparse.ArgumentParser(description="Serve the remote ad configuration over HTTPS on loopback.")
    which = parser.add_mutually_exclusive_group()
    which.add_argument("--example", default="ads-on",
                       help="folder of content/remote to serve: " + ", ".join(sorted(os.listdir(EXAMPLES))))
    which.add_argument("--serve", metavar="DIR", help="serve this folder instead")
    parser.add_argument("--port", type=int, default=8443, help="port on 127.0.0.1 (0: a free one); default 8443")
    parser.add_argument("--state", metavar="DIR", help="folder for the CA and certificate (default: temporary)")
    parser.add_argument("--quit-with-stdin", action="store_true", help="exit when standard input closes")
    args = parser.parse_args()

    folder = args.serve or os.path.join(EXAMPLES, args.example)
    if not os.path.isdir(folder):
        sys.exit("config-host: no folder %s" % folder)
    made_state = args.state is None
    state = tempfile.mkdtemp(prefix="gq-config-host-") if made_state else args.state
    os.makedirs(state, exist_ok=True)

    def clean_up(*_):
        if made_state:
            shutil.rmtree(state, ignore_errors=True)
        os._exit(0)

    signal.signal(signal.SIGTERM, clean_up)
    signal.signal(signal.SIGINT, clean_up)

    ca, cert, key = make_certificates(state)
    try:
        server = TlsServer(("127.0.0.1", args.port), handler_for(folder), cert, key)
    except OSError as e:
        sys.stderr.write("config-host: cannot listen on 127.0.0.1:%d: %s\n" % (args.port, e))
        clean_up()
    port = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()

    sys.stderr.write("config-host: serving %s at https://127.0.0.1:%d/\n" % (os.path.realpath(folder), port))
    sys.stderr.write("config-host: play against it with\n  build/glimmerquest --platform android "
                     "--remote-host 127.0.0.1:%d --ca-file %s\n" % (port, ca))
    print("port %d" % port, flush=True)
    print("ca %s" % ca, flush=True)
    print("ready", flush=True)

    if args.quit_with_stdin:
        sys.stdin.read()
    else:
        while True:
            signal.pause()
    clean_up()


if __name__ == "__main__":
    main()

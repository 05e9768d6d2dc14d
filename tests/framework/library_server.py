#!/usr/bin/env python3
"""A library server for the tests: serves a folder over HTTP (or HTTPS) on
127.0.0.1 only, answers scripted statuses for some paths, holds others
without an answer, and records every request.

  library_server.py --root DIR --log FILE [--status PATH=CODE ...]
                    [--stall PATH ...] [--tls CERT KEY]

Binds 127.0.0.1 on a free port and prints "port N" on one line of standard
output once it accepts requests. Each request appends one line
"GET <path>" to the log file (flushed at once). --status answers PATH with
CODE and no body (a 3xx with a Location pointing elsewhere on this server);
--stall PATH never answers that path until the server ends. Ends on SIGTERM.
"""
import argparse
import http.server
import os
import signal
import socketserver
import ssl
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    statuses = {}
    stalls = set()
    log_path = ""
    lock = threading.Lock()

    def log_message(self, fmt, *args):
        pass

    def record(self):
        with self.lock:
            with open(self.log_path, "a") as f:
                f.write("GET %s\n" % self.path)
                f.flush()

    def do_GET(self):
        self.record()
        path = self.path.split("?", 1)[0]
        if path in self.stalls:
            threading.Event().wait()
            return
        code = self.statuses.get(path)
        if code is not None:
            self.send_response(code)
            if 300 <= code < 400:
                self.send_header("Location", "/moved" + path)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main(argv):
    parser = argparse.ArgumentParser(description="library server for tests")
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--status", action="append", default=[])
    parser.add_argument("--stall", action="append", default=[])
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = parser.parse_args(argv)
    for item in args.status:
        path, code = item.rsplit("=", 1)
        Handler.statuses[path] = int(code)
    Handler.stalls = set(args.stall)
    Handler.log_path = args.log
    open(args.log, "a").close()
    root = os.path.abspath(args.root)

    def handler(*a, **kw):
        return Handler(*a, directory=root, **kw)

    server = Server(("127.0.0.1", 0), handler)
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    sys.stdout.write("port %d\n" % server.server_address[1])
    sys.stdout.flush()
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""The grid URL tests' HTTP server: binds 127.0.0.1 on a free port, prints the port on stdout and
logs every request path on stderr. Serves the files of DIR, and these paths of its own:

  /stall.xml       accepts and never answers
  /slow.xml        headers and 10 bytes, then nothing
  /big.xml         2 MiB with Content-Length
  /bigchunked.xml  2 MiB without Content-Length (the body ends when the connection closes)
  /redirect.xml    302 to /book.xml
  /loop.xml        302 to itself

    http_fixture.py DIR
"""
import http.server
import os
import socketserver
import sys
import time

ROOT = sys.argv[1]
BIG = 2 * 1024 * 1024


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        sys.stderr.write(path + "\n")
        sys.stderr.flush()
        if path == "/stall.xml":
            time.sleep(3600)
        elif path == "/slow.xml":
            self.head(200, 1000)
            self.wfile.write(b"<?xml vers")
            self.wfile.flush()
            time.sleep(3600)
        elif path in ("/big.xml", "/bigchunked.xml"):
            self.head(200, BIG if path == "/big.xml" else None)
            chunk = b"x" * 65536
            for _ in range(BIG // len(chunk)):
                self.wfile.write(chunk)
        elif path == "/redirect.xml":
            self.redirect("/book.xml")
        elif path == "/loop.xml":
            self.redirect("/loop.xml")
        else:
            name = os.path.basename(path)
            full = os.path.join(ROOT, name)
            if not name or not os.path.isfile(full):
                self.head(404, 0)
                return
            with open(full, "rb") as f:
                data = f.read()
            self.head(200, len(data))
            self.wfile.write(data)

    def head(self, status, length):
        self.send_response(status)
        self.send_header("Content-Type", "application/xml")
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()

    def redirect(self, to):
        self.send_response(302)
        self.send_header("Location", to)
        self.send_header("Content-Length", "0")
        self.end_headers()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The HTTP peer of the HTTP client tests and benchmark: standard library only.

Prints its port on the first line of standard output, then serves until killed.
Usage: http_peer.py FOLDER [CERT KEY]   (with CERT and KEY it speaks TLS)

Paths:
  /hello            "hello world", the header X-Twice sent twice
  /bytes/N          N bytes with Content-Length ("chunked/N": chunked; "slow/N": in 4 KiB
                    blocks 50 ms apart, with Content-Length)
  /huge-length      announces Content-Length 2^40, sends 5 bytes and closes
  /truncated        announces Content-Length 100, sends "partial" and closes
  /big-header       a header line of 10 MiB
  /redirect         302 to /final (each with a header of its own); /redirect-ftp: 302 to ftp://
  /hold/KEY         answers once /release/KEY or /release/all has been asked for
  /stall            headers, then nothing for 20 s
  /echo             the request as received: request line, header lines, blank line, body
  /file/NAME        the file NAME from FOLDER
"""
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time

FOLDER = sys.argv[1]
HOLDS = {}
HOLDS_LOCK = threading.Lock()
RELEASE_ALL = threading.Event()
BODIES = {}


def hold_event(key):
    with HOLDS_LOCK:
        return HOLDS.setdefault(key, threading.Event())


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, status=200, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        path = self.path
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if path == "/hello":
            self.send_body(b"hello world", headers=[("X-Twice", "first"), ("X-Twice", "second")])
        elif path.startswith("/bytes/"):
            # Made once: the benchmark times the transfer, not the peer's allocation.
            n = int(path[7:])
            if n not in BODIES:
                BODIES[n] = b"x" * n
            self.send_body(BODIES[n])
        elif path.startswith("/chunked/"):
            n = int(path[9:])
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            block = b"y" * 8192
            while n > 0:
                part = block[: min(n, len(block))]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                n -= len(part)
            self.wfile.write(b"0\r\n\r\n")
        elif path.startswith("/slow/"):
            n = int(path[6:])
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            while n > 0:
                part = min(n, 4096)
                self.wfile.write(b"s" * part)
                self.wfile.flush()
                n -= part
                time.sleep(0.05)
        elif path == "/huge-length":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 40))
            self.end_headers()
            self.wfile.write(b"abcde")
            self.wfile.flush()
            self.close_connection = True
        elif path == "/truncated":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"partial")
            self.wfile.flush()
            self.close_connection = True
        elif path == "/big-header":
            self.send_response(200)
            self.send_header("X-Big", "b" * (10 << 20))
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")
            self.close_connection = True
        elif path == "/no-content":
            self.send_response(204)
            self.end_headers()
        elif path == "/redirect":
            self.send_body(b"moved", 302, [("Location", "/final"), ("X-Redirect", "yes")])
        elif path == "/redirect-ftp":
            self.send_body(b"moved", 302, [("Location", "ftp://127.0.0.1/x")])
        elif path == "/final":
            self.send_body(b"final", headers=[("X-Final", "yes")])
        elif path.startswith("/hold/"):
            event = hold_event(path[6:])
            deadline = time.time() + 30
            while not (event.is_set() or RELEASE_ALL.is_set()) and time.time() < deadline:
                event.wait(0.02)
            self.send_body(b"held")
        elif path.startswith("/release/"):
            if path[9:] == "all":
                RELEASE_ALL.set()
            else:
                hold_event(path[9:]).set()
            self.send_body(b"released")
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            time.sleep(20)
        elif path == "/echo":
            lines = [self.requestline] + ["%s: %s" % (k, v) for k, v in self.headers.items()]
            self.send_body(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)
        elif path.startswith("/file/"):
            with open(os.path.join(FOLDER, os.path.basename(path[6:])), "rb") as f:
                self.send_body(f.read())
        else:
            self.send_body(b"missing", 404)

    do_GET = do_POST = do_PUT = do_DELETE = handle_any

    def handle_one_request(self):
        # Verbs in any case ("get") reach the same handler.
        try:
            return super().handle_one_request()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def __getattr__(self, name):
        if name.startswith("do_"):
            return self.handle_any
        raise AttributeError(name)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    request_queue_size = 64


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()

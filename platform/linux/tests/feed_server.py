#!/usr/bin/env python3
"""Serves a folder over HTTPS on 127.0.0.1 for the release feed's tests.

Usage: feed_server.py CERT KEY FOLDER
Prints the port it listens on, then serves until it is killed. Two paths
misbehave as hostile servers do: /trickle.json sends a small feed one byte
every quarter second, /flood.json sends a feed without a length that never
ends.
"""
import http.server
import ssl
import sys
import time

FEED = b'{"version": "9.9", "releaseNotes": "https://a/n", "download": "https://a/d"}'

cert, key, root = sys.argv[1:4]


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def do_GET(self):
        if self.path == "/trickle.json":
            self.send_response(200)
            self.send_header("Content-Length", str(len(FEED)))
            self.end_headers()
            for i in range(len(FEED)):
                self.wfile.write(FEED[i:i + 1])
                self.wfile.flush()
                time.sleep(0.25)
        elif self.path == "/flood.json":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b'{"version": "')
            chunk = b"9" * 65536
            for _ in range(16384):  # 1 GB, unless the client hangs up first
                self.wfile.write(chunk)
            self.close_connection = True
        else:
            super().do_GET()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()

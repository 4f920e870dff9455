#!/usr/bin/env python3
"""Serves a folder over HTTPS on 127.0.0.1 for the release feed's tests.

Usage: feed_server.py CERT KEY FOLDER
Prints the port it listens on, then serves until it is killed.
"""
import http.server
import ssl
import sys

cert, key, root = sys.argv[1:4]


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()

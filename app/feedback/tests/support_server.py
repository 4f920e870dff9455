#!/usr/bin/env python3
"""A stand-in for the feedback endpoint, for tests.

support_server.py FOLDER SECRET

Makes a throw-away certificate authority and a certificate for 127.0.0.1 in
FOLDER (openssl), serves HTTPS on 127.0.0.1 at a free port, and prints
"CA <path>" and "PORT <n>". For each request it reads one line from standard
input, the answer:
  STATUS BODY          that answer
  hang                 never answer
  trickle STATUS BODY  that answer, one byte of the body every quarter second
  huge STATUS BYTES    a JSON message of BYTES bytes, with its length
  flood STATUS BYTES   the same without a length, ended by closing
and prints the request as one JSON line: method, path, headers in order,
body, and whether the signature verifies with SECRET (checked here with
Python's hmac).
"""
import hashlib
import hmac
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time

folder, secret = sys.argv[1], sys.argv[2].encode()
lock = threading.Lock()


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def make_certificates():
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, cert = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "server.ext")
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *curve, "-keyout", ca_key, "-out", ca, "-days", "2",
            "-subj", "/CN=Lumelo throw-away test CA")
    openssl("req", *curve, "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
            "-out", cert, "-days", "2", "-extfile", ext)
    return ca, cert, key


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        timestamp = self.headers.get("X-Support-Timestamp", "")
        expected = hmac.new(secret, timestamp.encode() + b"\n" + body, hashlib.sha256).hexdigest()
        with lock:
            answer = sys.stdin.readline().rstrip("\n")
            record = {
                "method": self.command,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("utf-8", "replace"),
                "signature_ok": hmac.compare_digest(
                    expected, self.headers.get("X-Support-Signature", "")),
            }
            print(json.dumps(record), flush=True)
        if answer == "hang":
            time.sleep(3600)
            return
        kind, _, rest = answer.partition(" ")
        if kind in ("huge", "flood"):
            status, _, size = rest.partition(" ")
            self.send_huge(int(status), int(size), with_length=kind == "huge")
            return
        trickle = kind == "trickle"
        status, _, text = (rest if trickle else answer).partition(" ")
        data = text.encode()
        self.send_response(int(status))
        if data:
            self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if not trickle:
            self.wfile.write(data)
            return
        for i in range(len(data)):
            self.wfile.write(data[i:i + 1])
            self.wfile.flush()
            time.sleep(0.25)

    def send_huge(self, status, size, with_length):
        head, tail = b'{"message":"', b'"}'
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        if with_length:
            self.send_header("Content-Length", str(size))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        chunk = b"x" * 65536
        try:
            self.wfile.write(head)
            left = size - len(head) - len(tail)
            while left > 0:
                self.wfile.write(chunk[:left])
                left -= len(chunk)
            self.wfile.write(tail)
        except OSError:
            pass  # the client stopped reading

    def log_message(self, *args):
        pass


ca, cert, key = make_certificates()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print("CA", ca, flush=True)
print("PORT", server.server_address[1], flush=True)
server.serve_forever()

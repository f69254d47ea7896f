#!/usr/bin/python3
# SPDX-License-Identifier: LicenseRef-Quor
"""An inbox service on 127.0.0.1 that behaves like a real one on a bad day.

Written apart from the C++ stand-in of the tests: its own HTTP/1.1 over Python's ssl,
its own storage, and faults taken from a rules file that is read again on every request.

    inbox_peer.py --dir DIR [--port N] [--cert-name NAME] [--days D]

Writes DIR/port (the port, once listening), DIR/<NAME>.pem (the certificate, made at
start for IP 127.0.0.1 unless it exists) and appends one JSON line per exchange to
DIR/exchanges.jsonl. DIR/rules.json (optional) is a list of faults:

    {"method": "PUT", "path": "^/blob/", "times": 1, "skip": 0,
     "action": "drop_mid_body" | "short_body" | "unframed_short" | "long_body" | "drop_request" | "status" | "close" | "hang"
               | "lost_answer" (served, then answered with "status" and "body" instead),
     "status": 503, "headers": {"Retry-After": "1"}, "body": "...", "delay": 0.5,
     "chunked": true, "gzip": true, "json_extra": {...}, "json_replace": {...}}

A rule matches a request by method and path (a regular expression); "skip" lets that
many matching requests pass first; "times" limits how often it acts (absent: always).
A rule without "action" changes the normal answer: "delay" before it, "chunked" or
"gzip" transfer, "duplicate_items" (every listed parcel twice), "json_extra" keys added, "json_replace" keys replaced (null removes
nothing: it sets JSON null). State (codes, parcels, parts) lives in memory.
"""
import argparse
import base64
import gzip
import http.server
import json
import os
import re
import secrets
import socket
import ssl
import subprocess
import threading
import time
import urllib.parse

DAMM = [
    [0, 3, 1, 7, 5, 9, 8, 6, 4, 2], [7, 0, 9, 2, 1, 5, 4, 8, 6, 3], [4, 2, 0, 6, 8, 7, 1, 3, 5, 9],
    [1, 7, 5, 0, 9, 8, 3, 4, 2, 6], [6, 1, 2, 3, 0, 4, 5, 9, 7, 8], [3, 6, 7, 4, 2, 0, 9, 5, 8, 1],
    [5, 8, 6, 9, 7, 2, 0, 1, 3, 4], [8, 9, 4, 5, 3, 6, 2, 0, 1, 7], [9, 4, 3, 8, 6, 1, 7, 2, 0, 5],
    [2, 5, 8, 1, 4, 3, 6, 7, 9, 0]]


def damm_code(five):
    interim = 0
    for c in five:
        interim = DAMM[interim][int(c)]
    return five + str(interim)


class Store:
    def __init__(self):
        self.lock = threading.Lock()
        self.codes = {}      # code -> {"email", "public_key"}
        self.by_email = {}   # email -> code
        self.parcels = {}    # item -> parcel dict
        self.chunk_bytes = None


class Rules:
    def __init__(self, path):
        self.path = path
        self.stamp = None
        self.rules = []
        self.seen = []
        self.lock = threading.Lock()

    def match(self, method, path):
        with self.lock:
            try:
                stamp = os.stat(self.path).st_mtime_ns
            except FileNotFoundError:
                stamp = None
            if stamp != self.stamp:
                self.stamp = stamp
                self.rules = json.load(open(self.path)) if stamp is not None else []
                self.seen = [0] * len(self.rules)
            for i, rule in enumerate(self.rules):
                if rule.get("method", method) != method or not re.search(rule.get("path", ""), path):
                    continue
                self.seen[i] += 1
                n = self.seen[i] - rule.get("skip", 0)
                if n < 1 or ("times" in rule and n > rule["times"]):
                    continue
                return rule
        return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "inbox-peer"

    def log_message(self, *args):
        pass

    # --- plumbing -------------------------------------------------------------------
    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().strip().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def record(self, status, note=""):
        line = {"t": time.time(), "method": self.command, "path": self.path, "status": status, "note": note,
                "bytes": len(self.body)}
        with open(os.path.join(self.server.dir, "exchanges.jsonl"), "a") as f:
            f.write(json.dumps(line) + "\n")

    def answer(self, status, body, rule=None, content_type="application/json"):
        rule = rule or {}
        if isinstance(body, (dict, list)):
            if isinstance(body, dict):
                body = dict(body)
                if rule.get("duplicate_items") and "items" in body:
                    body["items"] = body["items"] * 2
                body.update(rule.get("json_extra", {}))
                body.update(rule.get("json_replace", {}))
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        if rule.get("delay"):
            time.sleep(rule["delay"])
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for k, v in rule.get("headers", {}).items():
            self.send_header(k, v)
        if rule.get("gzip"):
            body = gzip.compress(body)
            self.send_header("Content-Encoding", "gzip")
        if rule.get("chunked"):
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(body), 7):
                piece = body[i:i + 7]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        self.wfile.flush()
        self.record(status, "chunked" if rule.get("chunked") else "")

    def fault(self, rule, normal):
        """Acts out a rule with an action; `normal` gives (status, body) of the true answer."""
        action = rule["action"]
        if rule.get("delay"):
            time.sleep(rule["delay"])
        if action == "status":
            body = rule.get("body", {"ok": False, "status": "busy"})
            return self.answer(rule["status"], body, {"headers": rule.get("headers", {})},
                               rule.get("content_type", "application/json"))
        if action == "hang":
            time.sleep(rule.get("seconds", 3600))
            self.close_connection = True
            return self.record(0, "hang")
        if action == "close":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return self.record(0, "closed")
        status, body = normal()
        if action == "lost_answer":
            # The service did the work; its answer is lost on the way back (a gateway's page instead).
            return self.answer(rule["status"], rule.get("body", "<html>Bad Gateway</html>"), {},
                               rule.get("content_type", "text/html"))
        if isinstance(body, dict):
            body = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if action == "unframed_short":
            # No length and no chunks: the body ends where the connection does, here too early.
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return self.record(status, "unframed short")
        if action == "long_body":
            self.send_header("Content-Length", str(max(0, len(body) - 5)))
            self.end_headers()
            self.wfile.write(body + b"TRAILING-GARBAGE")
            self.wfile.flush()
            self.close_connection = True
            return self.record(status, "long")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        cut = len(body) // 2
        self.wfile.write(body[:cut])
        self.wfile.flush()
        if action == "short_body":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return self.record(status, "short")
        # drop_mid_body: reset the connection after half the body
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        self.close_connection = True
        self.connection.close()
        return self.record(status, "dropped")

    def dispatch(self):
        path = urllib.parse.urlsplit(self.path).path
        rule = self.server.rules.match(self.command, path)
        if rule and rule.get("action") == "drop_request":
            # The network goes while the request body is on its way.
            self.body = self.rfile.read(int(self.headers.get("Content-Length", "0")) // 2)
            self.close_connection = True
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            self.connection.close()
            return self.record(0, "request dropped")
        self.body = self.read_body()
        normal = lambda: self.serve(path)
        if rule and "action" in rule:
            return self.fault(rule, normal)
        status, body = normal()
        ctype = "application/octet-stream" if isinstance(body, bytes) else "application/json"
        self.answer(status, body, rule, ctype)

    do_GET = do_POST = do_PUT = dispatch

    # --- the service ----------------------------------------------------------------
    def base(self):
        return "https://127.0.0.1:%d" % self.server.server_port

    def serve(self, path):
        st = self.server.store
        with st.lock:
            if self.command == "GET" and path.startswith("/inbox/to/"):
                code = urllib.parse.unquote(path[len("/inbox/to/"):])
                entry = st.codes.get(code)
                if not entry:
                    return 404, {"ok": False, "status": "not_found"}
                return 200, {"ok": True, "public_key": entry["public_key"]}
            if path.startswith("/blob/"):
                return self.blob(st, path)
            if self.command != "POST":
                return 405, {"ok": False}
            try:
                req = json.loads(self.body)
            except ValueError:
                return 400, {"ok": False, "status": "bad_request"}
            call = getattr(self, "call_" + path.strip("/").replace("inbox/", ""), None)
            if call is None:
                return 404, {"ok": False, "status": "not_found"}
            return call(st, req)

    def call_code(self, st, req):
        email = req.get("email")
        if not email or not req.get("device_token"):
            return 200, {"ok": False, "status": "denied"}
        code = st.by_email.get(email)
        if code is None or req.get("rotate"):
            while True:
                code = damm_code("%05d" % secrets.randbelow(100000))
                if code not in st.codes:
                    break
            st.by_email[email] = code
        st.codes[code] = {"email": email, "public_key": req["public_key"]}
        return 200, {"ok": True, "code": code}

    def call_list(self, st, req):
        key = req.get("public_key")
        items = []
        for p in st.parcels.values():
            if p["ready"] and not p["done"] and st.codes.get(p["code"], {}).get("public_key") == key:
                items.append({"item": p["item"], "sender_key": p["sender_key"], "salt": p["salt"],
                              "meta": p["meta"], "parts": p["parts"], "bytes": p["bytes"],
                              "ready_at": p["ready_at"], "from_quor": True})
        return 200, {"ok": True, "items": items, "other_mac": 0, "stale": 0}

    def call_fetch(self, st, req):
        p = st.parcels.get(req.get("item"))
        if not p or not p["ready"]:
            return 200, {"ok": False, "status": "not_found"}
        return 200, {"ok": True, "url": "%s/blob/%s/%d" % (self.base(), p["item"], req["index"])}

    def call_done(self, st, req):
        p = st.parcels.get(req.get("item"))
        if not p:
            return 200, {"ok": False, "status": "not_found"}
        p["done"] = True
        return 200, {"ok": True}

    def call_upload(self, st, req):
        if req.get("code") not in st.codes:
            return 200, {"ok": False, "status": "not_found"}
        item = "it" + secrets.token_hex(6)
        st.parcels[item] = {"item": item, "token": secrets.token_hex(8), "code": req["code"],
                            "sender_key": req["sender_key"], "salt": req["salt"], "meta": req["meta"],
                            "blobs": {}, "parts": 0, "bytes": 0, "ready": False, "done": False,
                            "ready_at": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())}
        reply = {"ok": True, "item": item, "token": st.parcels[item]["token"]}
        if st.chunk_bytes:
            reply["chunk_bytes"] = st.chunk_bytes
        return 200, reply

    def call_part(self, st, req):
        p = st.parcels.get(req.get("item"))
        if not p or p["token"] != req.get("token"):
            return 200, {"ok": False, "status": "denied"}
        return 200, {"ok": True, "url": "%s/blob/%s/%d?t=%s" % (self.base(), p["item"], req["index"], p["token"])}

    def call_finish(self, st, req):
        p = st.parcels.get(req.get("item"))
        if not p or p["token"] != req.get("token"):
            return 200, {"ok": False, "status": "denied"}
        n = req.get("parts", 0)
        if any(i not in p["blobs"] for i in range(n)):
            return 200, {"ok": False, "status": "incomplete"}
        p["parts"] = n
        p["bytes"] = sum(len(p["blobs"][i]) for i in range(n))
        p["ready"] = True
        return 200, {"ok": True}

    def blob(self, st, path):
        parts = path.split("/")
        p = st.parcels.get(parts[2]) if len(parts) == 4 else None
        if not p:
            return 404, b"no such blob"
        index = int(parts[3])
        if self.command == "PUT":
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            if query.get("t", [""])[0] != p["token"]:
                return 403, b"bad signature"
            p["blobs"][index] = self.body
            return 200, b""
        if index not in p["blobs"]:
            return 404, b"no such blob"
        return 200, p["blobs"][index]


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def make_expired_certificate(cert, key):
    import datetime
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID
    import ipaddress
    private = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")])
    now = datetime.datetime.now(datetime.timezone.utc)
    made = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(private.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=30)).not_valid_after(now - datetime.timedelta(days=1))
            .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), False)
            .add_extension(x509.BasicConstraints(ca=True, path_length=None), True)
            .sign(private, hashes.SHA256()))
    open(cert, "wb").write(made.public_bytes(serialization.Encoding.PEM))
    open(key, "wb").write(private.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                                serialization.NoEncryption()))


def make_certificate(directory, name, days, expired=False):
    cert = os.path.join(directory, name + ".pem")
    key = os.path.join(directory, name + ".key")
    if expired and not os.path.exists(cert):
        make_expired_certificate(cert, key)
    if not os.path.exists(cert):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                        "-nodes", "-keyout", key, "-out", cert, "-days", str(days), "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
    return cert, key


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--cert-name", default="peer")
    ap.add_argument("--days", type=int, default=2)
    ap.add_argument("--chunk-bytes", type=int, default=0)
    ap.add_argument("--expired", action="store_true")
    a = ap.parse_args()
    cert, key = make_certificate(a.dir, a.cert_name, a.days, a.expired)
    server = Server(("127.0.0.1", a.port), Handler)
    server.dir = a.dir
    server.store = Store()
    server.store.chunk_bytes = a.chunk_bytes or None
    server.rules = Rules(os.path.join(a.dir, "rules.json"))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(os.path.join(a.dir, "port.tmp"), "w") as f:
        f.write(str(server.server_port))
    os.replace(os.path.join(a.dir, "port.tmp"), os.path.join(a.dir, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()

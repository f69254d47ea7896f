#!/usr/bin/python3
# SPDX-License-Identifier: LicenseRef-Quor
"""A plain HTTP CONNECT proxy on 127.0.0.1, as clinics put between their machines and the net.

    connect_proxy.py --dir DIR

Writes DIR/port once listening and appends "CONNECT host:port" to DIR/tunnels for every
tunnel it opens; the bytes inside the tunnel (TLS) are passed on untouched.
"""
import argparse
import os
import socket
import socketserver
import threading


class Tunnel(socketserver.BaseRequestHandler):
    def handle(self):
        head = b""
        while b"\r\n\r\n" not in head:
            data = self.request.recv(4096)
            if not data:
                return
            head += data
        line = head.split(b"\r\n", 1)[0].decode("latin-1")
        method, target = line.split(" ")[:2]
        with open(os.path.join(self.server.dir, "tunnels"), "a") as f:
            f.write("%s %s\n" % (method, target))
        if method != "CONNECT":
            self.request.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        host, port = target.rsplit(":", 1)
        try:
            upstream = socket.create_connection((host, int(port)), timeout=10)
        except OSError:
            self.request.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        rest = head.split(b"\r\n\r\n", 1)[1]
        if rest:
            upstream.sendall(rest)

        def pump(a, b):
            try:
                while True:
                    data = a.recv(65536)
                    if not data:
                        break
                    b.sendall(data)
            except OSError:
                pass
            finally:
                try:
                    b.shutdown(socket.SHUT_WR)
                except OSError:
                    pass

        other = threading.Thread(target=pump, args=(upstream, self.request), daemon=True)
        other.start()
        pump(self.request, upstream)
        other.join()
        upstream.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    a = ap.parse_args()
    server = Server(("127.0.0.1", 0), Tunnel)
    server.dir = a.dir
    with open(os.path.join(a.dir, "port.tmp"), "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(os.path.join(a.dir, "port.tmp"), os.path.join(a.dir, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()

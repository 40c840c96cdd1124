#!/usr/bin/env python3
"""Loopback servers for the socket layer's tests.

    loopback_servers.py MODE PORT_FILE

Listens on 127.0.0.1 at an ephemeral port, writes the port number into
PORT_FILE (atomically) and serves until PORT_FILE is deleted, or for at most
60 seconds. Modes:
  lines          scripted line server: the client's first line picks a script
  http           a small HTTP server (http.server) answering GET /hello
  socks5         SOCKS5 proxy (CONNECT, no login)
  socks5-auth    SOCKS5 proxy that requires the login u / p
  socks5-refuse  SOCKS5 proxy that accepts no method (255)
  socks4         SOCKS4/4a proxy (CONNECT)
  connect        HTTP CONNECT proxy
  connect-auth   HTTP CONNECT proxy that requires Basic u:p
  connect-407    HTTP CONNECT proxy that always answers 407
  garbage        answers anything with an endless stream of bytes without a line end
"""
import base64
import http.server
import os
import select
import socket
import struct
import sys
import threading
import time

LIFETIME = 60


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def recv_line(conn):
    data = b""
    while not data.endswith(b"\n"):
        chunk = conn.recv(1)
        if not chunk:
            break
        data += chunk
    return data


def relay(a, b):
    def pump(src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        for s in (dst,):
            try:
                s.shutdown(socket.SHUT_WR)
            except OSError:
                pass
    t = threading.Thread(target=pump, args=(b, a), daemon=True)
    t.start()
    pump(a, b)
    t.join(5)


def serve_lines(conn):
    command = recv_line(conn).strip()
    if command == b"THREE":
        conn.sendall(b"one\r\ntwo\r\nthree\r\n")
    elif command == b"MIXED":
        conn.sendall(b"a\rb\nc\r\nd\n\re\r")
        time.sleep(0.3)
        conn.sendall(b"\nf\r\n")
    elif command == b"LONG":
        conn.sendall(b"x" * 20)
    elif command == b"PARTIAL":
        time.sleep(2.0)
        conn.sendall(b"1234")
    elif command.startswith(b"BLOCK "):
        n = int(command.split()[1])
        conn.sendall(bytes(i % 251 for i in range(n)))
        return
    elif command == b"ECHO":
        while True:
            data = conn.recv(65536)
            if not data:
                return
            conn.sendall(data)
    time.sleep(5)


def socks5_address(conn, atyp):
    if atyp == 1:
        return socket.inet_ntoa(recv_exact(conn, 4))
    if atyp == 3:
        return recv_exact(conn, recv_exact(conn, 1)[0]).decode()
    if atyp == 4:
        return socket.inet_ntop(socket.AF_INET6, recv_exact(conn, 16))
    raise ValueError("address type")


def socks5_bound_address(target):
    """The reply's address type, address and port of the connection made."""
    host, port = target.getsockname()[:2]
    if target.family == socket.AF_INET6:
        return b"\x04" + socket.inet_pton(socket.AF_INET6, host) + struct.pack(">H", port)
    return b"\x01" + socket.inet_aton(host) + struct.pack(">H", port)


def serve_socks5(conn, need_login=False, refuse=False):
    version, count = recv_exact(conn, 2)
    methods = recv_exact(conn, count)
    if refuse or version != 5:
        conn.sendall(b"\x05\xff")
        return
    if need_login:
        if 2 not in methods:
            conn.sendall(b"\x05\xff")
            return
        conn.sendall(b"\x05\x02")
        recv_exact(conn, 1)
        user = recv_exact(conn, recv_exact(conn, 1)[0])
        password = recv_exact(conn, recv_exact(conn, 1)[0])
        if (user, password) != (b"u", b"p"):
            conn.sendall(b"\x01\x01")
            return
        conn.sendall(b"\x01\x00")
    else:
        conn.sendall(b"\x05\x00")
    _, command, _, atyp = recv_exact(conn, 4)
    host = socks5_address(conn, atyp)
    port = struct.unpack(">H", recv_exact(conn, 2))[0]
    if command == 3:
        udp_relay(conn)
        return
    if command != 1:
        conn.sendall(b"\x05\x07\x00\x01" + bytes(6))
        return
    try:
        target = socket.create_connection((host, port), timeout=5)
    except OSError:
        conn.sendall(b"\x05\x05\x00\x01" + bytes(6))
        return
    conn.sendall(b"\x05\x00\x00" + socks5_bound_address(target))
    relay(conn, target)


def udp_relay(conn):
    """SOCKS5 UDP ASSOCIATE: relays datagrams while the control connection lives."""
    relay_sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    relay_sock.bind(("127.0.0.1", 0))
    conn.sendall(b"\x05\x00\x00\x01" + socket.inet_aton("127.0.0.1") + struct.pack(">H", relay_sock.getsockname()[1]))
    client = None
    try:
        while True:
            ready, _, _ = select.select([conn, relay_sock], [], [], 10)
            if not ready:
                return
            if conn in ready and not conn.recv(1):
                return
            if relay_sock not in ready:
                continue
            data, source = relay_sock.recvfrom(65536)
            if client is None or source == client:
                client = source
                if len(data) < 10 or data[3] != 1:
                    continue
                target = (socket.inet_ntoa(data[4:8]), struct.unpack(">H", data[8:10])[0])
                relay_sock.sendto(data[10:], target)
            else:
                header = b"\x00\x00\x00\x01" + socket.inet_aton(source[0]) + struct.pack(">H", source[1])
                relay_sock.sendto(header + data, client)
    finally:
        relay_sock.close()


def serve_socks4(conn):
    version, command = recv_exact(conn, 2)
    port = struct.unpack(">H", recv_exact(conn, 2))[0]
    ip = recv_exact(conn, 4)
    recv_line_nul = lambda: b"".join(iter(lambda: recv_exact(conn, 1), b"\x00"))
    recv_line_nul()  # user id
    host = recv_line_nul().decode() if ip[:3] == b"\x00\x00\x00" and ip[3] else socket.inet_ntoa(ip)
    try:
        target = socket.create_connection((host, port), timeout=5)
    except OSError:
        conn.sendall(b"\x00\x5b" + bytes(6))
        return
    conn.sendall(b"\x00\x5a" + struct.pack(">H", port) + socket.inet_aton("127.0.0.1"))
    relay(conn, target)


def serve_connect(conn, need_login=False, always_407=False):
    request = recv_line(conn).decode("latin-1").split()
    headers = []
    while True:
        line = recv_line(conn)
        if line in (b"\r\n", b"\n", b""):
            break
        headers.append(line.decode("latin-1").strip())
    expected = "Proxy-Authorization: Basic " + base64.b64encode(b"u:p").decode()
    if always_407 or (need_login and expected not in headers) or len(request) < 2 or request[0] != "CONNECT":
        conn.sendall(b"HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n")
        return
    host, _, port = request[1].rpartition(":")
    try:
        target = socket.create_connection((host.strip("[]"), int(port)), timeout=5)
    except OSError:
        conn.sendall(b"HTTP/1.0 502 Bad Gateway\r\n\r\n")
        return
    conn.sendall(b"HTTP/1.0 200 Connection established\r\nVia: test\r\n\r\n")
    relay(conn, target)


def serve_garbage(conn):
    conn.settimeout(1)
    try:
        conn.recv(4096)
    except OSError:
        pass
    end = time.time() + 10
    try:
        while time.time() < end:
            conn.sendall(b"\xff\x00garbage-without-line-end" * 64)
    except OSError:
        pass


HANDLERS = {
    "lines": serve_lines,
    "socks5": serve_socks5,
    "socks5-auth": lambda c: serve_socks5(c, need_login=True),
    "socks5-refuse": lambda c: serve_socks5(c, refuse=True),
    "socks4": serve_socks4,
    "connect": serve_connect,
    "connect-auth": lambda c: serve_connect(c, need_login=True),
    "connect-407": lambda c: serve_connect(c, always_407=True),
    "garbage": serve_garbage,
}


class HelloHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        body = b"hello from python\n" if self.path == "/hello" else b"not here\n"
        self.send_response(200 if self.path == "/hello" else 404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class HelloServer6(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6


def publish(port, port_file):
    temp = port_file + ".tmp"
    with open(temp, "w") as f:
        f.write(str(port))
    os.replace(temp, port_file)


def wait_while_wanted(port_file):
    end = time.time() + LIFETIME
    while time.time() < end and os.path.exists(port_file):
        time.sleep(0.1)


def main():
    mode, port_file = sys.argv[1], sys.argv[2]
    if mode == "http":
        servers = [http.server.ThreadingHTTPServer(("127.0.0.1", 0), HelloHandler)]
        port = servers[0].server_address[1]
        # Where localhost also names ::1, resolvers list that first (Windows
        # and Debian do), so a client that resolves the name itself comes
        # there: the same server answers on it too, where the system has it.
        try:
            servers.append(HelloServer6(("::1", port), HelloHandler))
        except OSError:
            pass
        for server in servers:
            server.daemon_threads = True
            threading.Thread(target=server.serve_forever, daemon=True).start()
        publish(port, port_file)
        wait_while_wanted(port_file)
        for server in servers:
            server.shutdown()
        return
    handler = HANDLERS[mode]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    listener.settimeout(0.1)
    publish(listener.getsockname()[1], port_file)
    end = time.time() + LIFETIME

    def run(conn):
        try:
            handler(conn)
        except Exception:
            pass
        finally:
            conn.close()

    while time.time() < end and os.path.exists(port_file):
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        conn.settimeout(None)
        threading.Thread(target=run, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()

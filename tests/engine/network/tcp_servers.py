#!/usr/bin/env python3
"""Loopback servers for the core's TCP client and alert check.

    tcp_servers.py MODE PORT_FILE [ARG]

Listens on 127.0.0.1 at an ephemeral port, writes the port number into
PORT_FILE (atomically) and serves until PORT_FILE is deleted, or for at most
90 seconds. Modes:
  split    sends "+OK hello", "second" and a 3000-character line in pieces
           that cut the lines apart, then "after long"; then answers every
           line it receives with "ECHO <line>"
  silent   accepts and never sends anything; with ARG, writes the file ARG
           when a client has connected
  close    sends "bye" and closes at once
  pop3     a POP3 notification server; ARG is a folder holding the notices
           (*.txt, served in name order) and receiving the session record
           (session.txt: every command received). ARG may end in
           ",rtim-refused" (RTIM answered -ERR), ",fail-retr" (RETR of the
           second notice refused) or ",stls-refused".
"""
import os
import socket
import sys
import threading
import time

LIFETIME = 90


def recv_line(conn):
    data = b""
    while not data.endswith(b"\n"):
        chunk = conn.recv(1)
        if not chunk:
            break
        data += chunk
    return data


def serve_split(conn, arg):
    for piece in (b"+OK hel", b"lo\r\nsec", b"ond\r\n" + b"x" * 1500, b"x" * 1500 + b"\r\nafter long\r\n"):
        conn.sendall(piece)
        time.sleep(0.05)
    while True:
        line = recv_line(conn)
        if not line:
            return
        conn.sendall(b"ECHO " + line)


def serve_silent(conn, arg):
    if arg:
        publish("connected", arg)
    while conn.recv(100):
        pass


def serve_close(conn, arg):
    conn.sendall(b"bye\r\n")


def serve_pop3(conn, arg):
    folder, _, options = arg.partition(",")
    notices = sorted(n for n in os.listdir(folder) if n.endswith(".txt"))
    record = open(os.path.join(folder, "session.txt"), "ab")
    conn.sendall(b"+OK notification server ready <1.2@alerts>\r\n")
    while True:
        line = recv_line(conn)
        if not line:
            return
        record.write(line)
        record.flush()
        words = line.decode("latin-1").strip().split(" ")
        command = words[0].upper()
        if command == "STLS":
            conn.sendall(b"-ERR not here\r\n")
        elif command in ("USER", "PASS", "XALT"):
            conn.sendall(b"+OK\r\n")
        elif command == "RTIM":
            if "rtim-refused" in options:
                conn.sendall(b"-ERR no time\r\n")
            else:
                conn.sendall(b"+OK   20261217093000  \r\n")
        elif command == "STAT":
            conn.sendall(b"+OK %d %d\r\n" % (len(notices), 100 * len(notices)))
        elif command == "LIST":
            conn.sendall(b"+OK\r\n")
            for i, name in enumerate(notices, 1):
                size = os.path.getsize(os.path.join(folder, name))
                conn.sendall(b"%d %d\r\n" % (i, size))
            conn.sendall(b".\r\n")
        elif command == "RETR":
            number = int(words[1])
            if "fail-retr" in options and number == 2:
                conn.sendall(b"-ERR gone\r\n")
                continue
            with open(os.path.join(folder, notices[number - 1]), "rb") as f:
                body = f.read()
            conn.sendall(b"+OK\r\n")
            for text in body.split(b"\n"):
                text = text.rstrip(b"\r")
                conn.sendall((b"." + text if text.startswith(b".") else text) + b"\r\n")
            conn.sendall(b".\r\n")
        elif command == "QUIT":
            conn.sendall(b"+OK bye\r\n")
            return
        else:
            conn.sendall(b"-ERR unknown\r\n")


HANDLERS = {"split": serve_split, "silent": serve_silent, "close": serve_close, "pop3": serve_pop3}


def publish(port, port_file):
    temp = port_file + ".tmp"
    with open(temp, "w") as f:
        f.write(str(port))
    os.replace(temp, port_file)


def main():
    mode, port_file = sys.argv[1], sys.argv[2]
    arg = sys.argv[3] if len(sys.argv) > 3 else ""
    handler = HANDLERS[mode]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    listener.settimeout(0.1)
    publish(listener.getsockname()[1], port_file)
    end = time.time() + LIFETIME

    def run(conn):
        try:
            handler(conn, arg)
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

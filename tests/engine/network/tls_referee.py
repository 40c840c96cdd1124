#!/usr/bin/env python3
"""Debian's openssl as the other side of the core's TLS sessions.

    tls_referee.py server FOLDER PORT_FILE
        Makes a key and a self-signed certificate (CN=localhost, O=Vantora
        Test) in FOLDER, writes what `openssl x509` says of it into
        FOLDER/x509.txt (fingerprint=, subject=, not_before=, not_after= as
        seconds since 1970), starts `openssl s_server -rev` on a free loopback
        port and publishes the port in PORT_FILE once it accepts; stops when
        PORT_FILE is deleted (or after 90 seconds).
    tls_referee.py client PORT CA_FILE OUT_FILE
        `openssl s_client` to 127.0.0.1:PORT checking the certificate against
        CA_FILE (PEM, or DER when it ends in ".der") and the name "localhost"; sends "ping" and writes everything
        s_client printed into OUT_FILE.
"""
import os
import socket
import ssl
import subprocess
import sys
import time

LIFETIME = 90


def x509_facts(cert):
    out = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-fingerprint", "-sha1", "-subject", "-dates"],
                         capture_output=True, text=True, check=True).stdout
    facts = {}
    for line in out.splitlines():
        key, _, value = line.partition("=")
        if key == "sha1 Fingerprint":
            facts["fingerprint"] = value.replace(":", "")
        elif key == "subject":
            facts["subject"] = value.strip()
        elif key == "notBefore":
            facts["not_before"] = str(int(ssl.cert_time_to_seconds(value)))
        elif key == "notAfter":
            facts["not_after"] = str(int(ssl.cert_time_to_seconds(value)))
    return "".join("%s=%s\n" % item for item in sorted(facts.items()))


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def server(folder, port_file):
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "30", "-subj", "/CN=localhost/O=Vantora Test"], capture_output=True, check=True)
    with open(os.path.join(folder, "x509.txt"), "w") as f:
        f.write(x509_facts(cert))
    port = free_port()
    log = open(os.path.join(folder, "s_server.txt"), "w")
    proc = subprocess.Popen(["openssl", "s_server", "-accept", "127.0.0.1:%d" % port, "-cert", cert, "-key", key,
                             "-rev"], stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    try:
        end = time.time() + 10
        while time.time() < end:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.1)
        temp = port_file + ".tmp"
        with open(temp, "w") as f:
            f.write(str(port))
        os.replace(temp, port_file)
        end = time.time() + LIFETIME
        while time.time() < end and os.path.exists(port_file) and proc.poll() is None:
            time.sleep(0.1)
    finally:
        proc.kill()


def client(port, ca_file, out_file):
    if ca_file.endswith(".der"):
        pem = ca_file[:-4] + ".pem"
        subprocess.run(["openssl", "x509", "-inform", "DER", "-in", ca_file, "-out", pem], check=True)
        ca_file = pem
    proc = subprocess.run(["openssl", "s_client", "-connect", "127.0.0.1:%s" % port, "-CAfile", ca_file,
                           "-verify_return_error", "-verify_hostname", "localhost", "-servername", "localhost",
                           "-ign_eof"], input=b"ping\n", capture_output=True, timeout=60)
    temp = out_file + ".tmp"
    with open(temp, "wb") as f:
        f.write(proc.stdout + proc.stderr + b"\nexit=%d\n" % proc.returncode)
    os.replace(temp, out_file)


if __name__ == "__main__":
    if sys.argv[1] == "server":
        server(sys.argv[2], sys.argv[3])
    else:
        client(sys.argv[2], sys.argv[3], sys.argv[4])

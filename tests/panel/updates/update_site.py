#!/usr/bin/env python3
"""A download server for the update tests.

    update_site.py SITE_DIR PORT_FILE

First packs every folder SITE_DIR/<name>.7z.d into SITE_DIR/<name>.7z with
Debian's 7zz and writes its SHA-256 into SITE_DIR/<name>.7z.sha256. A file
".rename" in such a folder holds lines "<file>\t<new name>": the files are
renamed first, so an archive can hold names Windows cannot make
("..\\..\\x.dll"). Then
serves SITE_DIR over HTTP on 127.0.0.1 at an ephemeral port, writes the port
number into PORT_FILE (atomically) and serves until PORT_FILE is deleted, or
for at most 300 seconds. A request whose target is a whole address (as a
client sends it to a proxy) is served by its path. Every request is logged to
SITE_DIR/requests.log as "<path> <proxy|direct> <User-Agent>". A path
under /short/ serves the file below it with a Content-Length 1000 bytes
larger than the body, then closes the connection (a transfer broken off).
The framings and redirects a download must judge, each for the file below
the prefix: /chunked/ sends it in chunks with the last chunk, /chunked-cut/
sends its first half in chunks and closes without the last chunk, /close/
sends it with neither a length nor chunks and closes; /redirect-here/
redirects to the file on this host, /redirect-away/ to the file on
"localhost" (another host name for the same server).

When SITE_DIR holds a file "https", the same files are also served over
HTTPS with a self-signed certificate made for the run (Debian's openssl), on
a port of its own written into PORT_FILE.https before PORT_FILE appears.
"""
import hashlib
import http.server
import os
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

LIFETIME = 300


def pack(site):
    for entry in sorted(os.listdir(site)):
        if not entry.endswith(".7z.d"):
            continue
        folder = os.path.join(site, entry)
        renames = os.path.join(folder, ".rename")
        if os.path.exists(renames):
            with open(renames) as f:
                for line in f.read().splitlines():
                    if "\t" in line:
                        old, new = line.split("\t", 1)
                        os.rename(os.path.join(folder, old), os.path.join(folder, new))
            os.remove(renames)
        archive = os.path.join(site, entry[:-2])
        if os.path.exists(archive):
            os.remove(archive)
        subprocess.run(["7zz", "a", "-t7z", "-mx=1", "-bd", "-bso0", archive, "."],
                       cwd=os.path.join(site, entry), check=True)
        with open(archive, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        with open(archive + ".sha256", "w") as f:
            f.write(digest)


def main():
    site, port_file = sys.argv[1], sys.argv[2]
    pack(site)
    log_lock = threading.Lock()

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=site, **kwargs)

        def do_GET(self):
            mode = "direct"
            if self.path.startswith("http://"):
                mode = "proxy"
                self.path = urllib.parse.urlsplit(self.path).path or "/"
            with log_lock, open(os.path.join(site, "requests.log"), "a") as log:
                log.write("%s %s %s\n" % (self.path, mode, self.headers.get("User-Agent", "")))
            if self.path.startswith("/short/"):
                with open(os.path.join(site, self.path[len("/short/"):]), "rb") as f:
                    body = f.read()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body) + 1000))
                self.end_headers()
                self.wfile.write(body)
                self.wfile.flush()
                self.close_connection = True
                return
            for prefix in ("/chunked/", "/chunked-cut/", "/close/"):
                if self.path.startswith(prefix):
                    with open(os.path.join(site, self.path[len(prefix):]), "rb") as f:
                        body = f.read()
                    self.protocol_version = "HTTP/1.1"
                    self.send_response(200)
                    if prefix == "/close/":
                        self.send_header("Connection", "close")
                        self.end_headers()
                        self.wfile.write(body)
                    else:
                        self.send_header("Transfer-Encoding", "chunked")
                        self.end_headers()
                        cut = prefix == "/chunked-cut/"
                        sent = body[:len(body) // 2] if cut else body
                        for at in range(0, len(sent), 8192):
                            piece = sent[at:at + 8192]
                            self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                        if not cut:
                            self.wfile.write(b"0\r\n\r\n")
                    self.wfile.flush()
                    self.close_connection = True
                    return
            for prefix, host in (("/redirect-here/", None), ("/redirect-away/", "localhost")):
                if self.path.startswith(prefix):
                    target = "/" + self.path[len(prefix):]
                    if host:
                        target = "http://%s:%d%s" % (host, self.server.server_address[1], target)
                    self.send_response(302)
                    self.send_header("Location", target)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
            super().do_GET()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    servers = [server]
    if os.path.exists(os.path.join(site, "https")):
        cert, key = os.path.join(site, "self-signed.crt"), os.path.join(site, "self-signed.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        secure.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        threading.Thread(target=secure.serve_forever, daemon=True).start()
        servers.append(secure)
        with open(port_file + ".https", "w") as f:
            f.write(str(secure.server_address[1]))
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    deadline = time.time() + LIFETIME
    while time.time() < deadline and os.path.exists(port_file):
        time.sleep(0.2)
    for each in servers:
        each.shutdown()


if __name__ == "__main__":
    main()

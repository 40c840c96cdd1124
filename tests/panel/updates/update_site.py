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
"""
import hashlib
import http.server
import os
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
            super().do_GET()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    deadline = time.time() + LIFETIME
    while time.time() < deadline and os.path.exists(port_file):
        time.sleep(0.2)
    server.shutdown()


if __name__ == "__main__":
    main()

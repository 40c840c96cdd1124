#!/usr/bin/env python3
"""Debian's Apache judges the folder protection the panel wrote.

Every case folder below DIR (written by panel_folder_protection_tests) holds
the .htaccess and .htpasswd of one protection and case.json with the user,
the password and the realm that were typed. For each case:
  - `htpasswd -v` accepts the password for the user and refuses another;
  - Apache's configuration parser accepts the .htaccess lines (apache2 -t);
  - a real Apache serving the folder with that .htaccess answers 401 with
    the typed realm without credentials, 401 with a wrong password and 200
    with the right one.
The Windows path of AuthUserFile is mapped to the case folder. Exits 77
(skipped) when htpasswd or apache2 is missing."""

import base64
import json
import os
import pathlib
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

HTPASSWD = shutil.which("htpasswd")
APACHE = shutil.which("apache2") or ("/usr/sbin/apache2" if os.path.exists("/usr/sbin/apache2") else None)
MODULES = pathlib.Path("/usr/lib/apache2/modules")
LOADED = ["mpm_event", "authz_core", "authz_user", "authn_core", "authn_file", "auth_basic"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def mapped_htaccess(case):
    text = (case / ".htaccess").read_bytes().decode("utf-8")
    return re.sub(r'AuthUserFile "[^"\r\n]*"', lambda m: f'AuthUserFile "{case / ".htpasswd"}"', text)


def wrapper(root, case, port, htaccess_inline):
    lines = [f"LoadModule {m}_module {MODULES / ('mod_' + m + '.so')}" for m in LOADED
             if (MODULES / f"mod_{m}.so").exists()]
    lines += [f'ServerRoot "{root}"', f'PidFile "{root}/apache.pid"', f'ErrorLog "{root}/error.log"',
              f'DefaultRuntimeDir "{root}"', f"Listen 127.0.0.1:{port}", "ServerName localhost",
              f'DocumentRoot "{root}/site"']
    if os.geteuid() == 0:
        lines += ["User nobody", "Group nogroup"]
    lines += [f'<Directory "{root}/site">', "AllowOverride AuthConfig", "</Directory>"]
    if htaccess_inline is not None:
        lines += [f'<Directory "{root}/inline">', htaccess_inline, "</Directory>"]
    return "\n".join(lines) + "\n"


def escape_quotes(text):
    """The realm as Apache puts it into its challenge (ap_escape_quotes)."""
    out, i = "", 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out += text[i:i + 2]
            i += 2
            continue
        out += '\\"' if text[i] == '"' else text[i]
        i += 1
    return out


def request(port, auth=None):
    req = urllib.request.Request(f"http://127.0.0.1:{port}/index.html")
    if auth:
        req.add_header("Authorization", "Basic " + base64.b64encode(auth.encode("utf-8")).decode())
    try:
        with urllib.request.urlopen(req, timeout=10) as answer:
            return answer.status, raw_header(answer.headers)
    except urllib.error.HTTPError as error:
        return error.code, raw_header(error.headers)


def raw_header(headers):
    # HTTP headers arrive as bytes; the realm's are UTF-8.
    return headers.get("WWW-Authenticate", "").encode("latin-1").decode("utf-8", errors="replace")


def check(case):
    failures = []
    facts = json.loads((case / "case.json").read_text(encoding="utf-8"))
    user, password, realm = facts["user"], facts["password"], facts["realm"]
    verify = subprocess.run([HTPASSWD, "-v", "-i", str(case / ".htpasswd"), user],
                            input=password.encode("utf-8"), capture_output=True)
    if verify.returncode != 0:
        failures.append(f"htpasswd -v refused the password: {verify.stderr.decode(errors='replace').strip()}")
    wrong = subprocess.run([HTPASSWD, "-v", "-i", str(case / ".htpasswd"), user],
                           input=(password + "x").encode("utf-8"), capture_output=True)
    if wrong.returncode == 0:
        failures.append("htpasswd -v accepted a wrong password")

    with tempfile.TemporaryDirectory(prefix="htaccess-referee-") as tmp:
        root = pathlib.Path(tmp)
        os.chmod(root, 0o755)
        for sub in ("site", "inline"):
            (root / sub).mkdir()
            (root / sub / "index.html").write_text("protected\n")
        htaccess = mapped_htaccess(case)
        shutil.copy(case / ".htpasswd", root / ".htpasswd")
        (root / "site" / ".htaccess").write_text(htaccess.replace(str(case / ".htpasswd"), str(root / ".htpasswd")),
                                                 encoding="utf-8")
        for path in root.rglob("*"):
            os.chmod(path, 0o755 if path.is_dir() else 0o644)
        port = free_port()
        conf = root / "httpd.conf"
        conf.write_text(wrapper(root, case, port, htaccess), encoding="utf-8")
        syntax = subprocess.run([APACHE, "-t", "-f", str(conf)], capture_output=True)
        if syntax.returncode != 0:
            failures.append("apache2 -t refused the lines: " + syntax.stderr.decode(errors="replace").strip())
            return failures
        server = subprocess.Popen([APACHE, "-X", "-f", str(conf)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 60
            while True:
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    break
                except OSError:
                    if server.poll() is not None or time.monotonic() > deadline:
                        log = (root / "error.log").read_text(errors="replace") if (root / "error.log").exists() else ""
                        failures.append("Apache did not start: " + server.stderr.read().decode(errors="replace") + log)
                        return failures
                    time.sleep(0.1)
            status, challenge = request(port)
            if status != 401 or challenge != f'Basic realm="{escape_quotes(realm)}"':
                failures.append(f"without credentials: {status} {challenge!r}, expected 401 with realm {realm!r}")
            status, _ = request(port, f"{user}:{password}x")
            if status != 401:
                failures.append(f"a wrong password was answered with {status}")
            status, _ = request(port, f"{user}:{password}")
            if status != 200:
                log = (root / "error.log").read_text(errors="replace") if (root / "error.log").exists() else ""
                failures.append(f"the right password was answered with {status}; error log:\n{log}")
        finally:
            server.terminate()
            server.wait(timeout=20)
    return failures


def main():
    if not HTPASSWD or not APACHE:
        print("SKIPPED: htpasswd (apache2-utils) or apache2 (apache2-bin) is not installed")
        return 77
    folder = pathlib.Path(sys.argv[1])
    cases = sorted(p.parent for p in folder.glob("*/case.json"))
    if not cases:
        print(f"no cases in {folder}: the dialog test wrote none")
        return 1
    status = 0
    for case in cases:
        for failure in check(case):
            print(f"{case.name}: {failure}")
            status = 1
        if status == 0:
            print(f"{case.name}: accepted")
    return status


if __name__ == "__main__":
    sys.exit(main())

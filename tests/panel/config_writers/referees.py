#!/usr/bin/env python3
"""Debian's Apache and MariaDB judge the writers' golden files.

Every data/apache/<case>/ set is included by a small wrapper configuration
and checked with `apache2 -t`; the Windows paths in it are mapped into a
temporary tree first. Every data/mysql/*.ini is read by `mariadbd --help
--verbose`, which stops on an option it does not know. Exits 77 (skipped)
when neither program is installed."""

import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

APACHE = shutil.which("apache2") or ("/usr/sbin/apache2" if pathlib.Path("/usr/sbin/apache2").exists() else None)
MARIADB = shutil.which("mariadbd") or ("/usr/sbin/mariadbd" if pathlib.Path("/usr/sbin/mariadbd").exists() else None)
MODULES = pathlib.Path("/usr/lib/apache2/modules")
# What the shipped web server loads that the generated files rely on.
LOADED = ["mpm_event", "authz_core", "authz_host", "access_compat", "alias", "log_config", "logio",
          "mime", "ssl", "dir", "headers", "socache_shmcb"]
# The files are UTF-8, as Apache on Windows reads them; the folders they
# name are made under the same bytes.
UTF8 = {"encoding": "utf-8", "errors": "surrogateescape"}
WINDOWS_PATH = re.compile(r'[A-Za-z]:\\[^"\s>]*')


def map_windows_paths(text, root):
    def mapped(match):
        path = match.group(0)[3:].replace("\\", "/")
        return str(root / "drive" / path)
    return WINDOWS_PATH.sub(mapped, text)


def check_apache(data):
    failures = []
    if not (data / "apache").is_dir():
        return failures
    for case in sorted((data / "apache").iterdir()):
        with tempfile.TemporaryDirectory(prefix="apache-referee-") as tmp:
            root = pathlib.Path(tmp)
            conf = root / "conf"
            conf.mkdir()
            included = []
            for name in ("general.conf", "vhosts.conf", "ssl.conf"):
                text = map_windows_paths((case / name).read_text(**UTF8), root)
                (conf / name).write_text(text, **UTF8)
                included.append(conf / name)
                # Folders the files name exist, as they would after a set-up.
                for folder in re.findall(r'(?:DocumentRoot|<Directory|ServerRoot|Alias /\S+) "([^"]+)"', text):
                    pathlib.Path(folder.rstrip("/")).mkdir(parents=True, exist_ok=True)
            server_root = pathlib.Path(re.search(r'ServerRoot "([^"]+)"', (conf / "general.conf").read_text(**UTF8)).group(1))
            (server_root / "logs").mkdir(parents=True, exist_ok=True)
            # Certificate files are only looked for, not read, by a syntax check.
            for conf_file in included:
                for cert in re.findall(r'SSLCertificate\w*File "([^"]+)"', conf_file.read_text(**UTF8)):
                    path = pathlib.Path(cert) if cert.startswith("/") else server_root / cert
                    path.parent.mkdir(parents=True, exist_ok=True)
                    path.write_text("placeholder\n")
            wrapper = root / "wrapper.conf"
            # Modules compiled into Debian's server (log_config, logio) have no file to load.
            lines = [f"LoadModule {m}_module {MODULES / ('mod_' + m + '.so')}" for m in LOADED
                     if (MODULES / f"mod_{m}.so").exists()]
            lines += [f'PidFile "{root}/apache.pid"', f'ErrorLog "{root}/error.log"', f'DefaultRuntimeDir "{root}"']
            lines += [f'Include "{path}"' for path in included]
            wrapper.write_text("\n".join(lines) + "\n")
            result = subprocess.run([APACHE, "-t", "-f", str(wrapper)], capture_output=True, text=True,
                                    env={"APACHE_RUN_DIR": tmp, "PATH": "/usr/sbin:/usr/bin:/bin"})
            if result.returncode != 0 or "Syntax OK" not in result.stderr + result.stdout:
                failures.append(f"apache2 refuses {case.name}:\n{result.stdout}{result.stderr}")
            else:
                print(f"apache2 accepts {case.name}")
    return failures


def check_mariadb(data):
    failures = []
    inis = sorted((data / "mysql").glob("*.ini"))
    if not inis:
        failures.append(f"no my.ini files to judge in {data / 'mysql'}")
    for ini in inis:
        with tempfile.TemporaryDirectory(prefix="mariadb-referee-") as tmp:
            result = subprocess.run([MARIADB, f"--defaults-file={ini}", f"--datadir={tmp}", "--user=root",
                                     "--help", "--verbose"], capture_output=True, text=True)
            errors = [line for line in result.stderr.splitlines() if "[ERROR]" in line]
            if result.returncode != 0 or errors:
                failures.append(f"mariadbd refuses {ini.name}:\n" + "\n".join(errors or [result.stderr[-2000:]]))
            else:
                print(f"mariadbd accepts {ini.name}")
    return failures


def main():
    data = pathlib.Path(sys.argv[1])
    if not APACHE and not MARIADB:
        print("skipped: neither apache2 (apache2-bin) nor mariadbd (mariadb-server-core) is installed")
        return 77
    failures = []
    if APACHE:
        failures += check_apache(data)
    else:
        print("apache2 not installed (apache2-bin): the Apache files are not judged")
    if MARIADB:
        failures += check_mariadb(data)
    else:
        print("mariadbd not installed (mariadb-server-core): the my.ini files are not judged")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

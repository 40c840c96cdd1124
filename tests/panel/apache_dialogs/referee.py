#!/usr/bin/env python3
"""Debian's Apache and PHP judge what the web-server dialogs wrote.

DIR (written by panel_apache_dialog_tests) holds:
  - apache/<case>/{general,vhosts,ssl}.conf: the include files one dialog
    run left; Apache's configuration parser (`apache2 -t`) must accept them,
    with the Windows paths mapped into a temporary tree (the configuration
    writers' referee does the mapping);
  - php/<case>/php.ini and expect.json: PHP's command-line interpreter
    (`php -n -c php.ini`) must read the file without a syntax error, give
    every listed key the expected value (a value "expr:X" is what PHP makes
    of the expression X) and try to load exactly the listed extensions.
Exits 77 (skipped) when neither apache2 nor php is installed."""

import json
import pathlib
import re
import shutil
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "config_writers"))
import referees  # noqa: E402  (the configuration writers' Apache referee)

PHP = shutil.which("php") or ("/usr/bin/php" if pathlib.Path("/usr/bin/php").exists() else None)
LOAD_FAILURE = re.compile(r"Unable to load dynamic library '([^']+)'")


def php_value(expression):
    result = subprocess.run([PHP, "-n", "-r", f"echo {expression};"], capture_output=True, text=True)
    return result.stdout


def check_php(data):
    failures = []
    for case in sorted((data / "php").iterdir()):
        expect = json.loads((case / "expect.json").read_text())
        keys = list(expect["values"])
        script = "echo PHP_EOL, 'VALUES:', json_encode(array_map('ini_get', json_decode($argv[1], true))), PHP_EOL;"
        result = subprocess.run([PHP, "-n", "-c", str(case / "php.ini"), "-d", "display_startup_errors=1",
                                 "-r", script, json.dumps(keys)], capture_output=True, text=True)
        output = result.stdout + result.stderr
        problems = []
        if "syntax error" in output or result.returncode != 0:
            problems.append("PHP refuses the file: " + output[-2000:])
        else:
            line = next(l for l in result.stdout.splitlines() if l.startswith("VALUES:"))
            got = dict(zip(keys, json.loads(line[len("VALUES:"):])))
            for key, wanted in expect["values"].items():
                if wanted.startswith("expr:"):
                    wanted = php_value(wanted[5:])
                if got.get(key) != wanted:
                    problems.append(f"{key}: PHP reads {got.get(key)!r}, the dialog set {wanted!r}")
            loaded = sorted(set(LOAD_FAILURE.findall(output)))
            if loaded != sorted(expect["extensions"]):
                problems.append(f"PHP loads the extensions {loaded}, the dialog left {sorted(expect['extensions'])} active")
        if problems:
            failures.append(f"php: {case.name}:\n  " + "\n  ".join(problems))
        else:
            print(f"php reads {case.name} as the dialog set it")
    return failures


def main():
    data = pathlib.Path(sys.argv[1])
    if not referees.APACHE and not PHP:
        print("skipped: neither apache2 (apache2-bin) nor php (php-cli) is installed")
        return 77
    failures = []
    if referees.APACHE:
        failures += referees.check_apache(data)
    else:
        print("apache2 not installed (apache2-bin): the Apache files are not judged")
    if PHP:
        failures += check_php(data)
    else:
        print("php not installed (php-cli): the php.ini files are not judged")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

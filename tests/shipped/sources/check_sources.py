#!/usr/bin/python3
"""Checks the code of the shipped programs for two faults Wine cannot show.

Machine keys. The programs are 32-bit. On 64-bit Windows a 32-bit program's
plain open of a key under HKLM\\SOFTWARE lands in SOFTWARE\\Wow6432Node, which
Windows itself never reads: a value meant for the logon screen or for the
start at logon is written, reported as written, and ignored. Every machine
key therefore goes through panel/core/registry/machine_key.cpp, which opens
it in the machine's own view; any other use of HKEY_LOCAL_MACHINE fails.

Thread stacks. Windows gives a thread created with
STACK_SIZE_PARAM_IS_A_RESERVATION exactly the stack it asked for; Wine never
reserves less than 1 MB, so a thread that needs more than it asked for
passes every test here and overflows on Windows. Threads commit what they ask
for and reserve the program's default (the binary check holds it at 1 MB or
more); the flag fails.

Only code counts (not comments or texts), in the folders whose files ship.

  check_sources.py SOURCE-ROOT
"""

import pathlib
import re
import sys

SHIPPED = ("panel", "mailcore", "antispam", "boxmend", "tools", "common", "sdk")
HELPER = pathlib.PurePosixPath("panel/core/registry/machine_key.cpp")
SOURCES = (".c", ".cc", ".cpp", ".h", ".hpp")

# Comments, then string and character literals, become blanks of the same
# lines, so what is left is code and line numbers still match.
LITERALS = re.compile(r'//[^\n]*|/\*.*?\*/|L?"(?:\\.|[^"\\\n])*"|L?\'(?:\\.|[^\'\\\n])*\'', re.S)
RULES = (
    (re.compile(r"\bHKEY_LOCAL_MACHINE\b|\bHKLM\b"),
     "a machine key opened by hand: use panel/core/registry/machine_key.h (the machine's own view, "
     "not Wow6432Node)", HELPER),
    (re.compile(r"\bSTACK_SIZE_PARAM_IS_A_RESERVATION\b"),
     "a thread stack reserved at less than the program's default: Wine reserves 1 MB whatever is "
     "asked, Windows exactly what is asked", None),
)


def code_only(text):
    return LITERALS.sub(lambda m: "\n" * m.group(0).count("\n"), text)


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    found = []
    for folder in SHIPPED:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            relative = pathlib.PurePosixPath(path.relative_to(root).as_posix())
            code = code_only(path.read_text(encoding="utf-8", errors="replace"))
            for number, line in enumerate(code.splitlines(), 1):
                for pattern, why, allowed_in in RULES:
                    if relative != allowed_in and pattern.search(line):
                        found.append(f"{relative}:{number}: {why}\n      {line.strip()}")
    for line in found:
        print("FAIL " + line)
    if not found:
        print(f"ok   no machine key opened outside {HELPER}, no thread stack reserved short")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Compares the messages a smoke step delivered with the expected ones, byte
for byte: check_delivery.py MAIL-DIR EXPECTED-DIR...

Each EXPECTED-DIR holds a folder per mailbox with one file per message, as
the core should have stored it. Only what differs from run to run is put in
place of itself before comparing: the date of the core's Received: line
("DATE"), the milliseconds the antispam daemon took ("MS") and its
probability ("NN.N"), which the x87 arithmetic of the 32-bit build may round
differently in its last digit. Every mailbox of MAIL-DIR is compared, so a
message delivered twice, to the wrong user or with one byte changed fails.
"""

import pathlib
import re
import sys
from collections import Counter

RUN_DEPENDENT = (
    (re.compile(rb"\A(Received: from spooler by [^;\r\n]*; )[^\r\n]*"), rb"\1DATE"),
    (re.compile(rb"^(X-SKORVEL: Passed through antiSPAM test by [^\r\n]* )\(\d+\)(?=\r$)", re.M), rb"\1(MS)"),
    (re.compile(rb"^(X-SKORVEL: probability - )\d{1,3}\.\d%(?=\r$)", re.M), rb"\1NN.N%"),
)


def normalised(data):
    for pattern, replacement in RUN_DEPENDENT:
        data = pattern.sub(replacement, data)
    return data


def shown(data):
    return "\n".join("       " + line for line in data.decode("latin-1").replace("\r\n", "\\r\n").splitlines())


def main():
    mail = pathlib.Path(sys.argv[1])
    expected = {}
    for folder in map(pathlib.Path, sys.argv[2:]):
        for path in sorted(folder.glob("*/*")):
            expected.setdefault(path.parent.name.lower(), Counter())[path.read_bytes()] += 1
    boxes = {p.name.lower(): p for p in mail.iterdir() if p.is_dir()}
    failed = False
    for box in sorted(set(boxes) | set(expected)):
        delivered = Counter(normalised(p.read_bytes()) for p in boxes[box].glob("*.CNM")) if box in boxes else Counter()
        wanted = expected.get(box, Counter())
        for data in (delivered - wanted).elements():
            print(f"   {box}: a message not expected, or not as expected:\n{shown(data)}")
        for data in (wanted - delivered).elements():
            print(f"   {box}: an expected message is missing:\n{shown(data)}")
        if delivered == wanted:
            print(f"   {box}: {sum(delivered.values())} messages, byte for byte as expected")
        failed |= delivered != wanted
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

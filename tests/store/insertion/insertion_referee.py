"""Judges the messages that store_insertion_tests changed, with Python's
email package: the first text part (and, in a multipart/alternative, the
text part right after it) must decode to the original text with the
fragment added where it was asked for; every other part must keep its
header and its undecoded body exactly; the changed parts keep their
transfer encoding, and quoted-printable lines stay 7-bit and within 76
characters.

usage: insertion_referee.py OUTPUT_FOLDER
"""
import email
import email.policy
import os
import re
import sys


def leaves(message):
    return [p for p in message.walk() if not p.is_multipart()]


def text(data):
    return data.replace(b"\r\n", b"\n")


def changed_indexes(message):
    parts = leaves(message)
    for i, part in enumerate(parts):
        if part.get_content_maintype() == "message":
            return []
        if part.get_content_maintype() == "text":
            found = [i]
            alternative = any(p.get_content_type() == "multipart/alternative" for p in message.walk())
            if alternative and i + 1 < len(parts) and parts[i + 1].get_content_maintype() == "text":
                found.append(i + 1)
            return found
    return []


def insert_html(body, fragment, html_fragment, position):
    if html_fragment is not None:
        block = html_fragment
    else:
        block = (b"\n<BR>\n<BLOCKQUOTE> " if position == "bottom" else b"\n<BLOCKQUOTE> ") + fragment + b"</BLOCKQUOTE> \n"
    if position == "top":
        match = re.search(rb"<BODY>", body, re.IGNORECASE)
        return body if not match else body[:match.end()] + block + body[match.end():]
    match = re.search(rb"</BODY>", body, re.IGNORECASE) or re.search(rb"</HTML>", body, re.IGNORECASE)
    return body if not match else body[:match.start()] + block + body[match.start():]


def expected_text(part, original, fragment, html_fragment, position):
    if part.get_content_subtype() == "html":
        return insert_html(original, fragment, html_fragment, position)
    if position == "top":
        return fragment + b"\n" + original
    return original.rstrip(b"\n") + b"\n\n" + fragment


def check_case(folder, name, position, html):
    fragment = text(open(os.path.join(folder, "fragment.txt"), "rb").read())
    html_fragment = text(open(os.path.join(folder, "fragment.html"), "rb").read()) if html == "html" else None
    original_bytes = open(os.path.join(folder, name + ".orig.eml"), "rb").read()
    changed_bytes = open(os.path.join(folder, name + ".new.eml"), "rb").read()
    original = email.message_from_bytes(original_bytes, policy=email.policy.compat32)
    changed = email.message_from_bytes(changed_bytes, policy=email.policy.compat32)
    problems = []
    if original.items() != changed.items():
        problems.append("the message header changed")
    before, after = leaves(original), leaves(changed)
    if len(before) != len(after):
        return ["%d parts became %d" % (len(before), len(after))]
    targets = changed_indexes(original)
    if not targets:
        problems.append("no text part to change")
    for i, (old, new) in enumerate(zip(before, after)):
        if old.items() != new.items():
            problems.append("part %d: header changed" % (i + 1))
        if i not in targets:
            if old.get_payload() != new.get_payload():
                problems.append("part %d: body changed" % (i + 1))
            continue
        want = expected_text(old, text(old.get_payload(decode=True)), fragment, html_fragment, position)
        got = text(new.get_payload(decode=True))
        if got.rstrip(b"\n") != want.rstrip(b"\n"):
            problems.append("part %d decodes to %r, expected %r" % (i + 1, got, want))
        encoding = (new.get("Content-Transfer-Encoding") or "").lower()
        if encoding == "quoted-printable":
            for line in new.get_payload().splitlines():
                if len(line) > 76 or any(ord(c) > 127 for c in line):
                    problems.append("part %d: bad quoted-printable line %r" % (i + 1, line))
    return problems


def main():
    folder = sys.argv[1]
    failures = 0
    cases = open(os.path.join(folder, "cases.txt")).read().split("\n")
    for line in filter(None, cases):
        name, position, html = line.split()
        problems = check_case(folder, name, position, html)
        for problem in problems:
            print("%s: %s" % (name, problem))
        failures += len(problems)
        print("%s: %s" % (name, "FAILED" if problems else "ok"))
    if len([c for c in cases if c]) < 5:
        print("too few cases ran")
        failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

"""Writes, for every message file given, the MIME part list that Python's
email package sees: one line per part in order of appearance,
"section|type/subtype|size", where the section follows IMAP's body-section
numbering (empty for a multipart without a number of its own) and the size
is the part's body in bytes counted with CR LF line ends ("-" for
multiparts and message/rfc822 parts). A part with neither a header field
nor a body is no part.

usage: expected_parts.py OUTPUT FILE_OR_FOLDER...
"""
import email
import email.policy
import os
import sys


def body_size(part):
    payload = part.get_payload()
    if not isinstance(payload, str):
        return "-"
    text = payload.replace("\r\n", "\n")
    return str(len(text) + text.count("\n"))


def is_container(part):
    # Python also splits message/delivery-status and message/external-body
    # into header blocks; for MIME they are single parts.
    return part.is_multipart() and part.get_content_type() not in OPAQUE


# Parts whose body Python does not keep as text: their size is unknown here.
OPAQUE = ("message/delivery-status", "message/external-body")


def visit(part, section, prefix, out):
    if not is_container(part) and not part.keys() and part.get_payload() == "":
        return
    ctype = part.get_content_type()
    size = "-" if is_container(part) else "?" if ctype in OPAQUE else body_size(part)
    out.append("%s|%s|%s" % (section or "", ctype, size))
    if not is_container(part):
        return
    if part.get_content_maintype() == "multipart":
        base = section or prefix
        number = 0
        for child in part.get_payload():
            if not is_container(child) and not child.keys() and child.get_payload() == "":
                continue
            number += 1
            child_section = "%s.%d" % (base, number) if base else str(number)
            visit(child, child_section, child_section, out)
    else:
        embedded = part.get_payload()[0]
        if embedded.get_content_maintype() == "multipart" and embedded.is_multipart():
            visit(embedded, None, section, out)
        else:
            visit(embedded, section + ".1", section + ".1", out)


def part_lines(path):
    with open(path, "rb") as f:
        message = email.message_from_bytes(f.read(), policy=email.policy.compat32)
    out = []
    if message.get_content_maintype() == "multipart" and message.is_multipart():
        visit(message, None, "", out)
    else:
        visit(message, "1", "1", out)
    return out


def main():
    files = []
    for arg in sys.argv[2:]:
        if os.path.isdir(arg):
            files += [os.path.join(arg, n) for n in sorted(os.listdir(arg))
                      if n.endswith(".txt") or n.endswith(".eml")]
        elif os.path.exists(arg):
            files.append(arg)
    with open(sys.argv[1], "w", newline="\n") as out:
        for path in files:
            out.write("== %s\n" % os.path.basename(path))
            for line in part_lines(path):
                out.write(line + "\n")


if __name__ == "__main__":
    main()

"""Python's email package judging a message the core wrote.

mime_referee.py MESSAGE OUT

OUT lists, one line each (bytes as Latin-1, fields separated by TAB):
  defects N            the number of defects Python found in every part
  header NAME VALUE    each top-level header field, unfolded
  part TYPE FILENAME HEX
                       each part in walk order: its content type, its file
                       name ('-' when none) and its decoded payload in hex
                       ('-' for containers)
It appears only complete.
"""
import email
import email.policy
import os
import sys


def main(message_path, out):
    with open(message_path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.compat32)
    lines = []
    defects = 0
    for part in message.walk():
        defects += len(part.defects)
    lines.append("defects\t%d" % defects)
    for name, value in message.items():
        lines.append("header\t%s\t%s" % (name, " ".join(str(value).split())))
    for part in message.walk():
        if part.is_multipart():
            payload = "-"
        else:
            data = part.get_payload(decode=True)
            payload = data.hex() if data is not None else "-"
        lines.append("part\t%s\t%s\t%s" % (part.get_content_type(), part.get_filename() or "-", payload))
    with open(out + ".tmp", "wb") as f:
        f.write(("\n".join(lines) + "\n").encode("latin-1", "replace"))
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

"""Reads every *.eml file of a folder with Python's email package and writes,
per message, its Subject, From, To, the number of parsing defects and the
plain-text body, as fields separated by 0x1f and records by 0x1e. The output
appears at once under its final name, so the caller can wait for it."""
import email
import email.policy
import os
import sys

folder, out = sys.argv[1], sys.argv[2]
records = []
for name in sorted(os.listdir(folder)):
    if not name.endswith(".eml"):
        continue
    with open(os.path.join(folder, name), "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    defects = len(message.defects) + sum(len(part.defects) for part in message.walk())
    body = message.get_body(preferencelist=("plain",))
    text = body.get_content() if body is not None else ""
    fields = [name, str(message["Subject"] or ""), str(message["From"] or ""), str(message["To"] or ""),
              str(defects), text]
    records.append("\x1f".join(fields) + "\x1f")
with open(out + ".tmp", "w", encoding="utf-8", newline="") as f:
    f.write("\x1e".join(records) + ("\x1e" if records else ""))
os.replace(out + ".tmp", out)

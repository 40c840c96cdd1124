"""Python's mailbox module judging the store's Unix mailboxes.

read MBOX OUT   lists the messages of MBOX as Python reads them
write MBOX OUT  writes MBOX with Python (bodies with "From " lines) and lists
                the messages' stored bytes as Python hands them out

OUT holds one record per message: subject, From, payload and the message's
stored bytes as Python hands them out, each field ended by 0x1f and the
record by 0x1e (bytes as Latin-1). It appears only complete.
"""
import email.message
import mailbox
import os
import sys


def record(fields):
    return b"".join(f + b"\x1f" for f in fields) + b"\x1e"


def finish(out, data):
    with open(out + ".tmp", "wb") as f:
        f.write(data)
    os.replace(out + ".tmp", out)


def read(path, out):
    box = mailbox.mbox(path, create=False)
    data = b""
    for key in box.keys():
        message = box[key]
        payload = message.get_payload(decode=False)
        data += record([(message["Subject"] or "").encode("latin-1"),
                        (message["From"] or "").encode("latin-1"),
                        payload.encode("latin-1", "surrogateescape") if isinstance(payload, str) else b"",
                        box.get_bytes(key)])
    finish(out, data)


def write(path, out):
    if os.path.exists(path):
        os.remove(path)
    box = mailbox.mbox(path)
    bodies = [
        "First line\nFrom the start of a line\n>From already quoted\nfrom lower case\n",
        "Just text.\n\nFrom here on it looks like a separator.\nFrom: even a header\n",
        "Last message, no trailing line end",
    ]
    box.lock()
    for number, body in enumerate(bodies):
        message = email.message.Message()
        message["From"] = "Python %d <py%d@example.org>" % (number, number)
        message["Subject"] = "python message %d" % number
        message.set_payload(body)
        box.add(message)
    # A message kept with its own separator line (as read from another
    # mailbox): Python takes that line as its separator.
    box.add(b"From kept@example.org Thu Dec 17 10:00:00 2026\n"
            b"From: Python 3 <py3@example.org>\nSubject: python message 3\n\n"
            b"kept with its separator line\n\n")
    box.flush()
    box.unlock()
    data = b""
    for key in box.keys():
        data += record([box[key]["Subject"].encode("latin-1"), box[key]["From"].encode("latin-1"),
                        box.get_bytes(key)])
    box.close()
    finish(out, data)


if __name__ == "__main__":
    {"read": read, "write": write}[sys.argv[1]](sys.argv[2], sys.argv[3])

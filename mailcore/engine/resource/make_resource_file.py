#!/usr/bin/env python3
"""Builds a resource data file (TOLVANE.DAT, WZF-LMTT.RSC) from its item source.

The file layout the core reads:
    u16 version (at least 256), u16 item count n,
    n index entries of 7 bytes {u32 offset into the data area, u16 length, i8 type},
    then the data area.
The last index entry is never served by the reader, so the generator always
adds one closing entry after the highest item of the source.

Item source syntax (one statement per line, "#" starts a comment outside quotes):
    version N                       file version (default 256)
    item N KIND [ARGS...]           one item; KIND is one of:
      format "text"                 type 1, a NUL-terminated format string
      text                          type 10, the following lines up to "end",
                                    joined with "\\n", NUL-terminated
      strings                       type 3, one quoted string a line up to "end"
      font "face" HEIGHT FLAGS...   36-byte font spec; FLAGS: bold italic fixed oem
      charset-table NAME            type 6, 256 bytes: byte b of charset NAME as a
                                    windows-1252 byte ("?" where it has none)
      charset-directory             type 25, every charset-table item of this file
      header-fields                 i16 count, then 60-byte {char[30] prefix, char[30] label}
                                    entries, one line of two quoted strings each, up to "end"
      menu                          type 94, i16 count, then 38-byte {char[36] text,
                                    u16 command} entries, one line of a quoted text
                                    and a number each, up to "end"
      bytes TYPE HEX...             raw bytes of any type (fixtures)
Quoted strings take the escapes \\n \\r \\t \\\\ \\" and \\xNN. Item numbers
that the source leaves out become empty items of type 0.
"""
import argparse
import codecs
import struct
import sys

TYPE_FORMAT, TYPE_STRINGS, TYPE_CHARSET, TYPE_TEXT, TYPE_CHARSET_DIR, TYPE_MENU = 1, 3, 6, 10, 25, 94
FONT_FLAGS = {"bold": 1, "italic": 2, "fixed": 4, "oem": 8}


class SourceError(Exception):
    pass


def unescape(text, where):
    out = bytearray()
    i = 0
    raw = text.encode("cp1252")
    while i < len(raw):
        c = raw[i]
        if c != 0x5C:
            out.append(c)
            i += 1
            continue
        if i + 1 >= len(raw):
            raise SourceError(f"{where}: backslash at the end of a string")
        e = chr(raw[i + 1])
        if e in "nrt\\\"":
            out += {"n": b"\n", "r": b"\r", "t": b"\t", "\\": b"\\", '"': b'"'}[e]
            i += 2
        elif e == "x":
            try:
                out.append(int(raw[i + 2:i + 4].decode(), 16))
            except ValueError:
                raise SourceError(f"{where}: bad \\x escape")
            i += 4
        else:
            raise SourceError(f"{where}: unknown escape \\{e}")
    return bytes(out)


def split_words(line, where):
    """Splits a line into words. A quoted word runs to the next unescaped quote
    and keeps its escapes for unescape(); "#" outside quotes ends the line."""
    words = []
    i = 0
    while i < len(line):
        c = line[i]
        if c in " \t\r":
            i += 1
        elif c == "#":
            break
        elif c == '"':
            j = i + 1
            while j < len(line) and line[j] != '"':
                j += 2 if line[j] == "\\" else 1
            if j >= len(line):
                raise SourceError(f"{where}: unterminated string")
            words.append(line[i + 1:j])
            i = j + 1
        else:
            j = i
            while j < len(line) and line[j] not in " \t\r#":
                j += 1
            words.append(line[i:j])
            i = j
    return words


def fixed(data, size, where):
    if len(data) >= size:
        raise SourceError(f"{where}: '{data.decode('cp1252')}' does not fit {size - 1} characters")
    return data + b"\0" * (size - len(data))


def charset_table(name, where):
    try:
        codecs.lookup(name)
    except LookupError:
        raise SourceError(f"{where}: unknown charset {name}")
    table = bytearray(range(128))
    for b in range(128, 256):
        try:
            ch = bytes([b]).decode(name)
            table.append(ch.encode("cp1252")[0] if len(ch.encode("cp1252")) == 1 else 0x3F)
        except UnicodeError:
            table.append(0x3F)
    return bytes(table)


def string_list(strings):
    # 6 uninterpreted bytes, i16 count, count + 1 offsets into the string area.
    area = bytearray()
    offsets = []
    for s in strings:
        offsets.append(len(area))
        area += s + b"\0"
    offsets.append(len(area))
    return b"\0" * 6 + struct.pack("<h", len(strings)) + struct.pack(f"<{len(offsets)}I", *offsets) + bytes(area)


def table_entries(path, body, what, pack):
    """An i16 count and one fixed-size entry per line of two words."""
    entries = []
    for n, t in body:
        at = f"{path}:{n}"
        w = split_words(t, at)
        if not w:
            continue
        if len(w) != 2:
            raise SourceError(f"{at}: {what}")
        entries.append(pack(w, at))
    return struct.pack("<h", len(entries)) + b"".join(entries)


def parse(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    version = 256
    items = {}
    charsets = []  # (item number, name) in source order
    directories = []
    i = 0

    def block(start):
        body = []
        j = start
        while j < len(lines):
            if lines[j].strip() == "end":
                return body, j + 1
            body.append((j + 1, lines[j]))
            j += 1
        raise SourceError(f"{path}:{start}: block without 'end'")

    while i < len(lines):
        where = f"{path}:{i + 1}"
        words = split_words(lines[i], where)
        i += 1
        if not words:
            continue
        if words[0] == "version" and len(words) == 2:
            version = int(words[1], 0)
            continue
        if words[0] != "item" or len(words) < 3:
            raise SourceError(f"{where}: expected 'item NUMBER KIND'")
        number, kind, args = int(words[1]), words[2], words[3:]
        if number in items:
            raise SourceError(f"{where}: item {number} given twice")
        if kind == "format":
            items[number] = (TYPE_FORMAT, unescape(args[0], where) + b"\0")
        elif kind == "text":
            body, i = block(i)
            items[number] = (TYPE_TEXT, "\n".join(t for _, t in body).encode("cp1252") + b"\0")
        elif kind == "strings":
            body, i = block(i)
            strings = []
            for n, t in body:
                w = split_words(t, f"{path}:{n}")
                if len(w) > 1:
                    raise SourceError(f"{path}:{n}: one quoted string a line")
                if w:
                    strings.append(unescape(w[0], f"{path}:{n}"))
            items[number] = (TYPE_STRINGS, string_list(strings))
        elif kind == "font":
            if len(args) < 2:
                raise SourceError(f"{where}: font needs a face and a height")
            flags = 0
            for a in args[2:]:
                if a not in FONT_FLAGS:
                    raise SourceError(f"{where}: unknown font flag {a}")
                flags |= FONT_FLAGS[a]
            spec = fixed(unescape(args[0], where), 32, where) + struct.pack("<hBB", int(args[1]), flags, 0)
            items[number] = (0, spec)
        elif kind == "charset-table":
            items[number] = (TYPE_CHARSET, charset_table(args[0], where))
            charsets.append((number, args[0]))
        elif kind == "charset-directory":
            items[number] = None
            directories.append(number)
        elif kind == "header-fields":
            body, i = block(i)
            entries = table_entries(path, body, "a field prefix and a label",
                                    lambda w, at: fixed(unescape(w[0], at), 30, at) + fixed(unescape(w[1], at), 30, at))
            items[number] = (0, entries)
        elif kind == "menu":
            body, i = block(i)
            entries = table_entries(path, body, "a menu text and a command number",
                                    lambda w, at: fixed(unescape(w[0], at), 36, at) + struct.pack("<H", int(w[1], 0)))
            items[number] = (TYPE_MENU, entries)
        elif kind == "bytes":
            items[number] = (int(args[0], 0) & 0xFF, bytes(int(h, 16) for h in args[1:]))
        else:
            raise SourceError(f"{where}: unknown item kind '{kind}'")

    for number in directories:
        records = b""
        for table_item, name in charsets:
            records += fixed(name.encode("ascii"), 20, f"{path}: charset {name}") + struct.pack("<h", table_item)
        items[number] = (TYPE_CHARSET_DIR, records + b"\0" * 20 + struct.pack("<h", -1))
    return version, items


def build(version, items):
    count = (max(items) + 2) if items else 1
    if count > 0xFFFF:
        raise SourceError("too many items")
    index = bytearray()
    data = bytearray()
    for number in range(count):
        item_type, content = items.get(number, (0, b""))
        if len(content) > 0xFFFF:
            raise SourceError(f"item {number} is longer than 65535 bytes")
        index += struct.pack("<IHB", len(data), len(content), item_type)
        data += content
    return struct.pack("<HH", version, count) + bytes(index) + bytes(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("--version", type=lambda v: int(v, 0), help="override the version word")
    args = parser.parse_args()
    try:
        version, items = parse(args.source)
        if args.version is not None:
            version = args.version
        blob = build(version, items)
    except (SourceError, ValueError, IndexError) as e:
        print(f"make_resource_file: {e}", file=sys.stderr)
        return 1
    with open(args.output, "wb") as f:
        f.write(blob)
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Writes a language file as the panel ships it: UTF-16 little-endian with
a byte-order mark, which the Windows profile functions read as Unicode on
every Windows version (the sources are UTF-8 for easy editing).

    encode_language_file.py SOURCE.ini TARGET.ini
"""
import os
import sys

source, target = sys.argv[1], sys.argv[2]
with open(source, encoding="utf-8-sig") as f:
    text = f.read()
os.makedirs(os.path.dirname(target), exist_ok=True)
with open(target, "w", encoding="utf-16-le", newline="\r\n") as f:
    f.write("\ufeff" + text.replace("\r\n", "\n"))

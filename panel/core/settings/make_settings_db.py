#!/usr/bin/env python3
"""Builds settings.s3db from its SQL script: make_settings_db.py SCRIPT OUTPUT.

The file is written under a temporary name and renamed, so an interrupted
build never leaves a half-made database behind."""
import os
import sqlite3
import sys


def main():
    script, output = sys.argv[1], sys.argv[2]
    with open(script, encoding="utf-8") as f:
        sql = f.read()
    temp = output + ".tmp"
    if os.path.exists(temp):
        os.remove(temp)
    db = sqlite3.connect(temp)
    try:
        db.executescript(sql)
        db.commit()
    finally:
        db.close()
    os.replace(temp, output)


if __name__ == "__main__":
    main()

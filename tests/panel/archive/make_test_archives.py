#!/usr/bin/env python3
"""Makes the 7z archives the reader's tests unpack:

    make_test_archives.py OUTPUT_DIR

OUTPUT_DIR/tree holds 60 seeded files (about 2.5 MB, in three folders) and
OUTPUT_DIR/good.7z packs them into one solid LZMA2 block with Debian's 7zz
(index not compressed, so it can be edited); twoblocks.7z packs them into two
solid blocks of 30 files. Made from good.7z:
  damaged.7z  4 KB in the middle of the packed block overwritten;
  badcrc.7z   the checksum the index stores for tree/b/f030.txt changed (the
              index's own checksums made to match, so only that file is wrong);
  twice.7z    b/f031.txt renamed in the index to b/F030.TXT, so the archive
              holds one name twice (in two cases).
nonsolid.7z packs the tree with a block per file. big.7z holds one file,
big.bin, larger than 768 MB (BIG_SIZE bytes: each MiB starts with its number
as 8 bytes little-endian, the rest zeros), streamed into 7zz so it never
lies on disk here. Packed by 7zz as well, for the refusals: encrypted.7z (the data protected by
a password), encrypted_index.7z (the index too) and split.7z.001 (the first
of several volumes).
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import zlib

BAD_FILE = "b/f030.txt"
MIB = 1 << 20
BIG_SIZE = 800 * MIB + 12345


def make_big(path):
    packer = subprocess.Popen(["7zz", "a", "-t7z", "-m0=lzma2", "-mx=1", "-mmt=2", "-bd", "-bso0", "-sibig.bin", path],
                              stdin=subprocess.PIPE)
    chunk = bytearray(MIB)
    for number in range((BIG_SIZE + MIB - 1) // MIB):
        chunk[0:8] = struct.pack("<Q", number)
        packer.stdin.write(chunk[:min(MIB, BIG_SIZE - number * MIB)])
    packer.stdin.close()
    if packer.wait() != 0:
        sys.exit("make_test_archives: 7zz could not pack big.7z")


def make_tree(tree):
    rng = random.Random(43)
    words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(3000)]
    for i in range(60):
        folder = os.path.join(tree, "abc"[i // 20])
        os.makedirs(folder, exist_ok=True)
        size = rng.randint(10000, 80000)
        text = " ".join(rng.choice(words) for _ in range(size // 4)).encode()[:size]
        with open(os.path.join(folder, "f%03d.txt" % i), "wb") as f:
            f.write(text)


def start_header(data):
    offset, size, crc = struct.unpack_from("<QQI", data, 12)
    return 32 + offset, size, crc


def with_header(data, header_at, header):
    fields = struct.pack("<QQI", header_at - 32, len(header), zlib.crc32(header))
    return data[:8] + struct.pack("<I", zlib.crc32(fields)) + fields + data[32:header_at] + header


def main():
    out = sys.argv[1]
    tree = os.path.join(out, "tree")
    shutil.rmtree(out, ignore_errors=True)
    make_tree(tree)
    good = os.path.join(out, "good.7z")
    subprocess.run(["7zz", "a", "-t7z", "-m0=lzma2", "-mx=3", "-ms=on", "-mhc=off", "-mmt=1", "-bd", "-bso0",
                    good, "."], cwd=tree, check=True)
    listing = subprocess.run(["7zz", "l", "-slt", good], capture_output=True, text=True, check=True).stdout
    if "Blocks = 1\n" not in listing:
        sys.exit("make_test_archives: good.7z is not one solid block")
    subprocess.run(["7zz", "a", "-t7z", "-m0=lzma2", "-mx=3", "-ms=30f", "-mmt=1", "-bd", "-bso0",
                    os.path.join(out, "twoblocks.7z"), "."], cwd=tree, check=True)
    subprocess.run(["7zz", "a", "-t7z", "-m0=lzma2", "-mx=3", "-ms=off", "-mmt=1", "-bd", "-bso0",
                    os.path.join(out, "nonsolid.7z"), "."], cwd=tree, check=True)
    make_big(os.path.join(out, "big.7z"))
    data = open(good, "rb").read()
    header_at, header_size, _ = start_header(data)
    header = data[header_at:header_at + header_size]

    middle = 32 + (header_at - 32) // 2
    with open(os.path.join(out, "damaged.7z"), "wb") as f:
        f.write(data[:middle] + b"\x55" * 4096 + data[middle + 4096:])

    crc = struct.pack("<I", zlib.crc32(open(os.path.join(tree, BAD_FILE), "rb").read()))
    if header.count(crc) != 1:
        sys.exit("make_test_archives: the checksum of %s is not found once in the index" % BAD_FILE)
    wrong = struct.pack("<I", struct.unpack("<I", crc)[0] ^ 0x5A5A5A5A)
    with open(os.path.join(out, "badcrc.7z"), "wb") as f:
        f.write(with_header(data, header_at, header.replace(crc, wrong)))

    for name, options in (("encrypted.7z", ["-psecret"]), ("encrypted_index.7z", ["-psecret", "-mhe=on"]),
                          ("split.7z", ["-v64k"])):
        subprocess.run(["7zz", "a", "-t7z", "-mx=1", "-mmt=1", "-bd", "-bso0"] + options + [os.path.join(out, name), "."],
                       cwd=tree, check=True)
    if not os.path.exists(os.path.join(out, "split.7z.002")):
        sys.exit("make_test_archives: split.7z was not split into volumes")

    old, new = "f031.txt".encode("utf-16-le"), "F030.TXT".encode("utf-16-le")
    if header.count(old) != 1:
        sys.exit("make_test_archives: the name f031.txt is not found once in the index")
    with open(os.path.join(out, "twice.7z"), "wb") as f:
        f.write(with_header(data, header_at, header.replace(old, new)))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the small images of the preprocessing test into OUTDIR, with
"images.txt": one line per image, name;type;bits;width;height, or name;- when
the image must give no tokens. PNG, GIF and BMP are made with struct and
zlib; JPEG with ImageMagick's convert (a hand-built header when it is
missing)."""
import os
import shutil
import struct
import subprocess
import sys
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rows = []


def save(name, data, expected):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
    rows.append(name + ";" + expected)


def chunk(kind, payload):
    return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))


def png(width, height, depth, colour, palette=None, ihdr_override=None):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    row_bytes = (width * depth * channels + 7) // 8
    raw = b"".join(b"\x00" + bytes((x * 7 + y) % 256 for x in range(row_bytes)) for y in range(height))
    ihdr = ihdr_override or struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    if colour == 3:
        data += chunk(b"PLTE", palette or bytes(range(48)))
    return data + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


save("rgb.png", png(100, 50, 8, 2), "PNG;24;100;50")
save("rgba.png", png(7, 3, 8, 6), "PNG;32;7;3")
save("grey8.png", png(16, 16, 8, 0), "PNG;8;16;16")
save("grey1.png", png(9, 2, 1, 0), "PNG;1;9;2")
save("grey2.png", png(9, 2, 2, 0), "PNG;8;9;2")
save("grey16.png", png(3, 3, 16, 0), "PNG;16;3;3")
save("rgb16.png", png(3, 4, 16, 2), "PNG;48;3;4")
save("greyalpha.png", png(5, 5, 8, 4), "PNG;32;5;5")
save("pal4.png", png(10, 10, 4, 3), "PNG;4;10;10")
save("pal2.png", png(10, 10, 2, 3), "PNG;8;10;10")
save("pal8.png", png(300, 2, 8, 3, palette=bytes(768)), "PNG;8;300;2")
good = png(20, 10, 8, 2)
save("truncated-after-header.png", good[:40], "PNG;24;20;10")
save("truncated-in-header.png", good[:25], "-")
save("huge.png", png(1, 1, 8, 2, ihdr_override=struct.pack(">IIBBBBB", 2**31, 2**31, 8, 2, 0, 0, 0)), "-")
save("too-big-to-load.png", png(1, 1, 8, 2, ihdr_override=struct.pack(">IIBBBBB", 2**31 - 1, 2**31 - 1, 8, 2, 0, 0, 0)), "-")
save("bad-crc.png", good[:29] + b"\0\0\0\0" + good[33:], "-")


def gif(width, height, table_bits, local=False):
    packed = 0x80 | (table_bits - 1)
    table = bytes(3 * (1 << table_bits))
    screen = struct.pack("<HHBBB", width, height, 0 if local else packed, 0, 0)
    ext = b"\x21\xf9\x04\x00\x00\x00\x00\x00"  # graphic control extension
    descriptor = b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, packed if local else 0)
    image = b"\x02\x02\x44\x01\x00"  # a tiny LZW stream
    return b"GIF89a" + screen + (b"" if local else table) + ext + descriptor + (table if local else b"") + image + b"\x3b"


save("colour256.gif", gif(64, 32, 8), "GIF;8;64;32")
save("colour16.gif", gif(5, 6, 4), "GIF;4;5;6")
save("colour2-local.gif", gif(8, 1, 1, local=True), "GIF;1;8;1")
save("huge.gif", gif(65535, 65535, 8), "-")


def bmp(width, height, bpp, core=False):
    row = ((width * bpp + 31) // 32) * 4
    pixels = bytes(row * abs(height))
    colours = (1 << bpp) if bpp <= 8 else 0
    if core:
        info = struct.pack("<IHHHH", 12, width, height, 1, bpp)
        palette = bytes(3 * colours)
    else:
        info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 0, len(pixels), 2835, 2835, colours, 0)
        palette = bytes(4 * colours)
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + pixels


save("rgb24.bmp", bmp(13, 7, 24), "BMP;24;13;7")
save("rgb32.bmp", bmp(4, 4, 32), "BMP;32;4;4")
save("pal8.bmp", bmp(17, 3, 8), "BMP;8;17;3")
save("mono.bmp", bmp(33, 2, 1), "BMP;1;33;2")
save("topdown.bmp", bmp(6, -9, 24), "BMP;24;6;9")
save("os2.bmp", bmp(10, 12, 4, core=True), "BMP;4;10;12")
save("huge.bmp", b"BM" + bytes(12) + struct.pack("<IiiHH", 40, 2**31 - 1, -(2**31), 1, 24) + bytes(24), "-")


def jpeg(path, width, height, colourspace):
    convert = shutil.which("convert")
    if convert:
        kind = "gray:" if colourspace == "gray" else "rgb:"
        raw = bytes((i * 13) % 256 for i in range(width * height * (1 if colourspace == "gray" else 3)))
        subprocess.run([convert, "-size", f"{width}x{height}", "-depth", "8", kind + "-", path],
                       input=raw, check=True)
        return
    components = 1 if colourspace == "gray" else 3
    sof = struct.pack(">BHHB", 8, height, width, components) + b"".join(
        bytes([i + 1, 0x11, 0]) for i in range(components))
    with open(path, "wb") as f:
        f.write(b"\xff\xd8\xff\xe0" + struct.pack(">H", 16) + b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0"
                + b"\xff\xc0" + struct.pack(">H", 2 + len(sof)) + sof + b"\xff\xd9")


jpeg(os.path.join(out, "colour.jpg"), 40, 30, "rgb")
rows.append("colour.jpg;JPEG;24;40;30")
jpeg(os.path.join(out, "grey.jpg"), 12, 21, "gray")
rows.append("grey.jpg;JPEG;8;12;21")
huge_jpeg = (b"\xff\xd8\xff\xe0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0"
             + b"\xff\xc0\x00\x11\x08\xff\xff\xff\xff\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00\xff\xd9")
save("huge.jpg", huge_jpeg, "-")
save("endless-segments.jpg", b"\xff\xd8" + b"\xff\xe1\x00\x02" * 5000, "-")
save("not-an-image.png", b"plain text that only claims to be a picture", "-")

with open(os.path.join(out, "images.txt"), "w") as f:
    f.write("\n".join(rows) + "\n")

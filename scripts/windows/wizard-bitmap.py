#!/usr/bin/env python3
"""The picture of setup's welcome and finish pages (164 x 314, 24-bit BMP): the program's icon on
a band of its blue, drawn from res/icons/chipwright-128.png at package time.

Usage: wizard-bitmap.py ICON.png OUT.bmp
"""
import struct
import sys
import zlib

WIDTH, HEIGHT = 164, 314
TOP, BOTTOM = (0x1F, 0x4E, 0x8C), (0x0B, 0x25, 0x4A)


def read_png(path):
    """RGBA rows of an 8-bit RGBA PNG, the only kind the icon generator writes."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    pos, idat, size = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            size = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = size
    if depth != 8 or colour != 6 or interlace:
        sys.exit(f"{path}: not an 8-bit RGBA PNG without interlace")
    raw = zlib.decompress(idat)
    stride, rows, prev = width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[x] = (line[x] + pred) & 0xFF
        rows.append(line)
        prev = line
    return width, height, rows


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    width, height, icon = read_png(sys.argv[1])
    left, top = (WIDTH - width) // 2, 56
    pixels = []
    for y in range(HEIGHT):
        t = y / (HEIGHT - 1)
        band = [round(TOP[i] + (BOTTOM[i] - TOP[i]) * t) for i in range(3)]
        row = []
        for x in range(WIDTH):
            r, g, b = band
            iy, ix = y - top, x - left
            if 0 <= iy < height and 0 <= ix < width:
                pr, pg, pb, pa = icon[iy][ix * 4:ix * 4 + 4]
                r = (pr * pa + r * (255 - pa)) // 255
                g = (pg * pa + g * (255 - pa)) // 255
                b = (pb * pa + b * (255 - pa)) // 255
            row.append((r, g, b))
        pixels.append(row)
    stride = (WIDTH * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        body += line + b"\0" * (stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(sys.argv[2], "wb") as out:
        out.write(header + info + body)


if __name__ == "__main__":
    main()

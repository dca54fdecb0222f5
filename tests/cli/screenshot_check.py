#!/usr/bin/env python3
"""What a screenshot of a page (taken without scroll bars) shows: whether it is painted, and
whether anything reaches its right edge, where a page wider than the window is cut.

Usage: screenshot_check.py SHOT.png
Prints: width=W height=H painted=P colours=C right_edge=R
  painted: the share of pixels that are not the background (the top left pixel), in per mille;
  colours: distinct colours (at most 1000 counted); right_edge: pixels other than the background
  in the rightmost 12 columns.
"""
import struct
import sys
import zlib


def read_png(path):
    """Rows of (r, g, b) tuples of an 8-bit RGB or RGBA PNG without interlace."""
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
    if depth != 8 or colour not in (2, 6) or interlace:
        sys.exit(f"{path}: not an 8-bit RGB or RGBA PNG without interlace")
    bpp = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride, rows, prev = width * bpp, [], bytearray(width * bpp)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for x in range(bpp, stride):
                line[x] = (line[x] + line[x - bpp]) & 0xFF
        elif kind == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, prev))
        elif kind == 3:
            for x in range(stride):
                left = line[x - bpp] if x >= bpp else 0
                line[x] = (line[x] + (left + prev[x]) // 2) & 0xFF
        elif kind == 4:
            for x in range(stride):
                a = line[x - bpp] if x >= bpp else 0
                b = prev[x]
                c = prev[x - bpp] if x >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, bpp)])
        prev = line
    return width, height, rows


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    width, height, rows = read_png(sys.argv[1])
    background = rows[0][0]
    painted = sum(1 for row in rows for pixel in row if pixel != background)
    colours = set()
    for row in rows:
        colours.update(row)
        if len(colours) >= 1000:
            break
    right_edge = sum(1 for row in rows for pixel in row[-12:] if pixel != background)
    print(f"width={width} height={height} painted={painted * 1000 // (width * height)} "
          f"colours={min(len(colours), 1000)} right_edge={right_edge}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Renders Lumari's title picture and icon with POV-Ray and reduces them to their palettes.

Writes packed device-independent bitmaps (header, colour table, bottom-up rows):
  LUMARI.DIB       365 x 89, 8 bits, 256 colours, entry 7 the About box's light grey
  LUMARI-ICON.DIB  32 x 32, 4 bits, the 16 colours of the standard VGA palette
and the icon for the desktop as full-colour PNG files with alpha, rendered at each size:
lumari-256.png, lumari-128.png, lumari-64.png, lumari-48.png; lumari-32.png is the 16-colour
window icon.
Usage: make_art.py OUTPUT_DIR
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The twenty colours the display always has: ten at the start of the palette, ten at the end.
STATIC_LOW = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
              (192, 192, 192), (192, 220, 192), (166, 202, 240)]
STATIC_HIGH = [(255, 251, 240), (160, 160, 164), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
               (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
         (0, 255, 255), (255, 255, 255)]


# The sizes of the desktop's icons (hicolor), each rendered at its own size.
DESKTOP_ICON_SIZES = (256, 128, 64, 48)


def title_palette():
    cube = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    greys = [(v, v, v) for v in (round(i * 255 / 21) for i in range(1, 21))]
    palette = STATIC_LOW + cube + greys + STATIC_HIGH
    assert len(palette) == 256 and palette[7] == (192, 192, 192)
    return palette


def render(scene, width, height, extra=()):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "out.tga")
        subprocess.run(["povray", "+I" + os.path.join(HERE, scene), "+O" + out, "+FT", "+W%d" % width,
                        "+H%d" % height, "+A0.1", "+R3", "-D", "-P", "-V", "File_Gamma=1.0",
                        "+L" + HERE] + list(extra), check=True, cwd=HERE, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return read_tga(out)


def read_tga(path):
    data = open(path, "rb").read()
    id_length, _, image_type = data[0], data[1], data[2]
    width, height, depth, descriptor = struct.unpack("<HHBB", data[12:18])
    if image_type != 2 or depth not in (24, 32):
        raise SystemExit("unexpected TARGA type %d/%d" % (image_type, depth))
    step = depth // 8
    pixels = data[18 + id_length:]
    rows = []
    for y in range(height):
        row = pixels[y * width * step:(y + 1) * width * step]
        # (r, g, b), or (r, g, b, a) from a 32-bit file
        rows.append([tuple(row[i + 2 - k] for k in range(3)) + tuple(row[i + 3:i + step]) for i in range(0, len(row), step)])
    if not descriptor & 0x20:  # bottom-up file
        rows.reverse()
    return rows


def nearest(palette, colour, cache):
    if colour not in cache:
        cache[colour] = min(range(len(palette)), key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], colour)))
    return cache[colour]


def reduce(rows, palette):
    """Floyd-Steinberg error diffusion onto the palette; exact palette colours stay as they are."""
    height, width = len(rows), len(rows[0])
    work = [[list(map(float, p)) for p in row] for row in rows]
    out = [[0] * width for _ in range(height)]
    cache = {}
    for y in range(height):
        for x in range(width):
            colour = tuple(max(0, min(255, round(c))) for c in work[y][x])
            index = nearest(palette, colour, cache)
            out[y][x] = index
            error = [c - p for c, p in zip(work[y][x], palette[index])]
            for dx, dy, share in ((1, 0, 7), (-1, 1, 3), (0, 1, 5), (1, 1, 1)):
                if 0 <= x + dx < width and y + dy < height:
                    target = work[y + dy][x + dx]
                    for i in range(3):
                        target[i] += error[i] * share / 16
    return out


def packed_dib(indices, palette, bits):
    height, width = len(indices), len(indices[0])
    stride = ((width * bits + 31) // 32) * 4
    rows = b""
    for row in reversed(indices):  # bottom-up
        if bits == 8:
            line = bytes(row)
        else:
            padded = row + [0] * (len(row) % 2)
            line = bytes((padded[i] << 4) | padded[i + 1] for i in range(0, len(padded), 2))
        rows += line + b"\0" * (stride - len(line))
    colours = len(palette)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(rows), 0, 0, colours, colours)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + table + rows


def write_png(path, rows):
    """A true-colour PNG of rows of (r, g, b), or of (r, g, b, a) with alpha."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    height, width = len(rows), len(rows[0])
    colour_type = 6 if len(rows[0][0]) == 4 else 2
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else HERE
    palette = title_palette()
    title = packed_dib(reduce(render("title.pov", 365, 89), palette), palette, 8)
    assert len(title) == 33816
    icon_indices = reduce(render("icon.pov", 32, 32), VGA16)
    icon = packed_dib(icon_indices, VGA16, 4)
    icon_rows = [[VGA16[i] for i in row] for row in icon_indices]
    write_png(os.path.join(out_dir, "lumari-32.png"), icon_rows)
    for size in DESKTOP_ICON_SIZES:
        write_png(os.path.join(out_dir, "lumari-%d.png" % size),
                  render("icon.pov", size, size, ["+UA", "Declare=Desktop=1"]))
    with open(os.path.join(out_dir, "LUMARI.DIB"), "wb") as f:
        f.write(title)
    with open(os.path.join(out_dir, "LUMARI-ICON.DIB"), "wb") as f:
        f.write(icon)


if __name__ == "__main__":
    main()

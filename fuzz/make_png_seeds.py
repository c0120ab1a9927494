#!/usr/bin/env python3
"""Writes the small seed files of the PNG fuzz target (fuzz/corpus/fuzz_png).

Every bit depth and colour type, plain and interlaced, rows with all five
filter types, and the ancillary chunks the reader acts on (tRNS, bKGD, pHYs,
gAMA, sRGB)."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "corpus", "fuzz_png")
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def pack_row(samples, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, n = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        n += depth
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def filter_row(kind, row, prev, bpp):
    out = bytearray()
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i] if prev else 0
        c = prev[i - bpp] if prev and i >= bpp else 0
        if kind == 0:
            p = 0
        elif kind == 1:
            p = a
        elif kind == 2:
            p = b
        elif kind == 3:
            p = (a + b) // 2
        else:
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            p = a if pa <= pb and pa <= pc else b if pb <= pc else c
        out.append((x - p) & 0xFF)
    return bytes([kind]) + bytes(out)


def image_data(pixels, width, height, depth, channels, interlace):
    bpp = max(1, depth * channels // 8)
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    raw, n = b"", 0
    for x0, y0, dx, dy in passes:
        prev = None
        for y in range(y0, height, dy):
            xs = range(x0, width, dx)
            if not xs:
                continue
            samples = [s for x in xs for s in pixels[y][x]]
            row = pack_row(samples, depth)
            raw += filter_row(n % 5, row, prev, bpp)
            prev = row
            n += 1
    return zlib.compress(raw, 9)


def png(width, height, depth, ctype, interlace=False, extra=b"", palette=None):
    channels = CHANNELS[ctype]
    top = (1 << depth) - 1
    if ctype == 3:
        top = min(top, len(palette) - 1)
    pixels = [[[(x * 7 + y * 13 + c * 5) % (top + 1) for c in range(channels)] for x in range(width)]
              for y in range(height)]
    f = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, ctype, 0, 0,
                                                           1 if interlace else 0))
    if palette:
        f += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    f += extra
    f += chunk(b"IDAT", image_data(pixels, width, height, depth, channels, interlace))
    return f + chunk(b"IEND", b"")


def main():
    os.makedirs(OUT, exist_ok=True)
    phys = chunk(b"pHYs", struct.pack(">IIB", 11811, 11811, 1))
    gama = chunk(b"gAMA", struct.pack(">I", 45455))
    files = {}
    for depth in (1, 2, 4, 8, 16):
        for interlace in (False, True):
            suffix = "_i" if interlace else ""
            files[f"gray{depth}{suffix}.png"] = png(9, 7, depth, 0, interlace, phys)
            if depth <= 8:
                pal = [(i * 40 % 256, 255 - i * 9 % 256, i * 3 % 256) for i in range(min(1 << depth, 12))]
                files[f"palette{depth}{suffix}.png"] = png(9, 7, depth, 3, interlace, gama, pal)
            if depth >= 8:
                files[f"rgb{depth}{suffix}.png"] = png(9, 7, depth, 2, interlace, phys + gama)
                files[f"gray_alpha{depth}{suffix}.png"] = png(9, 7, depth, 4, interlace)
                files[f"rgba{depth}{suffix}.png"] = png(9, 7, depth, 6, interlace)
    pal = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (9, 9, 9)]
    files["palette_trns_bkgd.png"] = png(5, 4, 2, 3, False, chunk(b"tRNS", b"\x00\x80") + chunk(b"bKGD", b"\x02"), pal)
    files["gray_trns_bkgd.png"] = png(6, 3, 4, 0, False, chunk(b"tRNS", b"\x00\x03") + chunk(b"bKGD", b"\x00\x0c"))
    files["rgb_trns_srgb.png"] = png(6, 3, 8, 2, False, chunk(b"tRNS", b"\x00\x07\x00\x0e\x00\x15") +
                                     chunk(b"sRGB", b"\x00"))
    files["rgba16_bkgd_i.png"] = png(6, 5, 16, 6, True, chunk(b"bKGD", struct.pack(">HHH", 40000, 100, 9000)))
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the small seed files of the TIFF fuzz target (fuzz/corpus/fuzz_tiff)."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "corpus", "fuzz_tiff")

SHORT, LONG, RATIONAL, ASCII = 3, 4, 5, 2


def tiff(pages):
    """pages: list of (tags, strips[, tiled]); tags map tag -> (type, values).
    Strip or tile data follows the header; each directory follows its data."""
    out = bytearray(b"II*\x00" + b"\x00" * 4)
    link = 4  # where the offset of the next directory goes
    for tags, strips, *rest in pages:
        tiled = rest and rest[0]
        offsets = []
        for s in strips:
            offsets.append(len(out))
            out += s
        tags = dict(tags)
        tags[324 if tiled else 273] = (LONG, offsets)
        tags[325 if tiled else 279] = (LONG, [len(s) for s in strips])
        extra = bytearray()
        entries = []
        dir_at = len(out) + (len(out) & 1)
        out += b"\x00" * (dir_at - len(out))
        extra_at = dir_at + 2 + 12 * len(tags) + 4
        for tag in sorted(tags):
            kind, values = tags[tag]
            if kind == ASCII:
                data = values.encode() + b"\x00"
                count = len(data)
            elif kind == RATIONAL:
                data = b"".join(struct.pack("<II", n, d) for n, d in values)
                count = len(values)
            else:
                data = b"".join(struct.pack("<H" if kind == SHORT else "<I", v) for v in values)
                count = len(values)
            if len(data) <= 4:
                field = data.ljust(4, b"\x00")
            else:
                field = struct.pack("<I", extra_at + len(extra))
                extra += data + (b"\x00" if len(data) & 1 else b"")
            entries.append(struct.pack("<HHI", tag, kind, count) + field)
        out[link:link + 4] = struct.pack("<I", dir_at)
        out += struct.pack("<H", len(entries)) + b"".join(entries)
        link = len(out)
        out += b"\x00" * 4 + extra
    return bytes(out)


def base(width, height, bits, samples, photometric, compression=1, rows=None, more=None):
    tags = {256: (LONG, [width]), 257: (LONG, [height]), 258: (SHORT, [bits] * samples),
            259: (SHORT, [compression]), 262: (SHORT, [photometric]), 277: (SHORT, [samples]),
            278: (LONG, [rows or height]), 282: (RATIONAL, [(300, 1)]), 283: (RATIONAL, [(300, 1)]),
            296: (SHORT, [2]), 305: (ASCII, "seed")}
    tags.update(more or {})
    return tags


def packbits(data):
    out = bytearray()
    for i in range(0, len(data), 128):
        chunk = data[i:i + 128]
        out += bytes([len(chunk) - 1]) + chunk
    return bytes(out)


def lzw_literals(data):
    """LZW with clear code, one literal code per byte and end code (9-bit codes)."""
    codes = [256] + list(data) + [257]
    bits, nbits = 0, 0
    out = bytearray()
    for c in codes:
        bits = (bits << 9) | c
        nbits += 9
        while nbits >= 8:
            out.append((bits >> (nbits - 8)) & 0xFF)
            nbits -= 8
    if nbits:
        out.append((bits << (8 - nbits)) & 0xFF)
    return bytes(out)


def main():
    os.makedirs(OUT, exist_ok=True)
    gray = bytes(range(0, 256, 16))          # 4 × 4, 8 bits
    rgb = bytes(range(48))                   # 4 × 4 × 3
    cmap = [i * 4369 for i in range(16)] + [0] * 16 + [65535 - i * 4369 for i in range(16)]
    seeds = {
        "gray8_none.tif": tiff([(base(4, 4, 8, 1, 1), [gray])]),
        "gray8_miniswhite_packbits.tif": tiff([(base(4, 4, 8, 1, 0, 32773), [packbits(gray)])]),
        "rgb8_deflate_strips.tif": tiff([(base(4, 4, 8, 3, 2, 8, rows=2),
                                          [zlib.compress(rgb[:24]), zlib.compress(rgb[24:])])]),
        "rgba8_old_deflate.tif": tiff([(base(2, 2, 8, 4, 2, 32946, more={338: (SHORT, [2])}),
                                        [zlib.compress(bytes(range(16)))])]),
        "rgb8_lzw.tif": tiff([(base(4, 4, 8, 3, 2, 5), [lzw_literals(rgb)])]),
        "palette4.tif": tiff([(base(4, 2, 4, 1, 3, more={320: (SHORT, cmap)}), [bytes([0x01, 0x23, 0xEF, 0xCD])])]),
        "bw_miniswhite.tif": tiff([(base(16, 2, 1, 1, 0), [bytes([0x0F, 0xF0, 0xAA, 0x55])])]),
        # Two all-white rows: one vertical-mode code per row.
        "bw_g4.tif": tiff([(base(8, 2, 1, 1, 0, 4), [bytes([0xC0, 0x00])])]),
        # Modified Huffman: a white run of 8 per row, rows on byte boundaries.
        "bw_ccitt_rle.tif": tiff([(base(8, 2, 1, 1, 0, 2), [bytes([0x98, 0x98])])]),
        "rgb16_none.tif": tiff([(base(2, 2, 16, 3, 2), [bytes(range(24))])]),
        "rgb8_planar.tif": tiff([(base(4, 2, 8, 3, 2, more={284: (SHORT, [2])}), [bytes(8), bytes(range(8)), bytes(8)])]),
        "gray8_tiled.tif": tiff([({**base(20, 18, 8, 1, 1), 322: (LONG, [16]), 323: (LONG, [16])},
                                  [bytes(range(256))] * 4, True)]),
        "cmyk8_none.tif": tiff([(base(2, 2, 8, 4, 5), [bytes(range(0, 64, 4))])]),
        "two_pages.tif": tiff([(base(4, 4, 8, 1, 1), [gray]), (base(2, 2, 8, 3, 2, 32773), [packbits(rgb[:12])])]),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

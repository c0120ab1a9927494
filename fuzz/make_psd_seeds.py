#!/usr/bin/env python3
"""Writes the small seed files of the layered-document fuzz target (fuzz/corpus/fuzz_psd)."""
import os
import struct

OUT = os.path.join(os.path.dirname(__file__), "corpus", "fuzz_psd")


def psd(width, height, depth, mode, channels, planes, packed=False, color=b""):
    f = b"8BPS" + struct.pack(">H6xHIIHH", 1, channels, height, width, depth, mode)
    f += struct.pack(">I", len(color)) + color
    f += struct.pack(">I", 0) + struct.pack(">I", 0)
    f += struct.pack(">H", 1 if packed else 0)
    row = (width + 7) // 8 if depth == 1 else width * depth // 8
    if not packed:
        return f + planes
    rows = [planes[i:i + row] for i in range(0, len(planes), row)]
    enc = [bytes([len(r) - 1]) + r for r in rows]
    f += b"".join(struct.pack(">H", len(e)) for e in enc)
    return f + b"".join(enc)


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "rgb8_raw.psd": psd(3, 2, 8, 3, 3, bytes(range(18))),
        "rgb8_packbits.psd": psd(3, 2, 8, 3, 3, bytes(range(18)), packed=True),
        "rgba16_raw.psd": psd(2, 2, 16, 3, 4, bytes(range(32))),
        "cmyk8_packbits.psd": psd(2, 1, 8, 4, 4, bytes(range(8)), packed=True),
        "lab8_raw.psd": psd(2, 1, 8, 9, 3, bytes([255, 0, 128, 128, 128, 128])),
        "gray16_packbits.psd": psd(2, 2, 16, 1, 1, bytes(range(8)), packed=True),
        "indexed8_raw.psd": psd(2, 1, 8, 2, 1, bytes([1, 2]), color=bytes(range(256)) * 3),
        "bitmap1_raw.psd": psd(9, 2, 1, 0, 1, bytes([0x80, 0x80, 0x7F, 0x00])),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()

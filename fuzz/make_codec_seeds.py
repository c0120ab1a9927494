#!/usr/bin/env python3
"""Writes the small seed files of the BMP, PCX, TGA and icon fuzz targets
(fuzz/corpus/fuzz_bmp, fuzz_pcx, fuzz_tga, fuzz_ico). Every file is built
byte by byte here, following the published layouts of the formats."""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(__file__), "corpus")


def bmp(width, height, bits, pixels, palette=b"", compression=0, header_size=40, masks=b"", colors_used=0):
    if header_size == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression, len(pixels),
                           2835, 2835, colors_used, 0)
        if header_size >= 52:
            info += masks
            masks = b""
        info = info.ljust(header_size, b"\0")
    offset = 14 + len(info) + len(masks) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + masks + palette + pixels


def quads(*colors):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colors)


def pcx(bits_per_plane, planes, width, height, bytes_per_line, data, header_palette=b"", version=5):
    h = struct.pack("<BBBBHHHHHH", 10, version, 1, bits_per_plane, 0, 0, width - 1, height - 1, 72, 72)
    h += header_palette.ljust(48, b"\0") + b"\0" + bytes([planes]) + struct.pack("<HH", bytes_per_line, 1)
    return h.ljust(128, b"\0") + data


def tga(image_type, map_type, first, length, map_bits, width, height, pixel_bits, body, descriptor=0, ident=b""):
    h = struct.pack("<BBBHHBHHHHBB", len(ident), map_type, image_type, first, length, map_bits, 0, 0, width, height,
                    pixel_bits, descriptor)
    return h + ident + body


def png_rgba(width, height, rgba):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for width, height, bits, data in images:
        out += struct.pack("<BBBBHHII", width, height, 0, 0, 1, bits, len(data), offset + len(body))
        body += data
    return out + body


def dib(width, height, bits, pixels, mask, palette=b""):
    return struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, bits, 0, 0, 0, 0, len(palette) // 4, 0) + palette + pixels + mask


def main():
    five = quads((0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255))
    seeds = {
        "fuzz_bmp": {
            "rgb24.bmp": bmp(3, 2, 24, bytes(range(24))),
            "pal8.bmp": bmp(4, 2, 8, bytes([0, 1, 2, 3, 4, 3, 2, 1]), five, colors_used=5),
            "pal4.bmp": bmp(5, 1, 4, bytes([0x01, 0x23, 0x40, 0]), five, colors_used=5),
            "mono_white_first.bmp": bmp(9, 2, 1, bytes([0xA5, 0x80, 0, 0, 0x5A, 0, 0, 0]),
                                        quads((255, 255, 255), (0, 0, 0))),
            "core12.bmp": bmp(2, 2, 1, bytes([0x40, 0, 0, 0, 0x80, 0, 0, 0]), b"\0\0\0\xff\xff\xff", header_size=12),
            "rle8_escapes.bmp": bmp(4, 3, 8, bytes([6, 1, 0, 0, 0, 3, 2, 3, 2, 0, 0, 2, 0, 1, 1, 4, 0, 1]), five,
                                    compression=1, colors_used=5),
            "rle4_escapes.bmp": bmp(4, 2, 4, bytes([4, 0x12, 0, 0, 0, 3, 0x34, 0, 0, 1]), five, compression=2,
                                    colors_used=5),
            "topdown24.bmp": bmp(2, -2, 24, bytes(range(16))),
            "bitfields565.bmp": bmp(2, 2, 16, bytes([0x1F, 0, 0xFF, 0xFF, 0, 0xF8, 0xE0, 7]), compression=3,
                                    masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F)),
            "rgb32.bmp": bmp(2, 1, 32, bytes(range(8))),
            "v5_rle8.bmp": bmp(4, 2, 8, bytes([2, 1, 0, 0, 0, 2, 4, 4, 0, 1]), five, compression=1, header_size=124,
                               colors_used=5),
        },
        "fuzz_pcx": {
            "mono.pcx": pcx(1, 1, 12, 2, 2, bytes([0xC2, 0xF0, 0x0F, 0xC1, 0xFF])),
            "planar4.pcx": pcx(1, 4, 8, 1, 2, bytes([0x55, 0, 0x33, 0, 0x0F, 0, 0, 0]),
                               bytes(range(48))),
            "packed4.pcx": pcx(4, 1, 4, 1, 2, bytes([0x12, 0x34]), bytes(range(48))),
            "pal8_run_across_lines.pcx": pcx(8, 1, 3, 2, 4, bytes([1, 2, 0xC6, 9])) + b"\x0c" +
            bytes(range(256)) * 3,
            "rgb24.pcx": pcx(8, 3, 2, 2, 2, bytes([10, 20, 0xC5, 7, 30, 40, 50, 60, 70])),
            "version0.pcx": pcx(1, 1, 8, 1, 2, bytes([0xAA, 0]), version=0),
        },
        "fuzz_tga": {
            "mapped.tga": tga(1, 1, 0, 4, 24, 2, 2, 8, bytes(range(12)) + bytes([0, 1, 2, 3]), ident=b"id"),
            "mapped_rle_origin.tga": tga(9, 1, 250, 8, 24, 4, 1, 8, bytes(range(24)) + bytes([0x83, 252])),
            "rgb24.tga": tga(2, 0, 0, 0, 0, 2, 2, 24, bytes(range(12))),
            "rgb16_topdown.tga": tga(2, 0, 0, 0, 0, 2, 1, 16, bytes([0x1F, 0, 0, 0x7C]), descriptor=0x20),
            "rgb32.tga": tga(2, 0, 0, 0, 0, 1, 1, 32, bytes([1, 2, 3, 4])),
            "rle24_across_rows.tga": tga(10, 0, 0, 0, 0, 2, 2, 24, bytes([0x82, 1, 2, 3, 0, 4, 5, 6])),
            "gray_rle.tga": tga(11, 0, 0, 0, 0, 3, 1, 8, bytes([0x81, 0x80, 0, 0x10])),
            "gray.tga": tga(3, 0, 0, 0, 0, 2, 1, 8, bytes([0, 255])),
        },
        "fuzz_ico": {
            "two_entries.ico": ico([
                (1, 1, 24, dib(1, 1, 24, bytes([1, 2, 3, 0]), bytes(4))),
                (2, 2, 8, dib(2, 2, 8, bytes([0, 1, 0, 0, 1, 1, 0, 0]), bytes([0, 0, 0, 0, 0x40, 0, 0, 0]),
                              quads((255, 0, 0), (0, 0, 255)))),
            ]),
            "alpha32.ico": ico([(2, 1, 32, dib(2, 1, 32, bytes([1, 2, 3, 255, 4, 5, 6, 0]), bytes(4)))]),
            "mono.ico": ico([(8, 1, 1, dib(8, 1, 1, bytes([0xF0, 0, 0, 0]), bytes([0x0F, 0, 0, 0]),
                                          quads((0, 0, 0), (255, 255, 255))))]),
            "png.ico": ico([(2, 2, 32, png_rgba(2, 2, bytes([255, 0, 0, 255, 0, 255, 0, 128,
                                                             0, 0, 255, 0, 9, 9, 9, 255])))]),
        },
    }
    for target, files in seeds.items():
        folder = os.path.join(ROOT, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the seed files of the DCX and Photo CD fuzz targets
(fuzz/corpus/fuzz_dcx, fuzz_pcd), built byte by byte from the published
layouts: a DCX page table in front of PCX pages, and a Photo CD image pack
(two header sectors, then the Base/16 YCC planes from sector 4)."""
import os
import struct

ROOT = os.path.join(os.path.dirname(__file__), "corpus")


def pcx_1bit(width, height):
    line = (width + 15) // 16 * 2
    h = struct.pack("<BBBBHHHHHH", 10, 5, 1, 1, 0, 0, width - 1, height - 1, 72, 72)
    h += bytes([0, 0, 0, 255, 255, 255]).ljust(48, b"\0") + b"\0" + bytes([1]) + struct.pack("<HH", line, 1)
    rows = b""
    for y in range(height):
        rows += bytes((0x55 if (y & 1) else 0x2A) for _ in range(line))
    return h.ljust(128, b"\0") + rows


def pcx_8bit(width, height):
    h = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, width - 1, height - 1, 72, 72)
    h += b"".ljust(48, b"\0") + b"\0" + bytes([1]) + struct.pack("<HH", width, 1)
    rows = b""
    for y in range(height):
        rows += bytes([0xC3, y & 0x3F]) + bytes([(x + y) & 0x3F for x in range(width - 3)])
    palette = b"\x0c" + bytes((i * 3 + c) & 255 for i in range(256) for c in range(3))
    return h.ljust(128, b"\0") + rows + palette


def dcx(pages, slots=None):
    slots = max(slots or 0, len(pages) + 1)
    table = bytearray(struct.pack("<I", 987654321) + b"\0" * (4 * slots))
    body = b""
    for i, page in enumerate(pages):
        struct.pack_into("<I", table, 4 + 4 * i, len(table) + len(body))
        body += page
    return bytes(table) + body


def pcd(rotation=0, length=None):
    header = bytearray(b"\xff" * 2048 + b"\0" * 2048)
    header[0x800:0x807] = b"PCD_IPI"
    header[0x813] = 8
    header[0x828:0x82C] = b"ACME"
    header[0x949] = 0xFF
    header[0xE02] = rotation
    data = bytearray(b"\0" * (2 * 2048))
    for g in range(64):
        for k in range(2):
            data += bytes(((x + 2 * g + k) * 2) & 255 for x in range(192))
        data += bytes((156 + (x - 48) // 4) & 255 for x in range(96))
        data += bytes((137 + (g - 32) // 2) & 255 for _ in range(96))
    f = bytes(header + data)
    return f if length is None else f[:length]


def write(folder, name, data):
    path = os.path.join(ROOT, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


three = [pcx_1bit(12, 4), pcx_8bit(6, 3), pcx_1bit(20, 2)]
write("fuzz_dcx", "three_pages.dcx", dcx(three))
write("fuzz_dcx", "roomy_table.dcx", dcx(three[:1], slots=8))
reversed_pages = bytearray(dcx(three[:2]))
a, b = struct.unpack_from("<II", reversed_pages, 4)
struct.pack_into("<II", reversed_pages, 4, b, a)
write("fuzz_dcx", "pages_out_of_order.dcx", bytes(reversed_pages))
loop = bytearray(dcx(three[:2]))
struct.pack_into("<I", loop, 8, struct.unpack_from("<I", loop, 4)[0])
write("fuzz_dcx", "regress_same_page_twice.dcx", bytes(loop))

write("fuzz_pcd", "base16.pcd", pcd())
write("fuzz_pcd", "base16_portrait.pcd", pcd(rotation=1))
write("fuzz_pcd", "header_only.pcd", pcd(length=4096))

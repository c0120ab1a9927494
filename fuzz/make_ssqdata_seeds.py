#!/usr/bin/env python3
"""Writes the seed files of the linked album data fuzz target
(fuzz/corpus/fuzz_ssqdata): the slide count as two little-endian bytes, then
the names, volumes, folders, records and comments files separated by
"|||\\n", each record 136 bytes as the album stores it."""
import os
import struct

ROOT = os.path.join(os.path.dirname(__file__), "corpus", "fuzz_ssqdata")


def counted(text, size):
    return (bytes([len(text)]) + text).ljust(size, b"\0")


def record(ext, name, folder, comment, colour=-2, wait=0, effect=0, zoom=-2):
    r = counted(b"", 25) + counted(ext, 13)
    r += struct.pack("<hhh", 1, 0, 0)
    r += struct.pack("<iiiIIiiii", name, folder, 0, 1234, 0x2B2C6000, 0, 0, -1, comment)
    r += counted(b"", 20)
    r += struct.pack("<iii", 0, 0, colour)
    r += struct.pack("<hhhhhhhhhHHh", wait, effect, -2, zoom, -2, -2, -2, -2, -2, 0, 0, 0)
    assert len(r) == 136
    return r


def seed(count, names, volumes, folders, records, comments):
    parts = [names, volumes, folders, records, comments]
    return struct.pack("<H", count) + b"|||\n".join(parts)


SEEDS = {
    "two_slides.bin": seed(2, b"IMG_1\r\nCD Track 3\r\n", b"home.1234ABCD\r\n", b"/home/ann/pics/\r\n",
                           record(b".jpg", 0, 0, 1, 0xFF, 5, 172, 50) + record(b".CDA", 1, 0, 0, -1, 3, 3),
                           b" \r\nBeach, day 1\r\n"),
    "name_index_past_table.bin": seed(1, b"a\r\n", b"\r\n", b"/p/\r\n", record(b".png", 4, 0, 0), b" \r\n"),
    "records_not_whole.bin": seed(1, b"a\r\n", b"\r\n", b"/p/\r\n", record(b".png", 0, 0, 0)[:100], b" \r\n"),
    "count_differs.bin": seed(3, b"a\r\n", b"\r\n", b"/p/\r\n", record(b".png", 0, 0, 0), b" \r\n"),
}

os.makedirs(ROOT, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(ROOT, name), "wb") as f:
        f.write(data)

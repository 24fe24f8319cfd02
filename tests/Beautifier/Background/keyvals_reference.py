#!/usr/bin/env python3
"""Typed key-value records encoded with Python's struct module.

Each case is one line: NAME HEX, the bytes of the record as the format
defines them (key bytes, type byte, big-endian values, doubles as signed
16.16 rounded to nearest with halves down, strings as little-endian 16-bit
units with a zero unit, vectors as a big-endian u16 count and 16.16 values).
"""
import math
import struct
import sys


def fixed(v):
    return struct.pack(">i", math.ceil(v * 65536.0 - 0.5))


def entry(key, code, payload):
    return key.encode("latin-1") + struct.pack(">B", code) + payload


def b(key, v):
    return entry(key, 0, struct.pack(">B", 1 if v else 0))


def u8(key, v):
    return entry(key, 1, struct.pack(">B", v))


def u16(key, v):
    return entry(key, 2, struct.pack(">H", v))


def dbl(key, v):
    return entry(key, 3, fixed(v))


def text(key, s):
    return entry(key, 4, b"".join(struct.pack("<H", ord(c)) for c in s) + b"\0\0")


def vec(key, values):
    return entry(key, 5, struct.pack(">H", len(values)) + b"".join(fixed(v) for v in values))


CASES = {
    "half": dbl("DV", 0.5),
    "plus_one_and_a_half_units": dbl("DV", 1.5 / 65536.0),
    "minus_one_and_a_half_units": dbl("DV", -1.5 / 65536.0),
    "negative": dbl("DV", -2.25),
    "all_types": b"".join([
        b("BO", True), u8("U8", 200), u16("MO", 0xBEEF), dbl("DB", -3.75),
        text("ST", "Kay"), text("SE", ""), vec("V3", [0.25, -1.0, 100.5]),
        vec("P2", [0.5, 1.0]), vec("C4", [1.0, 0.5, 0.25, 1.0]),
    ]),
    "duplicate_keys": b"".join([u16("MO", 3), dbl("MO", 2.0)]),
    "bool_byte_seven": entry("BO", 0, struct.pack(">B", 7)),
}

if __name__ == "__main__":
    for name in sys.argv[1:] or CASES:
        print(name, CASES[name].hex())

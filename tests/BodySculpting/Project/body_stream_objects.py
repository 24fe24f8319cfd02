"""Lists the objects of a body project stream or single-model file with
Python's struct module, independently of the C++ reader: checks the magic
"!#KYB \\n\\0" and the version, then walks the objects (big-endian uint16
identifier, packed length) up to the end object, and prints one JSON
document: the identifiers and payload lengths in stream order, whether the
end object closed the stream, and a few leading fields of the payloads
(0x1100's extension, 0x1300's person count, 0x1380's item count, the first
skin map's threshold and brushed-map size in 0x1603).

    python3 body_stream_objects.py FILE
"""
import json
import struct
import sys


def packed(data, pos):
    first = data[pos]
    if first & 0xC0 == 0xC0:
        return struct.unpack_from(">I", data, pos)[0] & 0x3FFFFFFF, pos + 4
    if first & 0x80:
        return struct.unpack_from(">H", data, pos)[0] & 0x3FFF, pos + 2
    return first, pos + 1


def main(path):
    data = open(path, "rb").read()
    out = {"magic": data[:8] == b"!#KYB \n\x00", "objects": [], "ended": False}
    out["version"] = struct.unpack_from(">H", data, 8)[0]
    pos = 10
    while pos + 2 <= len(data):
        (ident,) = struct.unpack_from(">H", data, pos)
        length, pos = packed(data, pos + 2)
        if ident == 0:
            out["ended"] = length == 0 and pos == len(data)
            break
        payload = data[pos:pos + length]
        pos += length
        out["objects"].append([ident, length])
        if ident == 0x1100:
            out["extension"] = payload[:payload.index(b"\x00")].decode("utf-8")
            out["image_bytes"] = len(payload) - payload.index(b"\x00") - 1
        elif ident == 0x1300:
            out["persons"] = struct.unpack_from(">i", payload, 0)[0]
        elif ident == 0x1380:
            out["bone_items"] = struct.unpack_from(">i", payload, 0)[0]
        elif ident == 0x1603:
            out["skin_map"] = list(struct.unpack_from(">iii", payload, 0))
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])

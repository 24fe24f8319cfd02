#!/usr/bin/env python3
"""Writes the seeds of the face stream harness (fuzz/corpus/fuzz_face_stream):
a first byte choosing preset mode (bit 0) and the 16-bit masks (bit 1), then
a face stream made with struct and zlib, as the writer and older files form
them. Run from the repository root."""
import os
import struct
import zlib


def packed(v):
    if v <= 127:
        return bytes([v])
    if v <= 16383:
        return bytes([0x80 | (v >> 8), v & 255])
    return bytes([0xC0 | ((v >> 24) & 0x3F), (v >> 16) & 255, (v >> 8) & 255, v & 255])


def obj(t, payload):
    return struct.pack('>H', t) + packed(len(payload)) + payload


def zobj(t, payload):
    z = zlib.compress(payload)
    return struct.pack('>H', 0x8000 | t) + packed(len(packed(len(payload))) + len(z)) + packed(len(payload)) + z


def wstr(s):
    return s.encode('utf-16-le') + b'\0\0'


def zstr(s):
    return s.encode() + b'\0'


def svec(v):
    return struct.pack('>i', len(v)) + b''.join(struct.pack('>h', x) for x in v)


def le32(s):
    return struct.pack('>i', len(s)) + b''.join(struct.pack('<I', ord(c)) for c in s)


def img(w, h, b, data):
    return struct.pack('>iii', w, h, b) + bytes(data)


def stream(objs):
    return b'!#KY  \n\0' + struct.pack('>H', 0) + b''.join(objs) + obj(0, b'')


def main():
    writer = [obj(0x1401, struct.pack('>iiiiiii', 1961, 12, 1257, 40, 1001, 7, -1)),
              obj(0x1505, b'GL\0\1SP\xff\xf4MH\0\3RE\0\1'),
              obj(0x1504, wstr('cl.png')), obj(0x1507, wstr('lens.tif')),
              obj(0x1519, wstr('style.png')), obj(0x3000, wstr('lip.png')), obj(0x3009, wstr('Oval'))]
    older = [obj(0x1000, zstr('KY3') + struct.pack('>HHH', 7, 4, 2)),
             obj(0x1200, struct.pack('>bB', 4, 1) + svec([160, 320, -48, 16]) + svec([]) + svec([1, 2])),
             obj(0x1300, bytes([1]) + bytes(6)),
             obj(0x1301, bytes([0]) + img(3, 2, 3, range(18))),
             obj(0x1500, struct.pack('>Bh', 1, -5) + struct.pack('>H', 9)),
             obj(0x1501, struct.pack('>8i', 40, 80, 20, 8, 120, 80, 16, 4)),
             obj(0x1502, le32('cl.png')), obj(0x1510, le32('sk.jpg')), obj(0x1512, struct.pack('>h', 21)),
             obj(0x1518, struct.pack('>iiii', 3, 5, -7, 11)), obj(0x1520, struct.pack('>i', 2)),
             obj(0x1700, struct.pack('>i', 3)), obj(0x1900, struct.pack('>H', 1)),
             obj(0x1A00, struct.pack('>iBiB', 103, 0, 105, 0)),
             obj(0x1B00, struct.pack('>i', 3) + packed(2) + packed(200) + packed(20000)),
             obj(0x2000, struct.pack('>H', 1)), obj(0x2200, zstr('proc') + bytes([1, 2, 3])),
             obj(0x300E, wstr('Grease')), obj(0x300C, wstr('nothing')), obj(0x1511, wstr('tex.png')),
             zobj(0x1504, wstr('zl.png'))]
    irides = [obj(0x1503, struct.pack('>14i', 40, 80, 20, 0, 0, 12, 40, 8, 4, 4, 0, 0, 4, 50)),
              obj(0x1506, struct.pack('>18i', 40, 80, 8, 4, 20, 0, 0, 12, 40, 0, 0, 0, 0, 4, 0, 0, 4, 25)),
              obj(0x1301, bytes([2]) + img(1, 1, 6, range(6)))]
    seeds = {
        'writer_face': b'\0' + stream(writer),
        'writer_preset': b'\1' + stream(writer),
        'older_objects': b'\0' + stream(older),
        'older_objects_preset': b'\1' + stream(older),
        'older_objects_16_bit_masks': b'\2' + stream(older),
        'irides_and_wide_mask': b'\0' + stream(irides),
        'bad_catch_light_count': b'\0' + stream([obj(0x1502, struct.pack('>i', 0x7fffffff) + b'abcd')]),
        'bad_image_size_wraps': b'\0' + stream([obj(0x1301, bytes([0]) + img(65536, 65536, 1, [1, 2, 3, 4]))]),
        'bad_no_slider_end': b'\1' + stream([obj(0x1401, struct.pack('>ii', 1001, 5))]),
        'bad_object_past_end': b'\0' + b'!#KY  \n\0\0\0' + struct.pack('>H', 0x1300) + packed(5000) + bytes(3),
        'bad_keyvals_partial': b'\0' + stream([obj(0x1505, b'SP\0\7xy'), obj(0x1507, wstr('lens.tif'))]),
    }
    folder = 'fuzz/corpus/fuzz_face_stream'
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name + '.kyr'), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()

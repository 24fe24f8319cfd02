#!/usr/bin/env python3
"""Writes the hand-made seeds of the multi-face project stream harness
(fuzz/corpus/fuzz_multi_face_stream): a first byte choosing whether images
are read (bit 0), then a "!#KYX \\n" stream made with struct and zlib, with
the face stream's object encoding (face_stream_seeds.py beside this
script): older face objects inside a face run, a background record of an
older project, and streams the reader refuses or cuts short. The seeds
named writer_ are our writer's streams of the test projects, written by
the corpus test (MultiFaceStreamFuzzCorpus) with KY_WRITE_FUZZ_SEEDS=1.
Run from the repository root."""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_stream_seeds import obj, zobj, packed, wstr, zstr, svec, img  # noqa: E402


def xstream(objs):
    return b'!#KYX \n\0' + struct.pack('>H', 0) + b''.join(objs) + obj(0, b'')


def kv(pairs):
    return b''.join(k.encode() + struct.pack('>H', v) for k, v in pairs)


def fx(v):
    return struct.pack('>i', math.ceil(v * 65536 - 0.5))


def mdouble(k, v):
    return k.encode() + b'\3' + fx(v)


def mbyte(k, v):
    return k.encode() + b'\1' + bytes([v])


def mbool(k, v):
    return k.encode() + b'\0' + bytes([1 if v else 0])


def mvec(k, vs):
    return k.encode() + b'\5' + struct.pack('>H', len(vs)) + b''.join(fx(v) for v in vs)


def main():
    folder = os.path.join('fuzz', 'corpus', 'fuzz_multi_face_stream')
    os.makedirs(folder, exist_ok=True)
    mask = bytes((x * 3 + y) & 255 for y in range(5) for x in range(7))
    older = [
        obj(0x1103, struct.pack('>i', 1)),
        obj(0x1600, struct.pack('>iiii', 1, 2, 30, 40)),
        zobj(0x1C00, img(7, 5, 1, mask)),
        zobj(0x1C20, mdouble('GB', 2.5) + mbool('EN', True) + mdouble('IB', 0.75) + mbyte('RT', 2) +
             mvec('BC', [0.5, 0.25, 1.0, 1.0]) + mdouble('BG', 0.625)),
        obj(0x1010, kv([('MO', 5), ('GE', 1), ('PR', 1), ('EY', 2)])),
        zobj(0x1200, struct.pack('>bB', 2, 1) + svec([4, 8, -12, 16]) + svec([]) + svec([])),
        obj(0x1401, struct.pack('>iiiii', 1001, 11, 1259, -4, -1)),
        obj(0x1501, struct.pack('>8i', 40, 48, 16, 8, 80, 48, 20, 10)),
        obj(0x1500, struct.pack('>Bhh', 1, -5, 6)),
        obj(0x1300, bytes([1]) + bytes(6)),
        obj(0x1010, kv([('MO', 1), ('CH', 1)])),
        obj(0x1900, struct.pack('>H', 0)),
        obj(0x2000, struct.pack('>H', 1)),
        obj(0x1502, struct.pack('>i', 2) + struct.pack('<II', ord('c'), ord('l'))),
        obj(0x2200, zstr('proc') + bytes([1, 2, 3])),
    ]
    wrap = struct.pack('>iii', 65536, 65537, 1) + bytes(65536)
    seeds = {
        'older_objects': b'\0' + xstream(older),
        'older_objects_images': b'\1' + xstream(older),
        'bad_image_size_wraps': b'\0' + xstream([zobj(0x2300, wrap), zobj(0x1C10, wrap)]),
        'bad_rotation': b'\0' + xstream([obj(0x1102, struct.pack('>i', 7))]),
        'bad_current_face': b'\0' + xstream([obj(0x1103, struct.pack('>i', 3)), obj(0x1010, kv([]))]),
        'bad_new_face_cut': b'\0' + xstream([obj(0x1010, b'MO\0\1G')]),
        'bad_object_past_end': b'\0' + xstream([])[:-3] + struct.pack('>H', 0x2100) + packed(3000) + b'!#KYPR',
        'bad_photo_extension': b'\1' + xstream([obj(0x1100, b'\0' + zstr('../x') + b'\xff\xd8\xff')]),
        'bad_thumbnail': b'\1' + xstream([obj(0x1001, b'\xff\xd8\xff\xe0 not a jpeg')]),
        'bad_layer_record': b'\0' + xstream([zobj(0x1C21, b'TC\1F' + mdouble('OP', 0.5)), obj(0x1C22, b'TC\1')]),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name + '.kyx'), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()

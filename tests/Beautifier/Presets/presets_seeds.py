#!/usr/bin/env python3
"""Writes the seeds of the presets harnesses: index texts
(fuzz/corpus/fuzz_presets_index) in the forms the writer and people write
them, and session preset streams (fuzz/corpus/fuzz_session_presets) made
with struct and zlib; given a build's data folder, also its built-in index
and a session stream holding one of its preset files. Run from the
repository root: presets_seeds.py [DATA_FOLDER]."""
import os
import struct
import sys

# The face stream's object encoding (packed lengths, plain and compressed
# objects), shared with its seed script.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'FaceProject'))
from face_stream_seeds import obj, packed, zobj  # noqa: E402


def kypr(objs):
    return b'!#KYPR\n\0' + struct.pack('>H', 0) + b''.join(objs) + obj(0, b'')


def face_stream(values):
    sliders = b''.join(struct.pack('>ii', i, v) for i, v in values) + struct.pack('>i', -1)
    return b'!#KY  \n\0' + struct.pack('>H', 0) + obj(0x1401, sliders) + obj(0, b'')


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


index = 'fuzz/corpus/fuzz_presets_index'
written = ('filename: \nname: Reset to Original\nsection: GLOBAL\ntype: BUILTIN\n\n'
           'filename: global_Natural.kyr\nname: Natural\nsection: GLOBAL\ntype: BUILTIN\n'
           'filters: GENDER_FEMALE,AGE_ADULT\ndefaults: FEMALE\n\n'
           'filename: global_Kid.kyr\nname: Kid\nsection: GLOBAL\ntype: USER\nfilters: AGE_CHILD\n'
           'defaults: MALE,CHILD\n\n'
           'filename: makeup_Night.kyr\nname: Night \u00e9\nsection: MAKEUP\ntype: BUILTIN_DELETED\n\n')
write(index, 'writer_text.txt', written.encode())
write(index, 'bom_crlf_padded.txt', b'\xef\xbb\xbf' + b''.join(
    b'  ' + line.encode() + b' \t\r\n' for line in written.split('\n')))
write(index, 'merged_records.txt', b'filename: a.kyr\nsection: SKIN\nfilename: b.kyr\nsection: EYE\nname: x: y\n')
write(index, 'unknown_words.txt', b'section: skin\ntype: FACTORY\nfilters: AGE_CHILD,, TALL\n'
      b'defaults: ADULT\ncolour: red\n: x\nno colon\n\nsection: HAIR\n')
write(index, 'unsafe_names.txt', b'section: EYE\nfilename: ../x.kyr\n\nsection: EYE\nfilename: a/b\n\n'
      b'section: EYE\nfilename: ..\ndefaults: FEMALE\n')
write(index, 'not_utf8.txt', b'section: PICTURE\nname: a\xff\xc3\n\nsection: TEETH\nname: \x00z\n')

session = 'fuzz/corpus/fuzz_session_presets'
write(session, 'three_presets.kypr', kypr([
    obj(0x1000, 'Soft \u00e9'.encode() + b'\0' + face_stream([(1001, 30), (1257, 40)])),
    obj(0x2000, b'unknown'),
    zobj(0x1000, b'Packed\0' + face_stream([(1974, 20)])),
    obj(0x1000, b'\0' + face_stream([]))]))
write(session, 'name_fills_object.kypr', kypr([obj(0x1000, b'A\0'), obj(0x1000, b'B\0b')]))
write(session, 'name_past_object.kypr', kypr([obj(0x1000, b'AB'), obj(0x1000, b'B\0b')]))
write(session, 'object_past_end.kypr', b'!#KYPR\n\0' + struct.pack('>H', 0) + struct.pack('>H', 0x1000)
      + packed(5000) + b'A\0xx')
write(session, 'empty.kypr', kypr([]))

if len(sys.argv) > 1:
    presets = os.path.join(sys.argv[1], 'Presets')
    with open(os.path.join(presets, 'index.txt'), 'rb') as f:
        write(index, 'builtin_index.txt', f.read())
    with open(os.path.join(presets, 'makeup_Evening.kyr'), 'rb') as f:
        write(session, 'builtin_preset.kypr', kypr([obj(0x1000, b'Evening\0' + f.read())]))

// Face streams built by Python's struct and zlib for the face stream tests:
// the script prints each stream as its length and its bytes.
#pragma once

#include "ZLibrary/Core/ZData.h"
#include "tests/Beautifier/Shape/ShapeTestSupport.h"

#include <string>
#include <vector>

namespace facestream {

// The container's framing, as Python writes it; wide strings are the core
// stream's: 16-bit units, low byte first, and a zero unit.
inline const char* python_framing()
{
    return "import struct, sys, zlib\n"
           "def packed(v):\n"
           "    if v <= 127: return bytes([v])\n"
           "    if v <= 16383: return bytes([0x80 | (v >> 8), v & 255])\n"
           "    return bytes([0xC0 | ((v >> 24) & 0x3F), (v >> 16) & 255, (v >> 8) & 255, v & 255])\n"
           "def obj(t, payload): return struct.pack('>H', t) + packed(len(payload)) + payload\n"
           "def zobj(t, payload):\n"
           "    z = zlib.compress(payload)\n"
           "    return struct.pack('>H', 0x8000 | t) + packed(len(packed(len(payload))) + len(z)) + packed(len(payload)) + z\n"
           "def wstr(s): return s.encode('utf-16-le') + b'\\0\\0'\n"
           "def stream(objs): return b'!#KY  \\n\\0' + struct.pack('>H', 0) + b''.join(objs) + obj(0, b'')\n"
           "def emit(b): print(len(b), ' '.join(str(x) for x in b))\n";
}

// Runs framing + body; the streams it emitted, or none (err says why).
inline std::vector<ZData> python_streams(const std::string& body, std::string* err)
{
    std::vector<ZData> out;
    const std::vector<double> v = shapetest::run_python(std::string(python_framing()) + body, "", err);
    size_t i = 0;
    while (i < v.size()) {
        const int n = static_cast<int>(v[i++]);
        if (n < 0 || i + static_cast<size_t>(n) > v.size()) {
            *err = "bad script output";
            return {};
        }
        ZData d(n);
        for (int k = 0; k < n; ++k)
            d.inq_data()[k] = static_cast<unsigned char>(v[i++]);
        out.push_back(d);
    }
    return out;
}

}  // namespace facestream

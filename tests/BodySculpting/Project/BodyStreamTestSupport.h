// Object streams built by hand for the body stream tests: the container's
// head, objects with their identifier and packed length, and the end
// object, written here independently of the core writer so that the tests
// check its framing rather than repeat it.
#pragma once

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZWMemory.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bodytest {

using Bytes = std::vector<unsigned char>;

inline Bytes bytes_of(const ZData& d)
{
    return Bytes(d.inq_data(), d.inq_data() + d.inq_nbytes());
}

inline ZData data_of(const Bytes& b)
{
    return ZData(b.data(), static_cast<int>(b.size()));
}

// "!#KYB \n", a zero byte and the version 0.
inline Bytes body_stream_head()
{
    const char magic[8] = {'!', '#', 'K', 'Y', 'B', ' ', '\n', 0};
    Bytes out(magic, magic + 8);
    out.push_back(0);
    out.push_back(0);
    return out;
}

inline void append_packed(Bytes* out, unsigned int v)
{
    if (v < 0x80) {
        out->push_back(static_cast<unsigned char>(v));
    } else if (v < 0x4000) {
        out->push_back(static_cast<unsigned char>((v >> 8) | 0x80));
        out->push_back(static_cast<unsigned char>(v & 0xFF));
    } else {
        out->push_back(static_cast<unsigned char>((v >> 24) | 0xC0));
        out->push_back(static_cast<unsigned char>((v >> 16) & 0xFF));
        out->push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
        out->push_back(static_cast<unsigned char>(v & 0xFF));
    }
}

// One object; stated_length < 0 states the payload's own length.
inline void append_object(Bytes* out, unsigned short id, const Bytes& payload, long long stated_length = -1)
{
    out->push_back(static_cast<unsigned char>(id >> 8));
    out->push_back(static_cast<unsigned char>(id & 0xFF));
    append_packed(out, static_cast<unsigned int>(stated_length < 0 ? payload.size() : stated_length));
    out->insert(out->end(), payload.begin(), payload.end());
}

inline void append_end(Bytes* out)
{
    out->push_back(0);
    out->push_back(0);
    out->push_back(0);
}

inline void append(Bytes* out, const Bytes& more)
{
    out->insert(out->end(), more.begin(), more.end());
}

// What a writer function puts into a memory stream.
template <typename F>
Bytes written(F&& write)
{
    ZData data;
    {
        ZWMemory out(&data);
        write(out);
    }
    return bytes_of(data);
}

}  // namespace bodytest

// Helpers shared by the fixed-point vector, matrix and mask tests.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"

namespace fixedtest {

inline ZShortVectorN shorts(std::initializer_list<int> l)
{
    ZShortVectorN v(int(l.size()));
    int i = 0;
    for (int x : l)
        v[i++] = short(x);
    return v;
}

inline std::vector<int> values(ZShortVectorN const& v)
{
    std::vector<int> out;
    for (int i = 0; i < v.inq_size(); ++i)
        out.push_back(v[i]);
    return out;
}

// A read stream over bytes that does not tell how many are left, handing
// them out in chunks of at most chunk bytes.
class OpaqueStream : public ZRStream
{
public:
    explicit OpaqueStream(std::vector<unsigned char> bytes, int chunk = 3)
        : m_bytes(std::move(bytes)), m_chunk(chunk)
    {
    }
    ZUString inq_location_desc(bool) override { return ZUString("opaque"); }

protected:
    bool read_data(const unsigned char** data, int* length) override
    {
        if (m_pos >= m_bytes.size())
            return false;
        size_t n = std::min(m_bytes.size() - m_pos, size_t(m_chunk));
        *data = m_bytes.data() + m_pos;
        *length = int(n);
        m_pos += n;
        return true;
    }

private:
    std::vector<unsigned char> m_bytes;
    size_t m_pos = 0;
    int m_chunk;
};

// Big-endian 32-bit and 16-bit values appended to a byte list.
inline void put32(std::vector<unsigned char>& b, long long x)
{
    unsigned int u = static_cast<unsigned int>(x);
    b.push_back(static_cast<unsigned char>(u >> 24));
    b.push_back(static_cast<unsigned char>(u >> 16));
    b.push_back(static_cast<unsigned char>(u >> 8));
    b.push_back(static_cast<unsigned char>(u));
}

inline void put16(std::vector<unsigned char>& b, int x)
{
    unsigned int u = static_cast<unsigned int>(x);
    b.push_back(static_cast<unsigned char>(u >> 8));
    b.push_back(static_cast<unsigned char>(u));
}

}  // namespace fixedtest

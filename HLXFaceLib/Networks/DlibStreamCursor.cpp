#include "HLXFaceLib/Networks/DlibStreamCursor.h"

#include <limits>

namespace HLXFaceLib {

bool DlibStreamCursor::integer(long long* value)
{
    if (at >= b.size())
        return false;
    const unsigned char c = static_cast<unsigned char>(b[at++]);
    const unsigned n = c & 0x0F;
    if (n > 8 || (c & 0x70) != 0 || b.size() - at < n)
        return false;
    unsigned long long v = 0;
    for (unsigned k = 0; k < n; ++k)
        v |= static_cast<unsigned long long>(static_cast<unsigned char>(b[at + k])) << (8 * k);
    at += n;
    if (value) {
        if (v > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return false;
        *value = (c & 0x80) ? -static_cast<long long>(v) : static_cast<long long>(v);
    }
    return true;
}

bool DlibStreamCursor::integers(int n)
{
    for (int i = 0; i < n; ++i)
        if (!integer())
            return false;
    return true;
}

bool DlibStreamCursor::integer_equal(long long expected)
{
    long long v = 0;
    return integer(&v) && v == expected;
}

bool DlibStreamCursor::reals(int n)
{
    for (int i = 0; i < n; ++i)
        if (!integer() || !integer())
            return false;
    return true;
}

bool DlibStreamCursor::flag()
{
    if (at >= b.size() || (b[at] != '0' && b[at] != '1'))
        return false;
    ++at;
    return true;
}

bool DlibStreamCursor::string()
{
    long long n = 0;
    if (!integer(&n) || n < 0 || static_cast<unsigned long long>(n) > b.size() - at)
        return false;
    at += static_cast<std::size_t>(n);
    return true;
}

bool DlibStreamCursor::string_equal(const char* expected)
{
    long long n = 0;
    if (!integer(&n) || n < 0 || static_cast<unsigned long long>(n) > b.size() - at)
        return false;
    const bool same = b.compare(at, static_cast<std::size_t>(n), expected) == 0;
    at += static_cast<std::size_t>(n);
    return same;
}

bool DlibStreamCursor::shape(long long version, bool data)
{
    if (!integer_equal(version))
        return false;
    unsigned long long elements = 1;
    for (int d = 0; d < 4; ++d) {
        long long v = 0;
        if (!integer(&v) || v < 0 || static_cast<unsigned long long>(v) > b.size())
            return false;
        elements *= static_cast<unsigned long long>(v);
        if (elements > b.size())
            return false;
    }
    if (!data)
        return true;
    if (elements * 4 > b.size() - at)
        return false;
    at += static_cast<std::size_t>(elements * 4);
    return true;
}

}  // namespace HLXFaceLib

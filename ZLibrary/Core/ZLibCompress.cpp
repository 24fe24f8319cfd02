#include "ZLibrary/Core/ZLibCompress.h"

#include "ZLibrary/Core/ZData.h"

#include <zlib.h>

int ZLibCompress::inq_level(compress_t t)
{
    int v = static_cast<int>(t);
    if (v < 0)
        v = 0;
    return v <= 3 ? 2 * v + 1 : 9;
}

int ZLibCompress::inq_safe_compressed_buffer_size(int n)
{
    if (n < 0)
        n = 0;
    // The integer part of n * 1.001, computed exactly (in floating point
    // 1000 * 1.001 falls just short of 1001).
    const long long exact = static_cast<long long>(n) + n / 1000 + 12;
    return exact > 0x7fffffff ? 0x7fffffff : static_cast<int>(exact);
}

int ZLibCompress::compress(const unsigned char* in, int nin, unsigned char* out, int capacity, compress_t t)
{
    if (nin < 0 || capacity < 0 || (nin > 0 && !in) || !out)
        return -1;
    uLongf produced = static_cast<uLongf>(capacity);
    int rc = ::compress2(out, &produced, in ? in : reinterpret_cast<const Bytef*>(""),
                         static_cast<uLong>(nin), inq_level(t));
    if (rc != Z_OK)
        return -1;
    return static_cast<int>(produced);
}

int ZLibCompress::uncompress(const unsigned char* in, int nin, unsigned char* out, int capacity)
{
    if (nin <= 0 || capacity < 0 || !in)
        return -1;
    // zlib refuses a null output even for an empty result.
    unsigned char dummy = 0;
    uLongf produced = static_cast<uLongf>(capacity);
    uLong consumed = static_cast<uLong>(nin);
    int rc = ::uncompress2(out && capacity > 0 ? out : &dummy, &produced, in, &consumed);
    if (rc != Z_OK)
        return -1;
    return static_cast<int>(produced);
}

bool ZLibCompress::compress(const ZData& in, ZData* out, compress_t t)
{
    if (!out)
        return false;
    int n = compress(in.inq_data(), in.inq_nbytes(), out->inq_data(), out->inq_nbytes(), t);
    if (n < 0)
        return false;
    out->truncate(n);
    return true;
}

bool ZLibCompress::uncompress(const ZData& in, ZData* out)
{
    if (!out)
        return false;
    int n = uncompress(in.inq_data(), in.inq_nbytes(), out->inq_data(), out->inq_nbytes());
    return n >= 0 && n == out->inq_nbytes();
}

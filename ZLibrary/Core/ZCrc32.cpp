#include "ZLibrary/Core/ZCrc32.h"

#include "ZLibrary/Core/ZData.h"

#include <zlib.h>

// zlib's crc32() presets and finally inverts the register: for a raw
// register r it computes ~step(~r). Inverting around the call therefore
// leaves exactly the bare table steps
//     r = (r >> 8) ^ table[(r ^ b) & 0xff].

unsigned ZCrc32::calc_crc(unsigned crc, const unsigned char* data, int len)
{
    if (len <= 0 || !data)
        return crc;
    const uLong r = ::crc32(static_cast<uLong>(~crc & 0xffffffffu), data, static_cast<uInt>(len));
    return static_cast<unsigned>(~r & 0xffffffffu);
}

unsigned ZCrc32::calc_crc(const ZData& data)
{
    return calc_crc(0u, data.inq_data(), data.inq_nbytes());
}

unsigned ZCrc32::calc_crc(unsigned crc, unsigned value)
{
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value >> 24),
        static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value),
    };
    return calc_crc(crc, bytes, 4);
}

#include "ZLibrary/Core/zpackedint.h"

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"

int encode_packedint(unsigned int v, unsigned char* out)
{
    if (v < 0x80u) {
        out[0] = static_cast<unsigned char>(v);
        return 1;
    }
    if (v < 0x4000u) {
        out[0] = static_cast<unsigned char>(0x80u | (v >> 8));
        out[1] = static_cast<unsigned char>(v & 0xFFu);
        return 2;
    }
    out[0] = static_cast<unsigned char>(0xC0u | ((v >> 24) & 0x3Fu));
    out[1] = static_cast<unsigned char>((v >> 16) & 0xFFu);
    out[2] = static_cast<unsigned char>((v >> 8) & 0xFFu);
    out[3] = static_cast<unsigned char>(v & 0xFFu);
    return 4;
}

int decode_packedint(const unsigned char* src, int n, unsigned int* v)
{
    if (src == nullptr || n < 1)
        return 0;
    const int len = inq_packedint_length(src[0]);
    if (n < len)
        return 0;
    unsigned int value;
    if (len == 1)
        value = src[0];
    else if (len == 2)
        value = ((src[0] & 0x3Fu) << 8) | src[1];
    else
        value = ((src[0] & 0x3Fu) << 24) | (static_cast<unsigned int>(src[1]) << 16) |
                (static_cast<unsigned int>(src[2]) << 8) | src[3];
    if (v != nullptr)
        *v = value;
    return len;
}

int inq_packedint_size(unsigned int v)
{
    if (v < 0x80u)
        return 1;
    if (v < 0x4000u)
        return 2;
    if (v > s_packedint_max)
        ZProgramErrorOutput::do_warn(ZUString("PackedInt value out of range."), "zpackedint", 49);
    return 4;
}

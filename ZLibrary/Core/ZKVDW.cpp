/*
 * Builds the two 8-byte headers, a seven-character mark and one last byte, that ZKVDReader
 * compares with the start of a stream.
 */
#include "ZLibrary/Core/ZKVDW.h"

namespace {

ZData header_of(const char* magic, unsigned char last)
{
    unsigned char bytes[8];
    for (int i = 0; i < 7; ++i)
        bytes[i] = static_cast<unsigned char>(magic[i]);
    bytes[7] = last;
    return ZData(bytes, 8);
}

}  // namespace

ZData inq_zkvd_ascii_header() { return header_of("ZKVD:A0", 0x0A); }

ZData inq_zkvd_binary_header() { return header_of("ZKVD:B0", 0x1A); }

ZKVDW::ZKVDW() = default;

ZKVDW::~ZKVDW() = default;

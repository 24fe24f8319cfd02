// Bare CRC-32 register arithmetic (reflected IEEE 802.3 polynomial, table
// entry 1 = 0x77073096). The register is neither preset to all ones nor
// inverted at the end: callers carry the raw register from call to call.
#pragma once

class ZData;

class ZCrc32
{
public:
    // Register 0, then every byte of the buffer; an empty buffer gives 0.
    static unsigned calc_crc(const ZData& data);
    // Continues the register over len bytes; len <= 0 returns crc unchanged.
    static unsigned calc_crc(unsigned crc, const unsigned char* data, int len);
    // Continues the register over the four bytes of value, most significant first.
    static unsigned calc_crc(unsigned crc, unsigned value);
};

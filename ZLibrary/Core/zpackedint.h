// Packed unsigned integers: big-endian, the first byte selects the length.
//   0xxxxxxx                      1 byte,  0 to 127
//   10xxxxxx b1                   2 bytes, 0 to 16,383
//   11xxxxxx b1 b2 b3             4 bytes, 0 to 1,073,741,823
#pragma once

// Largest value the encoding holds.
constexpr unsigned int s_packedint_max = 0x3FFFFFFFu;

// Bytes needed for v: 1 below 128, 2 below 16,384, else 4. Values above
// s_packedint_max are reported as an internal error (still 4).
int inq_packedint_size(unsigned int v);

// Length of the encoding that starts with this byte (1, 2 or 4).
inline int inq_packedint_length(unsigned char first)
{
    return (first & 0x80) == 0 ? 1 : ((first & 0x40) == 0 ? 2 : 4);
}

// Writes the encoding of v (top two bits of 4-byte values dropped) into out,
// which must hold 4 bytes; returns the length written.
int encode_packedint(unsigned int v, unsigned char* out);

// Decodes one value from the n bytes at src; returns the length consumed, or
// 0 when n is too short for the length the first byte announces.
int decode_packedint(const unsigned char* src, int n, unsigned int* v);

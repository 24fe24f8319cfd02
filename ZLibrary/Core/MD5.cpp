/*
 * Computes MD5 digests of data that arrives in pieces, with helpers for a whole string or file.
 * update() gathers bytes into 64-byte blocks and transform() mixes each full block into the four
 * state words; what is left over waits in block for the next call. finish() pads the message,
 * appends its length and stores the digest, after which update() refuses more data. The digest
 * getters call finish() themselves, so they can be called repeatedly but end the input.
 */
#include "ZLibrary/Core/MD5.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Core/ZUString.h"

#include <QString>

#include <cstring>

namespace {

inline uint32_t rotl(uint32_t x, int c)
{
    // c must be from 1 to 31, since shifting a 32-bit value by 32 is undefined; the entries of
    // kShift run from 4 to 23.
    return (x << c) | (x >> (32 - c));
}

inline uint32_t load_le32(const unsigned char* p)
{
    // Put together byte by byte, so neither the byte order nor the alignment rules of the machine
    // matter: bytes 01 02 00 00 give 0x0201.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void store_le32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Per-round shift amounts and the sine-derived constants of RFC 1321.
const int kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// out needs room for 33 bytes: two digits for each of the 16 digest bytes, high half first, and
// the closing zero.
void to_hex(const unsigned char* digest, unsigned char* out, bool lower_case)
{
    const char* digits = lower_case ? "0123456789abcdef" : "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = static_cast<unsigned char>(digits[digest[i] >> 4]);
        out[2 * i + 1] = static_cast<unsigned char>(digits[digest[i] & 0x0f]);
    }
    out[32] = 0;
}

}  // namespace

MD5::MD5()
{
    state[0] = 0x67452301u;
    state[1] = 0xefcdab89u;
    state[2] = 0x98badcfeu;
    state[3] = 0x10325476u;
    std::memset(block, 0, sizeof block);
    std::memset(digest, 0, sizeof digest);
}

// Reads exactly 64 bytes from in, which may point into block or straight into the caller's data.
void MD5::transform(const unsigned char* in)
{
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = load_le32(in + 4 * i);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // The mask keeps the word index within 0 to 15 and acts as a modulo 16: for i = 20, 5
            // * 20 + 1 = 101 gives word 5.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // Worked out before the words move along, because it needs the old a and b.
        const uint32_t next = b + rotl(a + f + kSine[i] + m[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5::update(const unsigned char* data, int len)
{
    if (finished) {
        ZProgramErrorOutput::do_warn(ZUString("digest already finished"), "MD5", 140);
        return;
    }
    if (len < 0) {
        ZProgramErrorOutput::do_warn(ZUString("negative length"), "MD5", 144);
        return;
    }
    if (len == 0 || !data)
        return;

    // The low six bits of count tell how many bytes wait in block: after 100 bytes, 36 do. This
    // must be read before count grows.
    size_t used = static_cast<size_t>(count & 63u);
    count += static_cast<uint64_t>(len);
    size_t n = static_cast<size_t>(len);

    if (used > 0) {
        // With 36 bytes waiting and 40 new ones, 28 fill the block, which is transformed, and the
        // other 12 end up at its start.
        const size_t room = 64 - used;
        if (n < room) {
            std::memcpy(block + used, data, n);
            return;
        }
        std::memcpy(block + used, data, room);
        transform(block);
        data += room;
        n -= room;
    }
    while (n >= 64) {
        transform(data);
        data += 64;
        n -= 64;
    }
    if (n > 0)
        std::memcpy(block, data, n);
}

void MD5::finish()
{
    if (finished)
        return;
    // Taken before the padding, because update() adds the padding bytes to count as well.
    const uint64_t bit_count = count * 8u;
    unsigned char pad[64];
    std::memset(pad, 0, sizeof pad);
    pad[0] = 0x80;
    const size_t used = static_cast<size_t>(count & 63u);
    // Pads to 56 bytes in a block, leaving 8 for the length. At least the 0x80 byte must fit: 55
    // waiting bytes need 1, but 56 need 64 and run into a further block.
    const size_t pad_len = used < 56 ? 56 - used : 120 - used;
    update(pad, static_cast<int>(pad_len));
    unsigned char length_le[8];
    for (int i = 0; i < 8; ++i)
        length_le[i] = static_cast<unsigned char>(bit_count >> (8 * i));
    update(length_le, 8);
    for (int i = 0; i < 4; ++i)
        store_le32(digest + 4 * i, state[i]);
    // Set only now, because the two update() calls above would be refused once it is true.
    finished = true;
}

void MD5::get_digest(unsigned char* out)
{
    finish();
    std::memcpy(out, digest, 16);
}

void MD5::get_hex_digest(unsigned char* out, bool lower_case)
{
    finish();
    to_hex(digest, out, lower_case);
}

std::string MD5::get_hex_digest_string()
{
    unsigned char hex[33];
    get_hex_digest(hex, true);
    return std::string(reinterpret_cast<const char*>(hex), 32);
}

std::string MD5::get_string_hex_digest(std::string text)
{
    MD5 md5;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t left = text.size();
    while (left > 0) {
        // update() takes an int length, so a longer text is fed in pieces of at most 2^30 bytes.
        const size_t piece = left < (1u << 30) ? left : (1u << 30);
        md5.update(p, static_cast<int>(piece));
        p += piece;
        left -= piece;
    }
    return md5.get_hex_digest_string();
}

std::string MD5::get_file_hex_digest(std::string path)
{
    const int kChunk = 65536;
    // Paths of the system are UTF-8; the location keeps the decoded text.
    ZFileLocation location(QString::fromUtf8(path.data(), static_cast<int>(path.size())), false);
    ZRFile file;
    file.open(location);
    MD5 md5;
    ZData chunk(kChunk);
    for (;;) {
        int nread = 0;
        file.get(chunk.inq_data(), kChunk, false, &nread);
        if (nread > 0)
            md5.update(chunk.inq_data(), nread);
        // A short read marks the end. A file of exactly 131072 bytes fills two chunks and ends on
        // a third read of 0 bytes.
        if (nread < kChunk)
            break;
    }
    file.close();
    return md5.get_hex_digest_string();
}

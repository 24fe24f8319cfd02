#include "ZLibrary/Core/ZCrc32.h"
#include "ZLibrary/Core/ZData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Bit-at-a-time register over the reflected polynomial, no presetting or
// inversion: an independent reference for the table-driven code.
unsigned bitwise_crc(unsigned crc, const unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : (crc >> 1);
    }
    return crc;
}

const unsigned char* bytes(const char* s)
{
    return reinterpret_cast<const unsigned char*>(s);
}

}  // namespace

TEST(ZCrc32, CheckValuesOfTheRawRegister)
{
    struct Case {
        const char* data;
        int len;
        unsigned expected;
    };
    const Case cases[] = {
        {"", 0, 0u},
        {"\x00", 1, 0u},
        {"\x01", 1, 0x77073096u},
        {"\xff", 1, 0x2d02ef8du},
        {"123456789", 9, 0x2dfd2d88u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZCrc32::calc_crc(0u, bytes(c.data), c.len), c.expected) << c.len;
        ZData d(bytes(c.data), c.len);
        EXPECT_EQ(ZCrc32::calc_crc(d), c.expected) << c.len;
    }
}

TEST(ZCrc32, EmptyBufferIsZero)
{
    ZData empty;
    EXPECT_EQ(ZCrc32::calc_crc(empty), 0u);
}

TEST(ZCrc32, PresetAndInvertedGivesTheCommonCheckValue)
{
    // The common CRC-32 is this register preset to all ones and inverted.
    const unsigned r = ZCrc32::calc_crc(0xffffffffu, bytes("123456789"), 9);
    EXPECT_EQ(~r, 0xcbf43926u);
}

TEST(ZCrc32, NonPositiveLengthLeavesRegister)
{
    EXPECT_EQ(ZCrc32::calc_crc(0x1234u, bytes("abc"), 0), 0x1234u);
    EXPECT_EQ(ZCrc32::calc_crc(0x1234u, bytes("abc"), -5), 0x1234u);
}

TEST(ZCrc32, ContinuesFromCallersRegister)
{
    std::mt19937 rng(7);
    std::vector<unsigned char> buf(5000);
    for (auto& b : buf)
        b = static_cast<unsigned char>(rng());
    const unsigned whole = ZCrc32::calc_crc(0u, buf.data(), static_cast<int>(buf.size()));
    EXPECT_EQ(whole, bitwise_crc(0u, buf.data(), buf.size()));
    unsigned split = ZCrc32::calc_crc(0u, buf.data(), 1234);
    split = ZCrc32::calc_crc(split, buf.data() + 1234, static_cast<int>(buf.size()) - 1234);
    EXPECT_EQ(split, whole);
    EXPECT_EQ(ZCrc32::calc_crc(0xabcdef01u, buf.data(), 100), bitwise_crc(0xabcdef01u, buf.data(), 100));
}

TEST(ZCrc32, ValueFormIsBigEndianBytes)
{
    const unsigned char be[4] = {0xde, 0xad, 0xbe, 0xef};
    EXPECT_EQ(ZCrc32::calc_crc(0x12345678u, 0xdeadbeefu), ZCrc32::calc_crc(0x12345678u, be, 4));
    EXPECT_EQ(ZCrc32::calc_crc(0x12345678u, 0xdeadbeefu), 0xd3f12488u);
    const unsigned char le[4] = {0xef, 0xbe, 0xad, 0xde};
    EXPECT_NE(ZCrc32::calc_crc(0u, 0xdeadbeefu), ZCrc32::calc_crc(0u, le, 4));
    // Three zero bytes keep a zero register; the last byte 0x01 gives table entry 1.
    EXPECT_EQ(ZCrc32::calc_crc(0u, 1u), 0x77073096u);
    EXPECT_EQ(ZCrc32::calc_crc(0u, 0x01000000u), bitwise_crc(0u, bytes("\x01\0\0\0"), 4));
}

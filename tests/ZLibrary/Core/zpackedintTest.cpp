/*
 * Checks the packed integer format, which stores values below 2^30 in one, two or four bytes. One
 * table of values and encodings drives the size, encoding and decoding tests, so a row added there
 * is checked in all of them. Separate tests cover values that are too large.
 */
#include "ZLibrary/Core/zpackedint.h"

#include "tests/ZLibrary/Core/RStreamTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PackedCase
{
    unsigned int value;
    std::vector<int> encoding;
};

const std::vector<PackedCase>& packed_cases()
{
    // The values sit on both sides of each size limit. 300 is 0x012C, and the two-byte mark 0x8000
    // makes it 81 2C; 70000 is 0x00011170, and the four-byte mark makes it C0 01 11 70.
    static const std::vector<PackedCase> cases = {
        {0, {0x00}},
        {1, {0x01}},
        {127, {0x7F}},
        {128, {0x80, 0x80}},
        {300, {0x81, 0x2C}},
        {16383, {0xBF, 0xFF}},
        {16384, {0xC0, 0x00, 0x40, 0x00}},
        {70000, {0xC0, 0x01, 0x11, 0x70}},
        {1073741823, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    return cases;
}

}  // namespace

TEST(zpackedint, SizeByRange)
{
    for (const auto& c : packed_cases())
        EXPECT_EQ(inq_packedint_size(c.value), static_cast<int>(c.encoding.size())) << c.value;
}

TEST(zpackedint, SizeOutOfRangeIsReportedAndStillFour)
{
    rstest::WarningRecorder rec;
    EXPECT_EQ(inq_packedint_size(1073741823u), 4);
    EXPECT_TRUE(rec.reports.empty());
    // 2^30 is the first value that does not fit; the one before it must pass without a report.
    EXPECT_EQ(inq_packedint_size(1073741824u), 4);
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0].text, "PackedInt value out of range.");
    EXPECT_EQ(rec.reports[0].file, "zpackedint");
    EXPECT_EQ(rec.reports[0].line, 49);
}

TEST(zpackedint, EncodeAndDecode)
{
    for (const auto& c : packed_cases()) {
        unsigned char out[4] = {0, 0, 0, 0};
        const int len = encode_packedint(c.value, out);
        ASSERT_EQ(len, static_cast<int>(c.encoding.size())) << c.value;
        for (int i = 0; i < len; ++i)
            EXPECT_EQ(out[i], c.encoding[static_cast<size_t>(i)]) << c.value << " byte " << i;
        // The first byte alone must tell the length, so a reader knows how many more to fetch.
        EXPECT_EQ(inq_packedint_length(out[0]), len);
        unsigned int back = 12345;
        EXPECT_EQ(decode_packedint(out, len, &back), len);
        EXPECT_EQ(back, c.value);
    }
}

TEST(zpackedint, DecodeOfTooFewBytesConsumesNothing)
{
    for (const auto& c : packed_cases()) {
        unsigned char in[4];
        for (size_t i = 0; i < c.encoding.size(); ++i)
            in[i] = static_cast<unsigned char>(c.encoding[i]);
        // Tries every length from 0 to one byte short. The result is 0 and the output variable
        // keeps its old value.
        for (int n = 0; n < static_cast<int>(c.encoding.size()); ++n) {
            unsigned int v = 777;
            EXPECT_EQ(decode_packedint(in, n, &v), 0) << c.value << " with " << n << " bytes";
            EXPECT_EQ(v, 777u);
        }
    }
}

TEST(zpackedint, EncodeDropsTheTopBitsOfHugeValues)
{
    unsigned char out[4];
    // The length mark takes the place of the top two bits, so only the low 30 bits, here 5, come
    // back.
    EXPECT_EQ(encode_packedint(0xC0000005u, out), 4);
    unsigned int back = 0;
    decode_packedint(out, 4, &back);
    EXPECT_EQ(back, 5u);
}

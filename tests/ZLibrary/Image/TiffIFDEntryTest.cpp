// Directory entries: type sizes, value decoding in both byte orders, the
// setters, byte swapping and cloning, and the limits of reading values.
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/TiffIFD.h"
#include "ZLibrary/Image/TiffIFDEntry.h"
#include "ZLibrary/Image/ZRExifMemory.h"
#include "tests/ZLibrary/Image/ExifTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace exiftest;

namespace {

TEST(TiffIFDEntryTest, TypeSizesFollowTheTable)
{
    // The position in the array is the numeric type code. Codes 5 and 10 are rationals made of two
    // 32-bit halves, so they take 8 bytes, as does the double at 12. Code 0 and the codes past 12
    // have size 0, which marks a type with no known width.
    const unsigned expected[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 0, 0};
    for (int t = 0; t < 15; ++t)
        EXPECT_EQ(expected[t], TiffIFDEntry::inq_size(TiffIFDEntry::tagtype_t(t))) << "type " << t;
}

TEST(TiffIFDEntryTest, DataSizeDoesNotOverflow)
{
    TiffIFD d(false);
    TiffIFDEntry e(&d, 1);
    e.type = TiffIFDEntry::type_double;
    // 0xFFFFFFFF doubles take 34359738360 bytes, so the product has to be formed in 64 bits. In 32
    // bits a count of 0x20000000 would wrap to a size of 0 and the entry would pass for inline.
    e.count = 0xFFFFFFFFu;
    EXPECT_EQ(0xFFFFFFFFULL * 8ULL, e.inq_data_size());
    EXPECT_FALSE(e.inq_is_inline());
}

TEST(TiffIFDEntryTest, NewEntryIsEmpty)
{
    TiffIFD d(true);
    TiffIFDEntry e(&d, 305);
    EXPECT_EQ(305, e.tag);
    EXPECT_EQ(TiffIFDEntry::type_none, e.type);
    EXPECT_EQ(0u, e.count);
    EXPECT_EQ(0u, e.offset);
    EXPECT_FALSE(e.inq_data_available());
    // With no data the numeric getters answer zero instead of reading from an empty buffer, and
    // the rational gives 0.0 rather than dividing by a missing denominator.
    EXPECT_EQ(0, e.inq_short());
    EXPECT_EQ(0u, e.inq_long());
    EXPECT_EQ(0.0, e.inq_rational());
    // An entry has no byte order of its own here; it answers with that of the directory it was
    // built for.
    EXPECT_TRUE(e.inq_big_endian());
}

// The parameter is the byte order, true for big-endian, so each TEST_P below runs once per order.
class TiffIFDEntryOrderTest : public ::testing::TestWithParam<bool>
{
};

TEST_P(TiffIFDEntryOrderTest, ValuesDecodeInTheDirectorysOrder)
{
    const bool be = GetParam();
    Order o{be};
    TiffIFD d(be);
    TiffIFDEntry e(&d, 1);
    // Both words have their top bit set so that signed and unsigned reads differ: 0x80000001 is
    // 2147483649 or -2147483647, and 0xFFFFFFFE is 4294967294 or -2.
    Bytes b = o.s32({0x80000001u, 0xFFFFFFFEu});
    e.data = to_zdata(b);
    e.type = TiffIFDEntry::type_srational;
    e.count = 1;
    // The getters work on the raw bytes whatever the type says: this entry is a signed rational,
    // yet it also answers as long, short and byte.
    EXPECT_EQ(0x80000001u, e.inq_long());
    EXPECT_EQ(int(0x80000001u), e.inq_slong());
    EXPECT_EQ(0x80000001u, e.inq_rational_numer());
    EXPECT_EQ(0xFFFFFFFEu, e.inq_rational_denom());
    EXPECT_EQ(-2, e.inq_srational_denom());
    EXPECT_DOUBLE_EQ(double(int(0x80000001u)) / -2.0, e.inq_srational());
    EXPECT_DOUBLE_EQ(double(0x80000001u) / double(0xFFFFFFFEu), e.inq_rational());
    // Narrow getters take the first bytes of the data, not the low part of the 32-bit number.
    // Big-endian data starts 80 00, giving 0x8000 and 0x80; little-endian data starts 01 00,
    // giving 0x0001 and 0x01.
    EXPECT_EQ(be ? 0x8000 : 0x0001, e.inq_short());
    EXPECT_EQ(be ? 0x80 : 0x01, e.inq_byte());
    EXPECT_EQ(be ? -128 : 1, e.inq_sbyte());
    EXPECT_EQ(short(be ? 0x8000 : 0x0001), e.inq_sshort());
}

TEST_P(TiffIFDEntryOrderTest, SettersStoreInTheDirectorysOrder)
{
    const bool be = GetParam();
    TiffIFD d(be);
    TiffIFDEntry e(&d, 274);
    e.set_short(0x0106);
    EXPECT_EQ(TiffIFDEntry::type_short, e.type);
    EXPECT_EQ(1u, e.count);
    // A short needs two bytes, but the setter stores four: the value goes first and zeros fill the
    // rest, which is the shape of the four-byte value field in a directory record.
    ASSERT_EQ(4, e.data.inq_nbytes());
    const unsigned char* p = e.data.inq_data();
    EXPECT_EQ(be ? 0x01 : 0x06, p[0]);
    EXPECT_EQ(be ? 0x06 : 0x01, p[1]);
    EXPECT_EQ(0, p[2]);
    EXPECT_EQ(0, p[3]);
    EXPECT_EQ(0x0106, e.inq_short());

    // Setting again on the same entry replaces both the type and the bytes left by set_short.
    e.set_long(0x01020304u);
    EXPECT_EQ(TiffIFDEntry::type_long, e.type);
    EXPECT_EQ(be ? 0x01 : 0x04, e.data.inq_data()[0]);
    EXPECT_EQ(0x01020304u, e.inq_long());
}

TEST_P(TiffIFDEntryOrderTest, ByteSwapKeepsValuesAcrossOrders)
{
    const bool be = GetParam();
    Order o{be};
    // The two directories have opposite orders, so each clone below has to swap its bytes to keep
    // its values.
    TiffIFD src(be), dst(!be);
    struct Case
    {
        TiffIFDEntry::tagtype_t type;
        uint32_t count;
        Bytes bytes;
    };
    // Each case needs at least one value whose bytes change when reversed. A case made only of
    // values like 0 or 0x01010101 would look the same after swapping and fail the last check in
    // the loop.
    std::vector<Case> cases = {
        {TiffIFDEntry::type_short, 3, o.s16({1, 0x1234, 0xFFFE})},
        {TiffIFDEntry::type_long, 2, o.s32({7, 0x01020304u})},
        {TiffIFDEntry::type_rational, 1, o.s32({1, 250})},
        {TiffIFDEntry::type_srational, 1, o.s32({uint32_t(-3), 4})},
        {TiffIFDEntry::type_float, 1, o.s32({0x3F800000u})},
    };
    for (Case const& c : cases) {
        TiffIFDEntry e(&src, 33434);
        e.type = c.type;
        e.count = c.count;
        e.data = to_zdata(c.bytes);
        // clone returns a new entry that the caller owns and binds it to the directory passed in,
        // whose order then governs how the copy decodes.
        std::unique_ptr<TiffIFDEntry> k(e.clone(&dst));
        EXPECT_EQ(&dst, k->ifd);
        EXPECT_EQ(e.tag, k->tag);
        EXPECT_EQ(e.count, k->count);
        EXPECT_EQ(0u, k->offset);
        // Every value decodes alike in its own directory's order.
        const int width = c.type == TiffIFDEntry::type_short ? 2 : 4;
        for (int at = 0; at + width <= e.data.inq_nbytes(); at += width) {
            if (width == 2)
                EXPECT_EQ(e.inq_zuint16(e.data.inq_data() + at), k->inq_zuint16(k->data.inq_data() + at));
            else
                EXPECT_EQ(e.inq_zuint32(e.data.inq_data() + at), k->inq_zuint32(k->data.inq_data() + at));
        }
        EXPECT_EQ(e.inq_rational(), k->inq_rational());
        EXPECT_EQ(e.inq_srational(), k->inq_srational());
        EXPECT_FALSE(e.data == k->data) << "bytes not swapped for type " << c.type;
    }
    // Doubles are swapped as 64-bit values.
    TiffIFDEntry dbl(&src, 1);
    dbl.type = TiffIFDEntry::type_double;
    dbl.count = 1;
    dbl.data = to_zdata(Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    // The swap works in place and leaves the entry bound to the same directory, so the check
    // compares raw bytes rather than decoded values.
    dbl.byte_swap_data();
    EXPECT_EQ(to_zdata(Bytes{8, 7, 6, 5, 4, 3, 2, 1}), dbl.data);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, TiffIFDEntryOrderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "BigEndian" : "LittleEndian"; });

TEST(TiffIFDEntryTest, ByteSwapLeavesBytesAndTextAlone)
{
    TiffIFD d(false);
    // One-byte elements have no order to change, and code 13 has size 0, so there is no element
    // width to swap by.
    for (auto t : {TiffIFDEntry::type_byte, TiffIFDEntry::type_ascii, TiffIFDEntry::type_sbyte,
                   TiffIFDEntry::type_undefined, TiffIFDEntry::tagtype_t(13)}) {
        TiffIFDEntry e(&d, 1);
        e.type = t;
        e.count = 4;
        e.data = to_zdata(Bytes{1, 2, 3, 4});
        e.byte_swap_data();
        EXPECT_EQ(to_zdata(Bytes{1, 2, 3, 4}), e.data) << "type " << t;
    }
}

TEST(TiffIFDEntryTest, ByteSwapStopsAtTheBytesPresent)
{
    TiffIFD d(false);
    TiffIFDEntry e(&d, 1);
    e.type = TiffIFDEntry::type_long;
    e.count = 1000;  // claims far more than it holds
    e.data = to_zdata(Bytes{1, 2, 3, 4, 5, 6});
    // The count asks for 4000 bytes but 6 are held. The one whole long is reversed, and the
    // trailing 5 and 6 stay because they do not fill another.
    e.byte_swap_data();
    EXPECT_EQ(to_zdata(Bytes{4, 3, 2, 1, 5, 6}), e.data);
}

TEST(TiffIFDEntryTest, AsciiPadsToFourBytesAndCountsTheTerminator)
{
    TiffIFD d(true);
    TiffIFDEntry e(&d, 305);
    e.set_ascii(ZString("ab"));
    EXPECT_EQ(TiffIFDEntry::type_ascii, e.type);
    // The count is two letters plus the terminator, while the data is padded to four bytes. Count
    // and data length therefore differ for short strings, and the text must be read by its
    // terminator or count.
    EXPECT_EQ(3u, e.count);
    EXPECT_EQ(to_zdata(Bytes{'a', 'b', 0, 0}), e.data);
    EXPECT_EQ(ZString("ab"), e.inq_ascii());
    EXPECT_TRUE(e.inq_is_inline());

    e.set_ascii(ZString("Kelvary Body"));
    EXPECT_EQ(13u, e.count);
    // Twelve letters and a terminator exceed four bytes, so the value goes out of line and gets no
    // padding.
    EXPECT_EQ(13, e.data.inq_nbytes());
    EXPECT_FALSE(e.inq_is_inline());
    EXPECT_EQ(ZString("Kelvary Body"), e.inq_ascii());

    e.set_ascii(ZString(""));
    // An empty string still counts its terminator, so the count is 1 and never 0 for text set this
    // way.
    EXPECT_EQ(1u, e.count);
    EXPECT_EQ(to_zdata(Bytes{0, 0, 0, 0}), e.data);
}

TEST(TiffIFDEntryTest, LongArraysOnlyForLongEntries)
{
    TiffIFD d(true);
    TiffIFDEntry e(&d, 273);
    e.type = TiffIFDEntry::type_long;
    e.count = 3;
    e.data = to_zdata(Order{true}.s32({10, 20, 30}));
    // The caller owns the returned array and must free it with delete[], which this unique_ptr
    // form does. The values come back as host integers.
    std::unique_ptr<unsigned[]> a(e.get_long_array());
    ASSERT_TRUE(a);
    EXPECT_EQ(10u, a[0]);
    EXPECT_EQ(30u, a[2]);
    const unsigned nv[3] = {100, 200, 0x01000000u};
    // No length is passed, so the array must hold at least as many values as the entry's count,
    // here 3. They are stored in the directory's order: 0x01000000 becomes 01 00 00 00.
    e.set_long_array(nv);
    EXPECT_EQ(to_zdata(Order{true}.s32({100, 200, 0x01000000u})), e.data);

    TiffIFDEntry s(&d, 273);
    s.type = TiffIFDEntry::type_short;
    s.count = 2;
    s.data = to_zdata(Bytes{0, 1, 0, 2});
    EXPECT_EQ(nullptr, s.get_long_array());
    // On an entry that is not of type long the setter does nothing, so two-byte values are not
    // overwritten with four-byte ones.
    s.set_long_array(nv);
    EXPECT_EQ(to_zdata(Bytes{0, 1, 0, 2}), s.data);

    // A table that claims more values than its bytes hold gives nothing.
    TiffIFDEntry shortdata(&d, 273);
    shortdata.type = TiffIFDEntry::type_long;
    // Five longs need 20 bytes and only 4 are present. The result is null rather than a shortened
    // array, as a caller sizing its loop by count would run past the end.
    shortdata.count = 5;
    shortdata.data = to_zdata(Bytes{0, 0, 0, 1});
    EXPECT_EQ(nullptr, shortdata.get_long_array());
}

// Reading: inline values keep their four bytes; out-of-line values are read
// at base + offset, with limits.
struct ReadCase
{
    const char* name;
    unsigned type;
    uint32_t count;
    // For values of up to four bytes this field is the value itself, not a position.
    uint32_t offset;
    size_t file_size;
    bool read_ok;
    // Looked at only when read_ok is true, because the test returns early after a failed read.
    bool data_ok;
};

class TiffIFDEntryReadTest : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(TiffIFDEntryReadTest, ReadsEntryAndValues)
{
    const ReadCase& c = GetParam();
    Order o{false};
    Bytes b;
    o.u16(b, 270);
    o.u16(b, c.type);
    o.u32(b, c.count);
    o.u32(b, c.offset);
    // The record takes 2 + 2 + 4 + 4 = 12 bytes, so out-of-line values start at 12. The resize
    // fills a larger file with 0x41, and for the truncated case it cuts the record to 9 bytes.
    b.resize(c.file_size, 0x41);
    TiffIFD d(false);
    TiffIFDEntry e(&d);
    ZRExifMemory s(b.data(), int(b.size()));
    ASSERT_EQ(c.read_ok, e.read(s));
    if (!c.read_ok)
        return;
    EXPECT_EQ(270, e.tag);
    EXPECT_EQ(c.count, e.count);
    EXPECT_EQ(c.data_ok, e.read_data(s, 0));
    if (c.data_ok && !e.inq_is_inline()) {
        EXPECT_EQ(long(e.inq_data_size()), long(e.data.inq_nbytes()));
        EXPECT_EQ(0x41, e.data.inq_data()[0]);
    }
}

// OutOfLine ends exactly at the file's end, 12 + 10 = 22, while PastTheEnd would need 30 of 25
// bytes. Offset 0 is refused although ten bytes exist there. The size limit lies between 0xFFFFF
// and 0x100000 bytes and holds even when the file has the data. Type 99 has size 0 and counts as
// inline, so its count and offset are not followed.
INSTANTIATE_TEST_SUITE_P(
    Cases, TiffIFDEntryReadTest,
    ::testing::Values(ReadCase{"InlineAscii", 2, 4, 0x00636261, 12, true, true},
                      ReadCase{"OutOfLine", 2, 10, 12, 22, true, true},
                      ReadCase{"OffsetZero", 2, 10, 0, 30, true, false},
                      ReadCase{"PastTheEnd", 2, 10, 20, 25, true, false},
                      ReadCase{"LimitExactly", 7, 0xFFFFF, 12, 12 + 0xFFFFF, true, true},
                      ReadCase{"OneMegabyte", 7, 0x100000, 12, 12 + 0x100000, true, false},
                      ReadCase{"HugeCount", 12, 0x7FFFFFFF, 12, 64, true, false},
                      ReadCase{"UnknownTypeKeepsBytes", 99, 1000, 0x01020304, 12, true, true},
                      ReadCase{"Truncated", 2, 10, 12, 9, false, false}),
    [](const ::testing::TestParamInfo<ReadCase>& i) { return std::string(i.param.name); });

TEST(TiffIFDEntryTest, UnknownTypeKeepsItsValueField)
{
    Order o{true};
    Bytes b;
    o.u16(b, 1);
    o.u16(b, 99);
    o.u32(b, 5);
    b.insert(b.end(), {9, 8, 7, 6});
    TiffIFD d(true);
    TiffIFDEntry e(&d);
    ZRExifMemory s(b.data(), int(b.size()));
    ASSERT_TRUE(e.read(s));
    // read alone fills the data here, with the bytes in file order and unswapped, since the width
    // of an unknown type cannot be told.
    EXPECT_EQ(to_zdata(Bytes{9, 8, 7, 6}), e.data);
}

TEST(TiffIFDEntryTest, WriteAndWriteDataRoundTrip)
{
    TiffIFD d(true);
    TiffIFDEntry e(&d, 271);
    e.set_ascii(ZString("Camera maker"));
    // write puts this offset in the record as it is, without comparing it with where write_data
    // places the text: the text lands at 12 here, so the caller must lay out offsets beforehand.
    e.set_offset(0x1234);
    ZData out;
    {
        // The inner scope ends the writer's life before the output is compared, so the check does
        // not depend on when the writer hands over its bytes.
        ZWMemory w(&out);
        ASSERT_TRUE(e.write(w));
        ASSERT_TRUE(e.write_data(w));
    }
    Bytes expect;
    Order o{true};
    o.u16(expect, 271);
    o.u16(expect, 2);
    o.u32(expect, 13);
    o.u32(expect, 0x1234);
    std::string s("Camera maker");
    expect.insert(expect.end(), s.begin(), s.end());
    expect.push_back(0);
    EXPECT_EQ(to_zdata(expect), out);

    TiffIFDEntry in(&d, 274);
    in.set_short(6);
    ZData out2;
    {
        ZWMemory w(&out2);
        in.write(w);
        in.write_data(w);
    }
    // The whole output is the 12-byte record, because write_data adds nothing for an inline value.
    // Tag 274 is 0x0112, and the short 6 fills the first half of the value field.
    EXPECT_EQ(to_zdata(Bytes{0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0}), out2);
}

TEST(TiffIFDEntryTest, WriteDataFillsMissingBytesToTheLaidOutSize)
{
    TiffIFD d(false);
    TiffIFDEntry e(&d, 1);
    e.type = TiffIFDEntry::type_long;
    e.count = 3;
    e.data = to_zdata(Bytes{1, 2, 3, 4, 5});
    ZData out;
    {
        ZWMemory w(&out);
        e.write_data(w);
    }
    // Three longs are laid out as 12 bytes, so the 5 held are followed by 7 zeros. Writing fewer
    // would shift the values behind it away from their computed offsets.
    EXPECT_EQ(to_zdata(Bytes{1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}), out);
}

}  // namespace

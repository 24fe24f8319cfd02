/*
 * Pins down the exact bytes and text that ZWStream produces. Binary put calls go to a ByteSink,
 * which collects the bytes, while most text output goes to a ZString, which is itself a stream and
 * is read back through text_of. Formatting settings stay in the stream from one item to the next,
 * except the width, which the next non-empty item uses up. Tests that expect error reports create
 * the RecordingSink before the call that reports.
 */
#include "ZLibrary/Core/ZWStream.h"

#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"
#include "SpineTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using spinetest::ByteSink;
using spinetest::RecordingSink;
using Bytes = std::vector<unsigned char>;

namespace {

std::string text_of(const ZString& s)
{
    // The conversion may give a null pointer, and building a std::string from null is undefined,
    // hence the check.
    const char* p = s;
    return p ? std::string(p) : std::string();
}

// Formats one double with the given precision and mode into a new string.
std::string fmt(double x, int precision, bool sci)
{
    // A new string for each call keeps precision and mode from carrying over to the next one.
    ZString s;
    s << setprecision(precision);
    if (sci)
        s << scientific;
    s << x;
    return text_of(s);
}

}  // namespace

TEST(ZWStream, DefaultFormattingState)
{
    ByteSink s;
    EXPECT_EQ(s.inq_state(), 0);
    EXPECT_EQ(s.inq_base(), 10);
    EXPECT_EQ(s.inq_flags(), 0);
    EXPECT_EQ(s.inq_width(), 0);
    EXPECT_EQ(s.inq_fill(), ' ');
    EXPECT_EQ(s.inq_precision(), 6);
    // Each setting is moved off its default first, so the checks below would notice one that the
    // reset left alone.
    s << hex << leftjustify << scientific << setw(4) << setfill('*') << setprecision(2);
    s.set_state(6);
    s.reset_numeric();
    EXPECT_EQ(s.inq_base(), 10);
    EXPECT_EQ(s.inq_flags(), 0);
    EXPECT_EQ(s.inq_width(), 0);
    EXPECT_EQ(s.inq_fill(), ' ');
    EXPECT_EQ(s.inq_precision(), 6);
    EXPECT_EQ(s.inq_state(), 6);  // the state is not formatting
}

TEST(ZWStream, BigEndianNumbers)
{
    ByteSink s;
    s.put(int(1));
    EXPECT_EQ(s.bytes, (Bytes{0, 0, 0, 1}));
    s.bytes.clear();
    // In IEEE single precision 1.0 is 0x3F800000, sent high byte first like the integers.
    s.put(1.0f);
    EXPECT_EQ(s.bytes, (Bytes{0x3F, 0x80, 0, 0}));
    s.bytes.clear();
    s.put(int(-2));
    EXPECT_EQ(s.bytes, (Bytes{0xFF, 0xFF, 0xFF, 0xFE}));
    s.bytes.clear();
    s.put(0x12345678u);
    EXPECT_EQ(s.bytes, (Bytes{0x12, 0x34, 0x56, 0x78}));
    s.bytes.clear();
    s.put(static_cast<unsigned short>(0xABCD));
    EXPECT_EQ(s.bytes, (Bytes{0xAB, 0xCD}));
    s.bytes.clear();
    s.put(static_cast<short>(-1));
    EXPECT_EQ(s.bytes, (Bytes{0xFF, 0xFF}));
    s.bytes.clear();
    s.put(static_cast<unsigned char>(0x9A));
    s.put('z');
    s.put(true);
    s.put(false);
    EXPECT_EQ(s.bytes, (Bytes{0x9A, 'z', 1, 0}));
    s.bytes.clear();
    const unsigned char raw[] = {5, 0, 7};
    s.put(raw, 3);
    EXPECT_EQ(s.bytes, (Bytes{5, 0, 7}));
    s.bytes.clear();
    const unsigned short units[] = {0x0102, 0xA0B0};
    // The count is in 16-bit units, not bytes, and each unit is written high byte first.
    s.put(units, 2);
    EXPECT_EQ(s.bytes, (Bytes{1, 2, 0xA0, 0xB0}));
}

TEST(ZWStream, PackedIntegers)
{
    struct Case { unsigned v; Bytes expect; };
    // The top bits of the first byte tell the length: 0 for one byte (up to 127), 10 for two bytes
    // (up to 16383), 11 for four. So 128 becomes 0x8000 + 0x80 = 80 80, and 16384 becomes
    // 0xC0000000 + 0x4000 = C0 00 40 00.
    const Case cases[] = {
        {0, {0}}, {127, {0x7F}}, {128, {0x80, 0x80}}, {16383, {0xBF, 0xFF}},
        {16384, {0xC0, 0x00, 0x40, 0x00}}, {(1u << 30) - 1, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    RecordingSink rec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        ByteSink s;
        EXPECT_TRUE(s.put_packedint(c.v));
        EXPECT_EQ(s.bytes, c.expect);
        EXPECT_EQ(s.inq_state(), 0);
    }
    EXPECT_TRUE(rec.reports.empty());
}

TEST(ZWStream, PackedIntegerOutOfRangeFailsTheStream)
{
    RecordingSink rec;
    ByteSink s;
    // This value needs 31 bits and the four-byte form holds 30. What remains is 5, and the length
    // mark 11 in front makes the first byte C0.
    EXPECT_FALSE(s.put_packedint(0x40000005u));
    // Written without the top two bits, as the reader would see it...
    EXPECT_EQ(s.bytes, (Bytes{0xC0, 0x00, 0x00, 0x05}));
    // ...but reported and recorded, so a writer cannot claim success.
    EXPECT_EQ(s.inq_state(), 6);
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0].text, "PackedInt out of range");
    EXPECT_EQ(rec.reports[0].file, "ZWStream");
    // The line is compared exactly, so the number passed along with this report is part of the
    // expected behaviour.
    EXPECT_EQ(rec.reports[0].line, 356);
    EXPECT_FALSE(rec.reports[0].fatal);
}

TEST(ZWStream, FailingSinkSetsStateAndResults)
{
    ByteSink s;
    s.fail = true;
    EXPECT_FALSE(s.put(int(3)));
    EXPECT_EQ(s.inq_state(), 6);
    // The sink still refuses data, so strings and packed integers must return false as well, not
    // just plain numbers.
    EXPECT_FALSE(s.put(ZString("a")));
    EXPECT_FALSE(s.put_packedint(5));
}

TEST(ZWStream, StringEncodings)
{
    ByteSink s;
    // A default string still writes its terminator, so a reader always finds an end.
    s.put(ZString());
    EXPECT_EQ(s.bytes, (Bytes{0}));
    s.bytes.clear();
    s.put(ZString("hi"));
    EXPECT_EQ(s.bytes, (Bytes{'h', 'i', 0}));
    s.bytes.clear();
    // Wide strings go out as 16-bit units with the low byte first, the opposite of the numbers,
    // and end with a two-byte zero.
    s.put(ZUString(L"AB"));
    EXPECT_EQ(s.bytes, (Bytes{0x41, 0, 0x42, 0, 0, 0}));
    s.bytes.clear();
    s.put(ZUString());
    EXPECT_EQ(s.bytes, (Bytes{0, 0}));
    s.bytes.clear();
    // 0x1F600 needs a wchar_t wider than 16 bits. Only 0xF600 of it is written, as 00 F6; no
    // surrogate pair is made.
    const wchar_t wide[] = {0x1F600, 0x20AC, 0};
    s.put(ZUString(wide));  // low 16 bits of each code
    EXPECT_EQ(s.bytes, (Bytes{0x00, 0xF6, 0xAC, 0x20, 0, 0}));
    s.bytes.clear();
    // The three bytes E2 82 AC are UTF-8 for U+20AC, which leaves as the single unit AC 20.
    s.put(QString::fromUtf8("A\xE2\x82\xAC"));
    EXPECT_EQ(s.bytes, (Bytes{0x41, 0, 0xAC, 0x20, 0, 0}));
    s.bytes.clear();
    s.put(QString());
    EXPECT_EQ(s.bytes, (Bytes{0, 0}));
    s.bytes.clear();
    // Here the UTF-8 bytes themselves are written, and the terminator is one byte instead of two.
    s.put_utf8(QString::fromUtf8("\xC3\xA9x"));
    EXPECT_EQ(s.bytes, (Bytes{0xC3, 0xA9, 'x', 0}));
    s.bytes.clear();
    s.put_utf8(QString());
    EXPECT_EQ(s.bytes, (Bytes{0}));
}

TEST(ZWStream, WidthFillAndJustification)
{
    ZString a;
    // The width covers only the next item while the fill stays: 42 becomes 00042 and 7 follows
    // unpadded.
    a << setw(5) << setfill('0') << 42 << 7;
    EXPECT_EQ(text_of(a), "000427");
    ZString b;
    b << setw(5) << setfill('0') << leftjustify << 42 << 7;
    EXPECT_EQ(text_of(b), "420007");
    ZString c;
    // An item longer than the width is not cut, yet it uses the width up, so the bar gets no
    // padding.
    c << setw(2) << "abcd" << "|";
    EXPECT_EQ(text_of(c), "abcd|");
    ZString d;
    d << setw(4) << "" << "x";  // an empty item leaves the width set
    EXPECT_EQ(text_of(d), "   x");
    ZString e;
    e << setw(6) << -42;  // the sign is an item of its own
    // The width of 6 goes to the minus sign, giving five blanks and the sign; 42 then follows
    // without padding.
    EXPECT_EQ(text_of(e), "     -42");
    ZString f;
    f << leftjustify << setw(3) << 'q' << rightjustify << setw(3) << 'r';
    // Two blanks after q come from the left-justified item and two before r from the
    // right-justified one.
    EXPECT_EQ(text_of(f), "q    r");
    ZString g;
    g.setwidth(3);
    g << ZUString(L"u");
    EXPECT_EQ(text_of(g), "  u");
}

TEST(ZWStream, AppendForms)
{
    ByteSink s;
    // A null pointer, a zero length and a negative length must each append nothing.
    s.append(nullptr, 3);
    s.append("abc", 0);
    s.append("abc", -1);
    EXPECT_TRUE(s.bytes.empty());
    s.append("abc", 2);
    s.append(ZString("Z"));
    // Unlike put, append writes wide text as UTF-8 and adds no terminator: U+00E9 becomes C3 A9.
    s.append(ZUString(L"\u00E9"));
    EXPECT_EQ(s.text(), "abZ\xC3\xA9");
}

TEST(ZWStream, Integers)
{
    struct Case { const char* expect; void (*write)(ZWStream&); };
    // Only base 10 prints a sign. In other bases a negative value appears as its 64-bit two's
    // complement pattern, so -1 in hex is sixteen F digits even though it is passed as an int.
    // Bases 1 and 37 lie just outside the accepted range and leave base 10 in place. The lowest
    // 64-bit value is written as a subtraction because its positive counterpart does not fit a
    // long long literal.
    const Case cases[] = {
        {"FF", [](ZWStream& s) { s << hex << 255; }},
        {"377", [](ZWStream& s) { s << oct << 255; }},
        {"FFFFFFFFFFFFFFFF", [](ZWStream& s) { s << hex << -1; }},
        {"-123", [](ZWStream& s) { s << -123; }},
        {"-9223372036854775808", [](ZWStream& s) { s << (-9223372036854775807LL - 1); }},
        {"18446744073709551615", [](ZWStream& s) { s << 18446744073709551615ULL; }},
        {"4294967295", [](ZWStream& s) { s << 4294967295u; }},
        {"1010", [](ZWStream& s) { s << setbase(2) << 10; }},
        {"Z", [](ZWStream& s) { s << setbase(36) << 35; }},
        {"12", [](ZWStream& s) { s << setbase(1) << 12; }},
        {"12", [](ZWStream& s) { s << setbase(37) << 12; }},
        {"255", [](ZWStream& s) { s << hex << dec << 255; }},
        {"0", [](ZWStream& s) { s << 0; }},
        {"-7", [](ZWStream& s) { s << -7L; }},
        {"7", [](ZWStream& s) { s << 7UL; }},
        {"x\n", [](ZWStream& s) { s << 'x' << endl; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        ZString s;
        c.write(s);
        EXPECT_EQ(text_of(s), c.expect);
    }
    ZString bits;
    bits << setbase(2) << -1LL;
    EXPECT_EQ(text_of(bits), std::string(64, '1'));
}

TEST(ZWStream, BasePrefixAndDigits)
{
    ZString s;
    s << hex << 255;
    ZString t(s);  // text only; the copy has base 10
    // The prefix follows the base of the stream the call is made on, here 16, not that of the
    // string being changed.
    s.add_base_prefix(&t);
    EXPECT_EQ(text_of(t), "0xFF");
    ZString b("101");
    ByteSink two;
    two.setbase(2);
    two.add_base_prefix(&b);
    EXPECT_EQ(text_of(b), "0b101");
    ZString o("17");
    ByteSink eight;
    eight.setbase(8);
    eight.add_base_prefix(&o);
    // Base 8 adds no prefix, so the text stays as it was.
    EXPECT_EQ(text_of(o), "17");
    EXPECT_EQ(eight.inq_base_char(7), '7');
    ByteSink sixteen;
    sixteen.setbase(16);
    EXPECT_EQ(sixteen.inq_base_char(10), 'A');
    EXPECT_EQ(sixteen.inq_base_char(15), 'F');
}

TEST(ZWStream, WideLineEnd)
{
    ByteSink s;
    s << wendl;
    // The line end is a carriage return and a line feed, each a 16-bit unit with the low byte
    // first.
    EXPECT_EQ(s.bytes, (Bytes{0x0D, 0x00, 0x0A, 0x00}));
}

TEST(ZWStream, SeekIsUnsupported)
{
    ByteSink s;
    EXPECT_EQ(s.seek(10), -1);
    // An unsupported seek leaves state 8, which keeps it distinct from the 6 left by a failed
    // write.
    EXPECT_EQ(s.inq_state(), 8);
}

TEST(ZWStream, FixedDoubles)
{
    struct Case { double x; int p; const char* expect; };
    // The decimal point is written even at precision 0. A negative value that rounds to zero keeps
    // its sign, as -0.001 does with two digits. 1e20 is larger than a 64-bit integer can hold and
    // must still print all its digits.
    const Case cases[] = {
        {3.14159, 2, "3.14"}, {3.14159, 0, "3."}, {-2.5, 1, "-2.5"},
        {1.5, 6, "1.500000"}, {0.0, 3, "0.000"}, {1234567.0, 1, "1234567.0"},
        {-0.001, 2, "-0.00"}, {1e20, 0, "100000000000000000000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        EXPECT_EQ(fmt(c.x, c.p, false), c.expect);
    }
}

TEST(ZWStream, ScientificDoubles)
{
    struct Case { double x; int p; const char* expect; };
    // In this mode the precision counts all significant digits, not those after the point: 123.5
    // with 4 gives 1.235. The exponent has at least three digits, and a single digit still gets
    // its point, as in 1.e000.
    const Case cases[] = {
        {123.5, 4, "1.235e002"}, {-2.5, 3, "-2.50e000"}, {1.0, 1, "1.e000"},
        {98765.4321, 6, "9.87654e004"}, {0.0, 3, "0.00e000"},
        {1e300, 3, "1.00e300"},
        // Digits beyond those printed are zeros, not whatever follows.
        {1.25, 12, "1.25000000000e000"},
        // Below 1 the value keeps its digits with a negative exponent.
        {0.002, 3, "2.00e-003"}, {-0.00012345, 4, "-1.234e-004"},
        {3e-9, 2, "3.0e-009"}, {0.5, 6, "5.00000e-001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        EXPECT_EQ(fmt(c.x, c.p, true), c.expect);
    }
    // Read back by the standard conversion, the small value survives.
    EXPECT_NEAR(std::strtod(fmt(0.00012345, 6, true).c_str(), nullptr), 0.00012345, 1e-10);
}

TEST(ZWStream, NonFiniteDoubles)
{
    // Dividing by zero gives an IEEE infinity. These values print as bare words, without point,
    // digits or exponent.
    EXPECT_EQ(fmt(1.0 / 0.0, 3, false), "inf");
    EXPECT_EQ(fmt(-1.0 / 0.0, 3, true), "-inf");
    EXPECT_EQ(fmt(std::nan(""), 3, false), "nan");
}

TEST(ZWStream, OversizedDoubleIsReportedAndNotWritten)
{
    RecordingSink rec;
    // One integer digit plus 496 decimals makes 497, the smallest total refused here; nothing at
    // all is written, not a shortened number.
    EXPECT_EQ(fmt(1.0, 496, false), "");
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0].text, "Buffer too small");
    EXPECT_EQ(rec.reports[0].file, "ZWStream");
    EXPECT_EQ(rec.reports[0].line, 212);
    // 1e300 has 301 integer digits: 301 + 200 reaches the limit as well.
    EXPECT_EQ(fmt(1e300, 200, false), "");
    EXPECT_EQ(rec.reports.size(), 2u);
    // The largest accepted case: 1 + 495 = 496 digits, and with the point 497 characters. The
    // report count must not rise.
    EXPECT_EQ(fmt(1.0, 495, false).size(), 497u);
    EXPECT_EQ(rec.reports.size(), 2u);
}

TEST(ZWStream, NegativePrecisionIsReported)
{
    RecordingSink rec;
    // After the report the number is written as if the precision were 0, and 2.5 rounds to the
    // even digit 2.
    EXPECT_EQ(fmt(2.5, -3, false), "2.");
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0].file, "ZWStream");
}

TEST(ZWStream, DoublesIgnoreTheUserLocale)
{
    // The object is named so that it lives until the end of the test; the formatting calls below
    // have to run while the locale is active.
    spinetest::GermanLocale de;
    ASSERT_TRUE(de.ok) << "de_DE.UTF-8 locale missing";
    // Prove the locale is active: the C library itself now uses a comma.
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");

    EXPECT_EQ(fmt(3.14159, 2, false), "3.14");
    EXPECT_EQ(fmt(1234.5, 1, false), "1234.5");
    EXPECT_EQ(fmt(123.5, 4, true), "1.235e002");
    EXPECT_EQ(fmt(0.002, 3, true), "2.00e-003");
    ZString s;
    // The width applies to 2.50 alone, the precision does not touch the integers, and 12345678
    // gets no grouping marks.
    s << setw(8) << setprecision(2) << 2.5 << ";" << -1 << ";" << 12345678;
    EXPECT_EQ(text_of(s), "    2.50;-1;12345678");
}

TEST(ZWStream, ManipulatorWithArgumentApplies)
{
    ByteSink s;
    // A manipulator with an argument is an object that can be stored; apply has the same effect as
    // inserting it with the shift operator.
    const ZWStreamManip_i m = setprecision(3);
    m.apply(s);
    EXPECT_EQ(s.inq_precision(), 3);
    s << setfill('#') << setw(9);
    EXPECT_EQ(s.inq_fill(), '#');
    EXPECT_EQ(s.inq_width(), 9);
    // Base 40 is out of range and leaves the base at 10.
    s << setbase(40);
    EXPECT_EQ(s.inq_base(), 10);
    // The two modes share one flag, so the last one inserted wins.
    s << fixed << scientific;
    EXPECT_EQ(s.inq_flags(), ZWStream::scientific_flag);
    s << fixed;
    EXPECT_EQ(s.inq_flags(), 0);
}

TEST(ZWStream, NegativeBlockLengthWritesNothing)
{
    RecordingSink rec;
    ByteSink s;
    const unsigned char raw[] = {1, 2};
    // A negative count is reported, but the call still returns true because no write failed.
    EXPECT_TRUE(s.put(raw, -2));
    EXPECT_TRUE(s.bytes.empty());
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0].file, "ZWStream");
}

/*
 * Writes small documents in text form to a ByteSink and compares the result byte for byte, so
 * spaces and line breaks count as much as values. Layout tests go through text_of_entry, which
 * strips the frame around a single entry, while the number tests call the static formatters of
 * ZKVDWAscii directly. Tests of reports install a WarningCatcher before writing. The locale test
 * also reads its text back, and changes process-wide state that it must restore.
 */
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDWAscii.h"
#include "ZLibrary/Core/ZKVData.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZKVKVD.h"
#include "ZLibrary/Core/ZKVObjectPtr.h"
#include "ZLibrary/Core/ZKVString.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/ZKVDTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace kvdtest;

namespace {

// The text of a document holding the one entry.
std::string text_of_entry(ZKV* kv)
{
    ZKVD kvd;
    // Callers pass a newly allocated entry and do not delete it; the document takes it over.
    kvd.add_kv(kv);
    std::string text = write_text(kvd);
    // Cuts the header and "{\n" from the front and "}\n" from the end. For "e: [*I]\n" the text
    // has 20 bytes: substr starts at 8 + 2 = 10 and takes 20 - 8 - 4 = 8.
    return text.substr(text_header().size() + 2, text.size() - text_header().size() - 4);
}

}  // namespace

TEST(ZKVDWAsciiTest, HeaderBytes)
{
    ZData a = inq_zkvd_ascii_header();
    ZData b = inq_zkvd_binary_header();
    // The lengths are asserted first because the comparisons below read 8 bytes from each pointer.
    ASSERT_EQ(a.inq_nbytes(), 8);
    ASSERT_EQ(b.inq_nbytes(), 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.inq_data()), 8), text_header());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.inq_data()), 8), binary_header());
}

TEST(ZKVDWAsciiTest, SmallDocumentByteForByte)
{
    ZKVD kvd;
    kvd.add_int(ZString("count"), 3);
    kvd.add_string(ZString("name"), ZString("Ann"));
    int sizes[] = {1, 2, 3};
    kvd.add_ints(ZString("sizes"), sizes, 3);
    EXPECT_EQ(write_text(kvd),
              "ZKVD:A0\n{\ncount: 3;\nname: \"Ann\";\nsizes: [1, 2, 3]\n}\n");
}

TEST(ZKVDWAsciiTest, ArrayLayouts)
{
    std::vector<int> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(text_of_entry(new ZKVInteger(ZString("a"), nine)),
              "a: [1, 2, 3, 4, 5, 6, 7, 8,\n9\n]\n");
    EXPECT_EQ(text_of_entry(new ZKVString(ZString("s"), {ZString("x"), ZString("y")})),
              "s: [\n\"x\",\n\"y\"\n]\n");
    // An empty array holds a marker for its element kind. Integers and floats keep it on the key's
    // line; strings, data and documents break the line after the bracket, as they do before a
    // first element.
    EXPECT_EQ(text_of_entry(new ZKVInteger(ZString("e"), std::vector<int>())), "e: [*I]\n");
    EXPECT_EQ(text_of_entry(new ZKVFloat(ZString("e"), std::vector<double>())), "e: [*F]\n");
    EXPECT_EQ(text_of_entry(new ZKVString(ZString("e"), std::vector<ZString>())), "e: [\n*S]\n");
    EXPECT_EQ(text_of_entry(new ZKVData(ZString("e"), std::vector<ZData>())), "e: [\n*D]\n");
    EXPECT_EQ(text_of_entry(new ZKVKVD(ZString("e"), new std::vector<ZKVD*>())), "e: [\n*O]\n");
    // Eight numbers fill a line exactly. The break comes only when a ninth follows, and then the
    // closing bracket also moves to its own line.
    std::vector<int> eight = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(text_of_entry(new ZKVInteger(ZString("a"), eight)),
              "a: [1, 2, 3, 4, 5, 6, 7, 8]\n");
}

TEST(ZKVDWAsciiTest, NestedDocumentsHaveNoSemicolon)
{
    ZKVD* inner = new ZKVD();
    inner->add_int(ZString("v"), 1);
    EXPECT_EQ(text_of_entry(new ZKVKVD(ZString("k"), inner)), "k: {\nv: 1;\n}\n");
    std::vector<ZKVD*>* two = new std::vector<ZKVD*>{new ZKVD(), new ZKVD()};
    // Each nested document ends with its own newline, so the comma stands alone on a line and an
    // empty line precedes the closing bracket.
    EXPECT_EQ(text_of_entry(new ZKVKVD(ZString("k"), two)), "k: [\n{\n}\n,\n{\n}\n\n]\n");
}

TEST(ZKVDWAsciiTest, DataLines)
{
    std::vector<unsigned char> bytes(20);
    for (int i = 0; i < 20; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 13);
    ZData d(bytes.data(), 20);
    // Sixteen bytes go on a line, each line with its own $. Data that needs more than one line
    // starts below the key; the sixteen bytes further down still fit beside it.
    EXPECT_EQ(text_of_entry(new ZKVData(ZString("d"), d)),
              "d: \n$000D1A2734414E5B6875828F9CA9B6C3\n$D0DDEAF7;\n");
    EXPECT_EQ(text_of_entry(new ZKVData(ZString("d"), ZData())), "d: $*;\n");
    const unsigned char sixteen[16] = {0xAB};
    EXPECT_EQ(text_of_entry(new ZKVData(ZString("d"), ZData(sixteen, 16))),
              "d: $AB000000000000000000000000000000;\n");
}

TEST(ZKVDWAsciiTest, IntegerFormats)
{
    struct Case
    {
        int value;
        bool is_unsigned;
        intf_t format;
        std::string text;
    };
    // The value is an int whose bits is_unsigned tells how to read: 3000000000u is stored as a
    // negative int and printed as 3000000000. In hex, a signed -1 is widened to 64 bits and gives
    // sixteen digits, an unsigned one eight. The unknown format 9 falls back to decimal.
    std::vector<Case> cases = {
        {200, true, INTF_HEX, "0xC8"},
        {5, false, INTF_BINARY, "0b101"},
        {-7, false, INTF_DECIMAL, "-7"},
        {-2147483647 - 1, false, INTF_DECIMAL, "-2147483648"},
        {static_cast<int>(3000000000u), true, INTF_DECIMAL, "3000000000"},
        {-1, false, INTF_HEX, "0xFFFFFFFFFFFFFFFF"},
        {-1, true, INTF_HEX, "0xFFFFFFFF"},
        {'A', false, INTF_CHAR, "'A'"},
        {'\'', false, INTF_CHAR, "'\\''"},
        {'\\', false, INTF_CHAR, "'\\\\'"},
        {'\n', false, INTF_CHAR, "'\\n'"},
        {12, false, 9, "12"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(ZKVDWAscii::format_integer(c.value, c.is_unsigned, c.format), c.text)
            << c.value << " format " << c.format;
}

TEST(ZKVDWAsciiTest, FloatNotation)
{
    struct Case
    {
        double value;
        floatf_t format;
        int precision;
        std::string text;
    };
    // Precision counts decimals in fixed notation but significant digits in scientific, so 3 gives
    // -2.50e+00, though at least one decimal stays. Fixed notation with 0 decimals keeps the
    // point. Automatic notation lengthens 1/3 to sixteen digits, since six would not read back as
    // the same double, while 0.100000 does read back as 0.1.
    std::vector<Case> cases = {
        {0.0, FLOATF_AUTO, 6, "0.00000e+00"},
        {12.5, FLOATF_AUTO, 6, "12.500000"},
        {0.5, FLOATF_FIXED, 2, "0.50"},
        {3.0, FLOATF_FIXED, 0, "3."},
        {1500.0, FLOATF_AUTO, 6, "1.50000e+03"},
        {0.0005, FLOATF_AUTO, 6, "5.00000e-04"},
        {4e-7, FLOATF_AUTO, 6, "4.00000e-07"},
        {-2.5, FLOATF_SCIENTIFIC, 3, "-2.50e+00"},
        {1e300, FLOATF_SCIENTIFIC, 1, "1.0e+300"},
        {0.1, FLOATF_AUTO, 6, "0.100000"},
        {1.0 / 3.0, FLOATF_AUTO, 6, "0.3333333333333333"},
        {std::numeric_limits<double>::quiet_NaN(), FLOATF_AUTO, 6, "nan"},
        {std::numeric_limits<double>::infinity(), FLOATF_FIXED, 6, "inf"},
        {-std::numeric_limits<double>::infinity(), FLOATF_SCIENTIFIC, 6, "-inf"},
    };
    // Comparing texts lets NaN be checked, although it equals no double.
    for (Case const& c : cases)
        EXPECT_EQ(ZKVDWAscii::format_float(c.value, c.format, c.precision), c.text)
            << c.value << " format " << c.format << " precision " << c.precision;
}

TEST(ZKVDWAsciiTest, StringEscapes)
{
    // The tab is the one control character here that passes through unescaped.
    EXPECT_EQ(text_of_entry(new ZKVString(ZString("s"), ZString("a\"b\\c\nd\re\tf"))),
              "s: \"a\\\"b\\\\c\\nd\\re\tf\";\n");
}

TEST(ZKVDWAsciiTest, ObjectReference)
{
    EXPECT_EQ(text_of_entry(new ZKVObjectPtr(ZString("r"), 12)), "r: @12;\n");
}

TEST(ZKVDWAsciiTest, UnknownEntryKindIsLeftOutWithWarning)
{
    ZKVD kvd;
    kvd.add_kv(new ZKV(ZString("bare")));
    kvd.add_int(ZString("i"), 1);
    WarningCatcher w;
    EXPECT_EQ(write_text(kvd), "ZKVD:A0\n{\ni: 1;\n}\n");
    // Must be an assertion that stops the test, as reports[0] is read next.
    ASSERT_TRUE(w.has("ZKVDWAscii", 143));
    EXPECT_EQ(w.reports[0].text, "Unknown ZKV type.");
}

TEST(ZKVDWAsciiTest, UnreadableKeyNameWarns)
{
    ZKVD kvd;
    kvd.add_int(ZString("a-b"), 1);
    WarningCatcher w;
    write_text(kvd);
    EXPECT_TRUE(w.has("ZKVDWAscii", 121));
    ZKVD fine;
    fine.add_int(ZString("left leg_2"), 1);
    // w is still alive, so w2 takes over from it and hands the output back when it ends.
    WarningCatcher w2;
    write_text(fine);
    EXPECT_TRUE(w2.reports.empty());
}

TEST(ZKVDWAsciiTest, RefusedWriteIsReported)
{
    ByteSink sink;
    ZKVDWriter writer(sink, false);
    EXPECT_TRUE(writer.inq_header_ok());
    // Refusing starts only after the header check, so the failure belongs to write().
    sink.refuse = true;
    ZKVD kvd;
    kvd.add_int(ZString("i"), 1);
    EXPECT_FALSE(writer.write(&kvd));
}

TEST(ZKVDWAsciiTest, IndependentOfUserLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied, because a later setlocale call may overwrite the string it returned.
    std::string saved = previous ? previous : "C";
    KYTEST_REQUIRE(std::setlocale(LC_ALL, "de_DE.UTF-8"), "de_DE.UTF-8 locale not installed");
    ZKVD kvd;
    kvd.add_float(ZString("f"), 1.5);
    double many[] = {0.25, 1234.5, 1e-9};
    kvd.add_floats(ZString("g"), many, 3);
    std::string text = write_text(kvd);
    std::unique_ptr<ZKVD> back;
    // Reading runs under the German locale too. If it throws, the locale is put back first, so
    // that later tests do not inherit it.
    try {
        back = read_doc(text);
    } catch (...) {
        std::setlocale(LC_ALL, saved.c_str());
        throw;
    }
    // Restored before the checks, since a failing ASSERT_TRUE leaves the function at once.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_NE(text.find("f: 1.500000;"), std::string::npos) << text;
    // The first comma must be an array separator. A decimal comma, as in 1,5, would come before
    // the first ", " and the positions would differ.
    EXPECT_EQ(text.find(','), text.find(", "));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->find_float(ZString("f")), 1.5);
    double out[3];
    back->find_floats(ZString("g"), out, 3);
    EXPECT_EQ(out[0], 0.25);
    EXPECT_EQ(out[1], 1234.5);
    // 1e-9 has no exact binary form, so equality shows that the written digits were enough to
    // recover the same double.
    EXPECT_EQ(out[2], 1e-9);
}

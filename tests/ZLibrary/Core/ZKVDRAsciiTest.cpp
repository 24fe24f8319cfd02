/*
 * Runs the text form of these documents through the reader and writer in memory and checks the
 * values, error codes and messages that come out. Most tests give a literal body to parse, which
 * puts the header in front and passes it to read_doc; others build a ZKVD, turn it into text with
 * write_text and read that back. A read has three outcomes here: a document, a null pointer when
 * no document follows the header, or a thrown ZKVDRException. parse_error turns the exception into
 * a plain struct, so that tables of bad input can be compared part by part.
 */
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDRException.h"
#include "ZLibrary/Core/ZKVDWAscii.h"
#include "ZLibrary/Core/ZKVData.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZKVKVD.h"
#include "ZLibrary/Core/ZKVObjectPtr.h"
#include "ZLibrary/Core/ZKVString.h"
#include "tests/ZLibrary/Core/ZKVDTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace kvdtest;

namespace {

// Parses a document body (the header is added).
std::unique_ptr<ZKVD> parse(std::string const& body) { return read_doc(text_header() + body); }

// The parts of a caught ZKVDRException, copied out so that they outlive the handler. If thrown is
// false the other members still hold their defaults and say nothing about the parse.
struct ParseError
{
    bool thrown = false;
    // Starts at -1, outside the codes 0 to 10 that CodeTexts walks through, so an untouched value
    // can't pass for code 0, the missing header.
    zkvdr_t code = -1;
    std::string key;
    int character = 0;
    std::string description;
};

// Parses the body and drops the document. A null result and a good document both leave thrown
// false. An exception of another type isn't caught here and fails the calling test.
ParseError parse_error(std::string const& body)
{
    ParseError e;
    try {
        parse(body);
    } catch (ZKVDRException const& x) {
        e.thrown = true;
        e.code = x.inq_code();
        e.key = narrow(x.inq_key());
        // Going through signed char gives the same number whether plain char is signed or not: the
        // byte 0xFF becomes -1, as the table in ErrorCodes expects, and not 255.
        e.character = static_cast<signed char>(x.inq_char());
        e.description = narrow(x.get_description());
    }
    return e;
}

}  // namespace

// Braces with nothing between them give a document without entries, whereas the two bodies without
// a brace give null and no exception.
TEST(ZKVDRAsciiTest, EmptyDocumentAndNoDocument)
{
    std::unique_ptr<ZKVD> d = parse("{\n}\n");
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->inq_is_empty());
    EXPECT_FALSE(parse("no document here"));
    EXPECT_FALSE(parse(""));
}

TEST(ZKVDRAsciiTest, KeyNames)
{
    // Blanks around a name are dropped but those inside it stay, so "  a b " is found as "a b". A
    // colon with nothing before it makes an entry whose name is empty.
    std::unique_ptr<ZKVD> d = parse("{  a b : 1; : 2; left_leg2:3;}");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->find_int(ZString("a b")), 1);
    EXPECT_EQ(d->find_int(ZString("")), 2);
    EXPECT_EQ(d->find_int(ZString("left_leg2")), 3);
}

TEST(ZKVDRAsciiTest, NumbersAndKinds)
{
    // No ";" follows an array: it would be read as a missing key name.
    EXPECT_THROW(parse("{f: [1.5, 2.0]; i: 1;}"), ZKVDRException);
    // A line break ends the array entries here, while the single values end with ";". The prefixes
    // set the base: 0x1F is 16 + 15 = 31 and 0b101 is 4 + 1 = 5.
    std::unique_ptr<ZKVD> d = parse("{f: [1.5, 2.0]\ni: 0x1F;\nb: 0b101;\nn: -12;\ng: 2.5;\ne: [ 7 ,8 ]\n}");
    ASSERT_TRUE(d);
    double f[2];
    d->find_floats(ZString("f"), f, 2);
    EXPECT_EQ(f[0], 1.5);
    EXPECT_EQ(f[1], 2.0);
    EXPECT_EQ(d->find_int(ZString("i")), 31);
    EXPECT_EQ(d->find_int(ZString("b")), 5);
    EXPECT_EQ(d->find_int(ZString("n")), -12);
    EXPECT_EQ(d->find_float(ZString("g")), 2.5);
    int e[2];
    d->find_ints(ZString("e"), e, 2);
    EXPECT_EQ(e[1], 8);
    ZKVInteger const* ik = d->find_kv(ZString("i"))->cast_to_kvinteger(1);
    // The base used in the text isn't kept: the entry written as 0x1F comes back marked decimal.
    EXPECT_EQ(ik->inq_format(), INTF_DECIMAL);
    EXPECT_FALSE(ik->inq_is_unsigned());
    ZKVFloat const* fk = d->find_kv(ZString("g"))->cast_to_kvfloat(1);
    EXPECT_EQ(fk->inq_format(), FLOATF_AUTO);
    EXPECT_EQ(fk->inq_precision(), 6);
}

// An array without elements has nothing to show its kind, so a star and a letter name it. A bare
// [] is refused with code 8 in ErrorCodes.
TEST(ZKVDRAsciiTest, EmptyArrays)
{
    std::unique_ptr<ZKVD> d = parse("{i: [*I]\nf: [*F]\ns: [ *S]\nd: [*D]\no: [*O]\n}");
    ASSERT_TRUE(d);
    // The count 0 means exactly no elements in find_checked_kv, so these calls check kind and
    // emptiness together. In the cast_to methods 0 accepts any count instead.
    EXPECT_NO_THROW(d->find_checked_kv(ZString("i"), ZKV_INTEGER, 0));
    EXPECT_NO_THROW(d->find_checked_kv(ZString("f"), ZKV_FLOAT, 0));
    EXPECT_NO_THROW(d->find_checked_kv(ZString("s"), ZKV_STRING, 0));
    EXPECT_NO_THROW(d->find_checked_kv(ZString("d"), ZKV_DATA, 0));
    // The letter O gives an array of nested documents, not of object references.
    EXPECT_NO_THROW(d->find_checked_kv(ZString("o"), ZKV_KVD, 0));
}

TEST(ZKVDRAsciiTest, ErrorCodes)
{
    struct Case
    {
        const char* body;
        zkvdr_t code;
        // Empty for code 1, where the parse stopped before it had a name to report.
        const char* key;
        // The byte as a decimal number, such as 44 for a comma. Several bodies that stop too early
        // expect -1, but an unclosed string reports its opening quote, 34.
        int character;  // for code 4
    };
    // The first element fixes the kind of an array, so an integer and a float clash in either
    // order (code 6). "$0A0" has three hex digits and leaves half a byte over (code 5), while
    // "$AG" stops at the G, 71 (code 4). 3000000000 is above the int limit of 2147483647 and gives
    // code 8. A dot makes the reader treat "x." as a float, hence code 7 where "abc" gives 8.
    std::vector<Case> cases = {
        {"{a: [1, 2.5]\n}", 6, "a", 0},
        {"{a: [2.5, 1]\n}", 6, "a", 0},
        {"{a: []\n}", 8, "a", 0},
        {"{a: [*Q]\n}", 4, "a", 81},
        {"{a: [*]\n}", 4, "a", 0},
        {"{a: 1,\n}", 4, "a", 44},
        {"{a: \"abc\ndef\";\n}", 4, "a", 34},
        {"{a: \"abc", 4, "a", 34},
        {"{a: $0A0;\n}", 5, "a", 0},
        {"{a: $AG;\n}", 4, "a", 71},
        {"{a: $0 A;\n}", 4, "a", 32},
        {"{a: 1;\na: 2;\n}", 3, "a", 0},
        {"{a: @12,\n}", 9, "a", 0},
        {"{a: [@12]\n}", 9, "a", 0},
        {"{a: @x;\n}", 9, "a", 0},
        {"{a: 3000000000;\n}", 8, "a", 0},
        {"{a: abc;\n}", 8, "a", 0},
        {"{a: -x.5;\n}", 8, "a", 0},
        {"{a: x.;\n}", 7, "a", 0},
        {"{a-b: 1;\n}", 1, "", 0},
        {"{a: 1;\n", 1, "", 0},
        {"{a: 'xy\n';\n}", 4, "a", 10},
        {"{a: 'xy", 4, "a", -1},
        {"{a: [{\n}\n;\n}", 4, "a", 59},
        {"{a: [{\n}\n,", 4, "a", -1},
        {"{a: 1", 4, "a", -1},
    };
    for (Case const& c : cases) {
        ParseError e = parse_error(c.body);
        // A fatal check, since the remaining members hold no parse result if nothing was thrown.
        // It ends the whole table, not just this row.
        ASSERT_TRUE(e.thrown) << c.body;
        EXPECT_EQ(e.code, c.code) << c.body << ": " << e.description;
        EXPECT_EQ(e.key, c.key) << c.body;
        // Rows with other codes leave the character at 0 as a filler, so it is compared for code 4
        // alone.
        if (c.code == 4) {
            EXPECT_EQ(e.character, c.character) << c.body << ": " << e.description;
        }
    }
}

TEST(ZKVDRAsciiTest, QuirksThatStillRead)
{
    // Both values must be accepted: a second dot after 1.5 doesn't change the number, and of two
    // characters in single quotes the first is taken. With a line break before the closing quote,
    // the same 'xy fails in ErrorCodes.
    std::unique_ptr<ZKVD> d = parse("{a: 1.5.;\nc: 'xy';\n}");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->find_float(ZString("a")), 1.5);
    EXPECT_EQ(d->find_char(ZString("c")), 'x');
}

TEST(ZKVDRAsciiTest, ErrorDescriptionCarriesLocationAndKey)
{
    ParseError e = parse_error("{\na: 1,\n}");
    ASSERT_TRUE(e.thrown);
    // rfind with position 0 can match at the very start only, so this is a test for the prefix.
    EXPECT_EQ(e.description.rfind("ZKVDRException: memory", 0), 0u) << e.description;
    EXPECT_NE(e.description.find("memory:2"), std::string::npos) << e.description;
    // The character appears as its decimal code, so the comma after the 1 shows up as 44.
    EXPECT_NE(e.description.find(", Unexpected character: '44'.  Key: 'a'."), std::string::npos)
        << e.description;

    ParseError m = parse_error("{\n\n!");
    ASSERT_TRUE(m.thrown);
    EXPECT_EQ(m.code, 1);
    EXPECT_NE(m.description.find(", Missing keyname."), std::string::npos) << m.description;
    // With code 1 there is no name to show, and the description must leave out the key part
    // altogether.
    EXPECT_EQ(m.description.find("Key:"), std::string::npos);
}

TEST(ZKVDRAsciiTest, CodeTexts)
{
    // The position in this list is the error code. Index 10 lies past the known codes and must
    // give the fallback text.
    std::vector<std::string> texts = {"No header.",
                                      "Missing keyname.",
                                      "Error reading key.",
                                      "Duplicate keyname.",
                                      "Unexpected character: '-56'.",
                                      "Data ends in middle of byte.",
                                      "Mixed types in array.",
                                      "Error reading floating point number.",
                                      "Error reading integer number.",
                                      "Error reading object reference ID.",
                                      "Unknown error code 10."};
    // The byte 200 is -56 as a signed char (200 - 256). It is passed for each code but shows up in
    // the text of code 4 alone.
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(narrow(ZKVDRException::inq_code_text(static_cast<zkvdr_t>(i),
                                                       static_cast<char>(200))),
                  texts[i]);
    ZKVDRException e(ZUString("here"), ZKVDR_MIXED_TYPES);
    EXPECT_STREQ(e.tag, "ZKVFR");
    // The inherited error_id holds the same number as the code, here 6 for mixed types.
    EXPECT_EQ(e.error_id, 6);
    EXPECT_EQ(narrow(e.get_description()), "ZKVDRException: here, Mixed types in array.");
    ZKVDRException copy(e);
    EXPECT_EQ(narrow(copy.get_description()), narrow(e.get_description()));
    try {
        // rethrow must throw the derived type: the handler names ZKVDRException, so an exception
        // of a base type would escape the test.
        e.rethrow();
    } catch (ZKVDRException const& r) {
        EXPECT_EQ(r.inq_code(), 6);
    }
}

TEST(ZKVDRAsciiTest, StringsAndEscapes)
{
    // With the C++ escaping removed, the string in the document reads a\"b\\c\n\t\q. An escape
    // without a special meaning gives the character itself, so \q becomes q.
    std::unique_ptr<ZKVD> d = parse("{s: \"a\\\"b\\\\c\\n\\t\\q\";\nt: [\"x\", \"y\"]\n}");
    ASSERT_TRUE(d);
    EXPECT_EQ(narrow(d->find_string(ZString("s"))), "a\"b\\c\n\tq");
    ZString t[2];
    d->find_strings(ZString("t"), t, 2);
    EXPECT_EQ(narrow(t[0]), "x");
    EXPECT_EQ(narrow(t[1]), "y");
}

// A "$" starts a run of hex digits. Runs that follow each other without a comma join into one
// block, so f gets 2 + 1 = 3 bytes, while the comma in g separates two blocks.
TEST(ZKVDRAsciiTest, DataBlocks)
{
    std::unique_ptr<ZKVD> d =
        parse("{d: $0a0B;\ne: $*;\nf: \n$0102\n$03;\ng: [\n$01,\n$*\n]\nh: $01 02 $*;\n}");
    ASSERT_TRUE(d);
    ZData const& block = d->find_data(ZString("d"));
    ASSERT_EQ(block.inq_nbytes(), 2);
    EXPECT_EQ(block.inq_data()[0], 0x0A);
    EXPECT_EQ(block.inq_data()[1], 0x0B);
    // "$*" stands for no bytes. Alone it makes an empty block; after "$01 02" in h it adds
    // nothing, and the length stays 2. The blank there falls between whole bytes; inside a byte,
    // as in "$0 A", it is refused with code 4.
    EXPECT_EQ(d->find_data(ZString("e")).inq_nbytes(), 0);
    ZData const& f = d->find_data(ZString("f"));
    ASSERT_EQ(f.inq_nbytes(), 3);
    EXPECT_EQ(f.inq_data()[2], 0x03);
    ZData g[2];
    d->find_data(ZString("g"), g, 2);
    EXPECT_EQ(g[0].inq_nbytes(), 1);
    EXPECT_EQ(g[1].inq_nbytes(), 0);
    EXPECT_EQ(d->find_data(ZString("h")).inq_nbytes(), 2);
}

TEST(ZKVDRAsciiTest, CharactersObjectsAndComments)
{
    // A "#" comment runs to the end of its line and may stand before the document, after the brace
    // or between entries.
    std::unique_ptr<ZKVD> d =
        parse("# leading comment\n{ # after brace\nc: 'A';\n# between\nr: @12;\ncs: ['a', 'b']\n}");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->find_char(ZString("c")), 'A');
    // Unlike a number's base, the single quotes are remembered, as the character format of the
    // integer entry.
    EXPECT_EQ(d->find_kv(ZString("c"))->cast_to_kvinteger(1)->inq_format(), INTF_CHAR);
    EXPECT_EQ(d->find_kv(ZString("r"))->cast_to_kvobjectptr()->inq_id(), 12);
    char cs[2];
    d->find_chars(ZString("cs"), cs, 2);
    EXPECT_EQ(cs[1], 'b');
}

// Neither a nested document nor an array needs a ";" after it. Documents in an array are separated
// by commas.
TEST(ZKVDRAsciiTest, NestedDocuments)
{
    std::unique_ptr<ZKVD> d = parse("{k: {\nv: 1;\n}\nl: [{a: 1;}, {a: 2;}]\n}");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->find_kvd(ZString("k"))->find_int(ZString("v")), 1);
    ZKVKVD const* l = d->find_kv(ZString("l"))->cast_to_kvkvd(2);
    // inq_raw counts from 0, so index 1 is the second document, {a: 2;}.
    EXPECT_EQ(l->inq_raw(1)->find_int(ZString("a")), 2);
}

TEST(ZKVDRAsciiTest, DeepNestingIsRefused)
{
    // Opens 5000 documents inside each other and closes none. The parse has to end in a
    // ZKVDRException instead of exhausting the stack.
    std::string body;
    for (int i = 0; i < 5000; ++i)
        body += "{a:";
    ParseError e = parse_error(body);
    EXPECT_TRUE(e.thrown);
}

TEST(ZKVDRAsciiTest, EveryCutOfADocumentFailsCleanly)
{
    ZKVD kvd;
    kvd.add_int(ZString("i"), 3);
    kvd.add_string(ZString("s"), ZString("text"));
    double floats[] = {1.5, 2.5};
    kvd.add_floats(ZString("f"), floats, 2);
    kvd.add_data(ZString("d"), ZData("abcdefghijklmnopqrstuvwxyz"));
    ZKVD* inner = new ZKVD();
    inner->add_char(ZString("c"), 'q');
    // From here on kvd owns inner and frees it, so the test must not delete it. The same goes for
    // the entry passed to add_kv.
    kvd.add_kvd(ZString("k"), inner);
    kvd.add_kv(new ZKVObjectPtr(ZString("r"), 4));
    std::string full = write_text(kvd);
    ASSERT_TRUE(read_doc(full));
    // Every prefix ending before the final "}" is incomplete.
    size_t last = full.rfind('}');
    // The shortest prefix is the header alone and the longest lacks just the final brace.
    for (size_t n = text_header().size(); n <= last; ++n) {
        bool failed = false;
        try {
            std::unique_ptr<ZKVD> d = read_doc(full.substr(0, n));
            // Null counts as a failure too, because a header with no opening brace after it gives
            // no document and doesn't throw.
            failed = !d;
        } catch (ZKVDRException const&) {
            failed = true;
        }
        EXPECT_TRUE(failed) << "prefix of " << n << " bytes was accepted";
    }
}

TEST(ZKVDRAsciiTest, RoundTripKeepsEveryValue)
{
    ZKVD kvd;
    // Values that are easily lost in text: negative zero, the smallest denormal, both ends of the
    // range, 1/3, which has no finite decimal form, and the infinities. NaN is added on its own
    // below, as it never compares equal to itself.
    std::vector<double> doubles = {0.0,
                                   -0.0,
                                   4e-7,
                                   1e-300,
                                   std::numeric_limits<double>::denorm_min(),
                                   std::numeric_limits<double>::max(),
                                   -std::numeric_limits<double>::max(),
                                   1.0 / 3.0,
                                   0.1,
                                   123456.789012345,
                                   -2.5e-12,
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity()};
    kvd.add_floats(ZString("auto"), doubles.data(), static_cast<int>(doubles.size()));
    // The format and precision must not cost digits. With two decimals 4e-7 would be written as
    // 0.00, yet it has to come back unchanged.
    kvd.add_kv(new ZKVFloat(ZString("fixed"), doubles, FLOATF_FIXED, 2));
    kvd.add_kv(new ZKVFloat(ZString("sci"), doubles, FLOATF_SCIENTIFIC, 3));
    kvd.add_float(ZString("nan"), std::numeric_limits<double>::quiet_NaN());
    kvd.add_float(ZString("tiny"), 3e-8);
    kvd.add_string(ZString("str"), ZString("quote \" backslash \\ newline \n cr \r tab \t \xE9"));
    char chars[] = {'\'', '\\', '\n', '\r', '\t', 'z', '"', static_cast<char>(0xE9)};
    kvd.add_chars(ZString("chars"), chars, 8);
    kvd.add_byte(ZString("byte"), 200);
    // The smallest int is built by subtraction because 2147483648 doesn't fit an int before the
    // minus sign is applied.
    int ints[] = {0, -1, 2147483647, -2147483647 - 1, 42};
    kvd.add_ints(ZString("ints"), ints, 5);
    kvd.add_kv(new ZKVInteger(ZString("bin"), 5, INTF_BINARY, 0));
    std::vector<unsigned char> big(100);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i * 7);
    kvd.add_data(ZString("data"), ZData(big.data(), 100));
    ZKVD* inner = new ZKVD();
    inner->add_int(ZString("deep"), -4);
    kvd.add_kvd(ZString("kvd"), inner);
    kvd.add_kv(new ZKVObjectPtr(ZString("ref"), 3));

    std::string text = write_text(kvd);
    std::unique_ptr<ZKVD> back = read_doc(text);
    ASSERT_TRUE(back) << text;
    for (const char* name : {"auto", "fixed", "sci"}) {
        std::vector<double> got(doubles.size());
        back->find_floats(ZString(name), got.data(), static_cast<int>(got.size()));
        for (size_t i = 0; i < doubles.size(); ++i) {
            EXPECT_EQ(got[i], doubles[i]) << name << " element " << i << "\n" << text;
            // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
            EXPECT_EQ(std::signbit(got[i]), std::signbit(doubles[i])) << name << " " << i;
        }
    }
    EXPECT_TRUE(std::isnan(back->find_float(ZString("nan"))));
    EXPECT_EQ(back->find_float(ZString("tiny")), 3e-8);
    EXPECT_EQ(narrow(back->find_string(ZString("str"))),
              "quote \" backslash \\ newline \n cr \r tab \t \xE9");
    char cback[8];
    back->find_chars(ZString("chars"), cback, 8);
    EXPECT_EQ(std::memcmp(cback, chars, 8), 0) << text;
    EXPECT_EQ(back->find_byte(ZString("byte")), 200);
    int iback[5];
    back->find_ints(ZString("ints"), iback, 5);
    EXPECT_EQ(std::memcmp(iback, ints, sizeof ints), 0);
    EXPECT_EQ(back->find_int(ZString("bin")), 5);
    ZData const& data = back->find_data(ZString("data"));
    ASSERT_EQ(data.inq_nbytes(), 100);
    EXPECT_EQ(std::memcmp(data.inq_data(), big.data(), 100), 0);
    EXPECT_EQ(back->find_kvd(ZString("kvd"))->find_int(ZString("deep")), -4);
    EXPECT_EQ(back->find_kv(ZString("ref"))->cast_to_kvobjectptr()->inq_id(), 3);
    // What was read back keeps its text through another round.
    std::string again = write_text(*back);
    // The second text is compared with the third, not with the first, since reading may change the
    // notation of a number, as with 0x1F in NumbersAndKinds.
    std::unique_ptr<ZKVD> third = read_doc(again);
    ASSERT_TRUE(third);
    EXPECT_EQ(write_text(*third), again);
}

TEST(ZKVDRAsciiTest, UnsignedAboveIntRangeDoesNotReadBack)
{
    // The writer prints the unsigned value in full, but the reader takes integers within the int
    // range, up to 2147483647, and answers with code 8.
    ZKVD kvd;
    kvd.add_uint(ZString("u"), 3000000000u);
    std::string text = write_text(kvd);
    EXPECT_NE(text.find("u: 3000000000;"), std::string::npos);
    try {
        read_doc(text);
        FAIL() << "read back";
    } catch (ZKVDRException const& e) {
        EXPECT_EQ(e.inq_code(), 8);
    }
}

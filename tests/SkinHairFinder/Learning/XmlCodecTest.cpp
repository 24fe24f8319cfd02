// Value encodings of model documents: Base64 against RFC 4648's test vectors
// and Python's base64 module, its 72-character lines, tolerant white space
// and strict alphabet and padding; double vectors bit for bit (little-endian
// IEEE-754), the text encoder, encoder names in any case, and refused
// elements that leave the output untouched.
#include "SkinHairFinder/Learning/XmlCodec.h"

#include "tests/SkinHairFinder/Learning/LearningTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace SkinHair;

namespace {

// Passes the size explicitly, so zero bytes inside the string are encoded too.
std::string encode(const std::string& s)
{
    return XmlCodec::s_base64_encode(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// Comparing bits distinguishes -0.0 from 0.0 and lets a NaN match itself, which == on doubles does
// not.
std::uint64_t bits_of(double v)
{
    std::uint64_t b = 0;
    std::memcpy(&b, &v, 8);
    return b;
}

// doc must stay declared before node, because members are initialised in that order and node's
// initialiser appends to doc.
struct Doc {
    pugi::xml_document doc;
    XmlNode node{doc.append_child("v")};
};

}  // namespace

TEST(XmlCodecBase64, Rfc4648VectorsBothWays)
{
    // The lengths cover all three remainders: one leftover byte gives two characters and "==", two
    // give three and "=", none gives no padding. Short results carry no newline.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(encode(v.first), v.second);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(XmlCodec::s_base64_decode(v.second, bytes)) << v.second;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), v.first);
    }
}

TEST(XmlCodecBase64, LinesOf72AndWhiteSpaceOnReading)
{
    // Sixty bytes starting with a zero byte encode to 80 characters, enough for one full line and
    // a rest of 8.
    std::string bytes;
    for (int i = 0; i < 60; ++i)
        bytes += char(i);
    // Python: base64.b64encode(bytes(range(60))), 80 characters.
    const std::string python = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7";
    const std::string text = encode(bytes);
    EXPECT_EQ(text, python.substr(0, 72) + "\n" + python.substr(72));
    // 54 bytes make 54 / 3 * 4 = 72 characters. A full line ends in a newline even when nothing
    // follows, while the shorter last line above has none.
    EXPECT_EQ(encode(bytes.substr(0, 54)), python.substr(0, 72) + "\n");  // exactly one full line
    std::vector<unsigned char> back;
    // White space is placed at the start, at the end and after 40 characters, so reading cannot
    // depend on breaks at 72.
    ASSERT_TRUE(XmlCodec::s_base64_decode(" \r\n" + python.substr(0, 40) + "\r\n\t" + python.substr(40) + "\n", back));
    EXPECT_EQ(std::string(back.begin(), back.end()), bytes);
}

TEST(XmlCodecBase64, MalformedTextRefusedOutputKept)
{
    // In order: incomplete padding, missing padding, a single character that cannot hold a byte, a
    // character outside the alphabet, data after padding, padding inside a group, padding first,
    // and bytes above 127, which are negative where char is signed.
    const char* bad[] = {"Zg=", "Zg", "Z===", "Zm9v!A==", "Zg==Zg==", "Zm=v", "=AAA", "Zm9v\x80\x81\x82\x83"};
    for (const char* text : bad) {
        // Some texts begin with a valid group, so a decoder that wrote as it went would overwrite
        // this 7.
        std::vector<unsigned char> out = {7};
        EXPECT_FALSE(XmlCodec::s_base64_decode(text, out)) << text;
        EXPECT_EQ(out, std::vector<unsigned char>{7}) << text;
    }
}

TEST(XmlCodecVectors, DoublesBitForBitLittleEndian)
{
    Doc d;
    // Three doubles are 24 bytes and so 32 characters, with neither padding nor a line break.
    const std::vector<double> values = {1.0, -2.5, 5.6568542494923815};
    XmlCodec::s_write_vector(d.node, values);
    EXPECT_STREQ(d.node.inq_attribute("rows"), "3");
    EXPECT_STREQ(d.node.inq_attribute("encoder"), "base64");
    // Python: base64.b64encode(struct.pack('<3d', 1.0, -2.5, 5.6568542494923815))
    EXPECT_EQ(d.node.inq_text(), "AAAAAAAA8D8AAAAAAAAEwM47f2aeoBZA");

    // Values that text or arithmetic could alter: negative zero, a subnormal, the largest double,
    // NaN, negative infinity and an inexact fraction.
    const std::vector<double> odd = {-0.0, DBL_MIN / 4, DBL_MAX, std::numeric_limits<double>::quiet_NaN(),
                                     -std::numeric_limits<double>::infinity(), 0.1};
    Doc e;
    XmlCodec::s_write_vector(e.node, odd);
    std::vector<double> back;
    ASSERT_TRUE(XmlCodec::s_read_vector(e.node, back));
    ASSERT_EQ(back.size(), odd.size());
    for (size_t i = 0; i < odd.size(); ++i)
        EXPECT_EQ(bits_of(back[i]), bits_of(odd[i])) << i;

    Doc empty;
    XmlCodec::s_write_vector(empty.node, {});
    // The old content must disappear, since reading an empty vector succeeds and replaces the
    // output.
    back = {1.0};
    ASSERT_TRUE(XmlCodec::s_read_vector(empty.node, back));
    EXPECT_TRUE(back.empty());
}

TEST(XmlCodecVectors, EncoderNamesAndTextValues)
{
    struct Case {
        const char* encoder;  // null: no attribute
        const char* text;
        bool ok;
    };
    // Accepted cases all mean 1, -2.5 and 300, and a missing encoder reads as base64. Refused are
    // an unknown encoder, too few or too many numbers, a word, and 16 bytes where three rows need
    // 24.
    const Case cases[] = {
        {"text", "1 -2.5\n 3e2", true},  {"TEXT", "1 -2.5 300", true},  {"Text", " 1\t-2.5 300 ", true},
        {"base64", "AAAAAAAA8D8AAAAAAAAEwAAAAAAAwHJA", true}, {"BASE64", "AAAAAAAA8D8AAAAAAAAEwAAAAAAAwHJA", true},
        {nullptr, "AAAAAAAA8D8AAAAAAAAEwAAAAAAAwHJA", true},
        {"hex", "3ff0", false},           {"text", "1 -2.5", false},        {"text", "1 -2.5 300 4", false},
        {"text", "1 two 300", false},     {"base64", "AAAAAAAA8D8AAAAAAAAEwA==", false},
    };
    learningtest::Warnings warnings;
    for (const Case& c : cases) {
        Doc d;
        d.node.add_attribute("rows", "3");
        if (c.encoder)
            d.node.add_attribute("encoder", c.encoder);
        d.node.set_text(c.text);
        std::vector<double> values = {9.0};
        EXPECT_EQ(XmlCodec::s_read_vector(d.node, values), c.ok) << (c.encoder ? c.encoder : "none") << " " << c.text;
        if (c.ok)
            EXPECT_EQ(values, (std::vector<double>{1.0, -2.5, 300.0}));
        else
            EXPECT_EQ(values, std::vector<double>{9.0});
    }
    // One warning for each of the five refused cases and none for the accepted ones.
    EXPECT_EQ(warnings.count(), 5);
}

TEST(XmlCodecVectors, RowsAttributeRequiredAndChecked)
{
    learningtest::Warnings warnings;
    // The text holds 24 bytes, three doubles, so "4" is a valid number that contradicts the data.
    // The twenty-digit entry does not fit a 64-bit integer.
    const char* rows[] = {nullptr, "", "x", "-1", "3.5", "99999999999999999999", "4"};
    for (const char* r : rows) {
        Doc d;
        if (r)
            d.node.add_attribute("rows", r);
        d.node.set_text("AAAAAAAA8D8AAAAAAAAEwAAAAAAAwHJA");
        std::vector<double> values;
        EXPECT_FALSE(XmlCodec::s_read_vector(d.node, values)) << (r ? r : "none");
        EXPECT_TRUE(values.empty());
    }
    EXPECT_EQ(warnings.count(), 7);
    // The empty node is tried after the count, so only its refusal is checked, not whether it
    // warns.
    std::vector<double> values;
    EXPECT_FALSE(XmlCodec::s_read_vector(XmlNode(), values));
}

TEST(XmlCodecBytes, ExactLengthRequired)
{
    Doc d;
    const double weights[3] = {0.25, 0.5, 0.25};
    XmlCodec::s_write_bytes(d.node, weights, sizeof weights);
    EXPECT_STREQ(d.node.inq_attribute("encoder"), "base64");
    // Raw bytes store no count, so the size the reader passes is what the decoded length is
    // checked against.
    EXPECT_EQ(d.node.inq_attribute("rows"), nullptr);
    double back[3] = {0, 0, 0};
    ASSERT_TRUE(XmlCodec::s_read_bytes(d.node, back, sizeof back));
    EXPECT_EQ(std::memcmp(back, weights, sizeof back), 0);
    learningtest::Warnings warnings;
    // The element holds 24 bytes. A 16-byte buffer must not receive a truncated copy, and a
    // 32-byte one must not be partly filled.
    double two[2] = {7, 7};
    EXPECT_FALSE(XmlCodec::s_read_bytes(d.node, two, sizeof two));
    EXPECT_EQ(two[0], 7.0);
    double four[4] = {7, 7, 7, 7};
    EXPECT_FALSE(XmlCodec::s_read_bytes(d.node, four, sizeof four));
    EXPECT_EQ(four[3], 7.0);
    EXPECT_EQ(warnings.count(), 2);
}

TEST(XmlCodecNumbers, WholeTextAndPrefixConversions)
{
    long long i = 0;
    // Surrounding blanks are accepted, but other leftover characters, empty text and null are
    // refused.
    EXPECT_TRUE(XmlCodec::s_parse_int(" 42 ", i));
    EXPECT_EQ(i, 42);
    EXPECT_FALSE(XmlCodec::s_parse_int("42x", i));
    EXPECT_FALSE(XmlCodec::s_parse_int("", i));
    EXPECT_FALSE(XmlCodec::s_parse_int(nullptr, i));
    double d = 0;
    EXPECT_TRUE(XmlCodec::s_parse_double("5.65685", d));
    EXPECT_EQ(d, 5.65685);
    EXPECT_FALSE(XmlCodec::s_parse_double("5.6x", d));
    size_t used = 0;
    EXPECT_TRUE(XmlCodec::s_parse_double_prefix("  2.5abc", d, used));
    EXPECT_EQ(d, 2.5);
    // The count includes the two leading blanks: 2 + 3 characters of "2.5" = 5, so a caller can
    // continue right after the number.
    EXPECT_EQ(used, 5u);
    EXPECT_FALSE(XmlCodec::s_parse_double_prefix("abc", d, used));
    // Six significant digits are kept, so this format does not preserve a double exactly.
    EXPECT_EQ(XmlCodec::s_format_double(5.6568542494923815), "5.65685");
    EXPECT_EQ(XmlCodec::s_format_double(1e-9), "1e-09");
}

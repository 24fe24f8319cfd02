/*
 * Pins the binary form of the documents byte by byte, then checks what the reader makes of good,
 * damaged and cut input. An entry is its name, a zero byte, a type byte, then a count or length
 * where needed and the values; one more zero byte closes the document. Writer tests compare
 * literal bytes with the result of body_of_entry, which drops the header. Reader tests put
 * binary_header in front of a body made by hand and expect either a document or a ZKVDRException.
 */
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDRException.h"
#include "ZLibrary/Core/ZKVData.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZKVKVD.h"
#include "ZLibrary/Core/ZKVObjectPtr.h"
#include "ZLibrary/Core/ZKVString.h"
#include "tests/ZLibrary/Core/ZKVDTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace kvdtest;

namespace {

// Takes numbers instead of a string literal because the bodies contain zero bytes, at which a
// conversion from a literal to std::string would stop.
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s.push_back(static_cast<char>(b));
    return s;
}

// The binary body (after the header) of a document holding the one entry.
std::string body_of_entry(ZKV* kv)
{
    ZKVD kvd;
    // The document takes over the entry and frees it on return, so callers must not touch their
    // pointer afterwards.
    kvd.add_kv(kv);
    // The binary header is 8 bytes long.
    return write_binary(kvd).substr(8);
}

// Returns the exception by value, so tests can look at it outside the handler. If nothing is
// thrown it records a failure and returns code -1, which matches no expected code. ADD_FAILURE is
// used because FAIL works in void functions only.
ZKVDRException binary_error(std::string const& body)
{
    try {
        read_doc(binary_header() + body);
    } catch (ZKVDRException const& e) {
        return e;
    }
    ADD_FAILURE() << "no parse error";
    return ZKVDRException(ZUString("none"), -1);
}

}  // namespace

TEST(ZKVDWBinaryTest, IntegerWidths)
{
    struct Case
    {
        std::vector<int> values;
        bool is_unsigned;
        std::string body;  // after the name and its zero byte
    };
    // Values are stored high byte first in the narrowest width the writer picks for them: 300 is
    // 0x012C and takes two bytes, 40000 takes four, and zeros take none. One width serves the
    // whole array, so {-5, 100} needs one byte per element after the count 2. At the edge of two
    // bytes, 32767 still fits, while -32768 is written with four.
    std::vector<Case> cases = {
        {{300}, false, bytes({0x20, 0x01, 0x2C})},
        {{0}, false, bytes({0x60})},
        {{}, true, bytes({0xF0, 0x00})},
        {{-5, 100}, false, bytes({0xC0, 0x02, 0xFB, 0x64})},
        {{40000}, false, bytes({0x00, 0x00, 0x00, 0x9C, 0x40})},
        {{-32768}, false, bytes({0x00, 0xFF, 0xFF, 0x80, 0x00})},
        {{32767}, false, bytes({0x20, 0x7F, 0xFF})},
        {{static_cast<int>(0xFFFFFF80u)}, true, bytes({0x30, 0xFF, 0x80})},
        {{-2147483647 - 1}, false, bytes({0x00, 0x80, 0x00, 0x00, 0x00})},
        {{-1}, true, bytes({0x50, 0xFF})},
        {{0, 0, 0}, false, bytes({0xE0, 0x03})},
    };
    for (Case const& c : cases) {
        ZKVInteger* kv = new ZKVInteger(ZString("n"), c.values);
        // Must come before writing, because signedness is part of the type byte: compare 0x30 for
        // the unsigned two-byte row with 0x20 for the signed one.
        kv->set_unsigned(c.is_unsigned);
        std::string body = body_of_entry(kv);
        EXPECT_EQ(body, std::string("n") + bytes({0}) + c.body + bytes({0}))
            << "first value " << (c.values.empty() ? 0 : c.values[0]);
        std::unique_ptr<ZKVD> back = read_doc(binary_header() + body);
        ASSERT_TRUE(back);
        // The count 0 lets the cast accept any number of elements, as the rows hold from none to
        // three.
        ZKVInteger const* k = back->find_kv(ZString("n"))->cast_to_kvinteger(0);
        ASSERT_EQ(k->inq_no_elems(), static_cast<int>(c.values.size()));
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(k->inq_raw(static_cast<int>(i)), c.values[i]);
        EXPECT_EQ(k->inq_is_unsigned(), c.is_unsigned);
        EXPECT_EQ(k->inq_format(), INTF_DECIMAL);
    }
}

TEST(ZKVDWBinaryTest, WholeDocumentBytes)
{
    ZKVD kvd;
    kvd.add_int(ZString("n"), 300);
    // A document without entries, as checked below, is the header and the closing zero byte alone.
    EXPECT_EQ(write_binary(kvd), binary_header() + "n" + bytes({0, 0x20, 0x01, 0x2C, 0}));
    ZKVD empty;
    EXPECT_EQ(write_binary(empty), binary_header() + bytes({0}));
}

TEST(ZKVDWBinaryTest, OtherKindsBytes)
{
    // 1.0 in single precision is 0x3F800000, written high byte first.
    EXPECT_EQ(body_of_entry(new ZKVFloat(ZString("f"), 1.0)),
              "f" + bytes({0, 0x01, 0x3F, 0x80, 0x00, 0x00, 0}));
    EXPECT_EQ(body_of_entry(new ZKVFloat(ZString("f"), std::vector<double>())),
              "f" + bytes({0, 0x81, 0x00, 0}));
    EXPECT_EQ(body_of_entry(new ZKVString(ZString("s"), ZString("ab"))),
              "s" + bytes({0, 0x02, 'a', 'b', 0, 0}));
    // Strings carry no length and end at their zero byte, so the empty second element is a single
    // zero. The last zero closes the document.
    EXPECT_EQ(body_of_entry(new ZKVString(ZString("s"), {ZString("a"), ZString("")})),
              "s" + bytes({0, 0x82, 0x02, 'a', 0, 0, 0}));
    EXPECT_EQ(body_of_entry(new ZKVData(ZString("d"), ZData("xyz"))),
              "d" + bytes({0, 0x03, 0x03, 'x', 'y', 'z', 0}));
    ZKVD* inner = new ZKVD();
    inner->add_int(ZString("v"), 1);
    // Two zeros stand at the end: the first closes the inner document, the second the outer one.
    EXPECT_EQ(body_of_entry(new ZKVKVD(ZString("k"), inner)),
              "k" + bytes({0, 0x04, 'v', 0, 0x40, 0x01, 0, 0}));
    // Ids, counts and lengths share a packed form. The two top bits of 0x81 mark two bytes, and
    // the other 14 bits of 0x812C are 0x012C, which is 300.
    EXPECT_EQ(body_of_entry(new ZKVObjectPtr(ZString("r"), 300)),
              "r" + bytes({0, 0x05, 0x81, 0x2C, 0}));
}

// An entry with an empty name would start with a zero byte, which is how the end of the document
// looks. It is skipped with a warning, as is an entry without a kind, and the entry after them is
// still written.
TEST(ZKVDWBinaryTest, EmptyNameAndUnknownKindAreLeftOut)
{
    ZKVD kvd;
    kvd.add_int(ZString(""), 1);
    kvd.add_kv(new ZKV(ZString("bare")));
    kvd.add_int(ZString("x"), 2);
    // Has to exist before the document is written, or the warnings would go unrecorded.
    WarningCatcher w;
    std::string b = write_binary(kvd);
    EXPECT_EQ(b, binary_header() + "x" + bytes({0, 0x40, 0x02, 0}));
    EXPECT_TRUE(w.has("ZKVDWBinary", 61));
    EXPECT_TRUE(w.has("ZKVDWBinary", 139));
}

TEST(ZKVDRBinaryTest, FloatsAreSinglePrecision)
{
    ZKVD kvd;
    kvd.add_float(ZString("f"), 0.1);
    std::unique_ptr<ZKVD> back = read_doc(write_binary(kvd));
    ASSERT_TRUE(back);
    // An exact comparison is right here: 0.1 is narrowed to a float once, and widening it back to
    // double loses nothing.
    EXPECT_EQ(back->find_float(ZString("f")), static_cast<double>(0.1f));
    EXPECT_NEAR(back->find_float(ZString("f")), 0.100000001490116, 1e-15);
}

TEST(ZKVDRBinaryTest, OneElementArrayReadsBackAsSingleValue)
{
    ZKVD kvd;
    int one[] = {7};
    kvd.add_ints(ZString("a"), one, 1);
    std::string b = write_binary(kvd);
    // Type 0x40 with no count: an array of one is written just like a single value, so the reader
    // can't tell them apart.
    EXPECT_EQ(b.substr(8), "a" + bytes({0, 0x40, 0x07, 0}));
    std::unique_ptr<ZKVD> back = read_doc(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->find_int(ZString("a")), 7);
}

TEST(ZKVDRBinaryTest, RoundTripOfEveryKind)
{
    ZKVD kvd;
    kvd.add_string(ZString("s"), ZString("text \xE9"));
    ZKVString* strings = new ZKVString(ZString("ss"), {ZString("a"), ZString(), ZString("c")});
    kvd.add_kv(strings);
    // 70000 doesn't fit in 14 bits, which end at 16383, so the length needs the four-byte form.
    std::vector<unsigned char> big(70000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i);
    kvd.add_data(ZString("big"), ZData(big.data(), static_cast<int>(big.size())));
    kvd.add_kv(new ZKVData(ZString("blocks"), std::vector<ZData>{ZData(), ZData("q")}));
    // Each of these is exact in single precision, so the round trip can't change it.
    double floats[] = {0.5, -1024.0, 3.25};
    kvd.add_floats(ZString("f"), floats, 3);
    ZKVD* inner = new ZKVD();
    inner->add_int(ZString("deep"), 5);
    kvd.add_kvd(ZString("k"), inner);
    // The second element is a copy because kvd already owns inner; adding inner itself would give
    // it two owners. The vector is handed over as well.
    kvd.add_kv(new ZKVKVD(ZString("ks"), new std::vector<ZKVD*>{new ZKVD(), new ZKVD(*inner)}));
    kvd.add_kv(new ZKVObjectPtr(ZString("r"), 70000));
    kvd.add_byte(ZString("b"), 200);

    std::unique_ptr<ZKVD> back = read_doc(write_binary(kvd));
    ASSERT_TRUE(back);
    EXPECT_EQ(narrow(back->find_string(ZString("s"))), "text \xE9");
    ZString ss[3];
    back->find_strings(ZString("ss"), ss, 3);
    EXPECT_EQ(narrow(ss[2]), "c");
    EXPECT_EQ(ss[1].strlen(), 0);
    ZData const& d = back->find_data(ZString("big"));
    ASSERT_EQ(d.inq_nbytes(), 70000);
    EXPECT_EQ(std::memcmp(d.inq_data(), big.data(), big.size()), 0);
    ZData blocks[2];
    back->find_data(ZString("blocks"), blocks, 2);
    EXPECT_EQ(blocks[0].inq_nbytes(), 0);
    EXPECT_EQ(blocks[1].inq_nbytes(), 1);
    double fback[3];
    back->find_floats(ZString("f"), fback, 3);
    EXPECT_EQ(fback[1], -1024.0);
    EXPECT_EQ(back->find_kvd(ZString("k"))->find_int(ZString("deep")), 5);
    EXPECT_EQ(back->find_kv(ZString("ks"))->cast_to_kvkvd(2)->inq_raw(1)->find_int(ZString("deep")),
              5);
    EXPECT_EQ(back->find_kv(ZString("r"))->cast_to_kvobjectptr()->inq_id(), 70000);
    EXPECT_EQ(back->find_byte(ZString("b")), 200);
    EXPECT_TRUE(back->find_kv(ZString("b"))->cast_to_kvinteger(1)->inq_is_unsigned());
    // Covers whatever the single checks above leave out: writing the document that was read must
    // give the same bytes again.
    EXPECT_EQ(write_binary(*back), write_binary(kvd));
}

TEST(ZKVDRBinaryTest, BadTypeBytes)
{
    // The kinds run from 0 to 5, so 7 is refused.
    ZKVDRException e = binary_error("a" + bytes({0, 0x07, 0}));
    EXPECT_EQ(e.inq_code(), 2);
    // The name "a" was already read, but an error in the type byte is reported without it.
    EXPECT_EQ(narrow(e.inq_key()), "");
    std::string d = narrow(e.get_description());
    EXPECT_NE(d.find("Error reading key."), std::string::npos) << d;
    EXPECT_NE(d.find("memory["), std::string::npos) << d;
    // Object references exist as single values, not as arrays: 0x85 is kind 5 with the array bit
    // 0x80. The row below sets that bit on the unused kind 6.
    EXPECT_EQ(binary_error("a" + bytes({0, 0x85, 0x01, 0x05, 0})).inq_code(), 2);
    EXPECT_EQ(binary_error("a" + bytes({0, 0x86, 0x00, 0})).inq_code(), 2);
}

TEST(ZKVDRBinaryTest, DuplicateNameFailsWithKey)
{
    // 0x60 is the integer 0 and has no value bytes, so the second "a" follows at once. This error
    // does carry the name.
    ZKVDRException e = binary_error("a" + bytes({0, 0x60}) + "a" + bytes({0, 0x60, 0}));
    EXPECT_EQ(e.inq_code(), 3);
    EXPECT_EQ(narrow(e.inq_key()), "a");
}

TEST(ZKVDRBinaryTest, AbsurdCountsFailWithoutLargeAllocations)
{
    // The count FF FF FF FF has both top bits set, which marks the four-byte form, and leaves 30
    // bits for the number. A reader that reserved room for it before looking at the remaining
    // input would ask for gigabytes.
    std::vector<std::string> bodies = {
        // 2^30 - 1 four-byte integers, three bytes present.
        "a" + bytes({0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}),
        // 2^30 - 1 integers stored without value bytes.
        "a" + bytes({0, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 0}),
        // 2^30 - 1 floats.
        "a" + bytes({0, 0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}),
        // 2^30 - 1 strings.
        "a" + bytes({0, 0x82, 0xFF, 0xFF, 0xFF, 0xFF, 'x', 0}),
        // A block claiming 2^30 - 1 bytes.
        "a" + bytes({0, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2}),
        // 2^30 - 1 blocks.
        "a" + bytes({0, 0x83, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}),
        // 2^30 - 1 documents.
        "a" + bytes({0, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}),
    };
    for (std::string const& body : bodies) {
        bool failed = false;
        try {
            read_doc(binary_header() + body);
        } catch (ZKVDRException const&) {
            failed = true;
        }
        // body[2] is the type byte, after the one-letter name and its zero. The cast to unsigned
        // char makes 0x80 print as 128 and not as a negative number.
        EXPECT_TRUE(failed) << "type byte " << static_cast<int>(static_cast<unsigned char>(body[2]));
    }
    // Zero-width arrays take no input, so a document has a budget of them:
    // one array of 3,000,000 zeros is accepted, a second is refused.
    std::string three_million = bytes({0xE0, 0xC0, 0x2D, 0xC6, 0xC0});
    std::unique_ptr<ZKVD> one =
        read_doc(binary_header() + "a" + bytes({0}) + three_million + bytes({0}));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->find_kv(ZString("a"))->inq_no_elems(), 3000000);
    EXPECT_THROW(read_doc(binary_header() + "a" + bytes({0}) + three_million + "b" + bytes({0}) +
                          three_million + bytes({0})),
                 ZKVDRException);
    // A zero-width array within the limit is accepted.
    std::unique_ptr<ZKVD> d = read_doc(binary_header() + "a" + bytes({0, 0xE0, 0x83, 0xE8, 0}));
    ASSERT_TRUE(d);
    // 0x83E8 is the two-byte form of 0x03E8, which is 1000.
    EXPECT_EQ(d->find_kv(ZString("a"))->inq_no_elems(), 1000);
}

TEST(ZKVDRBinaryTest, EveryCutOfADocumentFailsCleanly)
{
    ZKVD kvd;
    kvd.add_int(ZString("i"), 300);
    kvd.add_string(ZString("s"), ZString("text"));
    double floats[] = {1.5, 2.5};
    kvd.add_floats(ZString("f"), floats, 2);
    kvd.add_data(ZString("d"), ZData("abcdef"));
    ZKVD* inner = new ZKVD();
    inner->add_char(ZString("c"), 'q');
    kvd.add_kvd(ZString("k"), inner);
    kvd.add_kv(new ZKVObjectPtr(ZString("r"), 4));
    std::string full = write_binary(kvd);
    ASSERT_TRUE(read_doc(full));
    // Starts one byte past the header, since the header alone is no error and gives a null
    // document. Null therefore doesn't count as a failure here, unlike in the text test.
    for (size_t n = 9; n < full.size(); ++n) {
        bool failed = false;
        try {
            read_doc(full.substr(0, n));
        } catch (ZKVDRException const&) {
            failed = true;
        }
        EXPECT_TRUE(failed) << "prefix of " << n << " bytes was accepted";
    }
}

TEST(ZKVDRBinaryTest, DeepNestingIsRefused)
{
    std::string body;
    // Each round adds an entry named "a" that holds a document, so 15000 bytes nest 5000 levels
    // deep.
    for (int i = 0; i < 5000; ++i)
        body += "a" + bytes({0, 0x04});
    bool failed = false;
    try {
        read_doc(binary_header() + body);
    } catch (ZKVDRException const&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
}

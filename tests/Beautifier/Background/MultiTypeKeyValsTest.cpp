/*
 * Checks a record of two-character keys with typed values: how it is written to bytes, sized, read
 * back and searched. The helpers write a record into a byte vector, or feed a byte vector to a
 * reader together with a separately given length. Tests built on the fixture compare against bytes
 * that a Python script produces by case name, so the writer and reader are each held to an
 * independent source. The remaining tests need no script and cover fixed-point conversion, lookup
 * rules, entry sizes, truncation and the status codes of damaged input.
 */
#include "Beautifier/Background/MultiTypeKeyVals.h"

#include "tests/Beautifier/Background/BackgroundTestSupport.h"

#include "ZLibrary/Geometry/ZVector2.h"
#include "ZLibrary/Image/ZRGBColour.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<unsigned char> written(const MultiTypeKeyVals& r)
{
    ZData d;
    ZWMemory out(&d);
    r.write(out);
    return bgtest::bytes_of(d);
}

// The length is passed apart from the bytes so that a test can make the record's stated end differ
// from the end of the stream. The result is the reader's own status, 0 when the read succeeded.
int read_into(MultiTypeKeyVals* r, const std::vector<unsigned char>& bytes, int length)
{
    const ZData d = bgtest::data_of(bytes);
    ZRMemory in(d);
    return r->read(in, length);
}

// Must hold the same entries in the same order as the script's "all_types" case, because the two
// are compared byte for byte. The numbers are whole multiples of 1/65536 (-3.75 is -245760 units),
// so they survive the 16.16 form exactly and can be compared with plain equality after reading.
MultiTypeKeyVals all_types_record()
{
    MultiTypeKeyVals r;
    r.add("BO", true);
    r.add("U8", static_cast<unsigned char>(200));
    r.add("MO", static_cast<unsigned short>(0xBEEF));
    r.add("DB", -3.75);
    r.add("ST", ZUString(L"Kay"));
    r.add("SE", ZUString());
    r.add("V3", std::vector<double>{0.25, -1.0, 100.5});
    r.add("P2", ZVector2(0.5, 1.0));
    r.add("C4", ZRGBColour(1.0, 0.5, 0.25, 1.0));
    return r;
}

class KeyValsReference : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        const std::string out = bgtest::run_script("keyvals_reference.py", {}, &why);
        // Empty output counts as a failed script run, and the reason it gave becomes the message.
        KYTEST_REQUIRE(!out.empty(), why);
        cases = bgtest::named_hex(out);
    }
    // Expected bytes by case name. Indexing with an unknown name inserts an empty vector instead
    // of failing, so a test has to check for presence or content itself.
    std::map<std::string, std::vector<unsigned char>> cases;
};

}  // namespace

// The bytes written are those Python's struct module gives for the format.
TEST_F(KeyValsReference, WrittenBytesMatchStruct)
{
    struct Case {
        const char* name;
        MultiTypeKeyVals record;
    };
    std::vector<Case> table;
    auto one = [](const char* key, double v) {
        MultiTypeKeyVals r;
        r.add(key, v);
        return r;
    };
    table.push_back({"half", one("DV", 0.5)});
    table.push_back({"plus_one_and_a_half_units", one("DV", 1.5 / 65536.0)});
    table.push_back({"minus_one_and_a_half_units", one("DV", -1.5 / 65536.0)});
    table.push_back({"negative", one("DV", -2.25)});
    table.push_back({"all_types", all_types_record()});
    // The same key twice with different types: both entries must be written, in the order added.
    MultiTypeKeyVals dup;
    dup.add("MO", static_cast<unsigned short>(3));
    dup.add("MO", 2.0);
    table.push_back({"duplicate_keys", dup});
    for (const Case& c : table) {
        // Checked before the indexing below, which would otherwise turn a misspelt name into an
        // empty expectation.
        ASSERT_EQ(cases.count(c.name), 1u) << c.name;
        EXPECT_EQ(written(c.record), cases[c.name]) << c.name;
        // The computed size has to agree with the bytes actually produced, not merely with the
        // writer's intent.
        EXPECT_EQ(c.record.inq_no_bytes(), static_cast<int>(cases[c.name].size())) << c.name;
    }
}

// The 16.16 values of the format's own examples, as integers.
TEST(MultiTypeKeyVals, FixedPointHalvesGoDown)
{
    // Half units go to the lower integer on both sides of zero: 1.5 units give 1, while -1.5 give
    // -2 rather than -1. Values outside the 32-bit range stop at its limits, and NaN becomes 0.
    // The lowest int is spelt as a subtraction because 2147483648 does not fit an int literal.
    const struct {
        double v;
        int fixed;
    } table[] = {{0.5, 32768}, {1.5 / 65536.0, 1}, {-1.5 / 65536.0, -2}, {0.0, 0}, {-1.0, -65536},
                 {0.5 / 65536.0, 0}, {-0.5 / 65536.0, -1}, {1e12, 2147483647}, {-1e12, -2147483647 - 1},
                 {std::nan(""), 0}};
    for (const auto& c : table)
        EXPECT_EQ(MultiTypeKeyVals::s_to_fixed(c.v), c.fixed) << c.v;
    // Dividing by a power of two is exact here, so no tolerance is needed.
    EXPECT_EQ(MultiTypeKeyVals::s_from_fixed(-2), -2.0 / 65536.0);
    EXPECT_EQ(MultiTypeKeyVals::s_from_fixed(32768), 0.5);
}

// Python's bytes read back into the values they were made from.
TEST_F(KeyValsReference, StructBytesReadBack)
{
    MultiTypeKeyVals r;
    const std::vector<unsigned char>& b = cases["all_types"];
    ASSERT_EQ(read_into(&r, b, static_cast<int>(b.size())), 0);
    // Also catches a missing case name: its empty vector gives length 0, which reads as success
    // with no entries.
    ASSERT_EQ(r.inq_no_entries(), 9);
    bool bo = false;
    unsigned char u8 = 0;
    unsigned short u16 = 0;
    double d = 0;
    // Starts non-empty so that reading the empty string visibly changes it.
    ZUString s, e(L"x");
    std::vector<double> v;
    ZVector2 p;
    ZRGBColour c;
    EXPECT_TRUE(r.find_keyval("BO", &bo) && bo);
    EXPECT_TRUE(r.find_keyval("U8", &u8));
    EXPECT_EQ(u8, 200);
    EXPECT_TRUE(r.find_keyval("MO", &u16));
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_TRUE(r.find_keyval("DB", &d));
    EXPECT_EQ(d, -3.75);
    EXPECT_TRUE(r.find_keyval("ST", &s));
    EXPECT_TRUE(s == ZUString(L"Kay"));
    EXPECT_TRUE(r.find_keyval("SE", &e));
    EXPECT_EQ(e.inq_nchars(), 0);
    EXPECT_TRUE(r.find_keyval("V3", &v));
    EXPECT_EQ(v, (std::vector<double>{0.25, -1.0, 100.5}));
    EXPECT_TRUE(r.find_keyval("P2", &p));
    EXPECT_EQ(p, ZVector2(0.5, 1.0));
    EXPECT_TRUE(r.find_keyval("C4", &c));
    EXPECT_EQ(c, ZRGBColour(1.0, 0.5, 0.25, 1.0));
    // Any non-zero byte is true.
    MultiTypeKeyVals seven;
    // Four bytes make one bool entry: two for the key, one for the type code, one for the value.
    ASSERT_EQ(read_into(&seven, cases["bool_byte_seven"], 4), 0);
    bool t = false;
    EXPECT_TRUE(seven.find_keyval("BO", &t) && t);
}

TEST_F(KeyValsReference, DuplicateKeysFirstFoundBothKept)
{
    MultiTypeKeyVals r;
    const std::vector<unsigned char>& b = cases["duplicate_keys"];
    ASSERT_EQ(read_into(&r, b, static_cast<int>(b.size())), 0);
    ASSERT_EQ(r.inq_no_entries(), 2);
    // The first "MO" is a u16: the double lookup fails though a later entry
    // holds a double.
    double d = -1.0;
    // The search stops at the first entry with the key and then tests its type. It does not go on
    // to a later entry whose type would fit.
    EXPECT_FALSE(r.find_keyval("MO", &d));
    EXPECT_EQ(d, -1.0);
    unsigned short u = 0;
    EXPECT_TRUE(r.find_keyval("MO", &u));
    EXPECT_EQ(u, 3);
    EXPECT_EQ(written(r), b);
}

// Lookups of the wrong kind fail and leave the output as it was.
TEST(MultiTypeKeyVals, TypeMismatchesLeaveOutputUnchanged)
{
    MultiTypeKeyVals r;
    r.add("MO", static_cast<unsigned short>(3));
    r.add("V3", std::vector<double>{1.0, 2.0, 3.0});
    r.add("V2", std::vector<double>{1.0, 2.0});
    double d = 7.0;
    EXPECT_FALSE(r.find_keyval("MO", &d));
    EXPECT_EQ(d, 7.0);
    ZVector2 p(9.0, 9.0);
    ZRGBColour c(0.1, 0.2, 0.3, 0.4);
    // A point or colour is filled from a vector only when the element count fits: two for
    // ZVector2, four for ZRGBColour. Three elements therefore suit neither, and both outputs keep
    // their starting values.
    EXPECT_FALSE(r.find_keyval("V3", &p));
    EXPECT_FALSE(r.find_keyval("V3", &c));
    EXPECT_EQ(p, ZVector2(9.0, 9.0));
    EXPECT_EQ(c, ZRGBColour(0.1, 0.2, 0.3, 0.4));
    std::vector<double> v;
    EXPECT_TRUE(r.find_keyval("V3", &v));
    EXPECT_EQ(v.size(), 3u);
    EXPECT_TRUE(r.find_keyval("V2", &p));
    EXPECT_FALSE(r.find_keyval("V2", &c));
    bool b = false;
    EXPECT_FALSE(r.find_keyval("XX", &b));
}

TEST(MultiTypeKeyVals, MalformedKeysFindNothing)
{
    MultiTypeKeyVals r;
    r.add("AB", true);
    r.add("A", true);
    // A key must have exactly two characters before its terminator. The last string has an extra
    // zero that ends it after "AB", so it matches the first entry.
    const char* keys[] = {nullptr, "", "A", "ABC", "AB\0"};
    const bool found[] = {false, false, false, false, true};
    for (int i = 0; i < 5; ++i) {
        bool v = false;
        // The form without an output returns the entry or null, and must agree with the typed form
        // on which keys are found.
        EXPECT_EQ(r.find_keyval(keys[i]) != nullptr, found[i]) << i;
        EXPECT_EQ(r.find_keyval(keys[i], &v), found[i]) << i;
    }
    // The entry is added under the characters given and written as such.
    EXPECT_TRUE(r.inq_entry(1).is_key("A"));
    EXPECT_EQ(r.inq_entry(1).key[1], 0);
}

TEST(MultiTypeKeyVals, EntrySizes)
{
    const struct {
        MultiTypeKeyVals::KeyVal kv;
        int bytes;
    } table[] = {
        {MultiTypeKeyVals::KeyVal("BO", true), 4},
        {MultiTypeKeyVals::KeyVal("U8", static_cast<unsigned char>(1)), 4},
        {MultiTypeKeyVals::KeyVal("MO", static_cast<unsigned short>(1)), 5},
        {MultiTypeKeyVals::KeyVal("DB", 1.0), 7},
        {MultiTypeKeyVals::KeyVal("SE", ZUString()), 5},
        {MultiTypeKeyVals::KeyVal("S3", ZUString(L"abc")), 11},
        {MultiTypeKeyVals::KeyVal("V0", std::vector<double>()), 5},
        {MultiTypeKeyVals::KeyVal("V3", std::vector<double>(3, 1.0)), 17},
    };
    for (const auto& c : table) {
        EXPECT_EQ(c.kv.inq_no_bytes(), c.bytes) << c.kv.key[0] << c.kv.key[1];
        MultiTypeKeyVals one;
        // Adds the value again through the overload for its type, so the size the entry reports
        // can be compared with real output. The replacement key is also two bytes long and leaves
        // the size unchanged.
        switch (c.kv.type) {
        case MultiTypeKeyVals::KeyVal::type_bool: one.add("K1", c.kv.bool_value); break;
        case MultiTypeKeyVals::KeyVal::type_uchar: one.add("K1", c.kv.uchar_value); break;
        case MultiTypeKeyVals::KeyVal::type_ushort: one.add("K1", c.kv.ushort_value); break;
        case MultiTypeKeyVals::KeyVal::type_double: one.add("K1", c.kv.double_value); break;
        case MultiTypeKeyVals::KeyVal::type_string: one.add("K1", c.kv.string_value); break;
        case MultiTypeKeyVals::KeyVal::type_vector: one.add("K1", c.kv.vector_value); break;
        }
        EXPECT_EQ(static_cast<int>(written(one).size()), c.bytes);
    }
}

// A vector too long for its 16-bit count is cut to 65,535 elements, with a
// count that matches.
TEST(MultiTypeKeyVals, LongVectorCutToItsCount)
{
    MultiTypeKeyVals r;
    r.add("LV", std::vector<double>(70000, 0.5));
    const std::vector<unsigned char> b = written(r);
    ASSERT_EQ(b.size(), 5u + 4u * 65535u);
    // Both count bytes are 0xFF, which is 65,535. A count taken from the untruncated 70,000 would
    // not match the elements that follow, and the read below would go wrong.
    EXPECT_EQ(b[3], 0xFF);
    EXPECT_EQ(b[4], 0xFF);
    MultiTypeKeyVals back;
    ASSERT_EQ(read_into(&back, b, static_cast<int>(b.size())), 0);
    std::vector<double> v;
    ASSERT_TRUE(back.find_keyval("LV", &v));
    EXPECT_EQ(v.size(), 65535u);
}

// Reads of short, cut and damaged records, each by the length the enclosing
// object gives.
TEST(MultiTypeKeyVals, ReadStatusTable)
{
    MultiTypeKeyVals two;
    two.add("AA", 1.0);
    two.add("ST", ZUString(L"abc"));
    const std::vector<unsigned char> full = written(two);  // 7 + 11 bytes
    std::vector<unsigned char> with_next = full;
    with_next.insert(with_next.end(), {'Z', 'Z', 0, 1});  // the next object's bytes
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        // The record's length as its container states it, which may be shorter or longer than the
        // bytes supplied.
        int length;
        // 0 is success, 1 means the data ran out before an entry was complete, and 5 means an
        // unknown type code.
        int status;
        // Entries completed before a failure stay in the record. With length 14, the 7-byte double
        // is kept and the 11-byte string, which would end at 18, is refused.
        int entries;
    } table[] = {
        {"empty length", full, 0, 0, 0},
        {"negative length", full, -5, 0, 0},
        {"whole record", full, 18, 0, 2},
        {"record then other bytes", with_next, 18, 0, 2},
        {"type code 6", {'A', 'B', 6, 0}, 4, 5, 0},
        {"type code 255", {'A', 'B', 255, 0}, 4, 5, 0},
        {"stream ends in the key", {'A'}, 7, 1, 0},
        {"stream ends in the value", {'A', 'A', 3, 0, 0}, 7, 1, 0},
        // The string's bytes lie in the stream but beyond the record.
        {"string crosses the end", full, 14, 1, 1},
        {"string without its zero", {'S', 'T', 4, 'a', 0, 'b', 0}, 7, 1, 0},
        {"double crosses the end", full, 5, 1, 0},
        {"header crosses the end", with_next, 20, 1, 2},
        {"vector count beyond the record", {'V', 'V', 5, 0x40, 0x00, 0, 0, 0, 0}, 9, 1, 0},
    };
    for (const auto& c : table) {
        MultiTypeKeyVals r;
        EXPECT_EQ(read_into(&r, c.bytes, c.length), c.status) << c.what;
        EXPECT_EQ(r.inq_no_entries(), c.entries) << c.what;
    }
}

// Reading appends to what the record holds.
TEST(MultiTypeKeyVals, ReadAppends)
{
    MultiTypeKeyVals r;
    r.add("AA", true);
    MultiTypeKeyVals more;
    more.add("AA", static_cast<unsigned char>(5));
    const std::vector<unsigned char> b = written(more);
    ASSERT_EQ(read_into(&r, b, static_cast<int>(b.size())), 0);
    ASSERT_EQ(r.inq_no_entries(), 2);
    bool v = false;
    // The bool added first is still the one found. Had reading replaced it, the entry would be an
    // unsigned char and this lookup would fail.
    EXPECT_TRUE(r.find_keyval("AA", &v) && v);
}

TEST(MultiTypeKeyVals, RoundTripKeepsEveryEntry)
{
    const MultiTypeKeyVals r = all_types_record();
    const std::vector<unsigned char> b = written(r);
    MultiTypeKeyVals back;
    ASSERT_EQ(read_into(&back, b, static_cast<int>(b.size())), 0);
    // Comparing the rewritten bytes covers keys, types, values and order in one step.
    EXPECT_EQ(written(back), b);
}

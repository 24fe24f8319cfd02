/*
 * Pins down what callers can observe of ZString, one behaviour per test, with strings built inside
 * each test so that no state passes between them. Results are mostly read back through the const
 * char* conversion, which is null for a null string and points at a NUL for an empty one. The two
 * kinds compare equal, so many tests check is_null() separately to show which one an operation
 * leaves behind. Operations with many input shapes run from tables, where SCOPED_TRACE names the
 * failing row.
 */
#include "ZLibrary/Core/ZString.h"

#include "SpineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstring>
#include <map>
#include <string>

namespace {

// Turns a null pointer into a visible marker, because building a std::string from a null pointer
// is undefined. A null result therefore cannot pass for "": str(ZString()) gives "<null>", while
// str(ZString("")) gives an empty string.
std::string str(const ZString& s)
{
    const char* p = s;
    return p ? std::string(p) : std::string("<null>");
}

}  // namespace

TEST(ZString, NullAndEmptyAreEqualButDifferInPointer)
{
    ZString null_s;
    ZString empty_s("");
    EXPECT_TRUE(null_s == empty_s);
    EXPECT_EQ(null_s.compare(empty_s), 0);
    EXPECT_EQ(null_s.strlen(), 0);
    EXPECT_EQ(empty_s.strlen(), 0);
    EXPECT_EQ(static_cast<const char*>(null_s), nullptr);
    // An ASSERT, because the next line reads through the pointer.
    ASSERT_NE(static_cast<const char*>(empty_s), nullptr);
    EXPECT_EQ(static_cast<const char*>(empty_s)[0], '\0');
    // Neither string is less than the other, so ordered containers treat null and "" as one key.
    EXPECT_FALSE(null_s < empty_s);
    EXPECT_FALSE(empty_s < null_s);
    EXPECT_NE(static_cast<const char*>(ZString::empty_string), nullptr);
    EXPECT_EQ(ZString::empty_string.strlen(), 0);
    EXPECT_TRUE(null_s == "");
    EXPECT_TRUE(null_s == static_cast<const char*>(nullptr));
    EXPECT_FALSE(ZString("a") == "");
    EXPECT_EQ(ZString(static_cast<const char*>(nullptr)).is_null(), true);
}

TEST(ZString, OrderingAndCompare)
{
    EXPECT_TRUE(ZString("abc") < ZString("abd"));
    EXPECT_FALSE(ZString("abd") < ZString("abc"));
    EXPECT_TRUE(ZString() < ZString("a"));
    EXPECT_FALSE(ZString("a") < ZString());
    EXPECT_TRUE(ZString("a") > ZString());
    EXPECT_FALSE(ZString() > ZString("a"));
    EXPECT_FALSE(ZString() > ZString());
    EXPECT_TRUE(ZString("b") > ZString("a"));
    EXPECT_EQ(ZString("b").compare(ZString("a")), std::strcmp("b", "a"));
    // Against a null string the result is exactly 1 or -1, whatever the other text holds.
    EXPECT_EQ(ZString("a").compare(ZString()), 1);
    EXPECT_EQ(ZString().compare(ZString("a")), -1);
    // Bytes compare unsigned: 0xE9 sorts after 'z'.
    EXPECT_TRUE(ZString("z") < ZString("\xE9"));
    EXPECT_EQ(ZString("ABC").compare_no_case(ZString("abc")), 0);
    EXPECT_TRUE(ZString("ABC").inq_is_equal_no_case(ZString("abc")));
    EXPECT_FALSE(ZString("ABC").inq_is_equal(ZString("abc")));
    EXPECT_FALSE(ZString("ABC").inq_is_equal_no_case(ZString()));

    std::map<ZString, int> m;
    m[ZString("b")] = 2;
    m[ZString("a")] = 1;
    m[ZString("")] = 0;
    // This assignment inserts nothing. It overwrites the 0 stored under "", so the map keeps three
    // keys and its first value becomes 5.
    m[ZString()] = 5;  // the same key as ""
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m.begin()->second, 5);
    EXPECT_EQ(str(std::next(m.begin())->first), "a");
}

TEST(ZString, ConstructionForms)
{
    // The count is an upper limit: 3 cuts "hello" to "hel", 10 stops at the end of "hi", and -1
    // takes the whole text. A count of 0 gives a null string, not an empty one.
    EXPECT_EQ(str(ZString("hello", 3)), "hel");
    EXPECT_EQ(str(ZString("hi", 10)), "hi");
    EXPECT_EQ(str(ZString("hi", -1)), "hi");
    EXPECT_TRUE(ZString("hi", 0).is_null());
    EXPECT_TRUE(ZString(static_cast<const char*>(nullptr), 3).is_null());
    EXPECT_EQ(str(ZString(ZString("hello"), 2)), "he");
    EXPECT_EQ(str(ZString(3, 'x')), "xxx");
    // Repeating a character zero times gives an empty string, unlike the counted text constructor,
    // where 0 gives null.
    EXPECT_FALSE(ZString(0, 'x').is_null());
    EXPECT_EQ(ZString(0, 'x').strlen(), 0);

    ZString a("abc");
    ZString b(a);
    EXPECT_EQ(str(b), "abc");
    // Different pointers show that the copy has its own buffer, so changing or destroying one
    // string leaves the other intact.
    EXPECT_NE(static_cast<const char*>(a), static_cast<const char*>(b));
    EXPECT_TRUE(ZString(ZString()).is_null());

    ZString c(std::move(a));
    EXPECT_EQ(str(c), "abc");
    // The moved-from string must be null, not merely valid but unspecified as with standard
    // library types.
    EXPECT_TRUE(a.is_null());
}

TEST(ZString, AssignmentForms)
{
    ZString a("abc");
    // Through this reference both assignments below have the same object as source and target. An
    // assignment that released its buffer before reading the source would lose "abc".
    ZString& self = a;
    a = self;
    EXPECT_EQ(str(a), "abc");
    a = std::move(self);
    EXPECT_EQ(str(a), "abc");

    ZString b;
    b = a;
    EXPECT_EQ(str(b), "abc");
    b = ZString();
    EXPECT_TRUE(b.is_null());
    b = "xy";
    EXPECT_EQ(str(b), "xy");
    // Assigning a null pointer gives a null string, not an empty one.
    b = static_cast<const char*>(nullptr);
    EXPECT_TRUE(b.is_null());
    ZString c("q");
    c = std::move(a);
    EXPECT_EQ(str(c), "abc");
    EXPECT_TRUE(a.is_null());
}

TEST(ZString, SetFromDataAndWide)
{
    ZString s;
    const unsigned char data[] = {'a', 'b', 'c'};
    s.set_from_data(data, 3);
    EXPECT_EQ(str(s), "abc");
    // Zero bytes still produce a non-null empty string, and so does the null wide pointer further
    // down. The counted constructor gives null for a count of 0, so the two are not
    // interchangeable.
    s.set_from_data(data, 0);
    EXPECT_FALSE(s.is_null());
    EXPECT_EQ(s.strlen(), 0);

    // 0x41 and 0xE9 fit in one byte and are kept as they are. 0x20AC does not fit and comes out as
    // '?', so three wide characters give three bytes.
    const wchar_t w[] = {0x41, 0xE9, 0x20AC, 0};
    s.set_from_ztstring(w);
    EXPECT_EQ(str(s), "A\xE9?");
    s.set_from_ztstring(nullptr);
    EXPECT_FALSE(s.is_null());
    EXPECT_EQ(s.strlen(), 0);
}

TEST(ZString, ClearResetsFormattingSetNullKeepsIt)
{
    ZString s("x");
    // The manipulators change settings kept in the string itself. set_null() drops the text but
    // keeps base 16 and precision 2, while clear() also restores the defaults of 10 and 6.
    s << hex << setprecision(2);
    s.set_null();
    EXPECT_TRUE(s.is_null());
    EXPECT_EQ(s.inq_base(), 16);
    EXPECT_EQ(s.inq_precision(), 2);
    s.clear();
    EXPECT_TRUE(s.is_null());
    EXPECT_EQ(s.inq_base(), 10);
    EXPECT_EQ(s.inq_precision(), 6);
}

TEST(ZString, CharAt)
{
    ZString s("abc");
    EXPECT_EQ(s.inq_char_at(0), 'a');
    EXPECT_EQ(s.inq_char_at(2), 'c');
    // Index 3 equals the length. That index, a negative one and any index into a null string give
    // 0.
    EXPECT_EQ(s.inq_char_at(3), 0);
    EXPECT_EQ(s.inq_char_at(-1), 0);
    EXPECT_EQ(ZString().inq_char_at(0), 0);
    // The stored size includes the closing NUL, so "abc" needs 4 bytes and a null string still
    // needs 1.
    EXPECT_EQ(s.inq_store_size(), 4);
    EXPECT_EQ(ZString().inq_store_size(), 1);
    EXPECT_EQ(ZString::find_char_length(nullptr), 0);
    EXPECT_EQ(ZString::find_char_length("abcd"), 4);
}

TEST(ZString, Slicing)
{
    struct Case { int start, count; const char* expect; };
    // A negative start counts from the end: in six characters, -2 is index 4 and gives "ef". A
    // negative count means up to the end. A start before the text still uses up the count: -8 is
    // position -2, so four characters cover -2 to 1 and only "ab" remains, while -10 with 3 ends
    // before the text begins and gives null.
    const Case cases[] = {
        {-2, 5, "ef"}, {2, -1, "cdef"}, {6, 1, nullptr}, {1, 0, nullptr},
        {0, 3, "abc"}, {4, 10, "ef"}, {-10, 3, nullptr}, {-8, 4, "ab"},
        {-10, -1, "abcdef"}, {6, -1, nullptr}, {0, -5, "abcdef"},
    };
    const ZString s("abcdef");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.count);
        const ZString r = s.substr(c.start, c.count);
        // The two slicing constructors must follow the same rules as substr, so each row checks
        // all three.
        const ZString r2(s, c.start, c.count);
        const ZString r3("abcdef", c.start, c.count);
        // A null expectation means the result must be a null string; an empty one would fail.
        if (c.expect) {
            EXPECT_EQ(str(r), c.expect);
            EXPECT_EQ(str(r2), c.expect);
            EXPECT_EQ(str(r3), c.expect);
        } else {
            EXPECT_TRUE(r.is_null());
            EXPECT_TRUE(r2.is_null());
            EXPECT_TRUE(r3.is_null());
        }
    }
    EXPECT_TRUE(ZString().substr(0, 2).is_null());
}

TEST(ZString, Concatenation)
{
    // Only null plus null stays null. One operand that is not null, even an empty one, makes the
    // result non-null.
    EXPECT_TRUE((ZString() + ZString()).is_null());
    EXPECT_FALSE((ZString() + ZString("")).is_null());
    EXPECT_EQ(str(ZString("ab") + ZString("cd")), "abcd");
    EXPECT_EQ(str(ZString("ab") + "cd"), "abcd");
    EXPECT_EQ(str(ZString("ab") + 'c'), "abc");
    EXPECT_EQ(str("xy" + ZString("z")), "xyz");
    // An appended NUL adds nothing to the visible text.
    EXPECT_EQ(str(ZString("ab") + '\0'), "ab");

    ZString s;
    s += ZString("ab");
    EXPECT_EQ(str(s), "ab");
    s += ZString();
    EXPECT_EQ(str(s), "ab");
    s += "c";
    s += 'd';
    EXPECT_EQ(str(s), "abcd");
    // Source and target share one buffer here, so the append must still see the old text after the
    // target grows. "abcd" becomes "abcdabcd".
    s += s;
    EXPECT_EQ(str(s), "abcdabcd");
    ZString n;
    n += n;
    EXPECT_TRUE(n.is_null());
}

TEST(ZString, Concatenate)
{
    ZString s;
    // Even a null source turns the null target into an empty string.
    s.concatenate(nullptr, 5);
    EXPECT_FALSE(s.is_null());
    EXPECT_EQ(s.strlen(), 0);
    s.concatenate("abcdef", 3);
    EXPECT_EQ(str(s), "abc");
    s.concatenate("xy", 10);  // stops at the NUL
    EXPECT_EQ(str(s), "abcxy");
    // A negative count appends nothing here, whereas the counted constructor reads -1 as the whole
    // text.
    s.concatenate("zz", -1);
    EXPECT_EQ(str(s), "abcxy");
}

TEST(ZString, WriteDataAppendsAndStreamsText)
{
    ZString s;
    EXPECT_TRUE(s.write_data(reinterpret_cast<const unsigned char*>("ab"), 2));
    EXPECT_EQ(str(s), "ab");
    EXPECT_TRUE(s.write_data(nullptr, 0));
    // Zero and negative counts succeed without appending, so the "x" never appears.
    EXPECT_TRUE(s.write_data(reinterpret_cast<const unsigned char*>("x"), -3));
    EXPECT_EQ(str(s), "ab");

    ZString t;
    t << "n=" << 5;
    EXPECT_EQ(str(t), "n=5");
    ZString u;
    // The default precision of 6 is applied in fixed notation, so 1.5 is written with six
    // decimals.
    u << "v" << 1.5;
    EXPECT_EQ(str(u), "v1.500000");
}

TEST(ZString, StripWhitespace)
{
    ZString s(" \ta b \r\n");
    s.strip_whitespace();
    EXPECT_EQ(str(s), "a b");
    // Text made up only of whitespace becomes null, and an empty string becomes null too. Callers
    // cannot count on a non-null pointer after stripping.
    ZString blank("   ");
    blank.strip_whitespace();
    EXPECT_TRUE(blank.is_null());
    ZString e("");
    e.strip_whitespace();
    EXPECT_TRUE(e.is_null());
    // Byte 0xA0, the no-break space in Latin-1, is not stripped, whereas vertical tab and form
    // feed below are.
    ZString nb("\xA0x\xA0");
    nb.strip_whitespace();
    EXPECT_EQ(str(nb), "\xA0x\xA0");
    ZString vt("\v\fq\v");
    vt.strip_whitespace();
    EXPECT_EQ(str(vt), "q");
}

TEST(ZString, UpperLower)
{
    // Only the ASCII letters change case. The digit and the byte 0xE9 pass through both
    // conversions unchanged.
    ZString s("aBc1\xE9");
    s.to_upper();
    EXPECT_EQ(str(s), "ABC1\xE9");
    s.to_lower();
    EXPECT_EQ(str(s), "abc1\xE9");
    ZString n;
    n.to_upper();
    EXPECT_TRUE(n.is_null());
}

TEST(ZString, SubstringReplace)
{
    struct Case { const char* text; const char* find; const char* repl; const char* expect; };
    // Matches are taken from left to right without overlap: "aaaa" holds two "aa" and gives "bb",
    // and in "aabab" the first 'a' stays in front of two matches. If the replacement removes all
    // the text, the result is null, not empty.
    const Case cases[] = {
        {"aabab", "ab", "x", "axx"},
        {"aaaa", "aa", "b", "bb"},
        {"abc", "z", "q", "abc"},
        {"abc", "b", "", "ac"},
        {"abab", "ab", "", nullptr},
        {"a.b.c", ".", "::", "a::b::c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ZString s(c.text);
        s.substring_replace(c.find, c.repl);
        if (c.expect)
            EXPECT_EQ(str(s), c.expect);
        else
            EXPECT_TRUE(s.is_null());
    }
    ZString n;
    n.substring_replace("a", "b");
    EXPECT_TRUE(n.is_null());
    ZString nr("xax");
    // A null replacement deletes the matches, just as "" does.
    nr.substring_replace("a", ZString());
    EXPECT_EQ(str(nr), "xx");
    ZString ef("abc");
    // A null search text matches nothing and leaves the string alone.
    ef.substring_replace(ZString(), "q");
    EXPECT_EQ(str(ef), "abc");
}

TEST(ZString, StripCrExpandNl)
{
    // Each CR goes, including the last one, which no newline follows. Text made only of CRs
    // becomes null.
    ZString s("a\r\nb\r");
    s.strip_cr();
    EXPECT_EQ(str(s), "a\nb");
    ZString only("\r\r");
    only.strip_cr();
    EXPECT_TRUE(only.is_null());
    ZString t("a\nb\n");
    t.expand_nl();
    EXPECT_EQ(str(t), "a\r\nb\r\n");
}

TEST(ZString, DeleteOperations)
{
    ZString s("abcdef");
    // The number says how many characters to keep from the left, not how many to delete: 2 turns
    // "abcdef" into "ab". A number beyond the length leaves the text as it is.
    ZString::delete_right(2, &s);
    EXPECT_EQ(str(s), "ab");
    ZString t("abc");
    ZString::delete_right(10, &t);
    EXPECT_EQ(str(t), "abc");

    ZString u("abcdef");
    // Keeps the last 2 characters, the mirror image of delete_right.
    ZString::delete_left(2, &u);
    EXPECT_EQ(str(u), "ef");
    ZString v("ab");
    ZString::delete_left(5, &v);
    EXPECT_EQ(str(v), "ab");

    ZString w("abcdef");
    // Keeps 3 characters from index 1.
    ZString::delete_ends(1, 3, &w);
    EXPECT_EQ(str(w), "bcd");
    ZString x("abc");
    // The range 2 to 6 runs past the three characters, so nothing is cut; the result is not
    // shortened to "c".
    ZString::delete_ends(2, 5, &x);
    EXPECT_EQ(str(x), "abc");

    ZString n;
    // Keeping zero characters of a null string turns it into an empty one.
    ZString::delete_right(0, &n);
    EXPECT_FALSE(n.is_null());
    EXPECT_EQ(n.strlen(), 0);

    const ZString c("abcdef");
    // The member forms take the same numbers but return a new string; the last check shows that c
    // is unchanged.
    EXPECT_EQ(str(c.delete_right(3)), "abc");
    EXPECT_EQ(str(c.delete_left(3)), "def");
    EXPECT_EQ(str(c.delete_left(9)), "abcdef");
    EXPECT_EQ(str(c.delete_ends(2, 2)), "cd");
    EXPECT_EQ(str(c.delete_ends(5, 2)), "abcdef");
    EXPECT_EQ(str(c), "abcdef");
}

TEST(ZString, Search)
{
    const ZString s("abcabc");
    EXPECT_EQ(s.strpos('b', 0), 1);
    // The second argument is the index where the search starts, so the 'b' at 1 is passed over and
    // the one at 4 found. The result still counts from the beginning of the text.
    EXPECT_EQ(s.strpos('b', 2), 4);
    EXPECT_EQ(s.strpos('z', 0), -1);
    EXPECT_EQ(s.strpos('a', 6), -1);
    EXPECT_EQ(ZString().strpos('a', 0), -1);
    EXPECT_EQ(s.strrpos('a'), 3);
    EXPECT_EQ(s.strrpos('z'), -1);
    EXPECT_EQ(ZString().strrpos('a'), -1);
    EXPECT_EQ(s.strpos("ca", 0), 2);
    EXPECT_EQ(s.strpos("bc", 2), 4);
    EXPECT_EQ(s.strpos("zz", 0), -1);
    // An empty search text is found at the start index itself.
    EXPECT_EQ(s.strpos("", 3), 3);
    EXPECT_EQ(s.strpos("a", 6), -1);
    // In a null string, by contrast, even an empty search text is not found.
    EXPECT_EQ(ZString().strpos("", 0), -1);
    EXPECT_EQ(ZString::find_substring("hello", "ll"), 2);
    EXPECT_EQ(ZString::find_substring("hello", ""), 0);
    // Empty text in empty text gives -1, although empty text in "hello" gives 0.
    EXPECT_EQ(ZString::find_substring("", ""), -1);
    EXPECT_EQ(ZString::find_substring(nullptr, "a"), -1);
    EXPECT_EQ(ZString::find_substring("hello", "z"), -1);
}

TEST(ZString, IntegerParsing)
{
    struct Case { const char* text; bool ok; long long value; int base; };
    // Parsing skips leading whitespace, takes an optional minus, picks the base from 0x or 0b in
    // either case, and stops at the first character that is no digit in that base. "0B12"
    // therefore gives 1 in base 2, and "007" stays decimal because there is no octal form. A
    // prefix without a valid digit fails instead of yielding 0, and neither a plus sign nor a
    // blank after the minus is accepted.
    const Case cases[] = {
        {"  42", true, 42, 10},   {"-0x1F", true, -31, 16}, {"0b101", true, 5, 2},
        {"12abc", true, 12, 10},  {"1a", true, 1, 10},      {"0", true, 0, 10},
        {"007", true, 7, 10},     {"0XfF", true, 255, 16},  {"0B12", true, 1, 2},
        {"\t\n-9", true, -9, 10}, {"abc", false, 0, 0},     {"-", false, 0, 0},
        {"0x", false, 0, 0},      {"", false, 0, 0},        {"+5", false, 0, 0},
        {"   ", false, 0, 0},     {"0b2", false, 0, 0},     {"- 5", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Values no row expects, so that a failed parse which wrote to either output would be
        // noticed.
        long long v = 777;
        int base = 99;
        EXPECT_EQ(ZString(c.text).to_int64(&v, &base), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(base, c.base);
        } else {
            EXPECT_EQ(v, 777);
            EXPECT_EQ(base, 99);
        }
    }
    long long v = 0;
    // The base pointer may be null when the caller does not need the base.
    EXPECT_FALSE(ZString().to_int64(&v, nullptr));
    EXPECT_TRUE(ZString("17").to_int64(&v, nullptr));
    EXPECT_EQ(v, 17);
    // No overflow detection: the value wraps in 64 bits.
    EXPECT_TRUE(ZString("0x10000000000000001").to_int64(&v, nullptr));
    // The text is 2 to the power 64, plus 1, so the low 64 bits hold 1.
    EXPECT_EQ(v, 1);
}

TEST(ZString, IntAndUintRanges)
{
    int i = 5;
    unsigned int u = 5;
    int base = 0;
    // 3000000000 is above the int maximum of 2147483647, so the call fails and i keeps 5. The same
    // text fits an unsigned int.
    EXPECT_FALSE(ZString("3000000000").to_int(&i, &base));
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(ZString("3000000000").to_uint(&u, &base));
    EXPECT_EQ(u, 3000000000u);
    EXPECT_EQ(base, 10);
    EXPECT_FALSE(ZString("-1").to_uint(&u, nullptr));
    EXPECT_EQ(u, 3000000000u);
    // One above the largest 32-bit value is refused; the next line accepts the maximum itself.
    EXPECT_FALSE(ZString("4294967296").to_uint(&u, nullptr));
    EXPECT_TRUE(ZString("4294967295").to_uint(&u, nullptr));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_TRUE(ZString("-2147483648").to_int(&i, nullptr));
    // Written as a subtraction because 2147483648 does not fit in an int, so the minimum has no
    // direct int literal.
    EXPECT_EQ(i, -2147483647 - 1);
    EXPECT_FALSE(ZString("2147483648").to_int(&i, nullptr));
    EXPECT_TRUE(ZString("0x7FFFFFFF").to_int(&i, &base));
    EXPECT_EQ(i, 2147483647);
    EXPECT_EQ(base, 16);
}

TEST(ZString, FloatParsing)
{
    double d = 0;
    // The exponent is read and the rest ignored: "1.5e3" gives 1500 and "xyz" is dropped.
    EXPECT_TRUE(ZString("1.5e3xyz").to_float(&d));
    EXPECT_DOUBLE_EQ(d, 1500.0);
    EXPECT_TRUE(ZString("  -0.25").to_float(&d));
    EXPECT_DOUBLE_EQ(d, -0.25);
    // The three failing calls must leave this 3 in place.
    d = 3;
    EXPECT_FALSE(ZString("x").to_float(&d));
    EXPECT_FALSE(ZString().to_float(&d));
    EXPECT_FALSE(ZString("").to_float(&d));
    EXPECT_EQ(d, 3);
}

TEST(ZString, FloatParsingIgnoresUserLocale)
{
    // German number format uses a decimal comma. While this object is in force, "2.75" must still
    // parse in full and "2,75" must stop at the comma and give 2.
    spinetest::GermanLocale de;
    ASSERT_TRUE(de.ok) << "de_DE.UTF-8 locale missing";
    double d = 0;
    EXPECT_TRUE(ZString("2.75").to_float(&d));
    EXPECT_DOUBLE_EQ(d, 2.75);
    EXPECT_TRUE(ZString("2,75").to_float(&d));
    EXPECT_DOUBLE_EQ(d, 2.0);
}

TEST(ZString, StoreWritesBytesAndNul)
{
    spinetest::ByteSink sink;
    ZString().store(sink);
    // A null and an empty string are stored as the same single NUL, so the difference between them
    // is lost in the stored form.
    EXPECT_EQ(sink.bytes, (std::vector<unsigned char>{0}));
    sink.bytes.clear();
    ZString("").store(sink);
    EXPECT_EQ(sink.bytes, (std::vector<unsigned char>{0}));
    sink.bytes.clear();
    ZString("ab").store(sink);
    EXPECT_EQ(sink.bytes, (std::vector<unsigned char>{'a', 'b', 0}));
    // Clearing the bytes does not reset the call counter, so this adds up the three store calls
    // above.
    EXPECT_EQ(sink.calls, 3);  // one block each
}

TEST(ZString, CopyString)
{
    // The 'x' filling makes an overrun visible: "abc" and its NUL take indexes 0 to 3, so index 4
    // must still hold 'x'.
    char buf[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    ZString::copy_string(buf, "abc");
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], 'x');
}

TEST(ZString, CopyStartsWithDefaultFormatting)
{
    ZString a("1");
    a << hex;
    ZString b(a);
    // A copy takes the text but not the hex setting, so 255 is appended in decimal after the "1".
    // In base 16 the result would end in ff.
    EXPECT_EQ(b.inq_base(), 10);
    b << 255;
    EXPECT_EQ(str(b), "1255");
}

TEST(ZString, MisuseIsReportedWithNeutralResults)
{
    // Collects the reports raised while it exists. Each of the seven misuse calls below must add
    // exactly one, in call order.
    spinetest::RecordingSink rec;
    EXPECT_EQ(ZString(-3, 'x').strlen(), 0);
    ZString s("abc");
    s.substring_replace(ZString(""), ZString("q"));
    EXPECT_STREQ(static_cast<const char*>(s), "abc");
    // A negative length empties the string for delete_right and delete_left, while a negative
    // start makes delete_ends leave it unchanged.
    ZString::delete_right(-1, &s);
    EXPECT_EQ(s.strlen(), 0);
    ZString t("abc");
    ZString::delete_left(-1, &t);
    EXPECT_EQ(t.strlen(), 0);
    ZString u("abc");
    ZString::delete_ends(-1, 2, &u);
    EXPECT_STREQ(static_cast<const char*>(u), "abc");
    // A negative start is reported and then treated as 0, so the search still succeeds.
    EXPECT_EQ(u.strpos('a', -4), 0);
    EXPECT_EQ(u.strpos("bc", -4), 1);
    // An ASSERT, because reports[1] is read below; that entry belongs to the second call, the
    // replacement with an empty search text.
    ASSERT_EQ(rec.reports.size(), 7u);
    for (const spinetest::Report& r : rec.reports) {
        EXPECT_EQ(r.file, "ZString");
        EXPECT_GT(r.line, 0);
    }
    EXPECT_EQ(rec.reports[1].text, "Empty search text");
}

TEST(ZString, BinaryPutsAppendToTheText)
{
    ZString s;
    // Bytes are appended with the highest first, whatever the byte order of the machine: 0x41,
    // 0x42, 0x43, 0x44 give "ABCD".
    s.put(int(0x41424344));
    s.put(static_cast<unsigned short>(0x4546));
    s.put('G');
    EXPECT_EQ(str(s), "ABCDEFG");
    // A NUL among the bytes ends the visible text.
    s.put(static_cast<unsigned short>(0x0048));
    // The high byte 0x00 goes in before 0x48, so the 'H' lies behind the NUL and cannot be seen
    // through the pointer.
    EXPECT_EQ(str(s), "ABCDEFG");
}

TEST(ZString, StreamingIntoItself)
{
    ZString s("ab");
    // Source and target are the same string, so its text must survive the growth of the buffer.
    // Each of the two calls doubles the length, from 2 to 4 to 8.
    s << s;
    EXPECT_EQ(str(s), "abab");
    s.append(s);
    EXPECT_EQ(str(s), "abababab");
}

// A count bounds the read: bytes from a buffer need no terminating NUL
// (ASan flags any read past the four bytes).
TEST(ZString, CountedConstructionReadsNoFurtherThanTheCount)
{
    std::unique_ptr<char[]> raw(new char[4]{'a', 'b', 'c', 'd'});
    ZString s(raw.get(), 4);
    EXPECT_EQ(s, "abcd");
    ZString t(raw.get(), 2);
    EXPECT_EQ(t, "ab");
    const char with_nul[] = {'x', 0, 'y', 'z'};
    // A NUL within the count ends the text early, so 'y' and 'z' are not taken.
    EXPECT_EQ(ZString(with_nul, 4), "x");
}

#include "ZLibrary/Core/ZUString.h"

#include "ZLibrary/Core/ZString.h"
#include "SpineTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::wstring wstr(const ZUString& s)
{
    const wchar_t* p = s;
    return p ? std::wstring(p) : std::wstring(L"<null>");
}

}  // namespace

TEST(ZUString, NullAndEmptyForms)
{
    const ZUString from_wide(static_cast<const wchar_t*>(nullptr));
    const ZUString from_bytes(static_cast<const char*>(nullptr));
    EXPECT_TRUE(from_wide.is_null());
    EXPECT_FALSE(from_bytes.is_null());
    EXPECT_EQ(from_bytes.strlen(), 0);
    EXPECT_TRUE(from_wide == from_bytes);
    EXPECT_TRUE(ZUString() == ZUString(L""));
    EXPECT_EQ(ZUString().compare(ZUString(L"")), 0);
    EXPECT_FALSE(ZUString::empty_string.is_null());
    EXPECT_EQ(ZUString::empty_string.strlen(), 0);
    EXPECT_TRUE(ZUString() == static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(ZUString() == L"");
    EXPECT_FALSE(ZUString(L"a") == L"");
}

TEST(ZUString, Latin1FromBytes)
{
    const ZUString u("A\xE9");
    ASSERT_EQ(u.strlen(), 2);
    EXPECT_EQ(u.inq_char_at(0), 0x41);
    EXPECT_EQ(u.inq_char_at(1), 0xE9);
    EXPECT_EQ(u.inq_char_at(2), 0);
    EXPECT_EQ(u.inq_char_at(-1), 0);

    ZString back;
    const wchar_t euro[] = {0x20AC, 0};
    back.set_from_ztstring(ZUString(euro));
    EXPECT_STREQ(static_cast<const char*>(back), "?");
}

TEST(ZUString, ConstructionAndAssignment)
{
    EXPECT_EQ(wstr(ZUString(L"hello", 3)), L"hel");
    EXPECT_EQ(wstr(ZUString(L"hi", -1)), L"hi");
    EXPECT_EQ(wstr(ZUString(L"hi", 9)), L"hi");
    EXPECT_TRUE(ZUString(L"hi", 0).is_null());
    EXPECT_EQ(wstr(ZUString(ZUString(L"hello"), 2)), L"he");
    EXPECT_EQ(wstr(ZUString(3, L'z')), L"zzz");
    EXPECT_EQ(wstr(ZUString(L"abcdef", -2, 5)), L"ef");
    EXPECT_EQ(wstr(ZUString(ZUString(L"abcdef"), 2, -1)), L"cdef");
    EXPECT_TRUE(ZUString(L"abcdef").substr(6, 1).is_null());
    EXPECT_TRUE(ZUString(L"abcdef").substr(1, 0).is_null());
    EXPECT_TRUE(ZUString(L"abcdef").substr(-10, 2).is_null());

    ZUString a(L"abc");
    ZUString b(a);
    EXPECT_EQ(wstr(b), L"abc");
    ZUString c(std::move(a));
    EXPECT_TRUE(a.is_null());
    EXPECT_EQ(wstr(c), L"abc");
    ZUString& self = c;
    c = self;
    EXPECT_EQ(wstr(c), L"abc");
    c = std::move(self);
    EXPECT_EQ(wstr(c), L"abc");
    b = L"x";
    EXPECT_EQ(wstr(b), L"x");
    b = static_cast<const wchar_t*>(nullptr);
    EXPECT_TRUE(b.is_null());
    b = c;
    b.clear();
    EXPECT_TRUE(b.is_null());
    c.set_null();
    EXPECT_TRUE(c.is_null());
}

TEST(ZUString, Comparison)
{
    EXPECT_TRUE(ZUString(L"abc") < ZUString(L"abd"));
    EXPECT_TRUE(ZUString() < ZUString(L"a"));
    EXPECT_FALSE(ZUString(L"a") < ZUString());
    EXPECT_TRUE(ZUString(L"a") > ZUString());
    EXPECT_FALSE(ZUString() > ZUString(L"a"));
    EXPECT_EQ(ZUString(L"a").compare(ZUString()), 1);
    EXPECT_EQ(ZUString().compare(ZUString(L"a")), -1);
    const wchar_t hi[] = {0x20AC, 0};
    EXPECT_TRUE(ZUString(L"z") < ZUString(hi));
    EXPECT_EQ(ZUString(L"ABC").compare_no_case(ZUString(L"abc")), 0);
    EXPECT_TRUE(ZUString(L"ABC").inq_is_equal_no_case(ZUString(L"abc")));
    EXPECT_FALSE(ZUString(L"ABC").inq_is_equal(ZUString(L"abc")));
    EXPECT_EQ(ZUString(L"a").compare_no_case(ZUString()), 1);
    EXPECT_EQ(ZUString().compare_no_case(ZUString(L"a")), -1);
    EXPECT_EQ(ZUString().compare_no_case(ZUString(L"")), 0);
    EXPECT_LT(ZUString(L"abc").compare_no_case(ZUString(L"ABD")), 0);

    std::map<ZUString, int> m;
    m[ZUString(L"b")] = 1;
    m[ZUString(L"a")] = 2;
    m[ZUString()] = 3;
    m[ZUString(L"")] = 4;
    EXPECT_EQ(m.size(), 3u);
    EXPECT_EQ(m.begin()->second, 4);
}

TEST(ZUString, ConcatenationAndStreaming)
{
    EXPECT_TRUE((ZUString() + ZUString()).is_null());
    EXPECT_EQ(wstr(ZUString(L"ab") + ZUString(L"cd")), L"abcd");
    EXPECT_EQ(wstr(ZUString(L"ab") + L"c"), L"abc");
    EXPECT_EQ(wstr(ZUString(L"ab") + L'c'), L"abc");
    EXPECT_EQ(wstr(L"x" + ZUString(L"y")), L"xy");
    EXPECT_EQ(wstr(ZUString(L"ab") + L'\0'), L"ab");

    ZUString s;
    s += ZUString(L"a");
    s += L"b";
    s += L'c';
    s += ZUString();
    EXPECT_EQ(wstr(s), L"abc");
    s += s;
    EXPECT_EQ(wstr(s), L"abcabc");

    ZUString t;
    t << L"n=" << -45 << "," << 0 << ZUString(L";") << "\xE9";
    EXPECT_EQ(wstr(t), L"n=-45,0;\u00E9");
    ZUString m;
    m << (-2147483647 - 1);
    EXPECT_EQ(wstr(m), L"-2147483648");

    ZUString c;
    c.concatenate(L"abcdef", 2);
    EXPECT_EQ(wstr(c), L"ab");
    c.concatenate(L"xyz", -1);
    EXPECT_EQ(wstr(c), L"abxyz");
    ZUString n;
    n.concatenate(nullptr, 0);
    EXPECT_FALSE(n.is_null());
}

TEST(ZUString, EditingInPlace)
{
    ZUString s(L" \ta b \r\n");
    s.strip_whitespace();
    EXPECT_EQ(wstr(s), L"a b");
    ZUString blank(L"   ");
    blank.strip_whitespace();
    EXPECT_TRUE(blank.is_null());

    ZUString u(L"aBc");
    u.to_upper();
    EXPECT_EQ(wstr(u), L"ABC");
    u.to_lower();
    EXPECT_EQ(wstr(u), L"abc");

    ZUString r(L"aabab");
    r.substring_replace(ZUString(L"ab"), ZUString(L"x"));
    EXPECT_EQ(wstr(r), L"axx");
    ZUString all(L"abab");
    all.substring_replace(ZUString(L"ab"), ZUString());
    EXPECT_TRUE(all.is_null());
    ZUString cr(L"\r\r");
    cr.strip_cr();
    EXPECT_TRUE(cr.is_null());
    ZUString nl(L"a\nb");
    nl.expand_nl();
    EXPECT_EQ(wstr(nl), L"a\r\nb");

    ZUString d(L"abcdef");
    ZUString::delete_right(2, &d);
    EXPECT_EQ(wstr(d), L"ab");
    ZUString e(L"abcdef");
    ZUString::delete_left(2, &e);
    EXPECT_EQ(wstr(e), L"ef");
    ZUString f(L"ab");
    ZUString::delete_left(3, &f);
    EXPECT_EQ(wstr(f), L"ab");
    ZUString g(L"abcdef");
    ZUString::delete_ends(1, 2, &g);
    EXPECT_EQ(wstr(g), L"bc");
    const ZUString k(L"abcdef");
    EXPECT_EQ(wstr(k.delete_right(1)), L"a");
    EXPECT_EQ(wstr(k.delete_left(1)), L"f");
    EXPECT_EQ(wstr(k.delete_ends(4, 5)), L"abcdef");
}

TEST(ZUString, StripWhitespaceUsesLocaleAbove127)
{
    // U+2003 (em space) is white space in a UTF-8 locale; U+00E9 is not.
    spinetest::GermanLocale de;
    ASSERT_TRUE(de.ok);
    const wchar_t text[] = {0x2003, L'x', 0xE9, 0x2003, 0};
    ZUString s(text);
    s.strip_whitespace();
    const wchar_t expect[] = {L'x', 0xE9, 0};
    EXPECT_EQ(wstr(s), std::wstring(expect));
}

TEST(ZUString, Search)
{
    const ZUString s(L"abcabc");
    EXPECT_EQ(s.strpos(L'c', 0), 2);
    EXPECT_EQ(s.strpos(L'c', 3), 5);
    EXPECT_EQ(s.strpos(L'a', 6), -1);
    EXPECT_EQ(s.strrpos(L'b'), 4);
    EXPECT_EQ(s.strpos(L"bc", 2), 4);
    EXPECT_EQ(s.strpos(L"", 1), 1);
    EXPECT_EQ(ZUString().strpos(L'a', 0), -1);
    EXPECT_EQ(ZUString::find_substring(L"hello", L"lo"), 3);
    EXPECT_EQ(ZUString::find_substring(L"", L""), -1);
    EXPECT_EQ(ZUString::find_substring(L"x", L""), 0);
    EXPECT_TRUE(s.inq_contains(ZUString(L"ca")));
    EXPECT_FALSE(s.inq_contains(ZUString(L"cb")));
    EXPECT_TRUE(s.inq_contains(ZUString(L"")));
    EXPECT_FALSE(ZUString().inq_contains(ZUString(L"")));
    EXPECT_FALSE(ZUString(L"").inq_contains(ZUString(L"a")));
}

TEST(ZUString, Numbers)
{
    struct Case { const wchar_t* text; bool ok; long long value; int base; };
    const Case cases[] = {
        {L"  42", true, 42, 10}, {L"-0x1F", true, -31, 16}, {L"0b101", true, 5, 2},
        {L"12abc", true, 12, 10}, {L"abc", false, 0, 0}, {L"-", false, 0, 0},
        {L"0x", false, 0, 0}, {L"", false, 0, 0}, {L"+5", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.value));
        long long v = 123;
        int base = 0;
        EXPECT_EQ(ZUString(c.text).to_int64(&v, &base), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(base, c.base);
        } else {
            EXPECT_EQ(v, 123);
        }
    }
    int i = 0;
    unsigned int u = 0;
    EXPECT_FALSE(ZUString(L"3000000000").to_int(&i, nullptr));
    EXPECT_TRUE(ZUString(L"3000000000").to_uint(&u, nullptr));
    EXPECT_EQ(u, 3000000000u);
    EXPECT_FALSE(ZUString(L"-1").to_uint(&u, nullptr));
    double d = 0;
    EXPECT_TRUE(ZUString(L"1.5e3abc").to_float(&d));
    EXPECT_DOUBLE_EQ(d, 1500.0);
    EXPECT_FALSE(ZUString(L"q").to_float(&d));
    EXPECT_FALSE(ZUString().to_float(&d));
    {
        spinetest::GermanLocale de;
        ASSERT_TRUE(de.ok);
        EXPECT_TRUE(ZUString(L"0.5").to_float(&d));
        EXPECT_DOUBLE_EQ(d, 0.5);
    }
}

TEST(ZUString, FromMbString)
{
    spinetest::GermanLocale de;
    ASSERT_TRUE(de.ok);
    ZUString s;
    s.from_mbstring("a\xC3\xA9");
    ASSERT_EQ(s.strlen(), 2);
    EXPECT_EQ(s.inq_char_at(1), 0xE9);
    s.from_mbstring("bad\xC3");
    EXPECT_TRUE(s.is_null());
    s = L"keep";
    s.from_mbstring("");
    EXPECT_TRUE(s.is_null());
    s.from_mbstring(nullptr);
    EXPECT_TRUE(s.is_null());
}

TEST(ZUString, CopyString)
{
    wchar_t buf[6] = {L'x', L'x', L'x', L'x', L'x', L'x'};
    ZUString::copy_string(buf, L"ab");
    EXPECT_EQ(std::wstring(buf), L"ab");
    EXPECT_EQ(buf[3], L'x');
}

TEST(ZUString, MisuseIsReportedWithNeutralResults)
{
    spinetest::RecordingSink rec;
    EXPECT_EQ(ZUString(-2, L'x').strlen(), 0);
    ZUString s(L"abc");
    s.substring_replace(ZUString(L""), ZUString(L"q"));
    EXPECT_EQ(wstr(s), L"abc");
    ZUString c(L"a");
    c.concatenate(L"bc", 5);
    EXPECT_EQ(wstr(c), L"abc");
    ZUString d(L"abc");
    ZUString::delete_ends(1, -1, &d);
    EXPECT_EQ(wstr(d), L"abc");
    EXPECT_EQ(d.strpos(L'c', -1), 2);
    ASSERT_EQ(rec.reports.size(), 5u);
    for (const spinetest::Report& r : rec.reports)
        EXPECT_EQ(r.file, "ZUString");
    EXPECT_EQ(rec.reports[2].text, "Count beyond the text");
}

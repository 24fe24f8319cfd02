/*
 * Exercises the document and its entry classes in memory, without the readers or writers. A ZKVD
 * owns its entries, keeps them ordered by the bytes of their names and finds them by name; the
 * entries share their type names, count checks and casts. Misuse shows up in two ways: a missing
 * key, a wrong kind or a wrong count in a checked call throws ZKVDException, while asking an entry
 * for a value in an unfitting way gives a warning and still returns something. Several tests
 * delete the source of a copy, or assign an object to itself, to show that nothing is shared.
 */
#include "ZLibrary/Core/ZKVD.h"
#include "ZLibrary/Core/ZKVDException.h"
#include "ZLibrary/Core/ZKVData.h"
#include "ZLibrary/Core/ZKVFloat.h"
#include "ZLibrary/Core/ZKVInteger.h"
#include "ZLibrary/Core/ZKVKVD.h"
#include "ZLibrary/Core/ZKVObjectPtr.h"
#include "ZLibrary/Core/ZKVObjectPtrInst.h"
#include "ZLibrary/Core/ZKVSorter.h"
#include "ZLibrary/Core/ZKVString.h"
#include "ZLibrary/Core/ZStringArray.h"
#include "tests/ZLibrary/Core/ZKVDTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using kvdtest::narrow;
using kvdtest::WarningCatcher;

namespace {

std::string message_of(ZKVDException const& e) { return narrow(e.get_description()); }

// Lists the names in the document's own iteration order, so that a test can check the sorting with
// one comparison.
std::vector<std::string> names_of(ZKVD const& kvd)
{
    std::vector<std::string> names;
    for (ZKV const* kv : kvd)
        names.push_back(narrow(kv->inq_name()));
    return names;
}

}  // namespace

TEST(ZKVTest, TypeNames)
{
    // The argument is the kind number, which the exception messages turn into words. Numbers past
    // 5 give a fallback text, so a bad kind can still be reported.
    EXPECT_EQ(narrow(ZKV::inq_type_name(0)), "integer number");
    EXPECT_EQ(narrow(ZKV::inq_type_name(1)), "floating point number");
    EXPECT_EQ(narrow(ZKV::inq_type_name(2)), "string");
    EXPECT_EQ(narrow(ZKV::inq_type_name(3)), "binary data");
    EXPECT_EQ(narrow(ZKV::inq_type_name(4)), "KVD");
    EXPECT_EQ(narrow(ZKV::inq_type_name(5)), "ZObject pointer");
    EXPECT_EQ(narrow(ZKV::inq_type_name(6)), "unknown type!!!");
    EXPECT_EQ(narrow(ZKV::inq_type_name(42)), "unknown type!!!");
}

TEST(ZKVTest, BareEntryIsProbe)
{
    ZKV probe(ZString("x"));
    EXPECT_EQ(probe.inq_type(), ZKV_NONE);
    EXPECT_EQ(probe.inq_no_elems(), 0);
    // An entry without a kind can't be cloned and gives null, although the copy constructor below
    // works on it.
    EXPECT_EQ(probe.clone(), nullptr);
    ZKV copy(probe);
    EXPECT_EQ(narrow(copy.inq_name()), "x");
    EXPECT_EQ(copy.inq_type(), ZKV_NONE);
}

TEST(ZKVTest, CheckAcceptsAnyCountForZeroAndReportsMismatches)
{
    ZKVInteger single(ZString("n"), 5);
    // The count 0 means any number of elements, so it passes for an entry with one.
    EXPECT_NO_THROW(single.check(ZKV_INTEGER, 0));
    EXPECT_NO_THROW(single.check(ZKV_INTEGER, 1));
    try {
        single.check(ZKV_INTEGER, 2);
        FAIL() << "count mismatch not reported";
    } catch (ZKVDException const& e) {
        EXPECT_EQ(narrow(e.inq_key()), "n");
        EXPECT_EQ(message_of(e), "Error with KVD key 'n': Wrong number of elements '1', expected '2'");
    }
    try {
        // The count is right here, so the kind alone causes the error.
        single.check(ZKV_FLOAT, 1);
        FAIL() << "type mismatch not reported";
    } catch (ZKVDException const& e) {
        EXPECT_EQ(message_of(e), "Error with KVD key 'n': Wrong type 'integer number', expected "
                                 "type 'floating point number'");
    }
}

TEST(ZKVTest, CastsCheckKindAndCount)
{
    ZKVFloat f(ZString("f"), 1.0, 2.0);
    // The cast returns the same object and not a copy, so the pointer is good only as long as the
    // entry lives.
    EXPECT_EQ(f.cast_to_kvfloat(2), &f);
    EXPECT_EQ(f.cast_to_kvfloat(0), &f);
    EXPECT_THROW(f.cast_to_kvfloat(1), ZKVDException);
    EXPECT_THROW(f.cast_to_kvinteger(0), ZKVDException);
    EXPECT_THROW(f.cast_to_kvstring(0), ZKVDException);
    EXPECT_THROW(f.cast_to_kvdata(0), ZKVDException);
    EXPECT_THROW(f.cast_to_kvkvd(0), ZKVDException);
    // Takes no count, because an object reference holds exactly one id.
    EXPECT_THROW(f.cast_to_kvobjectptr(), ZKVDException);
    ZKVObjectPtr p(ZString("p"), 7);
    // Goes through a const reference to use the cast on a const entry.
    ZKV const& cp = p;
    EXPECT_EQ(cp.cast_to_kvobjectptr()->inq_id(), 7);
    EXPECT_EQ(p.inq_no_elems(), 1);
}

TEST(ZKVIntegerTest, SourcesSetSignednessAndExtension)
{
    // Signed sources keep their sign when widened to int, and unsigned ones are filled with zeros:
    // -1 stays -1, while the byte 200 below stays 200 and doesn't become -56.
    ZKVInteger c(ZString("c"), static_cast<char>(-1));
    EXPECT_FALSE(c.inq_is_unsigned());
    EXPECT_EQ(c.inq_raw(0), -1);
    ZKVInteger s(ZString("s"), static_cast<short>(-300));
    EXPECT_EQ(s.inq_raw(0), -300);
    ZKVInteger uc(ZString("uc"), static_cast<unsigned char>(200));
    EXPECT_TRUE(uc.inq_is_unsigned());
    EXPECT_EQ(uc.inq_raw(0), 200);
    ZKVInteger us(ZString("us"), static_cast<unsigned short>(65535));
    EXPECT_EQ(us.inq_raw(0), 65535);
    // Every value is stored as an int, so 0xFFFFFFFF is held as the bits of -1 and has to be read
    // through the unsigned accessor.
    ZKVInteger ui(ZString("ui"), 0xFFFFFFFFu);
    EXPECT_EQ(ui.inq_unsigned_value(), 0xFFFFFFFFu);

    const char chars[] = {-2, 3};
    ZKVInteger ca(ZString("ca"), chars, 2);
    EXPECT_EQ(ca.inq_no_elems(), 2);
    EXPECT_EQ(ca.inq_raw(0), -2);
    const unsigned char bytes[] = {0xFF, 1};
    ZKVInteger ba(ZString("ba"), bytes, 2);
    EXPECT_EQ(ba.inq_raw(0), 255);
    EXPECT_TRUE(ba.inq_is_unsigned());
    const short shorts[] = {-1, 2, 3};
    ZKVInteger sa(ZString("sa"), shorts, 3);
    EXPECT_EQ(sa.inq_raw(0), -1);
    const unsigned short ushorts[] = {0xFFFF};
    ZKVInteger usa(ZString("usa"), ushorts, 1);
    EXPECT_EQ(usa.inq_raw(0), 0xFFFF);
    const unsigned int uints[] = {0x80000000u, 1u};
    ZKVInteger uia(ZString("uia"), uints, 2);
    // 0x80000000 is above the int range, so the element is read through the unsigned array to get
    // it back as written.
    EXPECT_EQ(uia.inq_unsigned_array()[0], 0x80000000u);
}

// Each block has a catcher of its own, so a warning from one can't satisfy the check in the next.
// The entries are shared by all the blocks.
TEST(ZKVIntegerTest, AccessorsWarnOnMisuse)
{
    ZKVInteger two(ZString("t"), std::vector<int>{4, 5});
    ZKVInteger u(ZString("u"), 7u);
    ZKVInteger empty(ZString("e"), std::vector<int>());
    {
        WarningCatcher w;
        // The warning doesn't stop the call: the first of the two elements is returned.
        EXPECT_EQ(two.inq_value(), 4);
        EXPECT_TRUE(w.has("ZKVInteger", 308));
    }
    {
        WarningCatcher w;
        // One element, so the count is right; the complaint is about reading an unsigned entry as
        // signed.
        EXPECT_EQ(u.inq_value(), 7);
        ASSERT_TRUE(w.has("ZKVInteger", 312));
        EXPECT_EQ(w.reports[0].text, "Unexpected cast from unsigned to signed.\n");
    }
    {
        WarningCatcher w;
        // Two things are wrong here and both are reported: there are two elements instead of one,
        // and they are signed.
        EXPECT_EQ(two.inq_unsigned_value(), 4u);
        EXPECT_TRUE(w.has("ZKVInteger", 327));
        EXPECT_TRUE(w.has("ZKVInteger", 331));
    }
    {
        WarningCatcher w;
        u.inq_array();
        EXPECT_TRUE(w.has("ZKVInteger", 344));
        two.inq_unsigned_array();
        EXPECT_TRUE(w.has("ZKVInteger", 357));
    }
    {
        WarningCatcher w;
        // With no first element to return, the result is 0.
        EXPECT_EQ(empty.inq_value(), 0);
        EXPECT_TRUE(w.has("ZKVInteger", 308));
    }
    {
        WarningCatcher w;
        ZKVInteger ok(ZString("ok"), 3);
        EXPECT_EQ(ok.inq_value(), 3);
        EXPECT_EQ(u.inq_unsigned_value(), 7u);
        // Matching calls must stay silent: a signed read of a signed entry and an unsigned read of
        // an unsigned one.
        EXPECT_TRUE(w.reports.empty());
    }
}

TEST(ZKVIntegerTest, CopyToResizesDestination)
{
    ZKVInteger kv(ZString("a"), std::vector<int>{1, 2, 3});
    std::vector<int> dest(10, 9);
    // The destination shrinks from ten elements to three, so none of the old nines remain.
    kv.copy_to(&dest);
    EXPECT_EQ(dest, (std::vector<int>{1, 2, 3}));
}

TEST(ZKVEntryTest, SingleValueAccessorsWarnWhenCountIsNotOne)
{
    ZKVFloat f(ZString("f"), 1.5, 2.5);
    ZKVString s(ZString("s"), {ZString("a"), ZString("b")});
    ZKVData d(ZString("d"), std::vector<ZData>());
    // The entry takes over the vector and frees it.
    ZKVKVD k(ZString("k"), new std::vector<ZKVD*>());
    WarningCatcher w;
    EXPECT_EQ(f.inq_value(), 1.5);
    EXPECT_TRUE(w.has("ZKVFloat", 164));
    EXPECT_EQ(narrow(s.inq_value()), "a");
    EXPECT_TRUE(w.has("ZKVString", 85));
    // Without elements, the data entry gives an empty block and the nested document entry gives
    // null, so a caller of the latter must check the pointer.
    EXPECT_EQ(d.inq_value().inq_nbytes(), 0);
    EXPECT_TRUE(w.has("ZKVData", 82));
    EXPECT_EQ(k.inq_value(), nullptr);
    EXPECT_TRUE(w.has("ZKVKVD", 98));
}

TEST(ZKVEntryTest, FloatConstructorsKeepOrder)
{
    // Format and precision come after the values. f3 below leaves them out and takes the defaults.
    ZKVFloat f4(ZString("f"), 1.0, 2.0, 3.0, 4.0, FLOATF_FIXED, 3);
    ASSERT_EQ(f4.inq_no_elems(), 4);
    EXPECT_EQ(f4.inq_raw(3), 4.0);
    EXPECT_EQ(f4.inq_format(), FLOATF_FIXED);
    EXPECT_EQ(f4.inq_precision(), 3);
    ZKVFloat f3(ZString("f"), 1.0, 2.0, 3.0);
    EXPECT_EQ(f3.inq_no_elems(), 3);
    const double v[] = {5.0, 6.0};
    ZKVFloat fa(ZString("f"), v, 2);
    EXPECT_EQ(fa.inq_raw(1), 6.0);
}

TEST(ZKVEntryTest, StringAssignmentKeepsOwnName)
{
    ZKVString a(ZString("a"), ZString("one"));
    ZKVString b(ZString("b"), {ZString("x"), ZString("y")});
    // Assignment replaces the values but not the name. A document orders and finds its entries by
    // name, so a name that changed inside it would break the order.
    a = b;
    EXPECT_EQ(narrow(a.inq_name()), "a");
    EXPECT_EQ(a.inq_no_elems(), 2);
    EXPECT_EQ(narrow(a.inq_raw(1)), "y");
}

TEST(ZKVEntryTest, NestedDocumentsAreDeepCopied)
{
    ZKVD* inner = new ZKVD();
    inner->add_int(ZString("v"), 1);
    ZKVKVD* a = new ZKVKVD(ZString("a"), inner);
    ZKVKVD copy(*a);
    // Deletes the source first, so the copy can pass only if it has its own nested document.
    delete a;
    ASSERT_NE(copy.inq_raw(0), nullptr);
    EXPECT_EQ(copy.inq_raw(0)->find_int(ZString("v")), 1);

    ZKVKVD target(ZString("t"), new ZKVD());
    // The empty document that target held is replaced by a copy of the one in copy, not by a
    // pointer to it.
    target = copy;
    EXPECT_EQ(narrow(target.inq_name()), "t");
    EXPECT_EQ(target.inq_raw(0)->find_int(ZString("v")), 1);
    EXPECT_NE(target.inq_raw(0), copy.inq_raw(0));
    ZKVKVD& same = target;
    // Assigns the entry to itself through a reference. If the old documents were freed before
    // being copied, v would be lost here.
    target = same;
    EXPECT_EQ(target.inq_raw(0)->find_int(ZString("v")), 1);
}

TEST(ZKVObjectPtrInstTest, PairsObjectAndId)
{
    // A null document is allowed and is simply stored next to the id.
    ZKVObjectPtrInst inst(nullptr, 4);
    EXPECT_EQ(inst.id, 4);
    EXPECT_EQ(inst.kvd, nullptr);
    ZKVObjectPtrInst copy(inst);
    EXPECT_EQ(copy.id, 4);
}

TEST(ZKVSorterTest, OrdersByBytes)
{
    ZKV a(ZString("a")), upper_b(ZString("B")), empty(ZString(""));
    ZKVSorter less;
    // Capitals come before small letters because bytes are compared: "B" is 66 and "a" is 97.
    EXPECT_TRUE(less(&upper_b, &a));
    EXPECT_FALSE(less(&a, &upper_b));
    EXPECT_TRUE(less(&empty, &a));
    // An entry must not sort before itself, or an ordered container could no longer recognise
    // equal names.
    EXPECT_FALSE(less(&a, &a));
}

TEST(ZKVDTest, IteratesInByteOrderOfNames)
{
    ZKVD kvd;
    kvd.add_int(ZString("a"), 1);
    kvd.add_int(ZString("B"), 2);
    kvd.add_int(ZString(""), 3);
    // The byte 0xE9 has to count as 233 and come last. Compared as a signed char it would be -23
    // and come before "B".
    kvd.add_int(ZString("\xE9"), 4);
    EXPECT_EQ(names_of(kvd), (std::vector<std::string>{"", "B", "a", "\xE9"}));
}

TEST(ZKVDTest, DuplicateNameKeepsFirst)
{
    ZKVD kvd;
    EXPECT_TRUE(kvd.add_int(ZString("x"), 1).second);
    // The result is like that of a set insertion: the iterator points to the entry already there,
    // and second says whether the new one went in.
    ZKVD::insert_result_t r = kvd.add_int(ZString("x"), 2);
    EXPECT_FALSE(r.second);
    EXPECT_EQ(kvd.find_int(ZString("x")), 1);
    EXPECT_EQ(static_cast<ZKVInteger*>(*r.first)->inq_raw(0), 1);

    ZKVInteger* mine = new ZKVInteger(ZString("x"), 3);
    // A refused entry isn't taken over, so the caller has to free it; after a successful add it
    // must not.
    EXPECT_FALSE(kvd.add_kv(mine).second);
    delete mine;  // still the caller's
    EXPECT_EQ(kvd.inq_no_kvs(), 1);
}

TEST(ZKVDTest, CheckedLookupMessages)
{
    ZKVD kvd;
    kvd.add_float(ZString("f"), 1.5);
    int four[] = {1, 2, 3, 4};
    kvd.add_ints(ZString("i"), four, 4);
    struct Case
    {
        // Wrapped in a function so that the loop below can run quite different lookups and compare
        // their messages in one place.
        std::function<void()> call;
        std::string text;
    };
    // The finders want exact counts: three elements asked from an entry of four is an error, and
    // so is 0, which is no wildcard here as it is in check.
    std::vector<Case> cases = {
        {[&] { kvd.find_int(ZString("f")); },
         "Error with KVD key 'f': Wrong type of data, expected integer number got floating point "
         "number."},
        {[&] {
             int out[3];
             kvd.find_ints(ZString("i"), out, 3);
         },
         "Error with KVD key 'i': Wrong number of elements, expected 3 got 4."},
        {[&] { kvd.find_kv(ZString("nope")); }, "Error with KVD key 'nope': Key not found."},
        {[&] { kvd.find_checked_kv(ZString("i"), ZKV_INTEGER, 0); },
         "Error with KVD key 'i': Wrong number of elements, expected 0 got 4."},
        {[&] { kvd.find_string(ZString("nope")); }, "Error with KVD key 'nope': Key not found."},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        try {
            cases[i].call();
            ADD_FAILURE() << "case " << i << " did not throw";
        } catch (ZKVDException const& e) {
            EXPECT_EQ(message_of(e), cases[i].text) << "case " << i;
            // Lookup errors carry the tag "ZKVD" and number 0, so handlers can tell them from the
            // reader's errors, which are tagged "ZKVFR".
            EXPECT_STREQ(e.tag, "ZKVD");
            EXPECT_EQ(e.error_id, 0);
        }
    }
    // Failed lookups must not add the names they looked for.
    EXPECT_EQ(kvd.inq_no_kvs(), 2);
}

TEST(ZKVDTest, TypedAddsAndFinders)
{
    ZKVD kvd;
    kvd.add_byte(ZString("b"), 200);
    // The char is stored signed, so -1 comes back as -1, whereas add_byte above stores 200 as
    // unsigned.
    kvd.add_char(ZString("c"), -1);
    kvd.add_bool(ZString("t"), true);
    kvd.add_uint(ZString("u"), 4000000000u);
    kvd.add_string(ZString("s"), ZString("hello"));
    kvd.add_data(ZString("d"), ZData("xyz"));
    ZKVD* inner = new ZKVD();
    inner->add_int(ZString("deep"), 9);
    kvd.add_kvd(ZString("k"), inner);

    unsigned char b = 0;
    kvd.find_bytes(ZString("b"), &b, 1);
    EXPECT_EQ(b, 200);
    EXPECT_EQ(kvd.find_byte(ZString("b")), 200);
    EXPECT_EQ(kvd.find_char(ZString("c")), -1);
    EXPECT_TRUE(kvd.find_bool(ZString("t")));
    EXPECT_EQ(kvd.find_uint(ZString("u")), 4000000000u);
    EXPECT_EQ(narrow(kvd.find_string(ZString("s"))), "hello");
    EXPECT_EQ(kvd.find_data(ZString("d")).inq_nbytes(), 3);
    // The finder returns the very document that was added. It still belongs to kvd and must not be
    // deleted.
    EXPECT_EQ(kvd.find_kvd(ZString("k")), inner);
    EXPECT_EQ(kvd.find_kvd(ZString("k"))->find_int(ZString("deep")), 9);

    ZKVInteger const* bkv = kvd.find_kv(ZString("b"))->cast_to_kvinteger(1);
    EXPECT_TRUE(bkv->inq_is_unsigned());
    // Format and digits tell how the number is written, not what it is: a byte is shown as two hex
    // digits, a char as a character and an unsigned number in decimal.
    EXPECT_EQ(bkv->inq_format(), INTF_HEX);
    EXPECT_EQ(bkv->inq_digits(), 2);
    ZKVInteger const* ckv = kvd.find_kv(ZString("c"))->cast_to_kvinteger(1);
    EXPECT_EQ(ckv->inq_format(), INTF_CHAR);
    EXPECT_FALSE(ckv->inq_is_unsigned());
    EXPECT_EQ(kvd.find_kv(ZString("u"))->cast_to_kvinteger(1)->inq_format(), INTF_DECIMAL);
    ZKVFloat const* fkv = nullptr;
    kvd.add_float(ZString("f"), 2.25);
    fkv = kvd.find_kv(ZString("f"))->cast_to_kvfloat(1);
    EXPECT_EQ(fkv->inq_format(), FLOATF_AUTO);
    EXPECT_EQ(fkv->inq_precision(), 6);
}

TEST(ZKVDTest, ArrayAddsAndFinders)
{
    ZKVD kvd;
    bool bools[] = {true, false, true};
    kvd.add_bools(ZString("b"), bools, 3);
    // Bools are kept as the integers 1 and 0 in an ordinary integer entry.
    const int* raw = kvd.find_kv(ZString("b"))->cast_to_kvinteger(3)->inq_array();
    EXPECT_EQ(raw[0], 1);
    EXPECT_EQ(raw[1], 0);
    EXPECT_EQ(raw[2], 1);
    // Starts with the opposite of each expected value, so an element that find_bools left alone
    // would be noticed.
    bool back[3] = {false, true, false};
    kvd.find_bools(ZString("b"), back, 3);
    EXPECT_TRUE(back[0]);
    EXPECT_FALSE(back[1]);
    EXPECT_TRUE(back[2]);

    char chars[] = {'a', -3};
    kvd.add_chars(ZString("c"), chars, 2);
    char cback[2];
    kvd.find_chars(ZString("c"), cback, 2);
    EXPECT_EQ(cback[1], -3);

    unsigned int uints[] = {1u, 0xFFFFFFFFu};
    kvd.add_uints(ZString("u"), uints, 2);
    unsigned int uback[2];
    // The caller provides the room, and the count passed must equal the number stored.
    kvd.find_uints(ZString("u"), uback, 2);
    EXPECT_EQ(uback[1], 0xFFFFFFFFu);

    double floats[] = {0.5, -1.25};
    kvd.add_floats(ZString("f"), floats, 2);
    double fback[2];
    kvd.find_floats(ZString("f"), fback, 2);
    EXPECT_EQ(fback[1], -1.25);

    kvd.add_kv(new ZKVString(ZString("s"), {ZString("p"), ZString("q")}));
    ZString sback[2];
    kvd.find_strings(ZString("s"), sback, 2);
    EXPECT_EQ(narrow(sback[1]), "q");

    std::vector<ZData> blocks = {ZData("ab"), ZData("cde")};
    kvd.add_kv(new ZKVData(ZString("d"), blocks));
    ZData dback[2];
    kvd.find_data(ZString("d"), dback, 2);
    EXPECT_EQ(dback[1].inq_nbytes(), 3);

    int ints[] = {7, 8, 9};
    kvd.add_ints(ZString("i"), ints, 3);
    int iback[3] = {0, 0, 0};
    kvd.find_ints(ZString("i"), iback, 3);
    EXPECT_EQ(iback[2], 9);
    // A null array is accepted together with the count 0 and makes an entry without elements.
    kvd.add_ints(ZString("none"), nullptr, 0);
    EXPECT_NO_THROW(kvd.find_ints(ZString("none"), iback, 0));
    // Asking for 0 elements of a longer entry throws instead of quietly copying nothing.
    EXPECT_THROW(kvd.find_ints(ZString("i"), iback, 0), ZKVDException);
}

TEST(ZKVDTest, CopyIsIndependentOfSource)
{
    ZKVD* source = new ZKVD();
    ZKVD* inner = new ZKVD();
    inner->add_string(ZString("s"), ZString("kept"));
    source->add_kvd(ZString("k"), inner);
    source->add_int(ZString("i"), 5);
    ZKVD copy(*source);
    ZKVD assigned;
    // This entry has to disappear: assignment replaces the contents and doesn't merge them.
    assigned.add_int(ZString("old"), 1);
    assigned = *source;
    // With the source gone, the checks below work only if the copies, nested document included,
    // stand on their own.
    delete source;
    EXPECT_EQ(narrow(copy.find_kvd(ZString("k"))->find_string(ZString("s"))), "kept");
    EXPECT_EQ(copy.find_int(ZString("i")), 5);
    EXPECT_FALSE(assigned.inq_kv_exists(ZString("old")));
    EXPECT_EQ(narrow(assigned.find_kvd(ZString("k"))->find_string(ZString("s"))), "kept");
    ZKVD& alias = assigned;
    // Assigning the document to itself must leave both entries in place.
    assigned = alias;
    EXPECT_EQ(assigned.inq_no_kvs(), 2);
}

TEST(ZKVDTest, DeleteAndClear)
{
    ZKVD kvd;
    kvd.add_int(ZString("a"), 1);
    kvd.add_int(ZString("b"), 2);
    // A name that isn't there is no error: the result is false and the document stays as it was.
    EXPECT_FALSE(kvd.delete_kv(ZString("zz")));
    EXPECT_EQ(kvd.inq_no_kvs(), 2);
    EXPECT_TRUE(kvd.delete_kv(ZString("a")));
    EXPECT_FALSE(kvd.inq_kv_exists(ZString("a")));
    EXPECT_TRUE(kvd.inq_kv_exists(ZString("b")));
    kvd.clear();
    EXPECT_TRUE(kvd.inq_is_empty());
}

TEST(ZKVStringArrayTest, ConversionsWithStringEntries)
{
    ZKVString kv(ZString("s"), {ZString("one"), ZString("two"), ZString("three")});
    ZStringArray array;
    zkv_init_string_array(&array, &kv);
    ASSERT_EQ(zkv_string_array_count(array), 3);
    EXPECT_EQ(narrow(array[0]), "one");
    EXPECT_EQ(narrow(array[2]), "three");

    ZKVInteger not_strings(ZString("n"), 3);
    // An entry of another kind throws, and the array keeps the three strings from the earlier
    // call.
    EXPECT_THROW(zkv_init_string_array(&array, &not_strings), ZKVDException);
    EXPECT_EQ(zkv_string_array_count(array), 3);

    // Makes a new entry that belongs to the caller, who deletes it below because it never goes
    // into a document.
    ZKVString* stored = zkv_store_string_array(array, ZString("copy"));
    EXPECT_EQ(narrow(stored->inq_name()), "copy");
    EXPECT_EQ(stored->inq_no_elems(), 3);
    EXPECT_EQ(narrow(stored->inq_raw(1)), "two");
    delete stored;

    ZStringArray copy = zkv_to_string_array(&kv);
    EXPECT_EQ(zkv_string_array_count(copy), 3);
    // A string entry can also be built straight from an array, in the same order.
    ZKVString built(ZString("b"), copy);
    EXPECT_EQ(built.inq_no_elems(), 3);
    EXPECT_EQ(narrow(built.inq_raw(0)), "one");
}

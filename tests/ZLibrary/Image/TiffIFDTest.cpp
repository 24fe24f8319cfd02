// Directories: the ordered entry set, copying and cleaning by tag lists,
// reading, the size and offset layout, and writing.
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/TiffIFD.h"
#include "ZLibrary/Image/ZRExifMemory.h"
#include "tests/ZLibrary/Image/ExifTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace exiftest;

namespace {

// Returns the tags in the order the directory iterates them, so one comparison checks both which
// entries exist and how they are sorted.
std::vector<unsigned> tags_of(const TiffIFD& d)
{
    std::vector<unsigned> t;
    for (const TiffIFDEntry* e : d.inq_entries())
        t.push_back(e->tag);
    return t;
}

// The caller gets a new entry, which these tests hand to add_tag and do not delete themselves. The
// directory must be the one it will be added to, as set_short stores the value in that directory's
// order.
TiffIFDEntry* short_entry(const TiffIFD* d, unsigned short tag, unsigned short v)
{
    TiffIFDEntry* e = new TiffIFDEntry(d, tag);
    e->set_short(v);
    return e;
}

TEST(TiffIFDTest, EntriesStayOrderedAndUniqueByTag)
{
    TiffIFD d(false);
    d.add_tag(short_entry(&d, 300, 1));
    d.add_tag(short_entry(&d, 5, 2));
    // A second entry with tag 300 replaces the first, so the value becomes 3 and the number of
    // entries does not grow.
    d.add_tag(short_entry(&d, 300, 3));
    d.add_tag(short_entry(&d, 40000, 4));
    EXPECT_EQ((std::vector<unsigned>{5, 300, 40000}), tags_of(d));
    unsigned short v = 0;
    ASSERT_TRUE(d.get_tag_value_short(300, &v));
    EXPECT_EQ(3, v);
    d.delete_tag(5);
    // Tag 6 was never added; deleting a missing tag changes nothing.
    d.delete_tag(6);
    EXPECT_EQ((std::vector<unsigned>{300, 40000}), tags_of(d));
    EXPECT_EQ(nullptr, d.find_tag(5));
    d.delete_tags();
    EXPECT_EQ(0, d.inq_no_entries());
}

TEST(TiffIFDTest, TypedQueriesCheckTheType)
{
    TiffIFD d(true);
    d.add_tag(short_entry(&d, 1, 7));
    TiffIFDEntry* l = new TiffIFDEntry(&d, 2);
    l->set_long(70000);
    d.add_tag(l);
    TiffIFDEntry* a = new TiffIFDEntry(&d, 3);
    a->set_ascii(ZString("text"));
    d.add_tag(a);
    TiffIFDEntry* r = new TiffIFDEntry(&d, 4);
    r->set_raw(TiffIFDEntry::type_rational, 1, to_zdata(Order{true}.s32({1, 250})));
    d.add_tag(r);

    // The 99s and the "untouched" text are markers: a failed query must leave the caller's
    // variable as it was.
    unsigned short s = 99;
    unsigned u = 99;
    double x = 99;
    ZString t("untouched");
    // A short may be read as a long because it fits. The reverse is refused below: 70000 would not
    // fit in 16 bits.
    EXPECT_TRUE(d.get_tag_value_long(1, &u));
    EXPECT_EQ(7u, u);
    EXPECT_TRUE(d.get_tag_value_long(2, &u));
    EXPECT_EQ(70000u, u);
    EXPECT_FALSE(d.get_tag_value_short(2, &s));
    EXPECT_EQ(99, s);
    EXPECT_FALSE(d.get_tag_value_ascii(1, &t));
    EXPECT_EQ(ZString("untouched"), t);
    EXPECT_TRUE(d.get_tag_value_ascii(3, &t));
    EXPECT_EQ(ZString("text"), t);
    EXPECT_FALSE(d.get_tag_value_rational(2, &x));
    EXPECT_EQ(99.0, x);
    EXPECT_TRUE(d.get_tag_value_rational(4, &x));
    EXPECT_DOUBLE_EQ(0.004, x);
    EXPECT_FALSE(d.get_tag_value_long(3, &u));
    EXPECT_FALSE(d.get_tag_value_long(77, &u));
}

TEST(TiffIFDTest, CopyAndCleanByTagList)
{
    TiffIFD src(true);
    // Each value equals its own tag, so a value that was not swapped shows up: 274 is 0x0112 and
    // would read as 0x1201, or 4609, in the other order.
    for (unsigned short t : {271, 272, 274, 37500})
        src.add_tag(short_entry(&src, t, t));
    // Tag lists end at a 0, which therefore cannot be listed as a tag. 999 is not in the source
    // and is passed over.
    const unsigned short list[] = {272, 274, 999, 0};

    TiffIFD dst(false);
    dst.add_tag(short_entry(&dst, 274, 1));
    dst.copy_tags(&src, list);
    EXPECT_EQ((std::vector<unsigned>{272, 274}), tags_of(dst));
    unsigned short v = 0;
    ASSERT_TRUE(dst.get_tag_value_short(274, &v));
    EXPECT_EQ(274, v) << "copied entry replaces and is swapped into the target's order";
    EXPECT_FALSE(dst.find_tag(274)->inq_big_endian());

    // A null source copies nothing and leaves the target's entries in place.
    dst.copy_tags(nullptr, list);
    EXPECT_EQ(2, dst.inq_no_entries());
    TiffIFD all(true);
    // A null list means every tag, unlike a list that holds only the closing 0.
    all.copy_tags(&src, nullptr);
    EXPECT_EQ(4, all.inq_no_entries());

    const unsigned short keep[] = {271, 37500, 0};
    // The list names the tags to keep; the others are removed.
    all.clean_tags(keep);
    EXPECT_EQ((std::vector<unsigned>{271, 37500}), tags_of(all));
}

TEST(TiffIFDTest, CopiesAreDeep)
{
    TiffIFD a(true);
    a.add_tag(short_entry(&a, 1, 5));
    TiffIFD b(a);
    TiffIFD c(false);
    c = a;
    const TiffIFD& same = c;
    // Assigning a directory to itself must keep its entries; clearing them before copying would
    // lose them all.
    c = same;
    // The source is changed after both copies were made, so a shared entry would show 9 instead of
    // 5.
    a.find_tag(1)->set_short(9);
    unsigned short v = 0;
    ASSERT_TRUE(b.get_tag_value_short(1, &v));
    EXPECT_EQ(5, v);
    ASSERT_TRUE(c.get_tag_value_short(1, &v));
    EXPECT_EQ(5, v);
    EXPECT_TRUE(c.inq_big_endian());
    // A copied entry must point at its new directory. It takes its byte order from there, and a
    // pointer to the source would dangle once the source is gone.
    EXPECT_EQ(&b, b.find_tag(1)->ifd);
}

TEST(TiffIFDTest, ReadKeepsTheLaterOfTwoEntriesWithOneTag)
{
    Order o{false};
    Tiff t;
    t.ifds = {{shorts(o, 274, {3}), ascii(305, "x"), shorts(o, 274, {8})}};
    Bytes b = t.build();
    ZRExifMemory s(b.data(), int(b.size()));
    // The directory starts right after the 8-byte TIFF header, and read begins at the stream's
    // current position.
    s.seek(8);
    TiffIFD d(false);
    ASSERT_TRUE(d.read(s));
    ASSERT_TRUE(d.read_data(s, 0));
    // Three records were read, but the second 274 took the place of the first.
    EXPECT_EQ(2, d.inq_no_entries());
    unsigned short v = 0;
    ASSERT_TRUE(d.get_tag_value_short(274, &v));
    EXPECT_EQ(8, v);
}

TEST(TiffIFDTest, ReadStopsAtTheFirstBadEntry)
{
    Order o{true};
    Bytes b;
    o.u16(b, 3);  // three entries claimed, one and a half present
    o.u16(b, 1);
    o.u16(b, 3);
    o.u32(b, 1);
    o.u32(b, 0x00050000);
    b.insert(b.end(), {0, 2, 0, 3});
    ZRExifMemory s(b.data(), int(b.size()));
    TiffIFD d(true);
    EXPECT_FALSE(d.read(s));
    // The complete record stays although read returned false, so a caller that gets false may
    // still hold a partly filled directory.
    EXPECT_EQ((std::vector<unsigned>{1}), tags_of(d));
}

TEST(TiffIFDTest, ReadDataFailsWhenAnyValueIsMissingButTriesAll)
{
    Tiff t;
    Entry bad = ascii(270, "a description");
    // This offset lies beyond the small file, so loading tag 270 fails. Entries are kept by tag,
    // which puts it ahead of 271, and finding 271 loaded afterwards shows that one failure does
    // not end the loop.
    bad.raw_offset = 5000;
    t.ifds = {{ascii(271, "maker of it"), bad, ascii(272, "model name")}};
    Bytes b = t.build();
    ZRExifMemory s(b.data(), int(b.size()));
    s.seek(8);
    TiffIFD d(false);
    ASSERT_TRUE(d.read(s));
    EXPECT_FALSE(d.read_data(s, 0));
    ZString v;
    EXPECT_TRUE(d.get_tag_value_ascii(271, &v));
    EXPECT_EQ(ZString("maker of it"), v);
}

TEST(TiffIFDTest, ManyEntriesSharingOneLargeValueAreRefused)
{
    // 40 entries all pointing at the same 1 MB - 1 value: the file is small
    // but would take 40 MB to hold.
    const uint32_t big = 0xFFFFF;
    Order o{false};
    Bytes b;
    o.u16(b, 40);
    for (unsigned i = 0; i < 40; ++i) {
        o.u16(b, 1000 + i);
        o.u16(b, 7);
        o.u32(b, big);
        // The directory takes 2 + 12 * 40 + 4 = 486 bytes, so this offset is the first byte after
        // it.
        o.u32(b, 2 + 12 * 40 + 4);
    }
    o.u32(b, 0);
    b.resize(b.size() + big, 0);
    ZRExifMemory s(b.data(), int(b.size()));
    TiffIFD d(false);
    ASSERT_TRUE(d.read(s));
    // Each value on its own is within the size an entry accepts, so the refusal comes from the
    // total: 40 * 1048575 = 41943000 bytes. read succeeded because it takes only the records.
    EXPECT_FALSE(d.read_data(s, 0));

    // A few of them are fine.
    Bytes f;
    o.u16(f, 3);
    for (unsigned i = 0; i < 3; ++i) {
        o.u16(f, 1000 + i);
        o.u16(f, 7);
        o.u32(f, big);
        o.u32(f, 2 + 12 * 3 + 4);
    }
    o.u32(f, 0);
    f.resize(f.size() + big, 0);
    ZRExifMemory s2(f.data(), int(f.size()));
    TiffIFD d2(false);
    ASSERT_TRUE(d2.read(s2));
    // Three values make 3145725 bytes, which is still accepted, so sharing an offset is not itself
    // a reason to refuse.
    EXPECT_TRUE(d2.read_data(s2, 0));
}

TEST(TiffIFDTest, LayoutPacksOutOfLineValuesWithoutPadding)
{
    TiffIFD d(true);
    TiffIFDEntry* a = new TiffIFDEntry(&d, 271);
    a->set_ascii(ZString("abcd"));  // 5 bytes, out of line
    TiffIFDEntry* b = new TiffIFDEntry(&d, 272);
    b->set_ascii(ZString("xyz"));  // inline
    TiffIFDEntry* c = new TiffIFDEntry(&d, 305);
    c->set_ascii(ZString("software"));  // 9 bytes
    d.add_tag(c);
    d.add_tag(b);
    d.add_tag(a);
    // The sum is the entry count, three 12-byte records, the next-directory offset and the two
    // out-of-line texts, 56 bytes in all. The inline "xyz" adds nothing beyond its record.
    EXPECT_EQ(2u + 36 + 4 + 5 + 9, d.inq_size());
    // Offsets follow tag order, not the order of adding: 271 goes to 142, 305 to 147, and the end
    // is 156. This has to run before write, which stores the offsets in the records.
    const unsigned end = d.update_offsets(100);
    EXPECT_EQ(100u + 42, a->offset);
    EXPECT_EQ(100u + 42 + 5, c->offset) << "odd offsets are kept";
    EXPECT_EQ(100u + 42 + 14, end);

    ZData out;
    {
        ZWMemory w(&out);
        ASSERT_TRUE(d.write(w));
    }
    ASSERT_EQ(int(d.inq_size()), out.inq_nbytes());
    // Read back at 100 from a buffer that places the bytes there.
    Bytes file(100, 0);
    file.insert(file.end(), out.inq_data(), out.inq_data() + out.inq_nbytes());
    ZRExifMemory s(file.data(), int(file.size()));
    s.seek(100);
    TiffIFD back(true);
    ASSERT_TRUE(back.read(s));
    ASSERT_TRUE(back.read_data(s, 0));
    ZString v;
    ASSERT_TRUE(back.get_tag_value_ascii(305, &v));
    EXPECT_EQ(ZString("software"), v);
    ASSERT_TRUE(back.get_tag_value_ascii(272, &v));
    EXPECT_EQ(ZString("xyz"), v);
    // The next-directory offset after the entries is zero.
    const unsigned char* p = out.inq_data() + 2 + 36;
    EXPECT_EQ(0, p[0] | p[1] | p[2] | p[3]);
}

TEST(TiffIFDTest, ByteOrderHelpers)
{
    TiffIFD be(true), le(false);
    unsigned char b[4];
    be.put(0x01020304u, b);
    EXPECT_EQ(1, b[0]);
    EXPECT_EQ(0x01020304u, be.get_zuint32(b));
    le.put(0x01020304u, b);
    EXPECT_EQ(4, b[0]);
    EXPECT_EQ(0x01020304u, le.get_zuint32(b));
    // The cast selects the two-byte overload; the width written depends on the argument's type.
    le.put(static_cast<unsigned short>(0x0A0B), b);
    EXPECT_EQ(0x0B, b[0]);
    EXPECT_EQ(0x0A0B, le.get_zuint16(b));
    ZData out;
    {
        ZWMemory w(&out);
        le.put(static_cast<unsigned short>(0x0102), w);
        // The static form takes the order as a flag, so a single stream can mix both: 02 01 from
        // the little-endian directory, then 01 02 03 04.
        TiffIFD::put(0x01020304u, w, true);
    }
    EXPECT_EQ(to_zdata(Bytes{2, 1, 1, 2, 3, 4}), out);
    ZRExifMemory s(out.inq_data(), out.inq_nbytes());
    unsigned short v16 = 0;
    unsigned v32 = 0;
    ASSERT_TRUE(le.get(&v16, s));
    EXPECT_EQ(0x0102, v16);
    ASSERT_TRUE(TiffIFD::get(&v32, s, true));
    EXPECT_EQ(0x01020304u, v32);
    // The six bytes have been used up, and a read at the end reports false.
    EXPECT_FALSE(le.get(&v16, s));
}

}  // namespace

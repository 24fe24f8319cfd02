// EXIF structures: reading headers and the four directories, the queries
// and setters, cleaning and copying by the kept-tag lists, the layout for
// writing and the written bytes.
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZRExifMemory.h"
#include "tests/ZLibrary/Image/ExifTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace exiftest;

namespace {

// read_header has to come first, since it sets the byte order and base offset that read_ifds
// relies on, and && skips the directories after a bad header. On false, exif keeps the directories
// read before the failure.
bool parse(const Bytes& b, ZExifData* exif)
{
    ZRExifMemory s(b.data(), int(b.size()));
    unsigned char two[2];
    return exif->read_header(s, two) && exif->read_ifds(s);
}

// Takes exif by non-const reference because write changes it: it updates the pointer tags and may
// create IFD0. Tests that look at exif afterwards see those changes.
ZData written(ZExifData& exif)
{
    ZData out;
    ZWMemory w(&out);
    exif.write(w);
    return out;
}

// IFD0 with orientation, make and a date; EXIF directory with exposure time,
// colour space, maker note and an interoperability pointer; GPS directory.
Tiff sample_tiff(bool be)
{
    // The position in the list is the number that pointer refers to: 0 is IFD0, 1 EXIF, 2
    // interoperability, 3 GPS. The tests compare against these values, so a change here affects
    // many of them.
    Order o{be};
    Tiff t;
    t.be = be;
    t.ifds = {
        {ascii(271, "Nimbrel Cameras"), shorts(o, 274, {6}), ascii(306, "2020:01:02 03:04:05"),
         pointer(34665, 1), pointer(34853, 3)},
        {rational(o, 33434, 1, 250), ascii(36867, "2021:06:07 08:09:10"), shorts(o, 40961, {1}),
         [&] {
             // Built by hand as type 7 (undefined). Its 8 bytes exceed the 4-byte value field of a
             // TIFF entry, so they are stored outside the directory and reached by an offset.
             Entry e;
             e.tag = 37500;
             e.type = 7;
             e.count = 8;
             e.value = Bytes{1, 2, 3, 4, 5, 6, 7, 8};
             return e;
         }(),
         pointer(40965, 2)},
        {ascii(1, "R98")},
        {[&] {
            // Four values of type 1 (byte) just fill the value field of the entry, so this
            // directory needs no separate value area. Tag number 0 is valid here.
            Entry e;
            e.tag = 0;
            e.type = 1;
            e.count = 4;
            e.value = Bytes{2, 2, 0, 0};
            return e;
        }()},
    };
    return t;
}

// The parameter is the byte order, true for big-endian. Both orders must give the same values.
class ZExifDataOrderTest : public ::testing::TestWithParam<bool>
{
};

TEST_P(ZExifDataOrderTest, ReadsAllFourDirectories)
{
    ZExifData exif;
    ASSERT_TRUE(parse(sample_tiff(GetParam()).build(), &exif));
    EXPECT_EQ(GetParam(), exif.big_endian);
    ASSERT_NE(nullptr, exif.ifd0);
    ASSERT_NE(nullptr, exif.exif_ifd);
    ASSERT_NE(nullptr, exif.interop_ifd);
    ASSERT_NE(nullptr, exif.gps_ifd);
    EXPECT_EQ(6, exif.get_orientation());
    EXPECT_EQ(1, exif.get_colorspace());
    EXPECT_EQ(ZString("R98"), exif.get_interop_index());
    double x = 0;
    ASSERT_TRUE(exif.exif_ifd->get_tag_value_rational(33434, &x));
    // The stored rational is 1/250, which is 0.004.
    EXPECT_DOUBLE_EQ(0.004, x);
    EXPECT_TRUE(exif.inq_any_tags());
}

TEST_P(ZExifDataOrderTest, WrittenStructureReadsBack)
{
    ZExifData exif;
    ASSERT_TRUE(parse(sample_tiff(GetParam()).build(), &exif));
    ZData out = written(exif);
    // The size is asked for after writing, when the pointer tags and the added description are
    // already in place, so both sides describe the same structure.
    EXPECT_EQ(long(exif.inq_size()), long(out.inq_nbytes()));
    const unsigned char* p = out.inq_data();
    // The first 8 bytes are the order mark, the number 42 and the offset 8 of IFD0, which follows
    // the header directly. The last two are written in the chosen byte order.
    if (GetParam())
        EXPECT_EQ(to_zdata(Bytes{'M', 'M', 0, 42, 0, 0, 0, 8}), ZData(p, 8));
    else
        EXPECT_EQ(to_zdata(Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}), ZData(p, 8));

    ZExifData back;
    Bytes b(p, p + out.inq_nbytes());
    ASSERT_TRUE(parse(b, &back));
    EXPECT_EQ(6, back.get_orientation());
    EXPECT_EQ(1, back.get_colorspace());
    ASSERT_NE(nullptr, back.gps_ifd);
    EXPECT_EQ(1, back.gps_ifd->inq_no_entries());
    EXPECT_EQ(nullptr, back.interop_ifd) << "the interoperability directory is not written";
    EXPECT_EQ(nullptr, back.exif_ifd->find_tag(40965)) << "no pointer to a directory that is not there";
    ZString s;
    ASSERT_TRUE(back.ifd0->get_tag_value_ascii(270, &s)) << "an empty ImageDescription is added";
    EXPECT_EQ(ZString(""), s);
    ASSERT_TRUE(back.exif_ifd->get_tag_value_ascii(36867, &s));
    EXPECT_EQ(ZString("2021:06:07 08:09:10"), s);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ZExifDataOrderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "BigEndian" : "LittleEndian"; });

// Every query has to work while all four directory pointers are null. The size of 8 is the TIFF
// header alone.
TEST(ZExifDataTest, EmptyStructureQueriesAreNeutral)
{
    ZExifData exif;
    EXPECT_FALSE(exif.big_endian);
    EXPECT_EQ(0u, exif.base_offset);
    EXPECT_EQ(0, exif.get_orientation());
    EXPECT_EQ(0, exif.get_colorspace());
    EXPECT_EQ(ZString(""), exif.get_interop_index());
    EXPECT_EQ(time_t(0), exif.get_date());
    EXPECT_FALSE(exif.inq_any_tags());
    EXPECT_EQ(nullptr, exif.find_strip_offsets());
    EXPECT_EQ(8u, exif.inq_size());
}

TEST(ZExifDataTest, HeaderChecks)
{
    struct Case
    {
        Bytes bytes;
        bool ok;
    };
    // The magic number has to match the order mark: 42, 0 after "MM" reads as 10752 and is
    // refused. The JPEG start, a cut header and an empty buffer must return false without reading
    // past the end.
    std::vector<Case> cases = {
        {{'I', 'I', 42, 0, 8, 0, 0, 0}, true},
        {{'M', 'M', 0, 42, 0, 0, 0, 8}, true},
        {{'M', 'M', 42, 0, 0, 0, 0, 8}, false},
        {{'I', 'M', 42, 0, 8, 0, 0, 0}, false},
        {{0xFF, 0xD8, 0xFF, 0xE1}, false},
        {{'I', 'I', 42}, false},
        {{}, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        ZExifData exif;
        ZRExifMemory s(cases[i].bytes.data(), int(cases[i].bytes.size()));
        // Set to 1 beforehand so the checks below can tell whether read_header filled them. The
        // two bytes are delivered even when the header is refused, which lets a caller recognise
        // another format such as FF D8.
        unsigned char two[2] = {1, 1};
        EXPECT_EQ(cases[i].ok, exif.read_header(s, two)) << "case " << i;
        if (cases[i].bytes.size() >= 2) {
            EXPECT_EQ(cases[i].bytes[0], two[0]);
            EXPECT_EQ(cases[i].bytes[1], two[1]);
        }
    }
}

TEST(ZExifDataTest, HeaderPositionIsTheBaseOfAllOffsets)
{
    // With 37 filler bytes in front, IFD0 at offset 8 is at position 45. Forgetting the base
    // anywhere would read filler or the wrong bytes. The interoperability index is a good probe
    // because it is reached through three directories in a row.
    Bytes b(37, 0xEE);
    Bytes t = sample_tiff(true).build();
    b.insert(b.end(), t.begin(), t.end());
    ZRExifMemory s(b.data(), int(b.size()));
    s.seek(37);
    ZExifData exif;
    unsigned char two[2];
    ASSERT_TRUE(exif.read_header(s, two));
    EXPECT_EQ(37u, exif.base_offset);
    ASSERT_TRUE(exif.read_ifds(s));
    EXPECT_EQ(ZString("R98"), exif.get_interop_index());
}

TEST(ZExifDataTest, FailingDirectoryIsDroppedAndEarlierOnesStay)
{
    Order o{false};
    Tiff t;
    t.ifds = {{shorts(o, 274, {3}), pointer(34665, 1), pointer(34853, 1)}, {}};
    Bytes b = t.build();
    // Point the EXIF directory past the end.
    t.ifds[0][1] = longs(o, 34665, {100000});
    b = t.build();
    ZExifData exif;
    EXPECT_FALSE(parse(b, &exif));
    ASSERT_NE(nullptr, exif.ifd0);
    EXPECT_EQ(3, exif.get_orientation());
    EXPECT_EQ(nullptr, exif.exif_ifd);
    // The GPS pointer itself is valid, but the EXIF directory is read before it and its failure
    // ends the reading.
    EXPECT_EQ(nullptr, exif.gps_ifd);
}

TEST(ZExifDataTest, PointerTagsOfOtherTypesOrZeroAreIgnored)
{
    Order o{true};
    Tiff t;
    t.be = true;
    // Offset 8 would lead to a real directory, so the first pointer is ignored only because it is
    // a SHORT and not a LONG. A zero offset means no directory. Neither makes the reading fail.
    t.ifds = {{shorts(o, 34665, {8}), longs(o, 34853, {0})}};
    ZExifData exif;
    ASSERT_TRUE(parse(t.build(), &exif));
    EXPECT_EQ(nullptr, exif.exif_ifd);
    EXPECT_EQ(nullptr, exif.gps_ifd);
}

TEST(ZExifDataTest, PointerCyclesEndAfterTheFourDirectories)
{
    // The EXIF directory's interoperability pointer leads back to IFD0,
    // whose EXIF pointer leads to the EXIF directory: no endless walk.
    Tiff t;
    t.ifds = {{pointer(34665, 1), pointer(34853, 0)}, {pointer(40965, 0), pointer(34665, 1)}};
    ZExifData exif;
    ASSERT_TRUE(parse(t.build(), &exif));
    // Both pointers lead to IFD0's position, so its entries are simply read again into separate
    // directories. The contents are not checked for belonging there.
    EXPECT_NE(nullptr, exif.interop_ifd);
    EXPECT_NE(nullptr, exif.gps_ifd);
}

TEST(ZExifDataTest, TagsOfTheWrongTypeOrWithoutValuesAreAbsent)
{
    struct Case
    {
        const char* name;
        Entry orientation;
    };
    Order o{false};
    // The count is cleared after the entry is built, so the value 6 is still present in the bytes.
    // A count of 0 must hide it.
    Entry zero_count = shorts(o, 274, {6});
    zero_count.count = 0;
    const Case cases[] = {{"Long", longs(o, 274, {6})},
                          {"ZeroCount", zero_count},
                          {"Ascii", ascii(274, "6")},
                          {"Rational", rational(o, 274, 6, 1)}};
    for (const Case& c : cases) {
        Tiff t;
        // The colour space is stored as LONG in each case, so it too reads as 0. A wrong type is
        // not a parse error: the directory loads and only the query finds nothing.
        t.ifds = {{c.orientation, pointer(34665, 1)}, {longs(o, 40961, {1})}};
        ZExifData exif;
        ASSERT_TRUE(parse(t.build(), &exif)) << c.name;
        EXPECT_EQ(0, exif.get_orientation()) << c.name;
        EXPECT_EQ(0, exif.get_colorspace()) << c.name;
    }
    Tiff t;
    t.ifds = {{shorts(o, 274, {6, 1})}};
    ZExifData exif;
    ASSERT_TRUE(parse(t.build(), &exif));
    EXPECT_EQ(6, exif.get_orientation()) << "the first of several values";
}

TEST(ZExifDataTest, CopiesAreDeep)
{
    ZExifData a;
    ASSERT_TRUE(parse(sample_tiff(false).build(), &a));
    ZExifData b(a);
    ZExifData c;
    // Gives c a directory of its own first, so the assignment has to replace existing data and not
    // just fill an empty object.
    c.set_software(ZString("old"));
    c = a;
    const ZExifData& same = c;
    // A self-assignment through a reference. The old directories must not be freed before they are
    // copied, or c would lose its data.
    c = same;
    a.set_orientation(1);
    EXPECT_EQ(6, b.get_orientation());
    EXPECT_EQ(6, c.get_orientation());
    EXPECT_EQ(ZString("R98"), c.get_interop_index());
    EXPECT_NE(a.ifd0, c.ifd0);
}

TEST(ZExifDataTest, SettersCreateDirectoriesAndReplaceEntries)
{
    ZExifData exif;
    // Set before the first setter, because a new directory takes its byte order from the structure
    // when it is created.
    exif.big_endian = true;
    exif.set_color_space(2);
    ASSERT_NE(nullptr, exif.exif_ifd);
    EXPECT_TRUE(exif.exif_ifd->inq_big_endian());
    EXPECT_EQ(nullptr, exif.ifd0);
    exif.set_color_space(0xFFFF);
    EXPECT_EQ(0xFFFF, exif.get_colorspace());
    // The second call replaced the entry for tag 40961 and did not add another, so the directory
    // still has one.
    EXPECT_EQ(1, exif.exif_ifd->inq_no_entries());
    exif.set_orientation(8);
    EXPECT_EQ(8, exif.get_orientation());
    exif.set_software(ZString("Kelvary Body"));
    ZString s;
    ASSERT_TRUE(exif.ifd0->get_tag_value_ascii(305, &s));
    EXPECT_EQ(ZString("Kelvary Body"), s);
}

TEST(ZExifDataTest, DatePrefersNineteenCharacterDateTimeOriginal)
{
    struct Case
    {
        const char* original;  // null: absent
        const char* datetime;
        int year, month, day, hour, minute, second;  // 0 year: result 0
    };
    // A text counts only when it is exactly 19 characters long: the trailing space in the second
    // case makes 20, so DateTime is used. Separators are not checked, as the fourth case shows.
    // Two short texts, or 19 characters without digits, give 0.
    std::vector<Case> cases = {
        {"2021:06:07 08:09:10", "2020:01:02 03:04:05", 2021, 6, 7, 8, 9, 10},
        {"2021:06:07 08:09:10 ", "2020:01:02 03:04:05", 2020, 1, 2, 3, 4, 5},
        {nullptr, "2020:01:02 03:04:05", 2020, 1, 2, 3, 4, 5},
        {nullptr, "2020-01-02T03.04.05", 2020, 1, 2, 3, 4, 5},
        {"2021:06:07 08:09", "2020:01:02 03:04", 0, 0, 0, 0, 0, 0},
        {"    :  :     :  :  ", nullptr, 0, 0, 0, 0, 0, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        ZExifData exif;
        // Called for its side effect: it creates ifd0, which the entry below needs.
        // set_color_space does the same for exif_ifd.
        exif.set_software(ZString("x"));
        if (c.datetime) {
            TiffIFDEntry* e = new TiffIFDEntry(exif.ifd0, 306);
            e->set_ascii(ZString(c.datetime));
            exif.ifd0->add_tag(e);
        }
        if (c.original) {
            exif.set_color_space(1);
            TiffIFDEntry* e = new TiffIFDEntry(exif.exif_ifd, 36867);
            e->set_ascii(ZString(c.original));
            exif.exif_ifd->add_tag(e);
        }
        time_t expected = 0;
        if (c.year != 0) {
            struct tm t = {};
            t.tm_year = c.year - 1900;
            t.tm_mon = c.month - 1;
            t.tm_mday = c.day;
            t.tm_hour = c.hour;
            t.tm_min = c.minute;
            t.tm_sec = c.second;
            // Zero means standard time, even for a summer date. The expected value goes through
            // mktime in the same zone as the code under test, so the result does not depend on the
            // machine's time zone.
            t.tm_isdst = 0;
            expected = mktime(&t);
        }
        EXPECT_EQ(expected, exif.get_date()) << "case " << i;
    }
}

TEST(ZExifDataTest, DateIsLocalStandardTime)
{
    const char* old = std::getenv("TZ");
    // Copied at once, since setenv may invalidate the pointer from getenv. Afterwards old only
    // tells whether TZ was set at all, so that an unset variable is unset again and not left
    // empty.
    const std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take over the new TZ. It is repeated after the restore so that later
    // tests see the former zone.
    tzset();
    ZExifData exif;
    exif.set_software(ZString("x"));
    TiffIFDEntry* e = new TiffIFDEntry(exif.ifd0, 306);
    e->set_ascii(ZString("2020:01:02 03:04:05"));
    exif.ifd0->add_tag(e);
    // 2020-01-02 00:00:00 UTC is 1577923200, and 03:04:05 adds 11045 seconds.
    EXPECT_EQ(time_t(1577934245), exif.get_date());
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(ZExifDataTest, CleanTagsKeepsTheListedTags)
{
    ZExifData exif;
    ASSERT_TRUE(parse(sample_tiff(false).build(), &exif));
    exif.clean_tags();
    EXPECT_EQ(0, exif.get_orientation());
    EXPECT_NE(nullptr, exif.ifd0->find_tag(271));
    EXPECT_NE(nullptr, exif.ifd0->find_tag(306));
    // The pointer tag goes although exif_ifd itself stays. Pointers are set again from the
    // existing directories when the structure is written.
    EXPECT_EQ(nullptr, exif.ifd0->find_tag(34665));
    EXPECT_EQ(nullptr, exif.exif_ifd->find_tag(37500));
    EXPECT_EQ(nullptr, exif.exif_ifd->find_tag(40965));
    EXPECT_NE(nullptr, exif.exif_ifd->find_tag(33434));
    EXPECT_EQ(1, exif.get_colorspace());
    // No kept-tag list is applied to the GPS directory, so its entry survives.
    EXPECT_EQ(1, exif.gps_ifd->inq_no_entries());
}

TEST(ZExifDataTest, KeptTagListsHaveTheirSizes)
{
    int n0 = 0, ne = 0;
    // Both lists end with 0, so tag 0 cannot be a member. The counts leave out the terminator and
    // must be changed here when a tag is added or removed.
    while (ifd0_kept_tags[n0] != 0)
        ++n0;
    while (exif_kept_tags[ne] != 0)
        ++ne;
    EXPECT_EQ(14, n0);
    EXPECT_EQ(53, ne);
    for (int i = 0; i < ne; ++i) {
        EXPECT_NE(274, exif_kept_tags[i]);
        EXPECT_NE(37500, exif_kept_tags[i]);
        EXPECT_NE(40965, exif_kept_tags[i]);
        EXPECT_NE(37121, exif_kept_tags[i]);
    }
}

TEST(ZExifDataTest, OnlyGpsGetsAnIfd0WithPointerAndDescription)
{
    ZExifData exif;
    exif.gps_ifd = new TiffIFD(false);
    TiffIFDEntry* e = new TiffIFDEntry(exif.gps_ifd, 0);
    e->set_raw(TiffIFDEntry::type_byte, 4, to_zdata(Bytes{2, 2, 0, 0}));
    exif.gps_ifd->add_tag(e);
    ZData out = written(exif);
    // Writing created IFD0 in exif itself, since the GPS directory can only be reached through a
    // pointer there.
    ASSERT_NE(nullptr, exif.ifd0);
    EXPECT_EQ(2, exif.ifd0->inq_no_entries());
    EXPECT_NE(nullptr, exif.ifd0->find_tag(270));
    unsigned gps = 0;
    ASSERT_TRUE(exif.ifd0->get_tag_value_long(34853, &gps));
    // Header 8, entry count 2, two entries of 12 and the 4-byte next offset make 38. The empty
    // description is a single zero byte held inside its entry, so the GPS directory follows
    // directly.
    EXPECT_EQ(8u + 2 + 24 + 4, gps);
    ZExifData back;
    ASSERT_TRUE(parse(Bytes(out.inq_data(), out.inq_data() + out.inq_nbytes()), &back));
    ASSERT_NE(nullptr, back.gps_ifd);
    EXPECT_EQ(to_zdata(Bytes{2, 2, 0, 0}), back.gps_ifd->find_tag(0)->data);
}

// An offset left over from earlier would send a reader to unrelated bytes, so
// update_offsets_for_write removes the pointer when exif_ifd is null.
TEST(ZExifDataTest, StaleExifPointerWithoutDirectoryIsNotWritten)
{
    ZExifData exif;
    exif.set_orientation(3);
    TiffIFDEntry* p = new TiffIFDEntry(exif.ifd0, 34665);
    p->set_long(1234);
    exif.ifd0->add_tag(p);
    exif.update_offsets_for_write();
    EXPECT_EQ(nullptr, exif.ifd0->find_tag(34665));
}

TEST(ZExifDataTest, CopyExifDataFromKeepsOnlyListedTags)
{
    ZExifData source;
    ASSERT_TRUE(parse(sample_tiff(true).build(), &source));
    ZExifData target;
    target.set_software(ZString("own"));
    // A pointer value from before the copy, which must not survive it.
    TiffIFDEntry* own_ptr = new TiffIFDEntry(target.ifd0, 34665);
    own_ptr->set_long(99);
    target.ifd0->add_tag(own_ptr);
    target.copy_exif_data_from(source);

    EXPECT_EQ(0, target.get_orientation()) << "orientation is not among the kept IFD0 tags";
    ZString make;
    ASSERT_TRUE(target.ifd0->get_tag_value_ascii(271, &make));
    EXPECT_EQ(ZString("Nimbrel Cameras"), make);
    ASSERT_NE(nullptr, target.exif_ifd);
    EXPECT_FALSE(target.exif_ifd->inq_big_endian()) << "in the target's byte order";
    double x = 0;
    ASSERT_TRUE(target.exif_ifd->get_tag_value_rational(33434, &x));
    // The source is big-endian and the target little-endian, so this only holds if the numbers are
    // converted along with the directory's byte order.
    EXPECT_DOUBLE_EQ(0.004, x);
    EXPECT_EQ(nullptr, target.exif_ifd->find_tag(37500));
    // Starts at 1 so that the 0 below must come from the tag. The 0 is a placeholder: the real
    // offset is known only once the layout for writing is computed.
    unsigned ptr = 1;
    ASSERT_TRUE(target.ifd0->get_tag_value_long(34665, &ptr));
    EXPECT_EQ(0u, ptr);
    ASSERT_NE(nullptr, target.gps_ifd);
    EXPECT_NE(nullptr, target.ifd0->find_tag(34853));
}

TEST(ZExifDataTest, CopyOfExifWithoutKeptTagsLeavesNoExifDirectory)
{
    ZExifData source;
    source.exif_ifd = new TiffIFD(false);
    TiffIFDEntry* mn = new TiffIFDEntry(source.exif_ifd, 37500);
    mn->set_raw(TiffIFDEntry::type_undefined, 2, to_zdata(Bytes{1, 2}));
    source.exif_ifd->add_tag(mn);
    ZExifData target;
    target.set_orientation(1);
    target.copy_exif_data_from(source);
    // The maker note is the source's only EXIF entry and is not on the kept list. An empty
    // directory is dropped together with its pointer, while the target's own orientation stays.
    EXPECT_EQ(nullptr, target.exif_ifd);
    EXPECT_EQ(nullptr, target.ifd0->find_tag(34665));
    EXPECT_EQ(1, target.get_orientation());
}

TEST(ZExifDataTest, CopyFromItselfKeepsItsData)
{
    ZExifData exif;
    ASSERT_TRUE(parse(sample_tiff(false).build(), &exif));
    // Source and target are the same object, so the directories must be copied before the old ones
    // are released.
    exif.copy_exif_data_from(exif);
    ASSERT_NE(nullptr, exif.exif_ifd);
    EXPECT_EQ(1, exif.get_colorspace());
}

TEST(ZExifDataTest, CleanUnwantedTiffTagsDropsPhotoshopResources)
{
    ZExifData exif;
    exif.set_orientation(1);
    TiffIFDEntry* e = new TiffIFDEntry(exif.ifd0, 34377);
    e->set_raw(TiffIFDEntry::type_byte, 2, to_zdata(Bytes{1, 2}));
    exif.ifd0->add_tag(e);
    exif.clean_unwanted_tiff_tags();
    EXPECT_EQ(nullptr, exif.ifd0->find_tag(34377));
    // This method removes particular unwanted tags and keeps the rest, so orientation stays;
    // clean_tags works from a list of kept tags and drops it.
    EXPECT_NE(nullptr, exif.ifd0->find_tag(274));
}

}  // namespace

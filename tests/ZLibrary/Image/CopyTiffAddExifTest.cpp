// Adding EXIF to a finished TIFF file: the copied structure, the strip
// relayout, the refusals, and the result as exiftool and ImageMagick see it.
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/CopyTiffAddExif.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZExifDataReader.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZRExifMemory.h"
#include "ZLibrary/Image/ZTiffImageWriter.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/FileTestHelpers.h"
#include "tests/ZLibrary/Image/ExifTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace exiftest;

namespace {

// EXIF data as a JPEG would carry it, big-endian: camera tags, an exposure
// time of 1/250, a maker note (not kept) and a GPS directory.
ZExifData camera_exif()
{
    // Both the order for the values and t.be for the structure must say big-endian, because
    // Tiff::build makes its own Order and takes the entry values as ready-made bytes.
    Order o{true};
    Tiff t;
    t.be = true;
    Entry maker;
    maker.tag = 37500;
    maker.type = 7;
    maker.count = 6;
    maker.value = Bytes{1, 2, 3, 4, 5, 6};
    Entry gps;
    gps.tag = 0;
    gps.type = 1;
    gps.count = 4;
    gps.value = Bytes{2, 3, 0, 0};
    // A pointer names a directory by its index in this list, and build turns it into an offset.
    // Directory 0 starts at 8 and takes 2 + 5 * 12 + 4 = 66 bytes plus 16 and 5 bytes for the two
    // strings, so the entry 34665 ends up holding 95.
    t.ifds = {{ascii(271, "Nimbrel Cameras"), ascii(272, "NC-1"), shorts(o, 274, {6}), pointer(34665, 1),
               pointer(34853, 2)},
              {rational(o, 33434, 1, 250), ascii(36867, "2021:06:07 08:09:10"), maker},
              {gps}};
    Bytes b = t.build();
    ZRExifMemory s(b.data(), int(b.size()));
    ZExifData e;
    unsigned char two[2];
    // The header has to be read before the directories, which the order of && ensures. EXPECT is
    // used since the ASSERT macros return without a value and so cannot stand in a function that
    // returns one.
    EXPECT_TRUE(e.read_header(s, two) && e.read_ifds(s));
    return e;
}

// A small little-endian TIFF: 4 x 2 grey pixels in two strips, whose data
// lie before the directory.
Bytes small_tiff(unsigned strip_type = 4)
{
    // The last four header bytes stay zero until the place of the directory is known.
    Order o{false};
    Bytes b{'I', 'I', 42, 0, 0, 0, 0, 0};
    const Bytes pixels{10, 20, 30, 40, 50, 60, 70, 80};
    b.insert(b.end(), pixels.begin(), pixels.end());
    const uint32_t ifd_at = uint32_t(b.size());
    // Setting the low byte alone is enough: 8 header bytes and 8 pixel bytes put the directory at
    // 16, well below 256.
    b[4] = uint8_t(ifd_at);
    Tiff t;  // only used for its entry layout rules
    std::vector<Entry> entries = {shorts(o, 256, {4}), shorts(o, 257, {2}), shorts(o, 258, {8}),
                                  shorts(o, 259, {1}), shorts(o, 262, {1})};
    // The two forms are stored differently: two LONGs take 8 bytes and go behind the directory,
    // while two SHORTs take 4 bytes and sit inside the entry. Both name the same strips, at 8 and
    // 12.
    Entry offsets = strip_type == 4 ? longs(o, 273, {8, 12}) : shorts(o, 273, {8, 12});
    entries.push_back(offsets);
    entries.push_back(shorts(o, 277, {1}));
    entries.push_back(shorts(o, 278, {1}));
    entries.push_back(longs(o, 279, {4, 4}));
    Entry ps;
    ps.tag = 34377;
    ps.type = 1;
    ps.count = 2;
    ps.value = Bytes{9, 9};
    entries.push_back(ps);
    // First free byte behind the directory: entry count, entries, then the four-byte link to a
    // next directory. With ten entries that is 16 + 2 + 120 + 4 = 142.
    uint32_t data_at = ifd_at + 2 + 12 * uint32_t(entries.size()) + 4;
    o.u16(b, unsigned(entries.size()));
    Bytes tail;
    for (const Entry& e : entries) {
        o.u16(b, e.tag);
        o.u16(b, e.type);
        o.u32(b, e.count);
        // A value of up to four bytes is stored in the entry itself, padded with zeros. A longer
        // one is collected in tail, since the entries must stay contiguous, and data_at moves on
        // in step with it.
        if (e.value.size() > 4) {
            o.u32(b, data_at);
            data_at += uint32_t(e.value.size());
            tail.insert(tail.end(), e.value.begin(), e.value.end());
        } else {
            Bytes v = e.value;
            v.resize(4, 0);
            b.insert(b.end(), v.begin(), v.end());
        }
    }
    // No further directory follows. These four bytes are already counted in data_at, so they must
    // come before tail or the stored offsets would point to the wrong place.
    o.u32(b, 0);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

class CopyTiffAddExifTest : public ::testing::Test
{
protected:
    ZFileLocation put(const std::string& name, const Bytes& b)
    {
        EXPECT_TRUE(write_bytes(dir.file(name), b));
        return loc(name);
    }
    ZFileLocation loc(const std::string& name) const { return ZFileLocation(dir.file(name).c_str(), false); }
    // Turns the outcome of a copy into a number that tests can compare: 0 for success, the
    // error_id of a ZException tagged ZEXIF, and -1 for a ZException with another tag. Other
    // exception types pass through.
    int copy_code(const ZFileLocation& s, const ZFileLocation& t, const ZExifData& e)
    {
        try {
            CopyTiffAddExif::copy(s, t, e);
            return 0;
        } catch (const ZException& x) {
            return std::string(x.tag) == "ZEXIF" ? x.error_id : -1;
        }
    }
    kytest::ScratchDir dir;
};

TEST_F(CopyTiffAddExifTest, CopiesKeptTagsAndLaysStripsOutAfterTheDirectories)
{
    const ZFileLocation src = put("src.tif", small_tiff());
    const ZFileLocation dst = loc("dst.tif");
    ASSERT_EQ(0, copy_code(src, dst, camera_exif()));

    ZExifDataReader r;
    ASSERT_TRUE(r.read(dst));
    const ZExifData& e = *r.exif_data;
    // The result has the byte order of the source TIFF, although the EXIF data were built
    // big-endian. The exposure check below therefore also shows that numbers survive the change of
    // order.
    EXPECT_FALSE(e.big_endian);
    EXPECT_EQ(0, e.get_orientation()) << "orientation is not copied";
    ZString make;
    ASSERT_TRUE(e.ifd0->get_tag_value_ascii(271, &make));
    EXPECT_EQ(ZString("Nimbrel Cameras"), make);
    EXPECT_EQ(nullptr, e.ifd0->find_tag(34377)) << "Photoshop resources are dropped";
    ASSERT_NE(nullptr, e.exif_ifd);
    double exposure = 0;
    ASSERT_TRUE(e.exif_ifd->get_tag_value_rational(33434, &exposure));
    EXPECT_DOUBLE_EQ(0.004, exposure);
    EXPECT_EQ(nullptr, e.exif_ifd->find_tag(37500));
    ASSERT_NE(nullptr, e.gps_ifd);
    EXPECT_EQ(to_zdata(Bytes{2, 3, 0, 0}), e.gps_ifd->find_tag(0)->data);

    // Strips follow the structure directly and hold the same pixels.
    std::unique_ptr<unsigned[]> offs(e.find_strip_offsets()->get_long_array());
    // Without the array the checks below would dereference null, so the test stops here.
    ASSERT_TRUE(offs);
    EXPECT_EQ(unsigned(e.inq_size()), offs[0]);
    EXPECT_EQ(offs[0] + 4, offs[1]);
    Bytes out = read_bytes(dir.file("dst.tif"));
    // The file ends with the last strip. This has to be an ASSERT, because the next line forms an
    // iterator at offs[0], which is inside the buffer only if the size is right.
    ASSERT_EQ(size_t(offs[1] + 4), out.size());
    EXPECT_EQ((Bytes{10, 20, 30, 40, 50, 60, 70, 80}), Bytes(out.begin() + offs[0], out.end()));
}

// Only the type of tag 273 differs from the source that is copied successfully above.
TEST_F(CopyTiffAddExifTest, ShortStripOffsetsAreRefused)
{
    EXPECT_EQ(3, copy_code(put("src.tif", small_tiff(3)), loc("dst.tif"), camera_exif()));
}

TEST_F(CopyTiffAddExifTest, StripsPastTheEndOfTheSourceAreRefused)
{
    Bytes b = small_tiff();
    // The second strip's offset (second value of tag 273) far beyond the end.
    Bytes pattern{8, 0, 0, 0, 12, 0, 0, 0};
    auto it = std::search(b.begin(), b.end(), pattern.begin(), pattern.end());
    ASSERT_NE(b.end(), it);
    // The little-endian offset changes from 12 to 0x00010000 = 65536, while the file has only 158
    // bytes.
    it[4] = 0;
    it[5] = 0;
    it[6] = 1;
    EXPECT_EQ(3, copy_code(put("src.tif", b), loc("dst.tif"), camera_exif()));
}

TEST_F(CopyTiffAddExifTest, UnreadableSourceStructureIsCodeOne)
{
    // The first source has a valid header whose directory offset, 100, lies beyond its 8 bytes;
    // the second does not begin with a TIFF header at all.
    EXPECT_EQ(1, copy_code(put("src.tif", Bytes{'I', 'I', 42, 0, 100, 0, 0, 0}), loc("dst.tif"), camera_exif()));
    EXPECT_EQ(1, copy_code(put("src2.tif", Bytes{'P', 'K', 3, 4}), loc("dst2.tif"), camera_exif()));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("dst2.tif"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("dst2.tif+"))));
    // A refused copy leaves an existing target as it was.
    const Bytes old{'o', 'l', 'd'};
    const ZFileLocation kept = put("kept.tif", old);
    // Uses the src2.tif written above, so the refusal is the same and only the existing target is
    // new.
    EXPECT_EQ(1, copy_code(loc("src2.tif"), kept, camera_exif()));
    EXPECT_EQ(old, read_bytes(dir.file("kept.tif")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("kept.tif+"))));
}

TEST_F(CopyTiffAddExifTest, LargeValueInTheSourceMakesItUnreadable)
{
    // A source whose XMP-like value is 1 MiB cannot be read.
    Order o{false};
    Tiff t;
    Entry big;
    big.tag = 700;
    big.type = 1;
    big.count = 0x100000;
    big.value = Bytes(0x100000, ' ');
    // The single one-byte strip at offset 8 lies within the file, so the strips give no cause for
    // refusal and the size of the value is what counts.
    t.ifds = {{shorts(o, 256, {1}), longs(o, 273, {8}), longs(o, 279, {1}), big}};
    EXPECT_EQ(1, copy_code(put("src.tif", t.build()), loc("dst.tif"), camera_exif()));
}

TEST_F(CopyTiffAddExifTest, SourceAndTargetTheSameFileIsRefusedUntouched)
{
    const Bytes b = small_tiff();
    const ZFileLocation src = put("src.tif", b);
    EXPECT_EQ(1, copy_code(src, src, camera_exif()));
    // The bytes are compared as well as the code, since writing to the target would here destroy
    // the source.
    EXPECT_EQ(b, read_bytes(dir.file("src.tif")));
}

// The disk fills while the strips are copied: the old target survives.
TEST_F(CopyTiffAddExifTest, ACopyThatFailsPartWayKeepsTheTarget)
{
    ZGeneralPixelMap grey(200, 200, zpf_y8);
    grey.clear();
    const std::string src = dir.file("src.tif");
    ZTiffImageWriter(false).write_image(ZFileLocation(src.c_str(), false), &grey);
    // The 200 x 200 grey pixels alone take 40000 bytes, so a copy cannot fit under the 8192-byte
    // limit set below.
    ASSERT_GT(read_bytes(src).size(), 40000u);
    const Bytes old(30000, 'o');
    // The old target is itself larger than the limit, so it must be written before the limit
    // applies.
    const ZFileLocation dst = put("dst.tif", old);
    const ZExifData exif = camera_exif();
    // 1 for a file error, 2 for a ZEXIF refusal, 0 for a copy made.
    const int result = kyfiletest::run_with_file_size_limit(8192, [&] {
        const int code = copy_code(ZFileLocation(src.c_str(), false), dst, exif);
        return code < 0 ? 1 : code > 0 ? 2 : 0;
    });
    EXPECT_EQ(1, result);
    EXPECT_EQ(old, read_bytes(dir.file("dst.tif")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("dst.tif+"))));
}

TEST_F(CopyTiffAddExifTest, ExifWithoutKeptTagsGivesNoExifDirectory)
{
    ZExifData e;
    e.exif_ifd = new TiffIFD(false);
    // The maker note is the only tag in this directory and is not kept, which would leave the
    // directory empty. The pointer 34665 in directory 0 has to be absent too, as the last check
    // requires.
    TiffIFDEntry* mn = new TiffIFDEntry(e.exif_ifd, 37500);
    mn->set_raw(TiffIFDEntry::type_undefined, 2, to_zdata(Bytes{1, 2}));
    e.exif_ifd->add_tag(mn);
    const ZFileLocation dst = loc("dst.tif");
    ASSERT_EQ(0, copy_code(put("src.tif", small_tiff()), dst, e));
    ZExifDataReader r;
    ASSERT_TRUE(r.read(dst));
    EXPECT_EQ(nullptr, r.exif_data->exif_ifd);
    EXPECT_EQ(nullptr, r.exif_data->ifd0->find_tag(34665));
}

TEST_F(CopyTiffAddExifTest, ImageMagickTiffKeepsItsPixelsAndGainsExif)
{
    // The condition holds only if all three tools are found.
    KYTEST_REQUIRE(!(!have_tool("convert") || !have_tool("exiftool") || !have_tool("identify")), "ImageMagick or exiftool missing");
    // Strips of more than 64 KiB, so that their byte counts are LONG.
    for (const char* endian : {"LSB", "MSB"}) {
        const std::string src = dir.file(std::string("im-") + endian + ".tif");
        const std::string dst = dir.file(std::string("out-") + endian + ".tif");
        // At three one-byte samples per pixel, the first strip takes 200 * 3 * 120 = 72000 bytes,
        // more than a SHORT can hold; the remaining 30 rows form a second strip.
        ASSERT_TRUE(run_tool("convert", {"-size", "200x150", "gradient:red-blue", "-endian", endian, "-compress", "none",
                                         "-define", "tiff:rows-per-strip=120", QString::fromStdString(src)}));
        ASSERT_EQ(0, copy_code(ZFileLocation(src.c_str(), false), ZFileLocation(dst.c_str(), false), camera_exif()));
        std::string sig_src, sig_dst, make, exposure, model;
        // The format %# gives ImageMagick's signature of the pixel data, so the two files can be
        // compared although their directories and strip offsets differ.
        ASSERT_TRUE(run_tool("identify", {"-format", "%#", QString::fromStdString(src)}, &sig_src));
        ASSERT_TRUE(run_tool("identify", {"-format", "%#", QString::fromStdString(dst)}, &sig_dst));
        EXPECT_EQ(sig_src, sig_dst) << endian;
        // With -s3 exiftool prints the bare value and a newline, hence the line ends in the
        // expected strings.
        ASSERT_TRUE(run_tool("exiftool", {"-s3", "-Make", QString::fromStdString(dst)}, &make));
        EXPECT_EQ("Nimbrel Cameras\n", make);
        ASSERT_TRUE(run_tool("exiftool", {"-s3", "-ExposureTime", QString::fromStdString(dst)}, &exposure));
        EXPECT_EQ("1/250\n", exposure);
        std::string warn;
        run_tool("exiftool", {"-s3", "-Warning", "-Error", QString::fromStdString(dst)}, &warn);
        EXPECT_EQ("", warn) << endian;
    }
}

TEST_F(CopyTiffAddExifTest, ImageMagickShortStripByteCountsAreRefused)
{
    KYTEST_REQUIRE(have_tool("convert"), "ImageMagick missing");
    const std::string src = dir.file("small.tif");
    // Five rows of 37 pixels come to 555 bytes at three one-byte samples, which fits a SHORT.
    ASSERT_TRUE(run_tool("convert", {"-size", "37x23", "gradient:red-blue", "-compress", "none", "-define",
                                     "tiff:rows-per-strip=5", QString::fromStdString(src)}));
    ZExifDataReader r;
    ASSERT_TRUE(r.read(ZFileLocation(src.c_str(), false)));
    ASSERT_NE(nullptr, r.exif_data->find_strip_sizes());
    // Makes sure the tool really chose SHORT byte counts; otherwise the expected code 3 would not
    // be about them.
    ASSERT_EQ(TiffIFDEntry::type_short, r.exif_data->find_strip_sizes()->type);
    EXPECT_EQ(3, copy_code(ZFileLocation(src.c_str(), false), loc("dst.tif"), camera_exif()));
}

}  // namespace

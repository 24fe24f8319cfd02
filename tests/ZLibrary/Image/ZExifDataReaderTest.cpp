// Reading EXIF from files: TIFF files, the JPEG marker scan with every APP1
// segment examined, the "ZEXIF" code 2 failures, and files made by exiftool
// and ImageMagick.
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZExifDataReader.h"
#include "ZLibrary/Image/ZRExifMemory.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Image/ExifTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace exiftest;

namespace {

// Builds the TIFF block most tests embed: IFD0 with make, orientation and an EXIF pointer, then
// the EXIF directory. The second argument of pointer is the target's index in t.ifds, not an
// offset, so reordering the directories means renumbering the pointers.
Bytes exif_tiff(unsigned orientation, bool be = true)
{
    Order o{be};
    Tiff t;
    t.be = be;
    t.ifds = {{ascii(271, "Nimbrel"), shorts(o, 274, {orientation}), pointer(34665, 1)},
              {shorts(o, 40961, {1}), ascii(36867, "2021:06:07 08:09:10")}};
    return t.build();
}

class ZExifDataReaderTest : public ::testing::Test
{
protected:
    // Writes b under the scratch directory and returns its location. It uses EXPECT_TRUE because
    // gtest's ASSERT macros only compile in functions returning void; a failed write therefore
    // marks the test failed but still returns a location.
    ZFileLocation put(const std::string& name, const Bytes& b)
    {
        const std::string path = dir.file(name);
        EXPECT_TRUE(write_bytes(path, b));
        return ZFileLocation(path.c_str(), false);
    }
    // The ZEXIF code thrown by read, 0 when it returns, -1 for another
    // exception; *result gets read's result.
    int read_code(const ZFileLocation& loc, bool* result, ZExifDataReader* reader)
    {
        // Only ZException is caught, so another exception type passes through to the calling test.
        // When read throws, *result keeps the value the caller gave it.
        try {
            *result = reader->read(loc);
            return 0;
        } catch (const ZException& e) {
            return std::string(e.tag) == "ZEXIF" ? e.error_id : -1;
        }
    }
    kytest::ScratchDir dir;
};

TEST_F(ZExifDataReaderTest, TiffFileIsReadFromItsHeader)
{
    ZExifDataReader r;
    ASSERT_TRUE(r.read(put("a.tif", exif_tiff(8, false))));
    ASSERT_TRUE(r.exif_data);
    EXPECT_EQ(8, r.exif_data->get_orientation());
    EXPECT_EQ(1, r.exif_data->get_colorspace());
    // The TIFF header is at the very start of the file, so offsets in the directories are already
    // file positions.
    EXPECT_EQ(0u, r.exif_data->base_offset);
}

// One marker-scan case: jpeg() wraps the segments into a file. The orientation is 0 where found is
// false, since that is what an EXIF structure without the tag reports.
struct JpegCase
{
    const char* name;
    std::vector<Bytes> segments;
    bool found;
    unsigned orientation;
};

class ZExifDataReaderJpegTest : public ZExifDataReaderTest, public ::testing::WithParamInterface<JpegCase>
{
};

TEST_P(ZExifDataReaderJpegTest, ScansMarkers)
{
    const JpegCase& c = GetParam();
    ZExifDataReader r;
    // Starts as the opposite of the expected value, so a result that was never assigned cannot
    // pass the check below.
    bool result = !c.found;
    ASSERT_EQ(0, read_code(put("a.jpg", jpeg(c.segments)), &result, &r));
    EXPECT_EQ(c.found, result);
    // exif_data is set even when read returns false, so callers get an empty structure to query
    // and not a null pointer.
    ASSERT_TRUE(r.exif_data);
    EXPECT_EQ(c.orientation, r.exif_data->get_orientation());
}

// An APP1 that is not Exif, such as XMP or the two-byte "Ex", is passed over and the scan goes on.
// In the fill-byte case FF FF FF D0 is padding before a restart marker and FF 01 is another marker
// without a length; reading the following 00 00 as a length would derail the scan, so the bytes up
// to the next FF must be skipped. A file without Exif is a plain false, not an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZExifDataReaderJpegTest,
    ::testing::Values(JpegCase{"ExifFirst", {app1_exif(exif_tiff(6))}, true, 6},
                      JpegCase{"JfifThenExif", {app0_jfif(), app1_exif(exif_tiff(3))}, true, 3},
                      JpegCase{"XmpThenExif", {app1_xmp(), app1_exif(exif_tiff(6))}, true, 6},
                      JpegCase{"CommentAndTablesFirst",
                               {segment(0xFE, Bytes{'h', 'i'}), segment(0xDB, Bytes(65, 0)),
                                segment(0xE2, Bytes(10, 7)), app1_exif(exif_tiff(5, false))},
                               true, 5},
                      JpegCase{"FillBytesAndStandaloneMarkers",
                               {Bytes{0xFF, 0xFF, 0xFF, 0xD0, 0xFF, 0x01, 0x00, 0x00}, app1_exif(exif_tiff(2))},
                               true, 2},
                      JpegCase{"NoApp1BeforeScan", {app0_jfif()}, false, 0},
                      JpegCase{"OnlyXmp", {app1_xmp()}, false, 0},
                      JpegCase{"ShortApp1", {segment(0xE1, Bytes{'E', 'x'})}, false, 0},
                      JpegCase{"ExifAfterScanIsNotReached", {}, false, 0}),
    [](const ::testing::TestParamInfo<JpegCase>& i) { return std::string(i.param.name); });

// Marker 0xF0 stops the scan with a false result and no exception, although a well-formed Exif
// segment with orientation 6 follows it.
TEST_F(ZExifDataReaderTest, UnknownMarkerEndsTheScan)
{
    Bytes b{0xFF, 0xD8};
    Bytes s = segment(0xF0, Bytes{1, 2});
    b.insert(b.end(), s.begin(), s.end());
    Bytes e = app1_exif(exif_tiff(6));
    b.insert(b.end(), e.begin(), e.end());
    ZExifDataReader r;
    bool result = true;
    ASSERT_EQ(0, read_code(put("a.jpg", b), &result, &r));
    EXPECT_FALSE(result);
}

// Broken files: each gives "ZEXIF" code 2, never a crash or a read beyond
// the data.
struct BrokenCase
{
    const char* name;
    Bytes file;
};

Bytes with_exif(const Bytes& tiff)
{
    return jpeg({app0_jfif(), app1_exif(tiff)});
}

// Keeps the first n bytes. Length fields inside b are not adjusted, so a cut segment still
// announces its full size.
Bytes cut(Bytes b, size_t n)
{
    b.resize(n);
    return b;
}

Bytes broken_ifd_offset()
{
    Bytes t = exif_tiff(6);
    // The four big-endian offset bytes at 4 to 7 change from 00 00 00 08 to 00 00 00 F0, so the
    // offset becomes 240.
    t[7] = 0xF0;  // IFD0 offset far beyond the segment
    return with_exif(t);
}

Bytes exif_pointer_past_segment()
{
    // The EXIF directory offset points past the APP1 segment but into the
    // rest of the file.
    Order o{true};
    Tiff t;
    t.be = true;
    // The TIFF block is only 38 bytes (8 header, 2 count, two entries of 12, 4 next offset), so
    // offset 400 is outside it. longs is used because pointer could only name a directory that
    // exists.
    t.ifds = {{shorts(o, 274, {6}), longs(o, 34665, {400})}};
    Bytes b = with_exif(t.build());
    // The padding is zeros, which would parse as a directory with 0 entries. A reader limited by
    // the file end and not by the segment end would therefore succeed, and the test would notice.
    b.resize(b.size() + 1000, 0);
    return b;
}

Bytes huge_count()
{
    Tiff t;
    Entry e = ascii(271, "x");
    e.type = 7;
    // Type 7 has one byte per value, so the size is 4294967280. With value offset 8 and the TIFF
    // header at file position 30, the end is 4294967318, which wraps to 22 in 32 bits and would
    // look in range. The limit check has to hold without such a wrap.
    e.count = 0xFFFFFFF0u;
    e.raw_offset = 8;
    t.ifds = {{e}};
    return with_exif(t.build());
}

Bytes value_size_past_segment()
{
    Order o{true};
    Tiff t;
    t.be = true;
    Entry e = ascii(270, "a long enough description");
    e.count = 5000;  // claims more bytes than the segment holds
    t.ifds = {{e, shorts(o, 274, {6})}};
    Bytes b = with_exif(t.build());
    // Adds 6000 bytes after the segment so that the claimed 5000 bytes do exist in the file. Only
    // a check against the segment end can reject the value.
    b.resize(b.size() + 6000, 0x20);
    return b;
}

Bytes entry_count_past_segment()
{
    Bytes t = exif_tiff(6);
    // The count's high byte changes from 0x00 to 0x7F. 0x7F03 is 32515 entries, which at 12 bytes
    // each need 390180 bytes.
    t[8] = 0x7F;  // IFD0 claims 0x7F03 entries
    return with_exif(t);
}

Bytes bad_segment_length()
{
    // A JPEG segment length includes its own two bytes, so 2 is the smallest valid value. The APP0
    // here says 1, which would give a payload of -1 bytes.
    return Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xE1, 0x00, 0x10};
}

class ZExifDataReaderBrokenTest : public ZExifDataReaderTest, public ::testing::WithParamInterface<BrokenCase>
{
};

// Checks the three entry points on the same file: read throws, read_ignore_errors turns the
// failure into false, and read_exif_data still returns a structure, which may be partly filled.
// The reader r is used again after its failed read, so a failure must leave it usable.
TEST_P(ZExifDataReaderBrokenTest, ThrowsCodeTwo)
{
    const ZFileLocation loc = put("broken.jpg", GetParam().file);
    ZExifDataReader r;
    bool result = true;
    EXPECT_EQ(2, read_code(loc, &result, &r));
    EXPECT_FALSE(r.read_ignore_errors(loc));
    std::shared_ptr<ZExifData> e = ZExifDataReader::read_exif_data(loc);
    ASSERT_TRUE(e);
}

// Once FF D8 has marked the file as JPEG, running out of bytes is an error and not "no EXIF".
// App1CutShort keeps 30 bytes: 12 up to the TIFF header, 8 of header, 2 of count and 8 of the
// first 12-byte entry. BadTiffMagicInExif has 43 where TIFF requires 42.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZExifDataReaderBrokenTest,
    ::testing::Values(BrokenCase{"OnlyStartOfImage", Bytes{0xFF, 0xD8}},
                      BrokenCase{"EndsInsideSegmentLength", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00}},
                      BrokenCase{"SegmentRunsPastTheEnd", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x40, 0x00, 1, 2, 3}},
                      BrokenCase{"App1CutShort", cut(jpeg({app1_exif(exif_tiff(6))}), 30)},
                      BrokenCase{"Ifd0OffsetPastSegment", broken_ifd_offset()},
                      BrokenCase{"ExifPointerPastSegment", exif_pointer_past_segment()},
                      BrokenCase{"HugeCount", huge_count()},
                      BrokenCase{"ValuePastSegment", value_size_past_segment()},
                      BrokenCase{"EntryCountPastSegment", entry_count_past_segment()},
                      BrokenCase{"SegmentLengthBelowTwo", bad_segment_length()},
                      BrokenCase{"BadTiffMagicInExif", with_exif(Bytes{'M', 'M', 0, 43, 0, 0, 0, 8})}),
    [](const ::testing::TestParamInfo<BrokenCase>& i) { return std::string(i.param.name); });

TEST_F(ZExifDataReaderTest, FailedExifKeepsWhatWasRead)
{
    // IFD0 is fine, the EXIF directory is not: the orientation stays.
    const ZFileLocation loc = put("partial.jpg", exif_pointer_past_segment());
    std::shared_ptr<ZExifData> e = ZExifDataReader::read_exif_data(loc);
    ASSERT_TRUE(e);
    EXPECT_EQ(6, e->get_orientation());
    // The directory that failed is left null, not half filled, so a non-null exif_ifd means that
    // its entries were read.
    EXPECT_EQ(nullptr, e->exif_ifd);
}

TEST_F(ZExifDataReaderTest, OtherFilesGiveNoExif)
{
    const ZFileLocation png = put("a.png", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13});
    ZExifDataReader r;
    // An unknown signature returns false without throwing, unlike a damaged JPEG. The empty file
    // and the single 0xFF below are too short for any signature and are treated the same way.
    EXPECT_FALSE(r.read(png));
    std::shared_ptr<ZExifData> e = ZExifDataReader::read_exif_data(png);
    ASSERT_TRUE(e);
    EXPECT_EQ(0, e->get_orientation());
    EXPECT_FALSE(e->inq_any_tags());

    EXPECT_FALSE(r.read(put("empty.jpg", Bytes{})));
    EXPECT_FALSE(r.read(put("one.jpg", Bytes{0xFF})));
}

TEST_F(ZExifDataReaderTest, MissingFile)
{
    const ZFileLocation loc(dir.file("missing.jpg").c_str(), false);
    ZExifDataReader r;
    // Only the exception type is checked here, not its tag or code, so the failure to open a file
    // need not be a "ZEXIF" error.
    EXPECT_THROW(r.read(loc), ZException);
    EXPECT_FALSE(r.read_ignore_errors(loc));
    std::shared_ptr<ZExifData> e = ZExifDataReader::read_exif_data(loc);
    ASSERT_TRUE(e);
    EXPECT_EQ(0, e->get_orientation());
}

TEST(ZExifDataReaderMarkerTest, NextMarkerSkipsStuffedZerosAndFill)
{
    // Trace: 12 is skipped, FF 00 is a stuffed data byte and no marker, 34 is skipped, and FF FF
    // FF is fill before the code C4 at index 7. The offset is then 8. The last FF has no code
    // after it, so the second call returns false and leaves code as it was.
    Bytes b{0x12, 0xFF, 0x00, 0x34, 0xFF, 0xFF, 0xFF, 0xC4, 0xFF};
    ZRExifMemory s(b.data(), int(b.size()));
    unsigned char code = 0;
    ASSERT_TRUE(ZExifDataReader::next_jpeg_marker(s, &code));
    EXPECT_EQ(0xC4, code);
    EXPECT_EQ(8, s.inq_offset());
    EXPECT_FALSE(ZExifDataReader::next_jpeg_marker(s, &code));
    EXPECT_EQ(0xC4, code);
}

TEST(ZExifDataReaderMarkerTest, ExifBaseOffsetIsTheFilePositionOfTheTiffHeader)
{
    Bytes b = jpeg({app0_jfif(), app1_exif(exif_tiff(6))});
    ZRExifMemory s(b.data(), int(b.size()));
    ZExifDataReader r;
    // This read takes an open memory stream, so the scan runs without a file on disk. base_offset
    // is what must be added to a directory offset to get a position in the whole file.
    ASSERT_TRUE(r.read(s));
    // SOI 2, APP0 18, APP1 marker and length 4, "Exif\0\0" 6.
    EXPECT_EQ(30u, r.exif_data->base_offset);
}

// Files written by the outside tools.
class ZExifDataReaderToolTest : public ZExifDataReaderTest
{
protected:
    void SetUp() override
    {
        // The condition is true only when both tools are found.
        KYTEST_REQUIRE(!(!have_tool("convert") || !have_tool("exiftool")), "convert or exiftool missing");
    }
    std::string make_jpeg(const QStringList& exiftool_args)
    {
        const std::string path = dir.file("tool.jpg");
        // convert has to run first because exiftool edits the file in place. The name is fixed, so
        // a second call in one test replaces the first picture.
        EXPECT_TRUE(run_tool("convert", {"-size", "16x8", "xc:red", QString::fromStdString(path)}));
        // With -n exiftool takes values as numbers, so "-Orientation=6" stores 6 itself and not a
        // description.
        QStringList args{"-q", "-overwrite_original", "-n"};
        args << exiftool_args << QString::fromStdString(path);
        EXPECT_TRUE(run_tool("exiftool", args));
        return path;
    }
    std::string tool_value(const std::string& path, const QString& tag)
    {
        std::string out;
        run_tool("exiftool", {"-s3", "-n", "-" + tag, QString::fromStdString(path)}, &out);
        // -s3 prints the bare value followed by a line end, which has to go before the string can
        // be compared.
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
};

// The APP segments between SOI and SOS, each with its marker and length.
std::vector<Bytes> header_segments(const Bytes& file, size_t* scan_at)
{
    std::vector<Bytes> segs;
    // Starts after the two SOI bytes. Segments that are not APP ones, such as tables before the
    // scan, are collected as well, so that joining the list gives back the whole header.
    size_t i = 2;
    while (i + 4 <= file.size() && file[i] == 0xFF && file[i + 1] != 0xDA) {
        // The length covers its own two bytes but not the marker, so a segment takes 2 + n bytes:
        // an APP0 with length 16 gives an 18-byte piece.
        size_t n = size_t(file[i + 2]) * 256 + file[i + 3];
        segs.push_back(Bytes(file.begin() + long(i), file.begin() + long(i + 2 + n)));
        i += 2 + n;
    }
    *scan_at = i;
    return segs;
}

TEST_F(ZExifDataReaderToolTest, OrientationColourSpaceAndInteroperabilityFromExiftool)
{
    // 65535 fills all 16 bits, so a reader that treated the value as signed would return -1.
    const std::string path = make_jpeg({"-Orientation=6", "-ColorSpace=65535", "-InteropIndex=R03",
                                        "-DateTimeOriginal=2021:06:07 08:09:10", "-Make=Nimbrel"});
    // Confirms that the tool stored the tag, so a later mismatch points at the reader and not at
    // the input.
    ASSERT_EQ("6", tool_value(path, "Orientation"));
    ZExifDataReader r;
    ASSERT_TRUE(r.read(ZFileLocation(path.c_str(), false)));
    EXPECT_EQ(6, r.exif_data->get_orientation());
    EXPECT_EQ(std::stoi(tool_value(path, "ColorSpace")), r.exif_data->get_colorspace());
    EXPECT_EQ(ZString(tool_value(path, "InteropIndex").c_str()), r.exif_data->get_interop_index());
    ZString make;
    ASSERT_TRUE(r.exif_data->ifd0->get_tag_value_ascii(271, &make));
    EXPECT_EQ(ZString("Nimbrel"), make);
    ZString date;
    ASSERT_TRUE(r.exif_data->exif_ifd->get_tag_value_ascii(36867, &date));
    EXPECT_EQ(ZString("2021:06:07 08:09:10"), date);
}

TEST_F(ZExifDataReaderToolTest, XmpBeforeExifStillGivesTheOrientation)
{
    // Setting one EXIF tag and one XMP tag makes exiftool write two APP1 segments, which the test
    // then puts in the opposite order.
    const std::string path = make_jpeg({"-Orientation=6", "-XMP-dc:Title=first"});
    Bytes file = read_bytes(path);
    size_t scan_at = 0;
    std::vector<Bytes> segs = header_segments(file, &scan_at);
    int exif = -1, xmp = -1;
    for (size_t k = 0; k < segs.size(); ++k) {
        if (segs[k][1] != 0xE1)
            continue;
        // Bytes 0 to 3 are marker and length, so the payload starts at 4. More than 10 bytes means
        // that something follows the 6-byte "Exif" identifier. Every other APP1 counts as XMP
        // here.
        if (segs[k].size() > 10 && segs[k][4] == 'E' && segs[k][5] == 'x')
            exif = int(k);
        else
            xmp = int(k);
    }
    ASSERT_GE(exif, 0);
    ASSERT_GE(xmp, 0);
    std::swap(segs[size_t(exif)], segs[size_t(xmp)]);
    Bytes swapped{0xFF, 0xD8};
    for (const Bytes& s : segs)
        swapped.insert(swapped.end(), s.begin(), s.end());
    // Everything from SOS on is appended unchanged. Only header segments moved, so the image data
    // stays valid.
    swapped.insert(swapped.end(), file.begin() + long(scan_at), file.end());
    const ZFileLocation loc = put("swapped.jpg", swapped);
    const std::string swapped_path = dir.file("swapped.jpg");
    // exiftool must still find both tags in the rebuilt file, which shows that the swap did not
    // damage it.
    ASSERT_EQ("6", tool_value(swapped_path, "Orientation"));
    ASSERT_EQ("first", tool_value(swapped_path, "Title"));

    std::shared_ptr<ZExifData> e = ZExifDataReader::read_exif_data(loc);
    EXPECT_EQ(6, e->get_orientation());
}

TEST_F(ZExifDataReaderToolTest, TiffWrittenByImageMagick)
{
    const std::string path = dir.file("im.tif");
    ASSERT_TRUE(run_tool("convert", {"-size", "8x4", "xc:blue", "-compress", "none", QString::fromStdString(path)}));
    ASSERT_TRUE(run_tool("exiftool", {"-q", "-overwrite_original", "-n", "-Orientation=3", "-Artist=Someone",
                                      QString::fromStdString(path)}));
    ZExifDataReader r;
    ASSERT_TRUE(r.read(ZFileLocation(path.c_str(), false)));
    EXPECT_EQ(3, r.exif_data->get_orientation());
    unsigned width = 0;
    ASSERT_TRUE(r.exif_data->ifd0->get_tag_value_long(256, &width));
    EXPECT_EQ(8u, width);
    ZString artist;
    ASSERT_TRUE(r.exif_data->ifd0->get_tag_value_ascii(315, &artist));
    EXPECT_EQ(ZString(tool_value(path, "Artist").c_str()), artist);
    // The picture is stored uncompressed in strips, so IFD0 must hold strip offsets beside the
    // tags exiftool added.
    EXPECT_NE(nullptr, r.exif_data->find_strip_offsets());
}

}  // namespace

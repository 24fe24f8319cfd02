// Tests of the TIFF writer: the tags it sets, layouts and bit depths, the
// metadata tags, EXIF through the rewrite, the IPTC record of a JPEG's
// Photoshop block, and the refusals; files are checked through libtiff
// directly and with tiffinfo and exiftool.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <tiffio.h>

#include "tests/TestSupport.h"
#include "ZLibrary/Image/ZRExifMemory.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZExifDataReader.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "ZLibrary/Image/ZImageRWError.h"
#include "ZLibrary/Image/ZJpgImageReader.h"
#include "ZLibrary/Image/ZJpgImageWriter.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "ZLibrary/Image/ZTiffImageReader.h"
#include "ZLibrary/Image/ZTiffImageWriter.h"
#include "tests/ZLibrary/Image/PngTiffTestSupport.h"

using namespace pngtifftest;
using imgtest::Pic;
using imgtest::Px;

namespace {

// The samples of a pixel stand in the order blue, green, red, alpha: the first, {0, 0, 255, 255},
// is opaque red and reads as 255, 0, 0 in RGB order. The alphas range from 255 through 128 to 0,
// with 1, 2 and 3 in the second row, so a dropped, forced or premultiplied alpha changes the
// result.
const Pic k_colour = {{Px{0, 0, 255, 255}, Px{0, 255, 0, 128}, Px{255, 0, 0, 0}},
                      {Px{30, 20, 10, 1}, Px{60, 50, 40, 2}, Px{90, 80, 70, 3}}};

// Tag values of a written file, read through libtiff itself.
struct Tags
{
    // Stays false if libtiff cannot open the file; the other members then keep their initial
    // values.
    bool ok = false;
    uint32_t width = 0, height = 0, rows_per_strip = 0;
    uint16_t bits = 0, samples = 0, compression = 0, predictor = 0, photometric = 0, orientation = 0,
             planar = 0, unit = 0;
    // -1 means that the tag is absent, which differs from a tag that is present with no entries.
    int extra_count = -1;
    uint16_t extra0 = 0;
    float xres = 0, yres = 0;
    // True only if both resolutions are stored.
    bool have_res = false;
    std::vector<unsigned char> icc, iptc, xmp;
};

// Relies on TIFFGetField leaving its output alone when a tag is missing, so an absent tag shows up
// as the initial value of its member.
Tags read_tags(std::string const& path)
{
    Tags t;
    TIFF* h = TIFFOpen(path.c_str(), "r");
    if (!h)
        return t;
    t.ok = true;
    TIFFGetField(h, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(h, TIFFTAG_IMAGELENGTH, &t.height);
    TIFFGetField(h, TIFFTAG_BITSPERSAMPLE, &t.bits);
    TIFFGetField(h, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
    TIFFGetField(h, TIFFTAG_COMPRESSION, &t.compression);
    TIFFGetField(h, TIFFTAG_PREDICTOR, &t.predictor);
    TIFFGetField(h, TIFFTAG_ROWSPERSTRIP, &t.rows_per_strip);
    TIFFGetField(h, TIFFTAG_PHOTOMETRIC, &t.photometric);
    TIFFGetField(h, TIFFTAG_ORIENTATION, &t.orientation);
    TIFFGetField(h, TIFFTAG_PLANARCONFIG, &t.planar);
    uint16_t n = 0;
    uint16_t* v = nullptr;
    if (TIFFGetField(h, TIFFTAG_EXTRASAMPLES, &n, &v)) {
        t.extra_count = n;
        // The array is read only if it has an entry, since a count of zero gives nothing to look
        // at.
        t.extra0 = n ? v[0] : 0;
    }
    t.have_res = TIFFGetField(h, TIFFTAG_XRESOLUTION, &t.xres) && TIFFGetField(h, TIFFTAG_YRESOLUTION, &t.yres);
    TIFFGetField(h, TIFFTAG_RESOLUTIONUNIT, &t.unit);
    uint32_t count = 0;
    // libtiff hands out pointers to memory that belongs to the handle, so each block has to be
    // copied into its vector before TIFFClose.
    void* data = nullptr;
    if (TIFFGetField(h, TIFFTAG_ICCPROFILE, &count, &data))
        t.icc.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + count);
    if (TIFFGetField(h, TIFFTAG_RICHTIFFIPTC, &count, &data)) {
        // The count of this tag is in units of the field's type and not always in bytes. Taking
        // the unit size from libtiff gives the byte length: 3 units of 4 bytes are 12 bytes, where
        // the bare count would keep just 3.
        const int unit = TIFFFieldSetGetSize(TIFFFieldWithTag(h, TIFFTAG_RICHTIFFIPTC));
        t.iptc.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + count * unit);
    }
    if (TIFFGetField(h, TIFFTAG_XMLPACKET, &count, &data))
        t.xmp.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + count);
    TIFFClose(h);
    return t;
}

// Pairs the writer with the reader of the same format, so a test can write a map and get its
// pixels back in one step. The tests take 0 from write_code as success and any other value as the
// code of a ZImageRWError.
class TiffWriterTest : public pngtifftest::WriterTestBase<ZTiffImageWriter, ZTiffImageReader>
{
protected:
    void expect_tiffinfo_clean(std::string const& path)
    {
        // Without the tool this check passes silently, so the tests that call it still run on
        // their libtiff and reader checks.
        if (!have_tool("tiffinfo"))
            return;
        QProcess p;
        // With -D tiffinfo also reads and decodes the image data, so a broken strip is noticed as
        // well as a bad tag.
        p.start("tiffinfo", {"-D", QString::fromStdString(path)});
        // A failed ASSERT leaves only this helper; the calling test goes on after it.
        ASSERT_TRUE(p.waitForFinished(60000));
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitCode(), 0) << err;
        // Warnings go to the error stream while the exit code can still be 0, so the stream has to
        // be empty too.
        EXPECT_EQ(err, "");
    }

};

}  // namespace

TEST_F(TiffWriterTest, ColourWithoutAlphaIsThreeSampleRgb)
{
    ZGeneralPixelMap m = imgtest::make_map(zpf_bgra8, k_colour);
    ZTiffImageWriter w(false);
    EXPECT_EQ(w.inq_type_name(), "Tiff");
    EXPECT_TRUE(w.inq_alpha_supported());
    // The argument is the sample count of the map and the result that of the file: four become
    // three while alpha writing is off, and grey stays at one.
    EXPECT_EQ(w.inq_saved_samples_per_pixel(4), 3);
    EXPECT_EQ(w.inq_saved_samples_per_pixel(1), 1);
    const std::string f = dir.file("rgb.tif");
    ASSERT_EQ(write_code(w, f, m), 0);
    const Tags t = read_tags(f);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.width, 3u);
    EXPECT_EQ(t.height, 2u);
    EXPECT_EQ(t.bits, 8);
    EXPECT_EQ(t.samples, 3);
    EXPECT_EQ(t.photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(t.orientation, ORIENTATION_TOPLEFT);
    EXPECT_EQ(t.planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(t.compression, COMPRESSION_NONE);
    // Without alpha the tag must be missing altogether, not present with a count of zero.
    EXPECT_EQ(t.extra_count, -1);
    EXPECT_FALSE(t.have_res);
    expect_tiffinfo_clean(f);
    std::unique_ptr<ZGeneralPixelMap> back = read_back(f);
    ASSERT_TRUE(back);
    // The alphas 128, 0, 1, 2 and 3 of the source are gone, and the reader fills in 255 for each
    // pixel.
    EXPECT_TRUE(imgtest::matches(*back, Pic{{Px{0, 0, 255, 255}, Px{0, 255, 0, 255}, Px{255, 0, 0, 255}},
                                            {Px{30, 20, 10, 255}, Px{60, 50, 40, 255}, Px{90, 80, 70, 255}}}));
    if (have_tool("convert")) {
        // An independent decoder confirms the order in the file: the map's 30, 20, 10 has to be
        // stored as 10, 20, 30. The round trip alone would not notice a swap made by both writer
        // and reader.
        EXPECT_EQ(magick_samples(f, "RGB", 8),
                  (std::vector<unsigned>{255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
    }
}

TEST_F(TiffWriterTest, ColourWithAlphaHasUnassociatedExtraSample)
{
    ZGeneralPixelMap m = imgtest::make_map(zpf_bgra8, k_colour);
    ZTiffImageWriter w(false);
    w.set_write_alpha(true);
    EXPECT_EQ(w.inq_saved_samples_per_pixel(4), 4);
    const std::string f = dir.file("rgba.tif");
    ASSERT_EQ(write_code(w, f, m), 0);
    const Tags t = read_tags(f);
    EXPECT_EQ(t.samples, 4);
    EXPECT_EQ(t.extra_count, 1);
    // Unassociated means that the colours are not multiplied by alpha. The fully transparent blue
    // pixel shows it: it must come back as 255, 0, 0, 0, where multiplied colours would have
    // become zero.
    EXPECT_EQ(t.extra0, EXTRASAMPLE_UNASSALPHA);
    ZTiffImageReader r(loc(f));
    EXPECT_FALSE(r.get_image_attrs()->inq_alpha_associated());
    std::unique_ptr<ZGeneralPixelMap> back(r.read_image_general(0, 0));
    ASSERT_TRUE(back);
    EXPECT_TRUE(imgtest::matches(*back, k_colour));
    if (have_tool("convert")) {
        EXPECT_EQ(magick_samples(f, "RGBA", 8),
                  (std::vector<unsigned>{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 1, 40, 50, 60,
                                         2, 70, 80, 90, 3}));
    }
}

TEST_F(TiffWriterTest, SixteenBitGreyAndColour)
{
    // Values whose two bytes differ expose a wrong byte order, as 0x0102 would turn into 0x0201,
    // and 0xFFFE exposes a detour through 8 bits, which could not keep it apart from 65535.
    const Pic grey16 = imgtest::grey({{0x0102, 0xFFFE, 7}, {65535, 0, 0x8000}});
    ZGeneralPixelMap g = imgtest::make_map(zpf_y16, grey16);
    ZTiffImageWriter w(false);
    const std::string f = dir.file("g16.tif");
    ASSERT_EQ(write_code(w, f, g), 0);
    const Tags t = read_tags(f);
    EXPECT_EQ(t.bits, 16);
    EXPECT_EQ(t.samples, 1);
    EXPECT_EQ(t.photometric, PHOTOMETRIC_MINISBLACK);
    std::unique_ptr<ZGeneralPixelMap> back = read_back(f);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->inq_pixelformat(), zpf_y16);
    EXPECT_TRUE(imgtest::matches(*back, grey16));
    if (have_tool("convert")) {
        EXPECT_EQ(magick_samples(f, "GRAY", 16), (std::vector<unsigned>{0x0102, 0xFFFE, 7, 65535, 0, 0x8000}));
    }

    const Pic colour16 = {{Px{1, 0x0203, 0xFF00, 0x1234}, Px{65535, 0, 256, 65535}}};
    ZGeneralPixelMap c = imgtest::make_map(zpf_bgra16, colour16);
    // The same writer is used again: the alpha switch applies to the writes that follow it, so the
    // grey file above was written without it.
    w.set_write_alpha(true);
    const std::string f2 = dir.file("c16.tif");
    ASSERT_EQ(write_code(w, f2, c), 0);
    std::unique_ptr<ZGeneralPixelMap> back2 = read_back(f2);
    ASSERT_TRUE(back2);
    EXPECT_TRUE(imgtest::matches(*back2, colour16));
    if (have_tool("convert")) {
        // Each sample of the first pixel is different, so both the swap of blue and red and the
        // place of alpha are checked at full depth.
        EXPECT_EQ(magick_samples(f2, "RGBA", 16),
                  (std::vector<unsigned>{0xFF00, 0x0203, 1, 0x1234, 256, 0, 65535, 65535}));
    }
}

TEST_F(TiffWriterTest, LzwUsesPredictorAndStripsOf45Rows)
{
    // At 45 rows to a strip, 100 rows make strips of 45, 45 and 10 rows, so the short last strip
    // is covered too.
    ZGeneralPixelMap m(37, 100, zpf_bgra8);
    // The samples rise by 7 along a row and wrap at 256; the last one, at x 36, y 99 and c 3, is
    // 252 + 297 + 150 = 699, kept as 187. The horizontal predictor therefore also meets
    // differences that wrap around.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 37; ++x)
            for (int c = 0; c < 4; ++c)
                imgtest::set_sample(m, x, y, c, uint64_t((x * 7 + y * 3 + c * 50) & 255));
    ZTiffImageWriter w(true);
    EXPECT_TRUE(w.inq_lzw());
    w.set_write_alpha(true);
    const std::string f = dir.file("lzw.tif");
    ASSERT_EQ(write_code(w, f, m), 0);
    const Tags t = read_tags(f);
    EXPECT_EQ(t.compression, COMPRESSION_LZW);
    EXPECT_EQ(t.predictor, PREDICTOR_HORIZONTAL);
    EXPECT_EQ(t.rows_per_strip, 45u);
    expect_tiffinfo_clean(f);
    std::unique_ptr<ZGeneralPixelMap> back = read_back(f);
    ASSERT_TRUE(back);
    // LZW and the predictor lose nothing, so the comparison is exact.
    EXPECT_TRUE(imgtest::matches(*back, imgtest::picture(m)));
}

TEST_F(TiffWriterTest, MetadataTags)
{
    const ZData icc_bytes = make_profile("TIFF writer profile");
    auto meta = std::make_shared<ZImageMetaData>();
    meta->set_icc(std::make_shared<const ZICC>(icc_bytes));
    // One data set of nine bytes (a five-byte head with the length 4, then "keys") and one byte
    // more. Ten is not a multiple of four, which forces padding, and the last byte is not zero, so
    // it can be told from the padding.
    const unsigned char iptc[10] = {0x1C, 2, 0x19, 0, 4, 'k', 'e', 'y', 's', 0x1C};
    meta->set_iptc_data(std::make_shared<ZData>(iptc, 10));
    const char* xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
    // The length leaves out the terminating zero, and the tag is expected to hold exactly these
    // characters.
    meta->set_xmp_data(std::make_shared<ZData>(reinterpret_cast<const unsigned char*>(xmp), int(strlen(xmp))));
    meta->set_extra_information(
        std::make_shared<ZImageExtraInformation>(ZImageExtraInformation::density_per_cm, 118.5, 59.25));
    ZTiffImageWriter w(false);
    // The writer works with this same object, not with a snapshot: the changes made to meta
    // further down must show in later writes without another call here.
    w.set_meta_data(meta);

    ZGeneralPixelMap colour = imgtest::make_map(zpf_bgra8, k_colour);
    const std::string f = dir.file("meta.tif");
    ASSERT_EQ(write_code(w, f, colour), 0);
    const Tags t = read_tags(f);
    // The profile with one zero byte after it.
    ASSERT_EQ(t.icc.size(), size_t(icc_bytes.inq_nbytes()) + 1);
    EXPECT_TRUE(std::equal(t.icc.begin(), t.icc.end() - 1, icc_bytes.inq_data()));
    EXPECT_EQ(t.icc.back(), 0);
    // Ten IPTC bytes become three 4-byte units, the last two bytes zero.
    ASSERT_EQ(t.iptc.size(), 12u);
    EXPECT_TRUE(std::equal(iptc, iptc + 10, t.iptc.begin()));
    EXPECT_EQ(t.iptc[10], 0);
    EXPECT_EQ(t.iptc[11], 0);
    EXPECT_EQ(std::string(t.xmp.begin(), t.xmp.end()), xmp);
    EXPECT_TRUE(t.have_res);
    EXPECT_FLOAT_EQ(t.xres, 118.5f);
    EXPECT_FLOAT_EQ(t.yres, 59.25f);
    EXPECT_EQ(t.unit, RESUNIT_CENTIMETER);
    expect_tiffinfo_clean(f);

    // What the reader makes of it.
    ZTiffImageReader r(loc(f));
    const std::shared_ptr<ZImageMetaData>& m = r.get_meta_data();
    ASSERT_TRUE(m->inq_extra_information());
    EXPECT_EQ(m->inq_extra_information()->inq_density_unit(), ZImageExtraInformation::density_per_cm);
    ASSERT_TRUE(m->inq_xmp_data());
    EXPECT_EQ(m->inq_xmp_data()->inq_nbytes(), int(strlen(xmp)));
    ASSERT_TRUE(m->inq_iptc_data());
    // The reader returns the padded length, 12 and not 10, because the tag does not record where
    // the original data ended.
    EXPECT_EQ(m->inq_iptc_data()->inq_nbytes(), 12);

    if (have_tool("exiftool")) {
        std::string out;
        ASSERT_TRUE(run_tool("exiftool", {"-s3", "-ProfileDescription", QString::fromStdString(f)}, &out));
        EXPECT_EQ(out, "TIFF writer profile\n");
    }

    // No profile for grey images; densities per inch and without unit.
    ZGeneralPixelMap grey = imgtest::make_map(zpf_y8, imgtest::grey({{1, 2}}));
    // The profile is still in meta at this point, so its absence from the grey file is due to the
    // pixel format alone.
    meta->set_extra_information(
        std::make_shared<ZImageExtraInformation>(ZImageExtraInformation::density_per_inch, 300, 300));
    const std::string g = dir.file("grey.tif");
    ASSERT_EQ(write_code(w, g, grey), 0);
    const Tags tg = read_tags(g);
    EXPECT_TRUE(tg.icc.empty());
    EXPECT_EQ(tg.unit, RESUNIT_INCH);
    // Default extra information carries no unit, which has to be written as RESUNIT_NONE instead
    // of leaving the inch of the previous write.
    meta->set_extra_information(std::make_shared<ZImageExtraInformation>());
    ASSERT_EQ(write_code(w, g, grey), 0);
    EXPECT_EQ(read_tags(g).unit, RESUNIT_NONE);
    // A null profile is not embedded.
    meta->set_icc(std::make_shared<const ZICC>());
    // This overwrites the file that held a profile before, so an empty result also shows that
    // nothing of the old file is left.
    ASSERT_EQ(write_code(w, f, colour), 0);
    EXPECT_TRUE(read_tags(f).icc.empty());
}

namespace {

// Builds a small EXIF block in memory and parses it with the production reader, so the writer gets
// the same kind of object as from a camera file.
std::shared_ptr<ZExifData> camera_exif()
{
    exiftest::Order o{false};
    exiftest::Tiff t;
    // The pointer tag 34665 leads to the directory with index 1, so Make and Model are in the main
    // directory while the exposure time and the date are in the EXIF one.
    t.ifds = {{exiftest::ascii(271, "Nimbrel Cameras"), exiftest::ascii(272, "NC-1"), exiftest::pointer(34665, 1)},
              {exiftest::rational(o, 33434, 1, 250), exiftest::ascii(36867, "2021:06:07 08:09:10")}};
    Bytes b = t.build();
    ZRExifMemory s(b.data(), int(b.size()));
    auto e = std::make_shared<ZExifData>();
    unsigned char two[2];
    // The header has to be read before the directories, and && keeps that order and stops after a
    // failure. EXPECT is used because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(e->read_header(s, two) && e->read_ifds(s));
    return e;
}

}  // namespace

TEST_F(TiffWriterTest, ExifIsAddedAndTheTemporaryFileRemoved)
{
    auto meta = std::make_shared<ZImageMetaData>();
    meta->set_exif_data(camera_exif());
    ZTiffImageWriter w(false);
    w.set_meta_data(meta);
    ZGeneralPixelMap m = imgtest::make_map(zpf_bgra8, k_colour);
    const std::string f = dir.file("a.tif");
    ASSERT_EQ(write_code(w, f, m), 0);
    // The temporary file has the name of the target with a plus sign added, and it must not
    // outlive a successful write.
    EXPECT_FALSE(exists(f + "+"));
    std::unique_ptr<ZGeneralPixelMap> back = read_back(f);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->inq_width(), 3);
    if (have_tool("exiftool")) {
        std::string out;
        ASSERT_TRUE(run_tool("exiftool", {"-s3", "-Make", "-ExposureTime", QString::fromStdString(f)}, &out));
        // The exposure time lies in the sub-directory, so reading it shows that the pointer to
        // that directory is right in the new file, where the offsets differ from those of the
        // source block.
        EXPECT_EQ(out, "Nimbrel Cameras\n1/250\n");
    }
}

TEST_F(TiffWriterTest, HeightZeroStillWritesADirectory)
{
    ZGeneralPixelMap m(3, 0, zpf_y8);
    ZTiffImageWriter w(false);
    const std::string f = dir.file("empty.tif");
    ASSERT_EQ(write_code(w, f, m), 0);
    EXPECT_TRUE(exists(f));
    EXPECT_FALSE(exists(f + "+"));
    const Bytes b = read_bytes(f);
    ASSERT_GE(b.size(), 8u);
    // A little-endian TIFF starts with "II" followed by the number 42, low byte first, so the 42
    // is at index 2. The whole header takes eight bytes.
    EXPECT_EQ(b[0], 'I');
    EXPECT_EQ(b[2], 42);
}

TEST_F(TiffWriterTest, RefusalsLeaveNoFileAndKeepTheOldOne)
{
    const std::string f = dir.file("keep.tif");
    ZGeneralPixelMap good = imgtest::make_map(zpf_bgra8, k_colour);
    ZTiffImageWriter w(false);
    ASSERT_EQ(write_code(w, f, good), 0);
    // Taken after a successful write; each refusal below is compared with these bytes, so even a
    // target that was opened and truncated would be noticed.
    const Bytes before = read_bytes(f);

    const unsigned char rows[64] = {0};
    struct Case
    {
        const char* name;
        int samples;
        int bits;
        int code;
    };
    // These are samples in memory, not in the file: three are refused as input although the writer
    // itself stores three for a colour map without alpha. The last two cases have an accepted
    // sample count and fail on their bit depth.
    const Case cases[] = {
        {"two samples", 2, 8, ZImageRWError::unsupported_channels},
        {"three samples", 3, 8, ZImageRWError::unsupported_channels},
        {"float samples", 1, 32, ZImageRWError::pixel_format_not_writable},
        {"double colour", 4, 64, ZImageRWError::pixel_format_not_writable},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Remains 0 if nothing is thrown, so a write that wrongly succeeds fails the comparison
        // below.
        int code = 0;
        try {
            w.write_image_data(loc(f), 2, 2, rows, c.samples, c.bits, 16);
        } catch (const ZImageRWError& e) {
            code = int(e.inq_code());
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(read_bytes(f), before);
        EXPECT_FALSE(exists(f + "+"));
        // The same refusal for a target that does not exist yet: no empty or partial file may
        // appear. The code was checked above, so the exception is dropped here.
        const std::string fresh = dir.file("fresh.tif");
        try {
            w.write_image_data(loc(fresh), 2, 2, rows, c.samples, c.bits, 16);
        } catch (const ZImageRWError&) {
        }
        EXPECT_FALSE(exists(fresh));
    }
    // The same rule when the pixels come as a float map instead of raw rows.
    ZGeneralPixelMap wide(2, 2, zpf_bgraf);
    wide.clear();
    EXPECT_EQ(write_code(w, f, wide), ZImageRWError::pixel_format_not_writable);
    EXPECT_EQ(read_bytes(f), before);
}

TEST_F(TiffWriterTest, UncreatableFileIsCode4)
{
    ZGeneralPixelMap m = imgtest::make_map(zpf_y8, imgtest::grey({{5}}));
    ZTiffImageWriter w(false);
    // The folders in this path do not exist, so the failure comes from creating the file and not
    // from the pixels.
    EXPECT_EQ(write_code(w, dir.file("no/such/folder/x.tif"), m), ZImageRWError::tiff_create_failed);
}

TEST_F(TiffWriterTest, OlderMapAndWideStride)
{
    ZPixelMap old(ZPixelMapAttrs(2, 2, true));
    // Two pixels of four bytes make eight bytes a row. Row 0 holds 0 to 7 and row 1 holds 100 to
    // 107, so any exchanged sample or row is visible.
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 8; ++i)
            old.inq_row(y)[i] = static_cast<unsigned char>(y * 100 + i);
    ZTiffImageWriter w(false);
    w.set_write_alpha(true);
    const std::string f = dir.file("old.tif");
    // The older map type goes to the writer directly; an exception would fail the test.
    w.write_image(loc(f), &old);
    std::unique_ptr<ZGeneralPixelMap> back = read_back(f);
    ASSERT_TRUE(back);
    EXPECT_TRUE(imgtest::matches(*back, imgtest::picture(ZGeneralPixelMap(old))));

    // Declared before the map that is made over it, so it is destroyed after the map.
    std::vector<unsigned char> storage;
    ZGeneralPixelMap s = imgtest::make_strided(zpf_bgra16, Pic{{Px{1, 2, 3, 4}, Px{5, 6, 7, 8}}}, storage, 6);
    const std::string f2 = dir.file("strided.tif");
    ASSERT_EQ(write_code(w, f2, s), 0);
    std::unique_ptr<ZGeneralPixelMap> back2 = read_back(f2);
    ASSERT_TRUE(back2);
    EXPECT_TRUE(imgtest::matches(*back2, Pic{{Px{1, 2, 3, 4}, Px{5, 6, 7, 8}}}));
}

TEST_F(TiffWriterTest, FailedExifCopyStillSavesTheImage)
{
    // A picture without rows has no usable strip table for the EXIF rewrite:
    // the file is then kept without EXIF, and no error is reported.
    auto meta = std::make_shared<ZImageMetaData>();
    meta->set_exif_data(camera_exif());
    ZTiffImageWriter w(false);
    w.set_meta_data(meta);
    ZGeneralPixelMap m(4, 0, zpf_y8);
    const std::string f = dir.file("a.tif");
    // The lost EXIF must not turn into an error code, since the picture itself was saved.
    ASSERT_EQ(write_code(w, f, m), 0);
    EXPECT_TRUE(exists(f));
    EXPECT_FALSE(exists(f + "+"));
    const Bytes b = read_bytes(f);
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(b[0], 'I');
    EXPECT_EQ(b[2], 42);
    if (have_tool("exiftool")) {
        std::string out;
        // The return value is not checked, only the output. A missing tag prints no line, so "4\n"
        // shows at once that the width is stored and that Make is not.
        run_tool("exiftool", {"-s3", "-n", "-ImageWidth", "-Make", QString::fromStdString(f)}, &out);
        EXPECT_EQ(out, "4\n");
    }
}

// A JPEG given EXIF, XMP and IPTC by exiftool, read, and exported as TIFF
// with its metadata (EXIF through the rewrite, and without EXIF): exiftool
// reads the same IPTC data sets from the TIFF as from the JPEG, without a
// warning, because tag 33723 holds the IPTC-NAA record and not the JPEG's
// Photoshop block.
TEST_F(TiffWriterTest, ExportedIptcReadsAsTheJpegs)
{
    // The whole test depends on the tool, which both makes the input and judges the result.
    KYTEST_REQUIRE(have_tool("exiftool"), "exiftool missing");
    const std::string jpg = dir.file("tagged.jpg");
    {
        // The inner block ends the life of the writer and the map before exiftool rewrites the
        // file.
        ZJpgImageWriter jw(90);
        ZGeneralPixelMap m = imgtest::make_map(zpf_bgra8, k_colour);
        ASSERT_NO_THROW(jw.write_image(loc(jpg), &m));
    }
    // Without -overwrite_original exiftool would leave a second copy of the picture in the folder.
    // Naming Keywords twice adds two entries to the list.
    ASSERT_TRUE(run_tool("exiftool", {"-q", "-overwrite_original", "-EXIF:Make=Nimbrel", "-XMP-dc:Title=Kelvary title",
                                      "-IPTC:Keywords=kelvarykeyword", "-IPTC:Keywords=second keyword",
                                      "-IPTC:Caption-Abstract=A caption of the test", "-IPTC:By-line=Kelvary Tester",
                                      "-IPTC:City=Testtown", QString::fromStdString(jpg)}));
    const QStringList iptc_args = {"-S", "-IPTC:All"};
    std::string from_jpeg;
    ASSERT_TRUE(run_tool("exiftool", iptc_args + QStringList{QString::fromStdString(jpg)}, &from_jpeg));
    // Makes sure that the reference holds data; otherwise two empty outputs would count as equal
    // below.
    ASSERT_NE(from_jpeg.find("Keywords: kelvarykeyword, second keyword"), std::string::npos) << from_jpeg;
    ASSERT_NE(from_jpeg.find("City: Testtown"), std::string::npos) << from_jpeg;

    ZJpgImageReader reader(loc(jpg));
    const std::shared_ptr<ZImageMetaData> read = reader.get_meta_data();
    ASSERT_TRUE(read && read->inq_iptc_data());
    std::unique_ptr<ZGeneralPixelMap> pixels(reader.read_image_general(0, 0));
    ASSERT_TRUE(pixels);
    for (const bool with_exif : {true, false}) {
        SCOPED_TRACE(with_exif ? "with EXIF" : "without EXIF");
        // Each pass works on its own copy. The pass with EXIF runs first, and setting EXIF on the
        // shared object would carry it into the pass that must do without.
        auto meta = std::make_shared<ZImageMetaData>(*read);
        if (with_exif)
            meta->set_exif_data(ZExifDataReader::read_exif_data(loc(jpg)));
        ZTiffImageWriter w(false);
        w.set_meta_data(meta);
        const std::string tif = dir.file(with_exif ? "exported_exif.tif" : "exported.tif");
        ASSERT_EQ(write_code(w, tif, *pixels), 0);
        std::string from_tiff;
        ASSERT_TRUE(run_tool("exiftool", iptc_args + QStringList{QString::fromStdString(tif)}, &from_tiff));
        EXPECT_EQ(from_tiff, from_jpeg);
        std::string warning;
        // With -s3 only values are printed, so an empty output means that exiftool found neither a
        // warning nor an error.
        run_tool("exiftool", {"-s3", "-Warning", "-Error", QString::fromStdString(tif)}, &warning);
        EXPECT_EQ(warning, "");
        std::string title;
        ASSERT_TRUE(run_tool("exiftool", {"-s3", "-XMP-dc:Title", QString::fromStdString(tif)}, &title));
        EXPECT_EQ(title, "Kelvary title\n");
        if (with_exif) {
            std::string make;
            ASSERT_TRUE(run_tool("exiftool", {"-s3", "-EXIF:Make", QString::fromStdString(tif)}, &make));
            EXPECT_EQ(make, "Nimbrel\n");
        }
    }
}

// The record the writer takes from each form of IPTC block.
TEST(TiffWriterIptcRecord, RecordOfEachBlockForm)
{
    // The explicit length is needed because the record contains a zero byte, at which a plain
    // literal would end: five bytes of head and four of text make 9.
    const std::string record = std::string("\x1C\x02\x19\x00\x04keys", 9);
    // "Photoshop 3.0", a resolution resource (odd size, padded) and the
    // IPTC-NAA resource 0x0404 with a two-byte name.
    std::string photoshop = std::string("Photoshop 3.0\0", 14);
    // Signature 4, number 2, empty name 2 and size 4 make 12 bytes; the three data bytes and one
    // byte of padding bring it to 16. A parser that skips only the stated size of 3 would miss the
    // next signature by one byte.
    photoshop += std::string("8BIM\x03\xED\x00\x00\x00\x00\x00\x03xyz\x00", 16);
    // The name takes four bytes: its length, "nm" and a zero to make it even. The size 9 is that
    // of the record, and the zero after the record is padding that must not end up in the result.
    photoshop += std::string("8BIM\x04\x04\x02nm\x00\x00\x00\x00\x09", 14) + record + std::string(1, '\0');
    std::string no_record = std::string("Photoshop 3.0\0", 14) + std::string("8BIM\x03\xED\x00\x00\x00\x00\x00\x02xy", 14);
    // Removes the padding and the last five bytes of the record, which leaves four bytes where the
    // resource announces nine.
    std::string damaged = photoshop.substr(0, photoshop.size() - 6);
    struct Case {
        const char* name;
        std::string block;
        // A sound Photoshop block without the record still gives true, with an empty result; false
        // is for blocks that cannot be read as IPTC at all.
        bool is_iptc;
        std::string want;
    } cases[] = {
        {"Photoshop block", photoshop, true, record},
        {"Photoshop block without a record", no_record, true, ""},
        {"bare record", record, true, record},
        {"cut Photoshop block", damaged, false, ""},
        {"other bytes", "Adobe_Photoshop2.5:xyz", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZData block(reinterpret_cast<const unsigned char*>(c.block.data()), int(c.block.size()));
        // Starts with a byte in it, so the cases that expect an empty result show that the call
        // clears what was there before, even when it returns false.
        ZData out(reinterpret_cast<const unsigned char*>("x"), 1);
        EXPECT_EQ(ZImageMetaData::s_iptc_record(block, &out), c.is_iptc);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.inq_data()), size_t(out.inq_nbytes())), c.want);
    }
}

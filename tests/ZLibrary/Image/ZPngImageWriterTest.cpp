// Tests of the PNG writer: layouts, bit depths, the embedded profile, the
// refusals, and that a failed write leaves the old file alone. Files are
// checked with pngcheck and ImageMagick where they are installed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/TestSupport.h"
#include "ZLibrary/Image/PngRowPtrs.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageRWError.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "ZLibrary/Image/ZPngImageReader.h"
#include "ZLibrary/Image/ZPngImageWriter.h"
#include "tests/ZLibrary/Image/PngTiffTestSupport.h"

using namespace pngtifftest;
using imgtest::Pic;
using imgtest::Px;

namespace {

// The first row is the top one, and a pixel lists blue, green, red, alpha, so Px{0, 0, 255, 255}
// is opaque red. Low alphas such as 1, 2 and 3 make colours premultiplied by mistake show up in
// the comparisons.
const Pic k_colour = {{Px{0, 0, 255, 255}, Px{0, 255, 0, 128}, Px{255, 0, 0, 0}},
                      {Px{30, 20, 10, 1}, Px{60, 50, 40, 2}, Px{90, 80, 70, 3}}};

class PngWriterTest : public pngtifftest::WriterTestBase<ZPngImageWriter, ZPngImageReader>
{
protected:
    // Without pngcheck on the machine the check passes silently and *out keeps its old value. A
    // caller that searches the report must start with an empty string and test it first, as
    // ProfileOnlyForColourImages does.
    void expect_pngcheck_ok(std::string const& path, std::string* out = nullptr)
    {
        if (!have_tool("pngcheck"))
            return;
        std::string text;
        EXPECT_TRUE(run_tool("pngcheck", {"-v", QString::fromStdString(path)}, &text)) << text;
        if (out)
            *out = text;
    }

};

}  // namespace

TEST_F(PngWriterTest, ColourWithoutAlphaIsRgb)
{
    ZGeneralPixelMap m = imgtest::make_map(zpf_bgra8, k_colour);
    ZPngImageWriter w;
    EXPECT_EQ(w.inq_type_name(), "Png");
    EXPECT_TRUE(w.inq_alpha_supported());
    const std::string f = dir.file("rgb.png");
    ASSERT_EQ(write_code(w, f, m), 0);
    // A PNG starts with 8 signature bytes, then the IHDR chunk: 4 bytes of length, 4 of type, 4 of
    // width, 4 of height. That puts the bit depth at 8 + 16 = 24 and the colour type at 25, where
    // 2 is RGB, 6 is RGB with alpha and 0 is grey.
    Bytes b = read_bytes(f);
    ASSERT_GT(b.size(), 26u);
    EXPECT_EQ(b[24], 8);
    EXPECT_EQ(b[25], 2);
    expect_pngcheck_ok(f);
    std::unique_ptr<ZGeneralPixelMap> back = read_back(f);
    ASSERT_TRUE(back);
    // Alpha was not written, so the reader fills in 255. The blue pixel whose alpha was 0 must
    // still come back as full blue.
    EXPECT_TRUE(imgtest::matches(*back, Pic{{Px{0, 0, 255, 255}, Px{0, 255, 0, 255}, Px{255, 0, 0, 255}},
                                            {Px{30, 20, 10, 255}, Px{60, 50, 40, 255}, Px{90, 80, 70, 255}}}));
    if (have_tool("convert")) {
        // Red, green, blue order in the file, top row first.
        EXPECT_EQ(magick_samples(f, "RGB", 8),
                  (std::vector<unsigned>{255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
    }
}

TEST_F(PngWriterTest, ColourWithAlphaIsRgba)
{
    ZGeneralPixelMap m = imgtest::make_map(zpf_bgra8, k_colour);
    ZPngImageWriter w;
    w.set_write_alpha(true);
    const std::string f = dir.file("rgba.png");
    ASSERT_EQ(write_code(w, f, m), 0);
    Bytes b = read_bytes(f);
    ASSERT_GT(b.size(), 26u);
    EXPECT_EQ(b[25], 6);
    expect_pngcheck_ok(f);
    std::unique_ptr<ZGeneralPixelMap> back = read_back(f);
    ASSERT_TRUE(back);
    EXPECT_TRUE(imgtest::matches(*back, k_colour));
    if (have_tool("convert")) {
        EXPECT_EQ(magick_samples(f, "RGBA", 8),
                  (std::vector<unsigned>{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 1, 40, 50, 60,
                                         2, 70, 80, 90, 3}));
    }
}

TEST_F(PngWriterTest, SixteenBitsRoundTripAndAreBigEndianInTheFile)
{
    // Values whose two bytes differ expose a swap: 0x0102 read in the wrong order would be 0x0201,
    // and 0x8000 would be 0x0080.
    const Pic grey16 = imgtest::grey({{0x0102, 0xFFFE, 7}, {65535, 0, 0x8000}});
    ZGeneralPixelMap g = imgtest::make_map(zpf_y16, grey16);
    ZPngImageWriter w;
    const std::string f = dir.file("g16.png");
    ASSERT_EQ(write_code(w, f, g), 0);
    Bytes b = read_bytes(f);
    ASSERT_GT(b.size(), 26u);
    EXPECT_EQ(b[24], 16);
    EXPECT_EQ(b[25], 0);
    expect_pngcheck_ok(f);
    std::unique_ptr<ZGeneralPixelMap> back = read_back(f);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->inq_pixelformat(), zpf_y16);
    EXPECT_TRUE(imgtest::matches(*back, grey16));
    // The round trip alone would still pass if writer and reader swapped bytes in the same way.
    // ImageMagick reads the file independently, so this is the real check of the byte order.
    if (have_tool("convert")) {
        EXPECT_EQ(magick_samples(f, "GRAY", 16), (std::vector<unsigned>{0x0102, 0xFFFE, 7, 65535, 0, 0x8000}));
    }

    const Pic colour16 = {{Px{1, 0x0203, 0xFF00, 0x1234}, Px{65535, 0, 256, 65535}}};
    ZGeneralPixelMap c = imgtest::make_map(zpf_bgra16, colour16);
    w.set_write_alpha(true);
    const std::string f2 = dir.file("c16.png");
    ASSERT_EQ(write_code(w, f2, c), 0);
    std::unique_ptr<ZGeneralPixelMap> back2 = read_back(f2);
    ASSERT_TRUE(back2);
    EXPECT_EQ(back2->inq_pixelformat(), zpf_bgra16);
    EXPECT_TRUE(imgtest::matches(*back2, colour16));
    if (have_tool("convert")) {
        EXPECT_EQ(magick_samples(f2, "RGBA", 16),
                  (std::vector<unsigned>{0xFF00, 0x0203, 1, 0x1234, 256, 0, 65535, 65535}));
    }
}

TEST_F(PngWriterTest, WideStrideAndOlderMap)
{
    // The map is a wrap over this buffer with padding after its rows, so the buffer is declared
    // first and outlives it. A writer that stepped by width times pixel size instead of the row
    // stride would take padding for pixels from the second row on.
    std::vector<unsigned char> storage;
    ZGeneralPixelMap m = imgtest::make_strided(zpf_bgra8, k_colour, storage, 9);
    ZPngImageWriter w;
    w.set_write_alpha(true);
    const std::string f = dir.file("strided.png");
    ASSERT_EQ(write_code(w, f, m), 0);
    std::unique_ptr<ZGeneralPixelMap> back = read_back(f);
    ASSERT_TRUE(back);
    EXPECT_TRUE(imgtest::matches(*back, k_colour));

    ZPixelMap old(ZPixelMapAttrs(2, 1, false));
    old.inq_row(0)[0] = 17;
    old.inq_row(0)[1] = 250;
    const std::string f2 = dir.file("old.png");
    w.write_image(loc(f2), &old);
    std::unique_ptr<ZGeneralPixelMap> back2 = read_back(f2);
    ASSERT_TRUE(back2);
    EXPECT_TRUE(imgtest::matches(*back2, imgtest::grey({{17, 250}})));
}

TEST_F(PngWriterTest, RefusedLayouts)
{
    ZPngImageWriter w;
    const unsigned char rows[16] = {0};
    struct Case
    {
        const char* name;
        int samples;
        int bits;
        int code;
    };
    // With 2 or 3 samples the layout is what gets refused. With 1 or 4 samples it is the depth,
    // and there 32 and 64 bits give a different code from 4 bits.
    const Case cases[] = {
        {"two samples", 2, 8, ZImageRWError::unsupported_pixel_layout},
        {"three samples", 3, 8, ZImageRWError::unsupported_pixel_layout},
        {"float samples", 1, 32, ZImageRWError::png_write_failed},
        {"double samples", 4, 64, ZImageRWError::png_write_failed},
        {"four-bit samples", 1, 4, ZImageRWError::png_unsupported_write_bits},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = dir.file("refused.png");
        // Zero stands for a write that did not throw, so a layout accepted by mistake fails the
        // comparison below. Exceptions of other types are not caught and fail the test too.
        int code = 0;
        try {
            // The buffer holds two rows of 8 bytes. The 64-bit case would need 2 * 4 * 8 = 64
            // bytes for one row, so the refusal has to come before pixels are read.
            w.write_image_data(loc(f), 2, 2, rows, c.samples, c.bits, 8);
        } catch (const ZImageRWError& e) {
            code = int(e.inq_code());
        }
        EXPECT_EQ(code, c.code);
        // Nothing is left behind, under the target name or the temporary one.
        EXPECT_FALSE(exists(f));
        EXPECT_FALSE(exists(f + "+"));
    }
}

TEST_F(PngWriterTest, FailedWriteKeepsTheOldFile)
{
    const std::string f = dir.file("keep.png");
    ZGeneralPixelMap good = imgtest::make_map(zpf_bgra8, k_colour);
    ZPngImageWriter w;
    ASSERT_EQ(write_code(w, f, good), 0);
    const Bytes before = read_bytes(f);
    ASSERT_FALSE(before.empty());

    ZGeneralPixelMap wide(2, 2, zpf_yf);
    wide.clear();
    EXPECT_EQ(write_code(w, f, wide), ZImageRWError::png_write_failed);
    EXPECT_EQ(read_bytes(f), before);
    EXPECT_FALSE(exists(f + "+"));

    // A successful write replaces it.
    ZGeneralPixelMap grey = imgtest::make_map(zpf_y8, imgtest::grey({{5}}));
    ASSERT_EQ(write_code(w, f, grey), 0);
    EXPECT_NE(read_bytes(f), before);
    EXPECT_FALSE(exists(f + "+"));
}

TEST_F(PngWriterTest, UncreatableFileIsCode16)
{
    ZGeneralPixelMap m = imgtest::make_map(zpf_y8, imgtest::grey({{5}}));
    ZPngImageWriter w;
    EXPECT_EQ(write_code(w, dir.file("no/such/folder/x.png"), m), ZImageRWError::png_create_failed);
}

TEST_F(PngWriterTest, ProfileOnlyForColourImages)
{
    const std::shared_ptr<const ZICC> icc = profile("Writer test profile");
    auto meta = std::make_shared<ZImageMetaData>();
    meta->set_icc(icc);
    ZPngImageWriter w;
    // Both writes below use this writer and this metadata. The grey file therefore lacks a profile
    // because of its pixel layout, not because none was set.
    w.set_meta_data(meta);

    ZGeneralPixelMap colour = imgtest::make_map(zpf_bgra8, k_colour);
    const std::string f = dir.file("icc.png");
    ASSERT_EQ(write_code(w, f, colour), 0);
    std::string check;
    expect_pngcheck_ok(f, &check);
    if (!check.empty()) {
        EXPECT_NE(check.find("iCCP"), std::string::npos) << check;
        EXPECT_NE(check.find("Writer test profile"), std::string::npos) << check;
    }
    ZPngImageReader r(loc(f));
    ASSERT_TRUE(r.get_meta_data()->inq_icc());
    EXPECT_TRUE(*r.get_meta_data()->inq_icc() == *icc);
    if (have_tool("exiftool")) {
        std::string out;
        ASSERT_TRUE(run_tool("exiftool", {"-s3", "-ProfileDescription", QString::fromStdString(f)}, &out));
        EXPECT_EQ(out, "Writer test profile\n");
    }

    ZGeneralPixelMap grey = imgtest::make_map(zpf_y8, imgtest::grey({{5, 6}}));
    const std::string g = dir.file("grey.png");
    ASSERT_EQ(write_code(w, g, grey), 0);
    ZPngImageReader rg(loc(g));
    EXPECT_FALSE(rg.get_meta_data()->inq_icc());
}

TEST_F(PngWriterTest, NullProfileIsNotEmbedded)
{
    auto meta = std::make_shared<ZImageMetaData>();
    // The pointer is set but the profile behind it is default-constructed, so a test of the
    // pointer alone would not keep it out of the file.
    meta->set_icc(std::make_shared<const ZICC>());
    ZPngImageWriter w;
    w.set_meta_data(meta);
    ZGeneralPixelMap colour = imgtest::make_map(zpf_bgra8, k_colour);
    const std::string f = dir.file("null.png");
    ASSERT_EQ(write_code(w, f, colour), 0);
    ZPngImageReader r(loc(f));
    EXPECT_FALSE(r.get_meta_data()->inq_icc());
}

TEST_F(PngWriterTest, ProfileWithUnusableDescriptionStillWrites)
{
    // PNG allows the profile name at most 79 bytes, without control characters or doubled spaces,
    // so these descriptions cannot be stored as they are. The name is adapted, while the profile
    // itself must come back equal.
    const std::string descriptions[] = {"", "  spaced   out  ", "tab\there", std::string(120, 'x')};
    for (std::string const& d : descriptions) {
        SCOPED_TRACE(d);
        const std::shared_ptr<const ZICC> icc = profile(d);
        auto meta = std::make_shared<ZImageMetaData>();
        meta->set_icc(icc);
        ZPngImageWriter w;
        w.set_meta_data(meta);
        ZGeneralPixelMap colour = imgtest::make_map(zpf_bgra8, k_colour);
        const std::string f = dir.file("named.png");
        ASSERT_EQ(write_code(w, f, colour), 0);
        expect_pngcheck_ok(f);
        ZPngImageReader r(loc(f));
        ASSERT_TRUE(r.get_meta_data()->inq_icc());
        EXPECT_TRUE(*r.get_meta_data()->inq_icc() == *icc);
    }
}

TEST(PngProfileName, IsAValidKeyword)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    // Control characters and the no-break space become spaces, runs of spaces shrink to one, the
    // ends are trimmed and the length is held to 79. The cut can expose a space: 78 k's, a space
    // and z make 80 characters, the first 79 end in that space, and 78 remain. The no-break
    // literal is split in two because \xa0 followed directly by b would be read as one longer hex
    // escape.
    const Case cases[] = {
        {"sRGB IEC61966-2.1", "sRGB IEC61966-2.1"},
        {"", "ICC profile"},
        {"   ", "ICC profile"},
        {"  a  b  ", "a b"},
        {"line\nbreak\x01", "line break"},
        {"caf\xe9", "caf\xe9"},           // Latin-1 letters stay
        {"no\xa0" "break", "no break"},   // the no-break space does not
        {std::string(100, 'k'), std::string(79, 'k')},
        {std::string(78, 'k') + " z", std::string(78, 'k')},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(std::string(static_cast<const char*>(ZPngImageWriter::s_png_profile_name(ZString(c.in.c_str())))),
                  c.out);
    }
}

TEST(PngRowPtrs, RowsTopFirstAndAlphaDropped)
{
    // Two rows of two 4-sample pixels, bottom row first in memory, 2 bytes
    // of padding per row.
    const unsigned char px[] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0};
    PngRowPtrs<unsigned char> keep;
    // The arguments are width, height, data, samples per pixel, bytes per row and whether to keep
    // alpha. With alpha kept the entries point straight into px, so px must outlive the object;
    // the top row starts at offset 10.
    ASSERT_TRUE(keep.setup_rows(2, 2, px, 4, 10, true));
    EXPECT_FALSE(keep.owns_rows);
    EXPECT_EQ(keep.get_rows()[0], px + 10);
    EXPECT_EQ(keep.get_rows()[1], px);

    PngRowPtrs<unsigned char> drop;
    // Dropping the fourth sample needs packed rows, so here they are copies the object owns. 11 12
    // 13 14 15 16 17 18 becomes 11 12 13 15 16 17; the order within a pixel stays as in memory.
    ASSERT_TRUE(drop.setup_rows(2, 2, px, 4, 10, false));
    EXPECT_TRUE(drop.owns_rows);
    const unsigned char* top = drop.get_rows()[0];
    EXPECT_EQ(std::vector<unsigned>(top, top + 6), (std::vector<unsigned>{11, 12, 13, 15, 16, 17}));

    const unsigned short px16[] = {1, 2, 3, 4, 9, 9, 9, 9};
    PngRowPtrs<unsigned short> s16;
    // The row size is in bytes for 16-bit samples too: 8 bytes are 4 shorts, here one pixel. The
    // second group of four is the top row.
    ASSERT_TRUE(s16.setup_rows(1, 2, px16, 4, 8, false));
    const unsigned short* t16 = s16.rows[0];
    EXPECT_EQ(std::vector<unsigned>(t16, t16 + 3), (std::vector<unsigned>{9, 9, 9}));
    EXPECT_EQ(s16.rows[1][2], 3);

    PngRowPtrs<unsigned char> bad;
    EXPECT_FALSE(bad.setup_rows(2, 2, px, 2, 10, false));
}

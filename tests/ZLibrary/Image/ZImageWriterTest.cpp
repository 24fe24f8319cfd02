// The writer frame: what reaches a format writer for each kind of map, the
// refused format, and the metadata handed to the format writers.
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageWriter.h"
#include "ZLibrary/Image/ZPixelMap.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Stands in for a real format writer: it encodes nothing and only records the arguments that the
// base class hands to write_image_data. The count in calls tells a refused image (0) from one
// passed on. The rows pointer is kept, not the pixels, so compare it only while the source map is
// alive.
class FakeWriter : public ZImageWriter
{
public:
    ZString inq_type_name() const override { return ZString("Fake"); }
    bool inq_alpha_supported() const override { return true; }
    void write_image_data(const ZFileLocation& l, int w, int h, const unsigned char* r, int spp, int bps,
                          int rb) override
    {
        ++calls;
        location = l;
        width = w;
        height = h;
        rows = r;
        samples = spp;
        bits = bps;
        row_bytes = rb;
    }
    int calls = 0;
    ZFileLocation location;
    int width = 0, height = 0, samples = 0, bits = 0, row_bytes = 0;
    const unsigned char* rows = nullptr;
};

// A pixel format with the samples per pixel and bits per sample that the format writer should be
// told for it.
struct FormatCase
{
    zpixelformat_t format;
    int samples;
    int bits;
};

class ZImageWriterFormatTest : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(ZImageWriterFormatTest, GeneralMapsPassTheirLayoutUnchanged)
{
    const FormatCase& c = GetParam();
    ZGeneralPixelMap m(5, 3, c.format);
    FakeWriter w;
    w.write_image(ZFileLocation("out.png", false), &m);
    ASSERT_EQ(1, w.calls);
    EXPECT_EQ(5, w.width);
    EXPECT_EQ(3, w.height);
    // Equal pointers show that the map's own storage is handed over, with no converted or flipped
    // copy in between.
    EXPECT_EQ(m.inq_data(), w.rows);
    EXPECT_EQ(c.samples, w.samples);
    EXPECT_EQ(c.bits, w.bits);
    EXPECT_EQ(m.inq_bytes_per_row(), w.row_bytes);
    EXPECT_EQ(ZUString(L"out.png"), w.location.inq_path());
}

// For zpf_bgrx8 the sample count is 3, while the row size is still compared with the map's own
// stride. A format writer therefore can't derive the pixel step from the sample count alone.
INSTANTIATE_TEST_SUITE_P(Formats, ZImageWriterFormatTest,
                         ::testing::Values(FormatCase{zpf_y8, 1, 8}, FormatCase{zpf_y16, 1, 16},
                                           FormatCase{zpf_bgra8, 4, 8}, FormatCase{zpf_bgra16, 4, 16},
                                           FormatCase{zpf_bgrx8, 3, 8} /* the unused byte is no sample */, FormatCase{zpf_yf, 1, 32},
                                           FormatCase{zpf_yd, 1, 64}, FormatCase{zpf_bgraf, 4, 32},
                                           FormatCase{zpf_bgrad, 4, 64}));

TEST(ZImageWriterTest, Rgb16IsRefusedBeforeTheFormatWriter)
{
    ZGeneralPixelMap m(2, 2, zpf_rgb16);
    FakeWriter w;
    try {
        // FAIL returns from the test instead of throwing, so the catch below can't swallow it.
        w.write_image(ZFileLocation("out.tif", false), &m);
        FAIL() << "nothing thrown";
    } catch (const ZImageRWError& e) {
        EXPECT_EQ(3, e.error_id);
    }
    // The count of 0 shows that the refusal came before any call of the format writer.
    EXPECT_EQ(0, w.calls);
}

TEST(ZImageWriterTest, StridedGeneralMapPassesItsStride)
{
    ZGeneralPixelMap big(10, 6, zpf_bgra8);
    // The part starts at column 2, row 1 and is 4 by 3. It keeps the stride of the big map, 10
    // pixels * 4 bytes = 40, and its first pixel lies 2 * 4 = 8 bytes into row 1.
    ZGeneralPixelMap part(&big, ZIntRect(ZIntVector2(2, 1), 4, 3));
    FakeWriter w;
    w.write_image(ZFileLocation("o.jpg", false), &part);
    EXPECT_EQ(4, w.width);
    EXPECT_EQ(3, w.height);
    EXPECT_EQ(40, w.row_bytes);
    EXPECT_EQ(big.inq_row(1) + 8, w.rows);
}

TEST(ZImageWriterTest, OlderMapsAreEightBitWithFourOrOneSamples)
{
    for (bool colour : {true, false}) {
        ZPixelMap m(ZPixelMapAttrs(7, 2, colour));
        FakeWriter w;
        w.write_image(ZFileLocation("o.jpg", false), &m);
        EXPECT_EQ(colour ? 4 : 1, w.samples);
        EXPECT_EQ(8, w.bits);
        EXPECT_EQ(7, w.width);
        // The stride is compared with the map's own value rather than with 7 times the sample
        // count, so the test makes no assumption about row padding.
        EXPECT_EQ(m.inq_bytes_per_row(), w.row_bytes);
        EXPECT_EQ(m.inq_data(), w.rows);
    }
}

TEST(ZImageWriterTest, MetadataPartsAreShared)
{
    FakeWriter w;
    EXPECT_FALSE(w.inq_write_alpha());
    EXPECT_FALSE(w.inq_exif());
    EXPECT_FALSE(w.inq_icc());
    EXPECT_FALSE(w.inq_iptc_data());
    auto meta = std::make_shared<ZImageMetaData>();
    meta->exif = std::make_shared<ZExifData>();
    meta->xmp_data = std::make_shared<ZData>(ZString("<x/>"));
    meta->extra_information = std::make_shared<ZImageExtraInformation>();
    w.set_meta_data(meta);
    // Raw pointers are compared because equal contents would not prove sharing: the writer must
    // give out the same objects, not copies.
    EXPECT_EQ(meta->exif.get(), w.inq_exif().get());
    EXPECT_EQ(meta->xmp_data.get(), w.inq_xmp_data().get());
    EXPECT_EQ(meta->extra_information.get(), w.inq_extra_information().get());
    // The metadata was set without a profile, so this part stays empty while its neighbours are
    // filled.
    EXPECT_FALSE(w.inq_icc());
    w.set_write_alpha(true);
    EXPECT_TRUE(w.inq_write_alpha());
}

}  // namespace

/*
 * Feeds JPEG streams encoded in memory to ZJpgDataReader and compares its maps byte for byte with
 * a reference decode of the same stream. The header is read when the buffer is set, so the size is
 * known before any decode, and a refused buffer shows as size 0 by 0. A decode then uses the
 * stream up, which is why most tests build a new reader for each attempt. Warnings are caught by a
 * WarnCapture that must be alive before the call that raises them.
 */
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Image/ZJpgDataReader.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"
#include "tests/ZLibrary/Image/JpegTestSupport.h"

namespace {

ZData data_of(const jpgtest::Bytes& b)
{
    return ZData(b.data(), int(b.size()));
}

jpgtest::Bytes rgb_jpeg(int w, int h, bool progressive = false)
{
    return jpgtest::encode(w, h, 3, JCS_RGB, jpgtest::gradient_rgb(w, h), 95, progressive);
}

TEST(ZJpgDataReader, ReadsTheHeaderOnLoad)
{
    jpgtest::Bytes jpg = rgb_jpeg(21, 13);
    ZJpgDataReader r(data_of(jpg));
    EXPECT_EQ(r.inq_width(), 21);
    EXPECT_EQ(r.inq_height(), 13);
    EXPECT_TRUE(r.inq_colour());
}

// The stream is lossy, but both sides decode the same bytes, so the samples must be equal and no
// tolerance is needed. Baseline and progressive streams must give the same layout.
TEST(ZJpgDataReader, DecodesBottomUpAsBlueGreenRedOpaque)
{
    const int w = 21, h = 13;
    for (bool progressive : {false, true}) {
        jpgtest::Bytes jpg = rgb_jpeg(w, h, progressive);
        jpgtest::Decoded ref = jpgtest::decode(jpg);
        ASSERT_TRUE(ref.ok);
        ZJpgDataReader r(data_of(jpg));
        std::unique_ptr<ZPixelMap> m(r.decompress());
        ASSERT_TRUE(m) << "progressive " << progressive;
        ASSERT_TRUE(m->inq_colour());
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                const unsigned char* want = &ref.px[(size_t(row) * w + x) * 3];
                // Reference rows run top down, map rows bottom up: with h = 13, reference row 0 is
                // map row 12. The reference has 3 bytes per pixel in red, green, blue order, the
                // map 4 with blue first.
                const unsigned char* got = m->inq_row(h - 1 - row) + 4 * x;
                ASSERT_EQ(got[0], want[2]) << row << "," << x;
                ASSERT_EQ(got[1], want[1]);
                ASSERT_EQ(got[2], want[0]);
                ASSERT_EQ(got[3], 255);
            }
    }
}

// The reader reports a grey stream as not coloured, yet decodes it into four bytes per pixel with
// the grey value repeated three times and 255 in the fourth.
TEST(ZJpgDataReader, GreyImageGivesEqualSamples)
{
    const int w = 10, h = 6;
    std::vector<unsigned char> px(size_t(w * h));
    for (int i = 0; i < w * h; ++i)
        px[size_t(i)] = (unsigned char)(i * 4);
    jpgtest::Bytes jpg = jpgtest::encode(w, h, 1, JCS_GRAYSCALE, px);
    jpgtest::Decoded ref = jpgtest::decode(jpg);
    ZJpgDataReader r(data_of(jpg));
    EXPECT_FALSE(r.inq_colour());
    std::unique_ptr<ZPixelMap> m(r.decompress());
    ASSERT_TRUE(m);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const unsigned char* got = m->inq_row(h - 1 - row) + 4 * x;
            unsigned char want = ref.px[size_t(row) * w + x];
            EXPECT_EQ(got[0], want);
            EXPECT_EQ(got[1], want);
            EXPECT_EQ(got[2], want);
            EXPECT_EQ(got[3], 255);
        }
}

// A refused buffer must leave the reader in one consistent state: width and height 0, no map from
// decompress, and false from decompress_to_buffer. This covers streams that are broken as well as
// whole ones with 2, 4 or 5 components.
TEST(ZJpgDataReader, RefusedInputsLeaveNoSize)
{
    std::vector<unsigned char> px4(8 * 8 * 4, 100), px2(8 * 8 * 2, 50);
    jpgtest::Bytes good = rgb_jpeg(8, 8);
    jpgtest::Bytes huge = good;
    ASSERT_TRUE(jpgtest::patch_frame_size(huge, 60000, 60000));
    jpgtest::Bytes bad_magic = good;
    // The second byte of the start marker FF D8 is changed, and the rest of the stream stays good.
    bad_magic[1] = 0xD9;
    struct Case
    {
        const char* name;
        jpgtest::Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"cmyk", jpgtest::encode(8, 8, 4, JCS_CMYK, px4)},
        {"two components", jpgtest::encode(8, 8, 2, JCS_UNKNOWN, px2)},
        {"five components", jpgtest::synthetic_components(8, 8, 5)},
        {"huge frame", huge},
        {"not a jpeg", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
        {"wrong start marker", bad_magic},
        {"header cut short", jpgtest::Bytes(good.begin(), good.begin() + 30)},
        {"start marker only", {0xFF, 0xD8}},
    };
    imgtest::WarnCapture warn;  // premature-end warnings are expected here
    for (const Case& c : cases) {
        // If an encoding helper failed and returned nothing, its case would pass as a second
        // "empty" one. This check stops that.
        if (std::string(c.name) != "empty") {
            ASSERT_FALSE(c.bytes.empty()) << c.name;
        }
        ZJpgDataReader r(data_of(c.bytes));
        EXPECT_EQ(r.inq_width(), 0) << c.name;
        EXPECT_EQ(r.inq_height(), 0) << c.name;
        EXPECT_EQ(r.decompress(), nullptr) << c.name;
        ZPixelMap m(ZPixelMapAttrs(8, 8, true));
        // This call gets a bare pointer with no size, so the refusal has to come from the reader's
        // own state.
        EXPECT_FALSE(r.decompress_to_buffer(m.inq_data())) << c.name;
    }
}

TEST(ZJpgDataReader, ANewBufferReplacesTheOld)
{
    jpgtest::Bytes a = rgb_jpeg(8, 4), b = rgb_jpeg(5, 7);
    ZJpgDataReader r(data_of(a));
    EXPECT_TRUE(r.set_jpg_buffer(b.data(), int(b.size())));
    EXPECT_EQ(r.inq_width(), 5);
    EXPECT_EQ(r.inq_height(), 7);
    std::unique_ptr<ZPixelMap> m(r.decompress());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->inq_width(), 5);
    imgtest::WarnCapture warn;
    // Ten bytes are too few to hold the frame header. The failed buffer must also drop the earlier
    // one: the size goes to 0 and does not stay at 5 by 7.
    EXPECT_FALSE(r.set_jpg_buffer(a.data(), 10));
    EXPECT_EQ(r.inq_width(), 0);
    EXPECT_EQ(r.decompress(), nullptr);
}

TEST(ZJpgDataReader, TheReaderKeepsItsOwnCopy)
{
    jpgtest::Bytes jpg = rgb_jpeg(8, 8);
    std::unique_ptr<ZJpgDataReader> r;
    {
        ZData d = data_of(jpg);
        r.reset(new ZJpgDataReader(d));
        // Wiping the bytes, and then destroying d at the end of the block, means that the decode
        // below can succeed only from bytes the reader holds itself.
        std::memset(d.inq_data(), 0, size_t(d.inq_nbytes()));
    }
    std::unique_ptr<ZPixelMap> m(r->decompress());
    EXPECT_TRUE(m);
}

TEST(ZJpgDataReader, ADecodeConsumesTheStream)
{
    jpgtest::Bytes jpg = rgb_jpeg(8, 8);
    ZJpgDataReader r(data_of(jpg));
    std::unique_ptr<ZPixelMap> first(r.decompress());
    ASSERT_TRUE(first);
    // The first decode used up the stream, so both forms of decompress must now fail, and close
    // must still report success.
    std::unique_ptr<ZPixelMap> second(r.decompress());
    EXPECT_FALSE(second);
    ZPixelMap m(ZPixelMapAttrs(8, 8, true));
    EXPECT_FALSE(r.decompress(&m));
    EXPECT_TRUE(r.close());
}

TEST(ZJpgDataReader, DecodesIntoAMatchingColourMap)
{
    jpgtest::Bytes jpg = rgb_jpeg(12, 9);
    // The map belongs to the caller and outlives the temporary reader that made it.
    std::unique_ptr<ZPixelMap> ref(ZJpgDataReader(data_of(jpg)).decompress());
    ASSERT_TRUE(ref);
    ZJpgDataReader r(data_of(jpg));
    ZPixelMap m(ZPixelMapAttrs(12, 9, true));
    // Clearing the target first gives any row the decode failed to write a known wrong content for
    // the comparison below.
    std::memset(m.inq_data(), 0, size_t(m.inq_bytes_per_row()) * 9);
    ASSERT_TRUE(r.decompress(&m));
    EXPECT_EQ(0, std::memcmp(m.inq_data(), ref->inq_data(), 12 * 9 * 4));
}

// The target must match exactly in size and be a colour map; having enough room is not sufficient,
// as the 13 by 10 case shows.
TEST(ZJpgDataReader, MismatchedTargetMapsWarnAndRefuse)
{
    jpgtest::Bytes jpg = rgb_jpeg(12, 9);
    struct Case
    {
        const char* name;
        ZPixelMapAttrs attrs;
    };
    const Case cases[] = {
        {"grey", ZPixelMapAttrs(12, 9, false)},
        {"one narrower", ZPixelMapAttrs(11, 9, true)},
        {"one lower", ZPixelMapAttrs(12, 8, true)},
        {"larger", ZPixelMapAttrs(13, 10, true)},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case makes the count of 1 apply to that case alone.
        imgtest::WarnCapture warn;
        ZJpgDataReader r(data_of(jpg));
        ZPixelMap m(c.attrs);
        EXPECT_FALSE(r.decompress(&m)) << c.name;
        EXPECT_EQ(warn.count(), 1) << c.name;
        EXPECT_TRUE(warn.has("", "ZJpgDataReader", 161)) << c.name;
        // The refusal does not consume the stream.
        std::unique_ptr<ZPixelMap> ok(r.decompress());
        EXPECT_TRUE(ok) << c.name;
    }
    imgtest::WarnCapture warn;
    ZJpgDataReader r(data_of(jpg));
    // A null target takes the same path as a mismatched one: a warning and false, with no crash.
    EXPECT_FALSE(r.decompress(nullptr));
    EXPECT_TRUE(warn.has("", "ZJpgDataReader", 161));
}

// Pixel data cut after a good header: what is there is decoded, the rest
// filled as the library does, with its premature-end warning reported.
TEST(ZJpgDataReader, TruncatedPixelDataDecodesWithAWarning)
{
    const int w = 64, h = 64;
    jpgtest::Bytes jpg = rgb_jpeg(w, h);
    long sos = jpgtest::find_marker(jpg, 0xDA);
    ASSERT_GT(sos, 0);
    // Keeps the whole header and a third of what follows from the start-of-scan marker on. With
    // the marker at 600 in a stream of 3600 bytes, 600 + 3000 / 3 = 1600 bytes remain.
    jpgtest::Bytes cut(jpg.begin(), jpg.begin() + sos + (long(jpg.size()) - sos) / 3);
    imgtest::WarnCapture warn;
    ZJpgDataReader r(data_of(cut));
    ASSERT_EQ(r.inq_width(), w);
    std::unique_ptr<ZPixelMap> m(r.decompress());
    ASSERT_TRUE(m);
    ASSERT_GE(warn.count(), 1);
    EXPECT_EQ(warn.reports[0].source, "ZJpgDataReader");
    EXPECT_EQ(warn.reports[0].line, 74);
    EXPECT_NE(warn.reports[0].text.find("Premature end"), std::string::npos) << warn.reports[0].text;
    // The top rows, decoded from data that was there, match a full decode.
    jpgtest::Decoded ref = jpgtest::decode(jpg);
    // The last map row is the top of the picture, which a baseline stream stores first, so it was
    // decoded from data before the cut.
    const unsigned char* got = m->inq_row(h - 1);
    EXPECT_EQ(got[0], ref.px[2]);
    EXPECT_EQ(got[2], ref.px[0]);
}

}  // namespace

/*
 * Compresses pixel maps with ZJpgDataWriter and decodes the result with an independent reference
 * decoder, or with ZJpgDataReader in the round trips. Maps are stored bottom row first with blue
 * first, while the stream is top row first with red first, so both the row and the sample order
 * must be turned round on the way. Compress either appends to a ZData given by the caller and
 * returns a bool, or returns a new ZData that the caller owns. JPEG is lossy, so samples are
 * compared within a tolerance.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Image/ZJpgDataReader.h"
#include "ZLibrary/Image/ZJpgDataWriter.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"
#include "tests/ZLibrary/Image/JpegTestSupport.h"

namespace {

jpgtest::Bytes bytes_of(const ZData& d)
{
    return jpgtest::Bytes(d.inq_data(), d.inq_data() + d.inq_nbytes());
}

// Colour map whose memory row y holds the picture row height - 1 - y of a
// gradient: blue = x-based, green = picture-row based, red = 200.
std::unique_ptr<ZPixelMap> colour_map(int w, int h)
{
    std::unique_ptr<ZPixelMap> m(new ZPixelMap(ZPixelMapAttrs(w, h, true)));
    for (int y = 0; y < h; ++y) {
        unsigned char* r = m->inq_row(y);
        int pic_row = h - 1 - y;
        for (int x = 0; x < w; ++x) {
            // Spreads 0 to 255 over the full width: x = 0 gives 0 and x = w - 1 gives 255. The
            // divisors w - 1 and h - 1 mean that both sizes must be at least 2.
            r[4 * x] = (unsigned char)(x * 255 / (w - 1));
            r[4 * x + 1] = (unsigned char)(pic_row * 255 / (h - 1));
            r[4 * x + 2] = 200;
            // A three-component JPEG has no place for the fourth byte. The odd value 17 makes it
            // visible in the round trip that 255 comes back and not the stored byte.
            r[4 * x + 3] = 17;
        }
    }
    return m;
}

TEST(ZJpgDataWriter, ColourMapBecomesAnRgbJpegTopRowFirst)
{
    const int w = 40, h = 24;
    std::unique_ptr<ZPixelMap> map = colour_map(w, h);
    ZJpgDataWriter writer(95);
    ZData out;
    ASSERT_TRUE(writer.compress(map.get(), &out));
    jpgtest::Decoded d = jpgtest::decode(bytes_of(out));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    ASSERT_EQ(d.comps, 3);
    // Gathers the largest error over all samples, so a failure gives one message instead of
    // thousands.
    int worst = 0;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const unsigned char* got = &d.px[(size_t(row) * w + x) * 3];
            // Decoded row 0 is compared with the map's last row. A writer that forgot to flip
            // would fail on green, which changes from row to row.
            const unsigned char* src = map->inq_row(h - 1 - row) + 4 * x;
            worst = std::max(worst, std::abs(int(got[0]) - int(src[2])));  // red
            worst = std::max(worst, std::abs(int(got[1]) - int(src[1])));  // green
            worst = std::max(worst, std::abs(int(got[2]) - int(src[0])));  // blue
        }
    EXPECT_LE(worst, 8);
}

TEST(ZJpgDataWriter, RedTopRowIsTheFirstScanline)
{
    const int w = 16, h = 16;
    ZPixelMap map(ZPixelMapAttrs(w, h, true));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = map.inq_row(y) + 4 * x;
            // With h = 16 these are map rows 8 to 15, the upper half of the picture. A writer that
            // kept the memory order would start with blue.
            bool top = y >= h - 8;  // the top block of eight rows
            p[0] = top ? 0 : 255;
            p[1] = 0;
            p[2] = top ? 255 : 0;
            p[3] = 255;
        }
    ZData out;
    ASSERT_TRUE(ZJpgDataWriter(90).compress(&map, &out));
    jpgtest::Decoded d = jpgtest::decode(bytes_of(out));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.comps, 3);
    EXPECT_GT(d.px[0], 200);  // red
    EXPECT_LT(d.px[2], 60);   // little blue
    // Offset of the first pixel in the last scanline: 15 * 16 * 3 = 720. It comes from map row 0,
    // which is blue.
    size_t last = (size_t(h - 1) * w) * 3;
    EXPECT_LT(d.px[last], 60);
    EXPECT_GT(d.px[last + 2], 200);
}

TEST(ZJpgDataWriter, GreyMapBecomesAOneComponentJpeg)
{
    const int w = 9, h = 5;  // not a multiple of the block size
    ZPixelMap map(ZPixelMapAttrs(w, h, false));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            map.inq_row(y)[x] = (unsigned char)(20 * y + 5 * x);
    ZData out;
    ASSERT_TRUE(ZJpgDataWriter(100).compress(&map, &out));
    jpgtest::Decoded d = jpgtest::decode(bytes_of(out));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.comps, 1);
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            EXPECT_NEAR(d.px[size_t(row) * w + x], 20 * (h - 1 - row) + 5 * x, 3) << row << "," << x;
}

TEST(ZJpgDataWriter, AppendsToWhatTheOutputHolds)
{
    std::unique_ptr<ZPixelMap> map = colour_map(8, 8);
    ZData out;
    // The two bytes already in the output must survive, so the JPEG start marker FF D8 is expected
    // at offset 2 and the end marker FF D9 at the very end.
    out.append((const unsigned char*)"AB", 2);
    ASSERT_TRUE(ZJpgDataWriter(75).compress(map.get(), &out));
    // Must come before the index accesses, which would otherwise read outside a short buffer.
    ASSERT_GT(out.inq_nbytes(), 4);
    EXPECT_EQ(out.inq_data()[0], 'A');
    EXPECT_EQ(out.inq_data()[1], 'B');
    EXPECT_EQ(out.inq_data()[2], 0xFF);
    EXPECT_EQ(out.inq_data()[3], 0xD8);
    EXPECT_EQ(out.inq_data()[out.inq_nbytes() - 2], 0xFF);
    EXPECT_EQ(out.inq_data()[out.inq_nbytes() - 1], 0xD9);
}

TEST(ZJpgDataWriter, QualityReachesTheLibrary)
{
    std::unique_ptr<ZPixelMap> map = colour_map(64, 64);
    for (int y = 0; y < 64; ++y)  // some detail so that quality matters
        for (int x = 0; x < 64; ++x)
            map->inq_row(y)[4 * x + 2] = (unsigned char)((x * 37 + y * 91) & 0xFF);
    std::unique_ptr<ZData> low(ZJpgDataWriter(10).compress(map.get()));
    std::unique_ptr<ZData> high(ZJpgDataWriter(98).compress(map.get()));
    ASSERT_TRUE(low && high);
    // Asks for a factor of more than two, so that a small chance difference can't pass for an
    // effect of the quality setting.
    EXPECT_LT(low->inq_nbytes() * 2, high->inq_nbytes());
    EXPECT_EQ(ZJpgDataWriter(42).inq_quality(), 42);
}

// A stream longer than one 4096-byte chunk comes out whole and decodable.
TEST(ZJpgDataWriter, LongStreamsSurviveTheChunkChain)
{
    const int w = 300, h = 200;
    ZPixelMap map(ZPixelMapAttrs(w, h, true));
    // The fixed seed gives the same noise in each run, and unsigned arithmetic wraps by
    // definition. Noise compresses badly, which makes the stream long enough for this test.
    unsigned s = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 4 * w; ++x) {
            s = s * 1103515245u + 12345u;
            // Takes the top byte, since the low bits of such a generator repeat after short
            // periods.
            map.inq_row(y)[x] = (unsigned char)(s >> 24);
        }
    std::unique_ptr<ZData> out(ZJpgDataWriter(95).compress(&map));
    ASSERT_TRUE(out);
    // Makes sure that the stream really spans more than three chunks (over 12288 bytes); a shorter
    // one would not test the joining.
    ASSERT_GT(out->inq_nbytes(), 3 * 4096);
    jpgtest::Decoded d = jpgtest::decode(bytes_of(*out));
    ASSERT_TRUE(d.ok);
    // Lost or misplaced bytes between chunks can still decode to a full-sized picture, so the
    // decoder's warnings are checked too.
    EXPECT_EQ(d.warnings, 0);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
}

TEST(ZJpgDataWriter, FailuresWarnAndGiveNothing)
{
    imgtest::WarnCapture warn;
    ZPixelMap empty;  // no storage: 0 by 0
    ZData out;
    EXPECT_FALSE(ZJpgDataWriter(75).compress(&empty, &out));
    // A failed compress must leave the output as it was, here empty.
    EXPECT_EQ(out.inq_nbytes(), 0);
    ASSERT_EQ(warn.count(), 1);
    EXPECT_EQ(warn.reports[0].source, "ZJpgDataWriter");
    EXPECT_EQ(warn.reports[0].line, 222);
    EXPECT_FALSE(warn.reports[0].text.empty());
    EXPECT_EQ(ZJpgDataWriter(75).compress(&empty), nullptr);
    EXPECT_FALSE(ZJpgDataWriter(75).compress(nullptr, &out));
    EXPECT_EQ(ZJpgDataWriter(75).compress(nullptr), nullptr);
    // Each of the four failing calls, with an empty or a null map and with or without an output,
    // adds exactly one warning.
    EXPECT_EQ(warn.count(), 4);
}

TEST(ZJpgDataWriter, TooWideForJpegWarns)
{
    imgtest::WarnCapture warn;
    // JPEG stores the width in 16 bits, so 70000 can't be expressed. One grey row keeps the map
    // small, at 70000 bytes.
    ZPixelMap wide(ZPixelMapAttrs(70000, 1, false));
    std::memset(wide.inq_data(), 0, 70000);
    ZData out;
    EXPECT_FALSE(ZJpgDataWriter(75).compress(&wide, &out));
    EXPECT_EQ(out.inq_nbytes(), 0);
    EXPECT_TRUE(warn.count() == 1 && warn.reports[0].line == 222);
}

// Writer and reader together.
TEST(ZJpgDataRoundTrip, ColourComesBackInPlace)
{
    // Neither 33 nor 17 is a multiple of the 8 by 8 block, so partly filled blocks at the right
    // and bottom edges are covered.
    const int w = 33, h = 17;
    std::unique_ptr<ZPixelMap> map = colour_map(w, h);
    std::unique_ptr<ZData> jpg(ZJpgDataWriter(100).compress(map.get()));
    ASSERT_TRUE(jpg);
    ZJpgDataReader reader(*jpg);
    EXPECT_EQ(reader.inq_width(), w);
    EXPECT_EQ(reader.inq_height(), h);
    EXPECT_TRUE(reader.inq_colour());
    std::unique_ptr<ZPixelMap> back(reader.decompress());
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->inq_colour());
    ASSERT_EQ(back->inq_width(), w);
    ASSERT_EQ(back->inq_height(), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* a = map->inq_row(y) + 4 * x;
            const unsigned char* b = back->inq_row(y) + 4 * x;
            // Compares blue, green and red only. The fourth byte is not carried by the stream and
            // is checked on its own as 255.
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(a[i], b[i], 10) << x << "," << y << " sample " << i;
            EXPECT_EQ(b[3], 255);
        }
}

// The map goes in with one byte per pixel and comes back with four, because the in-memory reader
// widens grey to colour.
TEST(ZJpgDataRoundTrip, GreyComesBackAsEqualColourSamples)
{
    const int w = 12, h = 10;
    ZPixelMap map(ZPixelMapAttrs(w, h, false));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            map.inq_row(y)[x] = (unsigned char)(10 * x + 7 * y);
    std::unique_ptr<ZData> jpg(ZJpgDataWriter(100).compress(&map));
    ASSERT_TRUE(jpg);
    ZJpgDataReader reader(*jpg);
    EXPECT_FALSE(reader.inq_colour());
    std::unique_ptr<ZPixelMap> back(reader.decompress());
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->inq_colour());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* b = back->inq_row(y) + 4 * x;
            EXPECT_EQ(b[0], b[1]);
            EXPECT_EQ(b[1], b[2]);
            EXPECT_EQ(b[3], 255);
            // The row index is the same on both sides: the flip on writing and the flip on reading
            // cancel out.
            EXPECT_NEAR(b[0], map.inq_row(y)[x], 3);
        }
}

}  // namespace

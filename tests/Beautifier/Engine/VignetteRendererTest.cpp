// The vignette: its table's worked ends, geometry and far pixels by hand,
// the table and a vignetted face (8 and 16 bits) of astronaut.png against a
// numpy recomputation, bit for bit, and what it refuses.
#include "Beautifier/Engine/VignetteRenderer.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "tests/Beautifier/Engine/FaceCropTestSupport.h"
#include "tests/Beautifier/PixelOps/EyeTestSupport.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using imagingtest::append_f64;
using imagingtest::append_i32;
using imagingtest::bytes_of;

const char* const k_script = "tests/Beautifier/Engine/retouch_effects_reference.py";

}  // namespace

TEST(VignetteRendererTest, TableEndsAndGeometry)
{
    VignetteRenderer v;
    EXPECT_EQ(v.inq_table_entry(0), 0);
    v.prepare(1, 0, 0.7, ZF_Pixel(0.2, 0.4, 0.6, 1), 100, 50, 10, 20, 0, 0);
    // (tanh(-2) + 1) 127.5 and (tanh(3 sqrt(4095/4096) - 2) + 1) 127.5.
    EXPECT_EQ(v.inq_table_entry(0), 4);
    EXPECT_EQ(v.inq_table_entry(4095), 224);
    for (int i = 1; i < 4096; ++i)
        ASSERT_GE(v.inq_table_entry(i), v.inq_table_entry(i - 1)) << "darker outwards, at " << i;
    // (2 * 51^2 * 256 + 4094) / 4095; centre trunc(101 / 2 + 10), trunc(51 / 2 + 20).
    EXPECT_EQ(v.inq_normaliser(), 326u);
    EXPECT_EQ(v.inq_centre_x(), 60);
    EXPECT_EQ(v.inq_centre_y(), 45);
    EXPECT_DOUBLE_EQ(v.inq_aspect(), 2.0);
    EXPECT_EQ(v.inq_colour(), ZF_Pixel(0.2, 0.4, 0.6, 1)) << "stored unchanged";
    EXPECT_EQ(v.inq_index(60, 45), 0);
    // Along x: index (dx^2 256) / 326; along y the offset counts twice.
    EXPECT_EQ(v.inq_index(70, 45), 100 * 256 / 326);
    EXPECT_EQ(v.inq_index(60, 50), 100 * 256 / 326);
    EXPECT_EQ(v.inq_index(60 + 2000, 45), 4095) << "far pixels read the last entry";
    EXPECT_EQ(v.inq_index(std::numeric_limits<int>::max(), std::numeric_limits<int>::min()), 4095);

    // Centre -1 and 1 lie on the frame's edges.
    v.prepare(1, 0, 0.7, ZF_Pixel(0, 0, 0, 1), 100, 50, 10, 20, -1, 1);
    EXPECT_EQ(v.inq_centre_x(), 10);
    EXPECT_EQ(v.inq_centre_y(), 20 + 51);
}

TEST(VignetteRendererTest, StrengthZeroAndFarPixels)
{
    ZGeneralPixelMap map(40, 30, zpf_bgra8);
    imagingtest::draw_picture(&map, 5);
    const std::vector<unsigned char> before = bytes_of(map);
    VignetteRenderer v;
    v.prepare(0, 0.5, 0.4, ZF_Pixel(1, 0, 0, 1), 40, 30, 0, 0, 0, 0);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(v.inq_table_entry(i), 0);
    v.render(&map, map.inq_irect(), map.inq_irect());
    EXPECT_EQ(bytes_of(map), before) << "strength 0 changes nothing";

    // A centre far outside: every pixel reads entry 4095 (224): towards red
    // (stored third) by 224/256, alpha kept.
    v.prepare(1, 0, 0.7, ZF_Pixel(1, 0, 0, 1), 40, 30, 0, 0, 300, 300);
    ZGeneralPixelMap wide(40, 30, zpf_bgra16);
    imagingtest::draw_picture(&wide, 6);
    const ZGeneralPixelMap wide_before(wide), map_before(map);
    v.render(&map, map.inq_irect(), map.inq_irect());
    v.render(&wide, wide.inq_irect(), wide.inq_irect());
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const unsigned char* p = map.inq_pixel(x, y);
            const unsigned char* q = map_before.inq_pixel(x, y);
            ASSERT_EQ(p[0], (q[0] * 32) >> 8);
            ASSERT_EQ(p[2], (q[2] * 32 + 224 * 255) >> 8);
            ASSERT_EQ(p[3], q[3]);
            const std::uint16_t* r = wide.inq_row_as<std::uint16_t>(y) + 4 * x;
            const std::uint16_t* s = wide_before.inq_row_as<std::uint16_t>(y) + 4 * x;
            ASSERT_EQ(r[1], (s[1] * 32) >> 8);
            ASSERT_EQ(r[2], (s[2] * 32 + 224 * 65535) >> 8);
            ASSERT_EQ(r[3], s[3]);
        }
}

TEST(VignetteRendererTest, FaceMatchesNumpy)
{
    struct Case
    {
        bool wide;
        double strength, hardness, size, red, green, blue, cx, cy;
    };
    const Case cases[] = {{false, 1, 0, 0.7, 0.1, 0.05, 0.0, 0, 0},
                          {false, 0.8, 1.5, 0.3, 0.9, 0.8, 0.7, 0.3, -0.2},
                          {true, 1, 0.5, 0.5, 0.0, 0.0, 0.2, -0.1, 0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wide " << c.wide << " strength " << c.strength);
        ZGeneralPixelMap face;
        if (!facecroptest::face_crop(c.wide, &face))
            KYTEST_REQUIRE(false, "astronaut.png is not installed");
        const int w = face.inq_width(), h = face.inq_height();
        // The map is dest; the frame a little larger than dest, around it.
        const ZIntRect dest(ZIntVector2(60, 80), w, h);
        const int fw = w + 24, fh = h + 7, fl = 50, ft = 75;
        VignetteRenderer v;
        v.prepare(c.strength, c.hardness, c.size, ZF_Pixel(c.red, c.green, c.blue, 1), fw, fh, fl, ft, c.cx, c.cy);
        const ZIntRect band(ZIntVector2(dest.x0, dest.y0 + 30), w, 60);
        std::vector<unsigned char> in;
        append_i32(&in, 3);
        for (double d : {c.strength, c.hardness, c.size, c.red, c.green, c.blue})
            append_f64(&in, d);
        for (int i : {fw, fh, fl, ft})
            append_i32(&in, i);
        append_f64(&in, c.cx), append_f64(&in, c.cy);
        for (int i : {int(c.wide), w, h, dest.x0, dest.y0, band.x0, band.y0, band.x1, band.y1})
            append_i32(&in, i);
        const std::vector<unsigned char> before = bytes_of(face);
        in.insert(in.end(), before.begin(), before.end());
        v.render(&face, band, dest);
        EYETEST_RUN_REFERENCE(ref, k_script, in);
        const std::vector<unsigned char> got = bytes_of(face);
        ASSERT_EQ(ref.size(), 4096 + got.size());
        int table_differ = 0, differ = 0, changed = 0;
        for (int i = 0; i < 4096; ++i)
            table_differ += v.inq_table_entry(i) != ref[std::size_t(i)];
        for (std::size_t i = 0; i < got.size(); ++i)
            differ += got[i] != ref[4096 + i], changed += got[i] != before[i];
        EXPECT_EQ(table_differ, 0);
        EXPECT_EQ(differ, 0);
        EXPECT_GT(changed, 1000) << "the band is vignetted";
    }
}

TEST(VignetteRendererTest, RefusedInput)
{
    VignetteRenderer v;
    {
        HLXVisionLib::VQuietWarnings quiet;
        v.prepare(1, 0, 0.7, ZF_Pixel(0, 0, 0, 1), 0, 10, 0, 0, 0, 0);
        EXPECT_EQ(quiet.inq_count(), 1u);
    }
    EXPECT_EQ(v.inq_table_entry(4095), 0) << "an empty frame draws nothing";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    v.prepare(nan, nan, nan, ZF_Pixel(nan, nan, nan, 1), 10, 10, 0, 0, nan, nan);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(v.inq_table_entry(i), 0);
    v.prepare(5, 0, 0.7, ZF_Pixel(3, -2, 0.5, 1), 10, 10, 0, 0, 0, 0);
    EXPECT_EQ(v.inq_table_entry(4095), 255) << "weights held at a byte";
    ZGeneralPixelMap grey(10, 10, zpf_y8);
    facecroptest::fill_bytes(&grey, 9);
    {
        HLXVisionLib::VQuietWarnings quiet;
        v.render(&grey, grey.inq_irect(), grey.inq_irect());
        v.render(nullptr, grey.inq_irect(), grey.inq_irect());
        EXPECT_EQ(quiet.inq_count(), 2u);
    }
    EXPECT_EQ(grey.inq_pixel(9, 9)[0], 9);
    // Colour held in 0..1; a band reaching past the map is clipped.
    ZGeneralPixelMap map(10, 10, zpf_bgra8);
    facecroptest::fill_bytes(&map, 100);
    v.render(&map, ZIntRect(ZIntVector2(-50, -50), 200, 200), map.inq_irect());
    const unsigned char* p = map.inq_pixel(9, 9);
    const int t = v.inq_table_entry(v.inq_index(9, 9));
    EXPECT_EQ(p[0], (100 * (256 - t) + t * 127) >> 8);
    EXPECT_EQ(p[1], (100 * (256 - t)) >> 8);
    EXPECT_EQ(p[2], (100 * (256 - t) + t * 255) >> 8);
}

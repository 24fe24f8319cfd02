// The fast relight: its table's worked values and its blend rules by hand,
// the table and a relit band of astronaut.png's face against a numpy
// recomputation, bit for bit, and maps it refuses.
#include "Beautifier/Engine/FastRelight.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "tests/Beautifier/Engine/FaceCropTestSupport.h"
#include "tests/Beautifier/PixelOps/EyeTestSupport.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using imagingtest::append_f64;
using imagingtest::append_i32;
using imagingtest::bytes_of;

const char* const k_script = "tests/Beautifier/Engine/retouch_effects_reference.py";

struct LightCase
{
    double x, y, strength;
    bool gloss;
};

const LightCase k_lights[] = {
    {0, 0, 0, false}, {0.6, -0.4, 0.5, false}, {-1.5, 1.2, 1, false}, {4, 0, 0.2, false},
    {0.3, 0.8, 0.7, true}, {-0.2, -0.9, 0, true},
};

std::vector<unsigned char> light_input(int op, const LightCase& c)
{
    std::vector<unsigned char> in;
    append_i32(&in, op);
    append_f64(&in, c.x), append_f64(&in, c.y), append_f64(&in, c.strength);
    append_i32(&in, c.gloss ? 1 : 0);
    return in;
}

struct GlossScope
{
    explicit GlossScope(bool on) { FastRelight::s_gloss_relight = on; }
    ~GlossScope() { FastRelight::s_gloss_relight = false; }
};

void set_pixel(ZGeneralPixelMap* m, int x, int y, int b, int g, int r, int a)
{
    unsigned char* p = m->inq_pixel(x, y);
    p[0] = static_cast<unsigned char>(b), p[1] = static_cast<unsigned char>(g);
    p[2] = static_cast<unsigned char>(r), p[3] = static_cast<unsigned char>(a);
}

}  // namespace

TEST(FastRelightTest, TableWorkedValues)
{
    FastRelight relight;
    EXPECT_EQ(relight.inq_table_entry(32, 32), 128) << "a new table changes nothing";
    relight.set_relighting_params(0, 0, 0);
    // lz = 1, k = 0.3: trunc(128 + 38.4 (1 + 0.3^4 - 0.8)).
    EXPECT_EQ(relight.inq_table_entry(32, 32), 135);
    // Light from straight ahead is symmetric about the centre.
    for (int j = 1; j < 64; ++j)
        for (int i = 1; i < 64; ++i)
            ASSERT_EQ(relight.inq_table_entry(j, i), relight.inq_table_entry(64 - j, 64 - i)) << j << "," << i;

    // (4, 0) is shortened to (1, 0), lz = 0, like (2, 0) (k is 1 for both);
    // the centre's normal faces the viewer and gets no light:
    // trunc((0 + 0 - 0.8) 128 + 128) = 25.
    FastRelight a, b;
    a.set_relighting_params(4, 0, 0);
    b.set_relighting_params(2, 0, 0);
    EXPECT_EQ(a.inq_table_entry(32, 32), 25);
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(a.inq_table_entry(j, i), b.inq_table_entry(j, i)) << j << "," << i;
    // Lit from +x: the right of the table is brighter than the left.
    EXPECT_GT(a.inq_table_entry(32, 60), a.inq_table_entry(32, 4));
}

TEST(FastRelightTest, TableMatchesNumpy)
{
    for (const LightCase& c : k_lights) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.strength << " gloss " << c.gloss);
        GlossScope gloss(c.gloss);
        FastRelight relight;
        relight.set_relighting_params(c.x, c.y, c.strength);
        EYETEST_RUN_REFERENCE(ref, k_script, light_input(1, c));
        ASSERT_EQ(ref.size(), 4096u);
        int differ = 0;
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 64; ++i)
                differ += relight.inq_table_entry(j, i) != ref[std::size_t(j) * 64 + std::size_t(i)];
        EXPECT_EQ(differ, 0);
    }
}

TEST(FastRelightTest, NormalImageSize)
{
    struct Case { int w, h, level, nw, nh; };
    const Case cases[] = {{101, 50, 0, 51, 25}, {101, 50, 2, 13, 7}, {8, 8, 2, 1, 1}, {0, 5, 0, 0, 3}};
    FastRelight relight;
    for (const Case& c : cases) {
        const ZGeneralPixelMap* n = relight.inq_fast_relight_x_image(ZIntRect(ZIntVector2(7, 9), c.w, c.h), c.level);
        EXPECT_EQ(n->inq_width(), c.nw) << c.w << " at " << c.level;
        EXPECT_EQ(n->inq_height(), c.nh) << c.h << " at " << c.level;
        EXPECT_EQ(n->inq_pixelformat(), zpf_bgra8);
        EXPECT_EQ(FastRelight::inq_relight_image_mip(c.level), c.level + 1);
    }
    HLXVisionLib::VQuietWarnings quiet;
    const ZGeneralPixelMap* n = relight.inq_fast_relight_x_image(ZIntRect(ZIntVector2(0, 0), 10, 10), -3);
    EXPECT_EQ(n->inq_width(), 5) << "a negative level is held at 0";
    EXPECT_EQ(quiet.inq_count(), 1u);
}

// Weight rules at one pixel: 4 copies, 5 blends, 255 takes the lit value;
// a table entry of 160 lights a channel-0 value of 200 to 250.
TEST(FastRelightTest, BlendRules)
{
    FastRelight relight;
    int ti = -1, tj = -1;
    for (double s = 0; s <= 4 && ti < 0; s += 0.05) {
        relight.set_relighting_params(0.5, 0.3, s);
        for (int j = 0; j < 64 && ti < 0; ++j)
            for (int i = 0; i < 64 && ti < 0; ++i)
                if (relight.inq_table_entry(j, i) == 160)
                    ti = i, tj = j;
    }
    ASSERT_GE(ti, 0) << "no strength gives an entry of 160";
    // expected: channel 0 of a source of 200; white: of a white source,
    // whose lit value is held at 255 and whose blend loses a level.
    struct Case { int weight, expected, white; };
    const Case cases[] = {{255, 250, 255}, {128, 224, 254}, {4, 200, 255}, {0, 200, 255}, {5, 200, 254}};
    for (const Case& c : cases) {
        ZGeneralPixelMap* n = relight.inq_fast_relight_x_image(ZIntRect(ZIntVector2(0, 0), 2, 2), 0);
        set_pixel(n, 0, 0, 4 * ti + 3, 4 * tj + 1, c.weight, 0);
        ZGeneralPixelMap src(2, 2, zpf_bgra8), dst(2, 2, zpf_bgra8);
        facecroptest::fill_bytes(&src, 0);
        facecroptest::fill_bytes(&dst, 0);
        set_pixel(&src, 1, 1, 200, 100, 50, 7);
        set_pixel(&src, 0, 1, 255, 255, 255, 255);
        ZIntRect dest(ZIntVector2(30, 40), 2, 2), band = dest;
        relight.apply_relighting(&src, &dst, dest, band);
        const unsigned char* p = dst.inq_pixel(1, 1);
        EXPECT_EQ(p[0], c.expected) << "weight " << c.weight;
        EXPECT_EQ(p[3], 255) << "alpha";
        EXPECT_EQ(dst.inq_pixel(0, 1)[0], c.white) << "weight " << c.weight;
        if (c.weight <= 4) {
            EXPECT_TRUE(p[1] == 100 && p[2] == 50) << "weight " << c.weight << " copies";
        }
        // The factors draw towards 128 from blue to red.
        const int f1 = (5 * 160 + 128) / 6, f2 = (5 * f1 + 128) / 6;
        if (c.weight == 255) {
            EXPECT_EQ(p[1], std::min(255, (100 * f1) >> 7));
            EXPECT_EQ(p[2], std::min(255, (50 * f2) >> 7));
        }
    }
}

// A band of the face lit through a normal image whose weights fall off
// towards the face's edge (the outline's mask blurred at half resolution)
// and whose normals turn across the crop.
TEST(FastRelightTest, FaceBandMatchesNumpy)
{
    ZGeneralPixelMap face;
    if (!facecroptest::face_crop(false, &face))
        KYTEST_REQUIRE(false, "astronaut.png is not installed");
    const ZGeneralPixelMap mask = facecroptest::face_mask(false);
    const int w = face.inq_width(), h = face.inq_height();
    cv::Mat half(h / 2 + h % 2, w / 2 + w % 2, CV_8U);
    for (int y = 0; y < half.rows; ++y)
        for (int x = 0; x < half.cols; ++x)
            half.at<unsigned char>(y, x) = mask.inq_row(2 * y)[2 * x];
    cv::GaussianBlur(half, half, cv::Size(0, 0), 4);
    const LightCase light = {0.7, -0.5, 0.6, false};
    FastRelight relight;
    relight.set_relighting_params(light.x, light.y, light.strength);
    ZIntRect dest(ZIntVector2(100, 200), w, h);
    ZGeneralPixelMap* n = relight.inq_fast_relight_x_image(dest, 0);
    ASSERT_EQ(n->inq_width(), half.cols);
    for (int y = 0; y < half.rows; ++y)
        for (int x = 0; x < half.cols; ++x)
            set_pixel(n, x, y, 255 * x / half.cols, 255 * y / half.rows, half.at<unsigned char>(y, x), 0);

    ZGeneralPixelMap dst(face);
    ZIntRect band(ZIntVector2(dest.x0 + 3, dest.y0 + 20), w - 9, 70);
    relight.apply_relighting(&face, &dst, dest, band);

    std::vector<unsigned char> in = light_input(2, light);
    append_i32(&in, w), append_i32(&in, h);
    const std::vector<unsigned char> nb = bytes_of(*n), sb = bytes_of(face);
    in.insert(in.end(), nb.begin(), nb.end());
    in.insert(in.end(), sb.begin(), sb.end());
    append_i32(&in, 3), append_i32(&in, 20), append_i32(&in, w - 6), append_i32(&in, 90);
    EYETEST_RUN_REFERENCE(ref, k_script, in);
    const std::vector<unsigned char> got = bytes_of(dst);
    ASSERT_EQ(ref.size(), got.size());
    int differ = 0, changed = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        differ += got[i] != ref[i], changed += got[i] != sb[i];
    EXPECT_EQ(differ, 0);
    EXPECT_GT(changed, 2000) << "the face is relit";
}

TEST(FastRelightTest, RefusedAndClippedMaps)
{
    FastRelight relight;
    relight.set_relighting_params(1, 0, 1);
    ZIntRect dest(ZIntVector2(0, 0), 8, 8), band = dest;
    ZGeneralPixelMap grey(8, 8, zpf_y8), other(8, 8, zpf_y8);
    facecroptest::fill_bytes(&grey, 90);
    facecroptest::fill_bytes(&other, 10);
    {
        HLXVisionLib::VQuietWarnings quiet;
        relight.apply_relighting(&grey, &other, dest, band);
        relight.apply_relighting(nullptr, &other, dest, band);
        EXPECT_EQ(quiet.inq_count(), 2u);
    }
    EXPECT_EQ(other.inq_pixel(3, 3)[0], 10) << "a grey map is left alone";

    // No normal image yet, and a band reaching past the maps: copies within
    // the maps.
    ZGeneralPixelMap src(8, 8, zpf_bgra8), dst(8, 8, zpf_bgra8);
    facecroptest::fill_bytes(&src, 77);
    facecroptest::fill_bytes(&dst, 0);
    ZIntRect wide(ZIntVector2(-5, -5), 40, 40);
    relight.apply_relighting(&src, &dst, dest, wide);
    EXPECT_EQ(dst.inq_pixel(7, 7)[0], 77);
    EXPECT_EQ(dst.inq_pixel(0, 0)[3], 255);
    // A normal image smaller than the band: pixels beyond it are copied.
    ZGeneralPixelMap* n = relight.inq_fast_relight_x_image(ZIntRect(ZIntVector2(0, 0), 4, 4), 0);
    facecroptest::fill_bytes(n, 255);
    facecroptest::fill_bytes(&dst, 0);
    relight.apply_relighting(&src, &dst, dest, band);
    EXPECT_EQ(dst.inq_pixel(7, 7)[0], 77) << "beyond the normal image";
    EXPECT_NE(dst.inq_pixel(0, 0)[0], 77) << "within it, lit";
}

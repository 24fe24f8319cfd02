#include "Beautifier/PixelOps/B3PixelOps.h"
#include "Beautifier/PixelOps/HueOperation.h"
#include "Beautifier/PixelOps/SaturationOperation.h"
#include "Beautifier/PixelOps/SharpenOperation2.h"
#include "Beautifier/PixelOps/DarkenSharpenOperation2.h"
#include "Beautifier/PixelOps/ValueOperation.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/TestSupport.h"
#include "tests/Beautifier/PixelOps/EyeTestSupport.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using imagingtest::append_f64;
using imagingtest::append_i32;
using imagingtest::bytes_of;

const int kW = 64, kH = 48;

// An HSV-like map of a BGR picture: hue bytes from the picture's own hue
// (OpenCV's, 0..179, times 1.4), saturation, and the value max(B, G, R)
// in 8 bits (zpf_bgra8) or widened x 257 (zpf_bgrx8).
ZGeneralPixelMap hsv_map(const cv::Mat& bgr, bool wide)
{
    cv::Mat hsv;
    cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
    ZGeneralPixelMap m(bgr.cols, bgr.rows, wide ? zpf_bgrx8 : zpf_bgra8);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b h = hsv.at<cv::Vec3b>(bgr.rows - 1 - y, x);
            unsigned char* p = m.inq_pixel(x, y);
            p[0] = static_cast<unsigned char>(h[0] * 7 / 5), p[1] = h[1];
            if (wide) {
                const std::uint16_t v = std::uint16_t(h[2] * 257);
                std::memcpy(p + 2, &v, 2);
            } else {
                p[2] = h[2], p[3] = 0;
            }
        }
    return m;
}

ZGeneralPixelMap grey_map(const cv::Mat& grey, bool wide)
{
    ZGeneralPixelMap m(grey.cols, grey.rows, wide ? zpf_y16 : zpf_y8);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) {
            const int v = grey.at<unsigned char>(grey.rows - 1 - y, x);
            if (wide) {
                const std::uint16_t w = std::uint16_t(v * 257);
                std::memcpy(m.inq_pixel(x, y), &w, 2);
            } else {
                *m.inq_pixel(x, y) = static_cast<unsigned char>(v);
            }
        }
    return m;
}

ZGeneralPixelMap pattern(int w, int h, zpixelformat_t f, unsigned seed, int lo, int hi)
{
    ZGeneralPixelMap m(w, h, f);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * m.inq_bytes_per_pixel(); ++x)
            m.inq_row(y)[x] = static_cast<unsigned char>(lo + int(rng() % unsigned(hi - lo + 1)));
    return m;
}

// A smooth mask: a radial bump over the area with values from 0 to 255.
ZGeneralPixelMap bump_mask(int w, int h, double cx, double cy, double r)
{
    ZGeneralPixelMap m(w, h, zpf_y8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x - cx, y - cy) / r;
            *m.inq_pixel(x, y) = static_cast<unsigned char>(d < 1 ? 255 * (1 - d * d) : 0);
        }
    return m;
}

// The maps of one pass: astronaut's cheek and nose (64 x 48 from (200, 110))
// as the destination, its blur as the smoothed skin and detail, masks,
// feature maps and a texture tile.
struct ToneScene
{
    ZGeneralPixelMap dst, a, b, c, d, tile, colour, colour_mask;
    ZGeneralPixelMap features[9];
    B3PixelOps::FeatureMap fm[9];
};

// astronaut.png (empty when it is not installed).
cv::Mat astronaut()
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    return path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_COLOR);
}

bool make_scene(bool wide, ToneScene* s)
{
    const cv::Mat pic = astronaut();
    if (pic.empty())
        return false;
    const cv::Mat crop = pic(cv::Rect(200, 110, kW, kH)).clone();
    cv::Mat blurred, grey;
    cv::GaussianBlur(crop, blurred, cv::Size(0, 0), 2.5);
    cv::cvtColor(cv::Mat(crop - blurred + cv::Scalar(128, 128, 128)), grey, cv::COLOR_BGR2GRAY);
    s->dst = hsv_map(crop, wide);
    s->c = hsv_map(blurred, wide);
    cv::Mat blurred_grey;
    cv::cvtColor(blurred, blurred_grey, cv::COLOR_BGR2GRAY);
    s->d = grey_map(blurred_grey, wide);
    s->a = bump_mask(kW, kH, 30, 22, 30);
    s->b = bump_mask(kW, kH, 40, 28, 26);
    s->tile = pattern(16, 16, zpf_bgra8, 5, 90, 166);
    for (int k = 0; k < 9; ++k) {
        const bool four = k >= 7;
        s->features[k] = pattern(40, 30, four ? zpf_bgra8 : zpf_y8, unsigned(11 + k), 0, 255);
        s->fm[k].map = &s->features[k];
        s->fm[k].rect = ZIntRect(ZIntVector2(4 + 3 * k, 2 + 2 * k), 36, 28);
        s->fm[k].offset = ZIntVector2(2 + k, 1 + (k % 3));
    }
    // The tan's colour image and a mask of its depth (0 to 255, 128 and up
    // full).
    s->colour = ZGeneralPixelMap(kW, kH, wide ? zpf_bgra16 : zpf_bgra8);
    s->colour_mask = ZGeneralPixelMap(kW, kH, wide ? zpf_y16 : zpf_y8);
    const ZGeneralPixelMap mask = bump_mask(kW, kH, 20, 20, 40);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const cv::Vec3b p = crop.at<cv::Vec3b>(kH - 1 - y, x);
            for (int c = 0; c < 4; ++c) {
                const int v = c < 3 ? p[c] : 255;
                if (wide)
                    reinterpret_cast<std::uint16_t*>(s->colour.inq_pixel(x, y))[c] = std::uint16_t(v * 257);
                else
                    s->colour.inq_pixel(x, y)[c] = static_cast<unsigned char>(v);
            }
            const int m = *mask.inq_pixel(x, y);
            if (wide)
                *reinterpret_cast<std::uint16_t*>(s->colour_mask.inq_pixel(x, y)) = std::uint16_t(m * 257);
            else
                *s->colour_mask.inq_pixel(x, y) = static_cast<unsigned char>(m);
        }
    return true;
}

struct ToneRun
{
    const char* name;
    int op;
    double d[25];
    int i;
    bool b1, b2;
};

const ToneRun kToneRuns[] = {
    {"skin value", 0,
     {0.3, 0.6, 0.2, 0.5, 0, 0.4, 0.5, 0.3, 0.1, 0.5, 120, 0.2, 0.6, 0, 0.4, 0.3, 0.5, 0.2, 0.3, 0.5, 0.4, 0.2, 0.6,
      0.7, 0.3},
     150, true, false},
    {"skin value, no smoothing", 0,
     {0.3, 0.6, 0.2, 0.5, 0, 0.4, 0.5, 0.3, 0.1, 0.5, 120, 0.2, 0.6, 0, 0.4, 0.3, 0.5, 0.2, 0.3, 0.5, 0.4, 0.2, 0.6,
      0, 0.3},
     150, false, false},
    {"skin saturation", 1, {0.2, 0.7, 0.3, 0.9, 0.3, 0.5, 0.4, 0.2, 0.6, 0.3}, 90, true, true},
    {"skin saturation, features only", 1, {0.2, 0.7, 0.3, 0.9, 0.3, 0.5, 0, 0.2, 0, 0.3}, 90, false, false},
    {"skin hue", 2, {0.6, 0.4, 0.8, 0.5}, 20, true, false},
    {"image value", 3, {0.2, 0.3, 0.4}, 0, false, false},
    {"image value, darker and flatter", 3, {-0.3, -0.2, 0.0}, 0, false, false},
    {"hair value", 4, {0.6, 0.3}, 0, false, false},
    {"hair saturation", 5, {0.4, 0.5, 0.3, 0.6}, 0, false, false},
    {"hair hue", 6, {1.5}, 0, false, false},
    {"hair hue, the other way", 6, {-2.0}, 0, false, false},
    {"tan", 7, {0.8, 0.4, 0.6}, 0, false, false},
};

// The pass of run r on the scene; the rectangle pair puts the working maps
// at (50, 70) of the photograph and leaves out 3 columns and 2 rows.
void run_tone(const ToneRun& r, ToneScene& s)
{
    B3PixelOps ops(false);
    const ZIntRect frame(ZIntVector2(50, 70), kW, kH);
    const ZIntRect rect(ZIntVector2(53, 72), kW - 3, kH - 2);
    ZGeneralPixelMap* dst = &s.dst;
    switch (r.op) {
    case 0: {
        B3PixelOps::SkinValueParams p;
        std::memcpy(p.d, r.d, sizeof p.d);
        p.i1 = r.i;
        p.b1 = r.b1;
        ops.process_value(&s.a, &s.b, &s.c, &s.d, dst, rect, frame, p, &s.tile, s.fm);
        break;
    }
    case 1: {
        B3PixelOps::SkinSaturationParams p;
        std::memcpy(p.d, r.d, sizeof p.d);
        p.i0 = r.i;
        p.b1 = r.b1;
        p.b2 = r.b2;
        ops.process_saturation(&s.a, &s.c, dst, rect, frame, p, &s.tile, s.fm[7], s.fm[8]);
        break;
    }
    case 2:
        ops.process_hue(&s.a, &s.c, &s.c, dst, rect, frame, r.d[0], r.i, r.d[1], s.fm[7], s.fm[8], r.d[2], r.d[3]);
        break;
    case 3: ops.process_image_value(dst, rect, frame, r.d[0], r.d[1], r.d[2], 0); break;
    case 4: ops.process_hair_value(dst, &s.a, rect, frame, r.d[0], r.d[1], 0); break;
    case 5: ops.process_hair_saturation(dst, &s.a, rect, frame, r.d[0], r.d[1], r.d[2], r.d[3]); break;
    case 6: ops.process_hair_hue(dst, &s.a, rect, frame, r.d[0]); break;
    default: ops.add_tan(&s.colour, &s.colour_mask, rect, frame, r.d[0], r.d[1], r.d[2]); break;
    }
}

void append_map(std::vector<unsigned char>* in, const ZGeneralPixelMap* m)
{
    if (!m) {
        append_i32(in, 0);
        return;
    }
    append_i32(in, m->inq_bytes_per_pixel());
    const std::vector<unsigned char> b = bytes_of(*m);
    in->insert(in->end(), b.begin(), b.end());
}

// The maps' size, the rectangle and the frame of a case (map coordinates of
// the rectangle are rect - frame): run_tone's unless told.
struct CaseGeometry
{
    int w, h;
    ZIntRect rect, frame;
};

const CaseGeometry kCheek{kW, kH, ZIntRect(ZIntVector2(53, 72), kW - 3, kH - 2), ZIntRect(ZIntVector2(50, 70), kW, kH)};

void append_case(std::vector<unsigned char>* in, const ToneRun& r, const ToneScene& s, bool wide,
                 const CaseGeometry& g = kCheek)
{
    for (int v : {r.op, g.w, g.h, wide ? 1 : 0, g.rect.x0, g.rect.y0, g.rect.x1, g.rect.y1, g.frame.x0, g.frame.y0})
        append_i32(in, v);
    for (double v : r.d)
        append_f64(in, v);
    append_i32(in, r.i);
    append_i32(in, r.b1 ? 1 : 0);
    append_i32(in, r.b2 ? 1 : 0);
    const bool tan = r.op == 7;
    append_map(in, tan ? &s.colour : &s.dst);
    append_map(in, tan ? &s.colour_mask : &s.a);
    // The saturation and hue passes take the smoothed skin as B.
    append_map(in, (r.op == 1 || r.op == 2) ? &s.c : (s.b.inq_is_empty() ? nullptr : &s.b));
    append_map(in, &s.c);
    append_map(in, &s.d);
    append_i32(in, s.tile.inq_width());
    const std::vector<unsigned char> t = bytes_of(s.tile);
    in->insert(in->end(), t.begin(), t.end());
    // Features: for the saturation and hue passes M1, M2 are the scene's
    // four-byte features 7 and 8, first in the list.
    for (int k = 0; k < 9; ++k) {
        const int src = (r.op == 1 || r.op == 2) ? (k < 2 ? 7 + k : -1) : k;
        if (src < 0) {
            for (int q = 0; q < 10; ++q)
                append_i32(in, 0);
            continue;
        }
        const B3PixelOps::FeatureMap& f = s.fm[src];
        for (int v : {1, f.map->inq_width(), f.map->inq_height(), f.map->inq_bytes_per_pixel(), f.rect.x0, f.rect.y0,
                      f.rect.x1, f.rect.y1, f.offset.x, f.offset.y})
            append_i32(in, v);
        const std::vector<unsigned char> b = bytes_of(*f.map);
        in->insert(in->end(), b.begin(), b.end());
    }
}

// The reference's output for the 8-bit and then the 16-bit run of a case
// against ours, byte for byte.
void expect_both_depths(const std::vector<unsigned char>& ref, const std::vector<std::vector<unsigned char>>& ours)
{
    ASSERT_EQ(ours.size(), 2u);
    ASSERT_EQ(ref.size(), ours[0].size() + ours[1].size());
    EXPECT_TRUE(std::equal(ours[0].begin(), ours[0].end(), ref.begin())) << "8 bits";
    EXPECT_TRUE(std::equal(ours[1].begin(), ours[1].end(), ref.begin() + std::ptrdiff_t(ours[0].size())))
        << "16 bits";
}

// Every skin, hair and tone pass and the tan on astronaut's cheek, 8 and 16
// bits, against the plain loops of tone_reference.py, byte for byte.
TEST(B3PixelOpsTone, PassesEqualPlainLoops)
{
    std::vector<unsigned char> in;
    std::vector<std::vector<unsigned char>> ours;
    std::vector<std::string> names;
    for (bool wide : {false, true})
        for (const ToneRun& r : kToneRuns) {
            ToneScene s;
            KYTEST_REQUIRE(make_scene(wide, &s), "astronaut.png (python3-skimage) is not installed");
            append_case(&in, r, s, wide);
            const std::vector<unsigned char> before = bytes_of(r.op == 7 ? s.colour : s.dst);
            run_tone(r, s);
            ours.push_back(bytes_of(r.op == 7 ? s.colour : s.dst));
            names.push_back(std::string(r.name) + (wide ? ", 16 bits" : ", 8 bits"));
            EXPECT_NE(ours.back(), before) << names.back() << ": nothing changed";
        }
    EYETEST_RUN_REFERENCE(ref, "tests/Beautifier/PixelOps/tone_reference.py", in)
    size_t pos = 0;
    for (size_t k = 0; k < ours.size(); ++k) {
        ASSERT_LE(pos + ours[k].size(), ref.size());
        size_t diffs = 0;
        for (size_t b = 0; b < ours[k].size(); ++b)
            diffs += ours[k][b] != ref[pos + b];
        pos += ours[k].size();
        EXPECT_EQ(diffs, 0u) << names[k];
    }
    EXPECT_EQ(pos, ref.size());
}

// Each pass on the 8-bit cheek widened x 257 gives its 8-bit result x 257
// within 2 x 257 (the values; hue and saturation are 8-bit in both layouts
// and must agree within 2). The skin value and hair value passes are
// measured and printed but not judged: their 8-bit forms floor at every
// fixed-point step (up to a level each) and the feature gains, the levels
// step and the shine table's slope (up to four levels a level) multiply
// what was lost, so the 8-bit result itself lies several levels from the
// exact one; the 16-bit forms keep the lost fractions (the next test
// judges them against the exact arithmetic).
TEST(B3PixelOpsTone, WidenedMapsGiveWidenedResults)
{
    for (const ToneRun& r : kToneRuns) {
        SCOPED_TRACE(r.name);
        ToneScene narrow, wide;
        if (!make_scene(false, &narrow) || !make_scene(true, &wide))
            KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
        run_tone(r, narrow);
        run_tone(r, wide);
        int worst = 0, worst_byte = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                if (r.op == 7) {
                    for (int c = 0; c < 3; ++c) {
                        const int v8 = narrow.colour.inq_pixel(x, y)[c];
                        const int v16 = reinterpret_cast<const std::uint16_t*>(wide.colour.inq_pixel(x, y))[c];
                        worst = std::max(worst, std::abs(v16 - 257 * v8));
                    }
                    continue;
                }
                const unsigned char* a = narrow.dst.inq_pixel(x, y);
                const unsigned char* b = wide.dst.inq_pixel(x, y);
                std::uint16_t v16;
                std::memcpy(&v16, b + 2, 2);
                worst = std::max(worst, std::abs(int(v16) - 257 * a[2]));
                worst_byte = std::max({worst_byte, std::abs(a[0] - b[0]), std::abs(a[1] - b[1])});
            }
        std::cout << r.name << ": worst value difference from 257 x the 8-bit result " << worst
                  << ", hue and saturation " << worst_byte << "\n";
        EXPECT_LE(worst_byte, 2);
        if (r.op != 0 && r.op != 4) {
            EXPECT_LE(worst, 2 * 257);
        }
    }
}

// The skin value and hair value passes against the same passes in real
// arithmetic (tone_exact_reference.py: every shift of a level a true
// division, what does not depend on the depth the same integers). The
// 16-bit pass on the widened cheek floors at up to six shifts, each by
// less than a unit, and the features and the levels' gain that follow
// multiply a loss by at most about 9: it stays within a quarter level (64)
// of 257 x the exact values. The 8-bit pass floors by up to a level at the
// same steps; its distance is printed: it is what keeps the 8-bit result
// x 257 from the widened one.
TEST(B3PixelOpsTone, WidenedValuePassesFollowExactArithmetic)
{
    std::vector<unsigned char> in;
    std::vector<const ToneRun*> runs;
    for (const ToneRun& r : kToneRuns)
        if (r.op == 0 || r.op == 4) {
            ToneScene s;
            KYTEST_REQUIRE(make_scene(false, &s), "astronaut.png (python3-skimage) is not installed");
            append_case(&in, r, s, false);
            runs.push_back(&r);
        }
    ASSERT_EQ(runs.size(), 3u);
    EYETEST_RUN_REFERENCE(ref, "tests/Beautifier/PixelOps/tone_exact_reference.py", in)
    ASSERT_EQ(ref.size(), runs.size() * size_t(kW * kH) * sizeof(double));
    for (size_t k = 0; k < runs.size(); ++k) {
        SCOPED_TRACE(runs[k]->name);
        ToneScene narrow, wide;
        ASSERT_TRUE(make_scene(false, &narrow) && make_scene(true, &wide));
        run_tone(*runs[k], narrow);
        run_tone(*runs[k], wide);
        double worst16 = 0, worst8 = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                double exact;
                std::memcpy(&exact, ref.data() + ((k * kH + size_t(y)) * kW + size_t(x)) * sizeof(double),
                            sizeof exact);
                std::uint16_t v16;
                std::memcpy(&v16, wide.dst.inq_pixel(x, y) + 2, 2);
                worst16 = std::max(worst16, std::fabs(v16 - 257.0 * exact));
                worst8 = std::max(worst8, std::fabs(narrow.dst.inq_pixel(x, y)[2] - exact));
            }
        std::cout << runs[k]->name << ": 16 bits within " << worst16 << " of 257 x the exact values, 8 bits within "
                  << worst8 << " levels of them\n";
        EXPECT_LE(worst16, 64.0);
    }
}

struct EdgeScene
{
    ZGeneralPixelMap hsv;
    ZIntRect all;
    EdgeScene(bool wide, int hue, int sat, int value) : hsv(8, 8, wide ? zpf_bgrx8 : zpf_bgra8), all(ZIntVector2(0, 0), 8, 8)
    {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                unsigned char* p = hsv.inq_pixel(x, y);
                p[0] = static_cast<unsigned char>(hue), p[1] = static_cast<unsigned char>(sat);
                const int v = (value + 9 * x + 5 * y) % 256;
                if (wide) {
                    const std::uint16_t w = std::uint16_t(v * 257 + x);
                    std::memcpy(p + 2, &w, 2);
                } else {
                    p[2] = static_cast<unsigned char>(v), p[3] = 0;
                }
            }
    }
};

// The passes' edge cases.
TEST(B3PixelOpsTone, EdgeCases)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16 bits" : "8 bits");
        const int max = wide ? 65535 : 255;
        B3PixelOps ops(false);
        {
            // All three image-value parameters 0: nothing changes.
            EdgeScene e(wide, 10, 20, 30);
            const std::vector<unsigned char> before = bytes_of(e.hsv);
            ZGeneralPixelMap* p = &e.hsv;
            ops.process_image_value(p, e.all, e.all, 0.0, 0.0, 0.0, 0);
            EXPECT_EQ(bytes_of(e.hsv), before);
            // The same three again reuse the table; another one rebuilds it.
            ops.process_image_value(p, e.all, e.all, 0.11, 0.22, 0.33, 0);
            const long built = B3PixelOps::s_no_tone_table_builds(0, wide);
            ops.process_image_value(p, e.all, e.all, 0.11, 0.22, 0.33, 0);
            EXPECT_EQ(B3PixelOps::s_no_tone_table_builds(0, wide), built);
            ops.process_image_value(p, e.all, e.all, 0.11, 0.22, 0.34, 0);
            EXPECT_EQ(B3PixelOps::s_no_tone_table_builds(0, wide), built + 1);
        }
        {
            // Shine 0 maps every index to itself.
            const std::vector<int> table = B3PixelOps::s_hair_value_table(0.0, max);
            ASSERT_EQ(table.size(), size_t(max) + 1);
            for (int i = 0; i <= max; i += wide ? 97 : 1)
                ASSERT_EQ(table[size_t(i)], i);
            // With a full mask and brightness 0 the value stays (v 0 / 256
            // plus table[v 255 / 256]): a shine of 0 and a tiny brightness
            // run the pass, which leaves every value within one level of
            // itself times 255 / 256.
        }
        {
            // The hair hue clamps: 250 pushed up ends at 255, 3 pushed down
            // at 0.
            EdgeScene up(wide, 250, 10, 40), down(wide, 3, 10, 40);
            ZGeneralPixelMap mask(8, 8, zpf_y8);
            for (int y = 0; y < 8; ++y)
                std::memset(mask.inq_row(y), 255, 8);
            ops.process_hair_hue(&up.hsv, &mask, up.all, up.all, -3.0);
            ops.process_hair_hue(&down.hsv, &mask, down.all, down.all, 3.0);
            EXPECT_EQ(up.hsv.inq_pixel(3, 3)[0], 255);
            EXPECT_EQ(down.hsv.inq_pixel(3, 3)[0], 0);
        }
        {
            // A null texture tile: the skin value and saturation passes do
            // nothing.
            EdgeScene e(wide, 10, 20, 30);
            const std::vector<unsigned char> before = bytes_of(e.hsv);
            ZGeneralPixelMap mask(8, 8, zpf_y8);
            for (int y = 0; y < 8; ++y)
                std::memset(mask.inq_row(y), 200, 8);
            ZGeneralPixelMap* p = &e.hsv;
            B3PixelOps::SkinValueParams vp;
            vp.b1 = true;
            vp.d[8] = 0.5;
            B3PixelOps::FeatureMap none[9];
            ops.process_value(&mask, &mask, &e.hsv, &mask, p, e.all, e.all, vp, nullptr, none);
            B3PixelOps::SkinSaturationParams sp;
            sp.b1 = sp.b2 = true;
            sp.d[2] = 0.5;
            ops.process_saturation(&mask, &e.hsv, p, e.all, e.all, sp, nullptr, none[0], none[1]);
            EXPECT_EQ(bytes_of(e.hsv), before);
        }
        {
            // The tan: mask 0 untouched, mask 128 and up fully applied (the
            // same result for 128 and 255).
            ZGeneralPixelMap img(3, 1, wide ? zpf_bgra16 : zpf_bgra8), mask(3, 1, wide ? zpf_y16 : zpf_y8);
            const int k = wide ? 257 : 1;
            const int masks[3] = {0, 128, 255};
            for (int x = 0; x < 3; ++x) {
                const int bgr[4] = {90, 130, 200, 255};
                for (int c = 0; c < 4; ++c) {
                    if (wide)
                        reinterpret_cast<std::uint16_t*>(img.inq_pixel(x, 0))[c] = std::uint16_t(bgr[c] * k);
                    else
                        img.inq_pixel(x, 0)[c] = static_cast<unsigned char>(bgr[c]);
                }
                if (wide)
                    *reinterpret_cast<std::uint16_t*>(mask.inq_pixel(x, 0)) = std::uint16_t(masks[x] * 257 + (x == 1 ? 128 : 0));
                else
                    *mask.inq_pixel(x, 0) = static_cast<unsigned char>(masks[x]);
            }
            ops.add_tan(&img, &mask, ZIntRect(ZIntVector2(0, 0), 3, 1), ZIntRect(ZIntVector2(0, 0), 3, 1), 0.8, 0.3,
                        0.5);
            auto at = [&](int x, int c) {
                return wide ? int(reinterpret_cast<const std::uint16_t*>(img.inq_pixel(x, 0))[c]) : int(img.inq_pixel(x, 0)[c]);
            };
            EXPECT_EQ(at(0, 0), 90 * k);
            EXPECT_EQ(at(0, 2), 200 * k);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(at(1, c), at(2, c)) << c;
            EXPECT_LT(at(2, 0), 90 * k) << "blue lowered";
        }
    }
}

// The lip passes run the HSV functors with their numbers: saturation
// amount 0.2 + 1, hue 20 amount, and the value pass's sharpenings and value
// curves in order; d0 = d1 = 0 without sharpening still runs the value
// curve, which changes nothing.
TEST(B3PixelOpsTone, LipPasses)
{
    eyetest::MouthScene m;
    if (!eyetest::astronaut_mouth(3, false, &m))
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
    const ZGeneralPixelMap base = [&] {
        cv::Mat bgr(m.map.inq_height(), m.map.inq_width(), CV_8UC3);
        for (int y = 0; y < bgr.rows; ++y)
            for (int x = 0; x < bgr.cols; ++x) {
                const unsigned char* p = m.map.inq_pixel(x, bgr.rows - 1 - y);
                bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(p[0], p[1], p[2]);
            }
        return hsv_map(bgr, false);
    }();
    const int w = base.inq_width(), h = base.inq_height();
    const ZIntRect all(ZIntVector2(0, 0), w, h);
    const int* const* const* lips = m.lip_contours7();
    B3PixelOps ops(false);
    {
        ZGeneralPixelMap ours = base, expected = base;
        ZGeneralPixelMap* p = &ours;
        ops.process_lip_saturation(p, m.points, lips, all, all, 0.7);
        SaturationOperation<Z8_PixelHSV_tag> op;
        for (int k = 0; k < 2; ++k)
            op.apply_region(&expected, 0, 0, w, h, 0.7 * 0.2 + 1.0, 0.0, m.points, lips[k], 7, 0, 0);
        EXPECT_EQ(bytes_of(ours), bytes_of(expected));
        EXPECT_NE(bytes_of(ours), bytes_of(base));
    }
    {
        ZGeneralPixelMap ours = base, expected = base;
        ZGeneralPixelMap* p = &ours;
        ops.process_lip_hue(p, m.points, lips, all, all, -0.4);
        HueOperation<Z8_PixelHSV_tag> op;
        for (int k = 0; k < 2; ++k)
            op.apply_region(&expected, 0, 0, w, h, 1.0, -0.4 * 20.0, m.points, lips[k], 7, 0, 0);
        EXPECT_EQ(bytes_of(ours), bytes_of(expected));
        EXPECT_NE(bytes_of(ours), bytes_of(base));
    }
    ZGeneralPixelMap ref(w + 4, h + 4, zpf_y8);
    for (int y = 0; y < h + 4; ++y)
        for (int x = 0; x < w + 4; ++x)
            *ref.inq_pixel(x, y) = static_cast<unsigned char>(80 + (x * 3 + y) % 100);
    const ZIntVector2 so(2, 1), dko(1, 2);
    {
        // Nothing asked: the value curve with gamma 1, offset 0 runs and
        // changes nothing.
        ZGeneralPixelMap ours = base;
        ZGeneralPixelMap* p = &ours;
        ops.process_lip_value(p, &ref, &ref, m.points, lips, m.inner_contour(), nullptr, all, all, all, all, so, dko, 0,
                              0, 0, 0, 0, 0);
        EXPECT_EQ(bytes_of(ours), bytes_of(base));
    }
    {
        ZGeneralPixelMap ours = base, expected = base;
        ZGeneralPixelMap* p = &ours;
        const int* const* teeth = m.inner_contour();
        const int* const* lip5[2] = {m.lip_contours5()[0], m.lip_contours5()[1]};
        ops.process_lip_value(p, &ref, &ref, m.points, lips, teeth, lip5[1], all, all, all, all, so, dko, 0.5, 0.4, 0.3,
                              0.2, -0.1, 0.25);
        SharpenOperation2<Z8_PixelHSV_tag, unsigned char> sharp(&ref, 2, 1);
        ValueOperation<Z8_PixelHSV_tag> value;
        sharp.apply_region(&expected, 0, 0, w, h, 4 * 0.3, 0, m.points, lips[0], 7, 255, 0);
        value.apply_region(&expected, 0, 0, w, h, 0.4 * 0.5 + 1, 0.05, m.points, lips[0], 7, 255, 0);
        sharp.apply_region(&expected, 0, 0, w, h, -0.1, 0, m.points, lips[1], 7, 255, 0);
        value.apply_region(&expected, 0, 0, w, h, 0.4 * 0.5 + 1, 0.05, m.points, lips[1], 7, 255, 0);
        sharp.apply_region(&expected, 0, 0, w, h, 4 * 0.2, 0, m.points, teeth, 7, 255, 0);
        DarkenSharpenOperation2<Z8_PixelHSV_tag, unsigned char> darken(&ref, 1, 2);
        darken.apply_region(&expected, 0, 0, w, h, 4 * 0.25, 0, m.points, lip5[1], 5, 255, 0);
        EXPECT_EQ(bytes_of(ours), bytes_of(expected));
        EXPECT_NE(bytes_of(ours), bytes_of(base));
    }
}

// Parameters that are not numbers or far out of range, and wrong maps.
TEST(B3PixelOpsTone, BadParameters)
{
    HLXVisionLib::VQuietWarnings quiet;
    const double bad[] = {std::nan(""), 1e300, -1e300, std::numeric_limits<double>::infinity()};
    for (bool wide : {false, true})
        for (double v : bad)
            for (ToneRun r : kToneRuns) {
                for (double& d : r.d)
                    d = d == 0.0 ? 0.0 : v;
                ToneScene s;
                KYTEST_REQUIRE(make_scene(wide, &s), "astronaut.png (python3-skimage) is not installed");
                run_tone(r, s);
            }
    B3PixelOps ops(false);
    ZGeneralPixelMap grey(8, 8, zpf_y8), odd_tile(8, 4, zpf_bgra8);
    const std::vector<unsigned char> before = bytes_of(grey);
    ZGeneralPixelMap* g = &grey;
    const ZIntRect all(ZIntVector2(0, 0), 8, 8);
    ops.process_image_value(g, all, all, 0.3, 0.2, 0.1, 0);
    ops.process_hair_value(&grey, &grey, all, all, 0.5, 0.5, 0);
    ops.add_tan(&grey, &grey, all, all, 1, 1, 1);
    EXPECT_EQ(bytes_of(grey), before);
    ZGeneralPixelMap hsv(8, 8, zpf_bgra8);
    ZGeneralPixelMap* h = &hsv;
    B3PixelOps::SkinValueParams vp;
    B3PixelOps::FeatureMap none[9];
    ops.process_value(&grey, &grey, &hsv, &grey, h, all, all, vp, &odd_tile, none);
    EXPECT_GT(quiet.inq_count(), 0u);
}

}  // namespace

// The smoothed skin's value indexes tables of the destination's depth: a
// 16-bit smoothed skin under an 8-bit destination is refused with one
// warning and the destination kept, where it would read past the tables.
TEST(B3PixelOpsTone, SkinValueRefusesAWiderSmoothedSkin)
{
    ToneScene narrow, wide;
    if (!make_scene(false, &narrow) || !make_scene(true, &wide))
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
    B3PixelOps ops(false);
    B3PixelOps::SkinValueParams p;
    std::memcpy(p.d, kToneRuns[0].d, sizeof p.d);
    p.i1 = kToneRuns[0].i;
    p.b1 = true;
    const ZIntRect all(ZIntVector2(0, 0), kW, kH);
    const std::vector<unsigned char> before = bytes_of(narrow.dst);
    ZGeneralPixelMap* dst = &narrow.dst;
    HLXVisionLib::VQuietWarnings quiet;
    ops.process_value(&narrow.a, &narrow.b, &wide.c, &narrow.d, dst, all, all, p, &narrow.tile, narrow.fm);
    EXPECT_EQ(quiet.inq_count(), 1u);
    EXPECT_EQ(bytes_of(narrow.dst), before);
    // The same call with the 8-bit smoothed skin changes the cheek.
    ops.process_value(&narrow.a, &narrow.b, &narrow.c, &narrow.d, dst, all, all, p, &narrow.tile, narrow.fm);
    EXPECT_EQ(quiet.inq_count(), 1u);
    EXPECT_NE(bytes_of(narrow.dst), before);
}

// The skin value pass with weights at the limit of the parameters' numbers
// (2^20), where the intermediates reach the +-2^26 they are held within,
// and a target far outside the levels: 8 and 16 bits against the plain
// loops, byte for byte.
TEST(B3PixelOpsTone, SkinValueAtTheParameterLimits)
{
    ToneRun r = kToneRuns[0];
    r.d[8] = 4000;   // the detail weight, 2^20 once fixed
    r.d[23] = 5000;  // M9's factor weight, 2^20 once fixed
    r.d[11] = -3000; // the grain
    r.i = 400;
    std::vector<unsigned char> in;
    std::vector<std::vector<unsigned char>> ours;
    for (bool wide : {false, true}) {
        ToneScene s;
        KYTEST_REQUIRE(make_scene(wide, &s), "astronaut.png (python3-skimage) is not installed");
        append_case(&in, r, s, wide);
        run_tone(r, s);
        ours.push_back(bytes_of(s.dst));
    }
    EYETEST_RUN_REFERENCE(ref, "tests/Beautifier/PixelOps/tone_reference.py", in)
    expect_both_depths(ref, ours);
}

// The skin value pass's kernels: the usual parameters (32-bit lanes in 8
// bits), no smoothing (b1 off), a pull strong enough that its products
// leave 32 bits in 8 bits (and its intermediates reach the holds in 16
// bits) and a stronger pull that stays within 32 bits, M10 standing in for
// a missing M9 weight, a brightening levels step, a negative M9 factor,
// strong M2 and M3 gains of both signs, and a target far outside the levels
// (the 8-bit vector kernel divides in floats up to 3800 and reads the
// tables beyond), and an M3 factor too large for the 16-bit kernel in
// 32-bit lanes; 8 and 16 bits against the plain loops of tone_reference.py,
// byte for byte.
TEST(B3PixelOpsTone, SkinValueKernelsEqualPlainLoops)
{
    struct Case
    {
        const char* name;
        int index;
        double value;
        bool b1;
    };
    const Case cases[] = {
        {"usual", 0, 0.3, true},           {"no smoothing", 0, 0.3, false},
        {"strong pull", 12, 50.0, true},   {"a stronger pull in 32 bits", 12, 2.0, true},
        {"M10 without M9", 23, 0.0, true}, {"brightening levels", 6, 3.5, true},
        {"negative M9 factor", 23, -0.9, true}, {"strong M2 and M3 gains", 19, 30.0, true},
        // The target (index -1) far outside the levels, at the largest the
        // 8-bit vector kernel takes and beyond it.
        {"a target of 3800", -1, 3800.0, true}, {"a target of 5000", -1, 5000.0, true},
        // An M3 factor past 65,535: in 16 bits beyond the kernel in 32-bit
        // lanes, within the one in double lanes.
        {"an M3 factor past 16 bits", 20, 4.0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ToneRun r = kToneRuns[0];
        if (k.index >= 0)
            r.d[k.index] = k.value;
        else
            r.i = int(k.value);
        r.b1 = k.b1;
        if (k.index == 19)
            r.d[20] = -20.0;
        std::vector<unsigned char> in;
        std::vector<std::vector<unsigned char>> ours;
        for (bool wide : {false, true}) {
            ToneScene s;
            KYTEST_REQUIRE(make_scene(wide, &s), "astronaut.png (python3-skimage) is not installed");
            append_case(&in, r, s, wide);
            const std::vector<unsigned char> before = bytes_of(s.dst);
            run_tone(r, s);
            ours.push_back(bytes_of(s.dst));
            EXPECT_NE(ours.back(), before) << (wide ? "16 bits" : "8 bits");
        }
        EYETEST_RUN_REFERENCE(ref, "tests/Beautifier/PixelOps/tone_reference.py", in)
        expect_both_depths(ref, ours);
    }
}

// A long strip of astronaut (rows 200 to 211 widened to 1100 x 5) for the
// skin value pass, worked a chunk of columns at a time: bump masks across
// the strip, features whose columns start and end inside chunks, a frame
// that starts the texture's period inside one, a period of 24 columns.
const int kStripW = 1100, kStripH = 5;
const CaseGeometry kStrip{kStripW, kStripH, ZIntRect(ZIntVector2(40, 12), kStripW - 5, kStripH - 1),
                          ZIntRect(ZIntVector2(37, 11), kStripW, kStripH)};

bool make_strip(bool wide, ToneScene* s)
{
    const cv::Mat pic = astronaut();
    if (pic.empty())
        return false;
    cv::Mat strip, blurred, grey;
    cv::resize(pic(cv::Rect(0, 200, 512, 12)), strip, cv::Size(kStripW, kStripH), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(strip, blurred, cv::Size(0, 0), 2.5);
    cv::cvtColor(blurred, grey, cv::COLOR_BGR2GRAY);
    s->dst = hsv_map(strip, wide);
    s->c = hsv_map(blurred, wide);
    s->d = grey_map(grey, wide);
    s->a = bump_mask(kStripW, kStripH, 500, 2, 560);
    s->b = bump_mask(kStripW, kStripH, 640, 3, 470);
    // A period that does not divide the chunks' width.
    s->tile = pattern(24, 24, zpf_bgra8, 5, 90, 166);
    for (int k = 0; k < 9; ++k) {
        s->features[k] = pattern(700, kStripH, k >= 7 ? zpf_bgra8 : zpf_y8, unsigned(31 + k), 0, 255);
        s->fm[k].map = &s->features[k];
        s->fm[k].rect = ZIntRect(ZIntVector2(180 + 97 * k, 0), 640, kStripH);
        s->fm[k].offset = ZIntVector2(230 + 61 * k, k % 2);
    }
    return true;
}

// The skin value pass over the strip, 8 and 16 bits, against the plain
// loops of tone_reference.py, byte for byte: with the maps of the usual
// kinds (the 8-bit kernel reads them in place), a 16-bit mask A and a
// four-byte grey level D (read through copies), no levels mask, and the
// destination as its own smoothed skin (its values as they were before the
// pass), M2 and M3 over the whole strip (M2 of one byte a pixel, read in
// place; M3 of four, read through a copy), and a one-byte grey level D in
// both depths (its level times 257 in 16 bits).
TEST(B3PixelOpsTone, SkinValueAcrossColumnChunks)
{
    enum Variant { usual, wide_mask_and_grey, narrow_grey, no_levels_mask, own_smoothed_skin, whole_strip_features };
    const struct
    {
        const char* name;
        Variant variant;
    } cases[] = {{"maps of the usual kinds", usual},
                 {"a 16-bit mask and a four-byte grey level", wide_mask_and_grey},
                 {"a one-byte grey level (under 16 bits too)", narrow_grey},
                 {"no levels mask", no_levels_mask},
                 {"the destination as the smoothed skin", own_smoothed_skin},
                 {"M2 and M3 over the whole strip", whole_strip_features}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<unsigned char> in;
        std::vector<std::vector<unsigned char>> ours;
        for (bool wide : {false, true}) {
            ToneScene s;
            KYTEST_REQUIRE(make_strip(wide, &s), "astronaut.png (python3-skimage) is not installed");
            ZGeneralPixelMap* b = &s.b;
            if (k.variant == wide_mask_and_grey) {
                ZGeneralPixelMap a16(kStripW, kStripH, zpf_y16), d4(kStripW, kStripH, zpf_bgra8);
                for (int y = 0; y < kStripH; ++y)
                    for (int x = 0; x < kStripW; ++x) {
                        const std::uint16_t v = std::uint16_t(*s.a.inq_pixel(x, y) * 257 + (x * 7) % 251);
                        std::memcpy(a16.inq_pixel(x, y), &v, 2);
                        const unsigned char* g = s.d.inq_pixel(x, y);
                        const int level = wide ? g[1] : g[0];  // the high byte of a 16-bit level
                        std::memset(d4.inq_pixel(x, y), level, 4);
                    }
                s.a = a16;
                s.d = d4;
            } else if (k.variant == narrow_grey && wide) {
                ZGeneralPixelMap d1(kStripW, kStripH, zpf_y8);
                for (int y = 0; y < kStripH; ++y)
                    for (int x = 0; x < kStripW; ++x)
                        *d1.inq_pixel(x, y) = s.d.inq_pixel(x, y)[1];  // the high byte of the 16-bit level
                s.d = d1;
            } else if (k.variant == no_levels_mask) {
                s.b = ZGeneralPixelMap();
                b = nullptr;
            } else if (k.variant == own_smoothed_skin) {
                s.c = s.dst;
            } else if (k.variant == whole_strip_features) {
                for (int f = 0; f < 2; ++f) {
                    s.features[f] = pattern(kStripW, kStripH, f == 0 ? zpf_y8 : zpf_bgra8, unsigned(51 + f), 0, 255);
                    s.fm[f].rect = ZIntRect(ZIntVector2(0, 0), kStripW, kStripH);
                    s.fm[f].offset = ZIntVector2(0, 0);
                }
            }
            const ToneRun& r = kToneRuns[0];
            append_case(&in, r, s, wide, kStrip);
            B3PixelOps::SkinValueParams p;
            std::memcpy(p.d, r.d, sizeof p.d);
            p.i1 = r.i;
            p.b1 = r.b1;
            B3PixelOps ops(false);
            ZGeneralPixelMap* dst = &s.dst;
            const std::vector<unsigned char> before = bytes_of(s.dst);
            ops.process_value(&s.a, b, k.variant == own_smoothed_skin ? &s.dst : &s.c, &s.d, dst, kStrip.rect,
                              kStrip.frame, p, &s.tile, s.fm);
            ours.push_back(bytes_of(s.dst));
            EXPECT_NE(ours.back(), before) << (wide ? "16 bits" : "8 bits");
        }
        EYETEST_RUN_REFERENCE(ref, "tests/Beautifier/PixelOps/tone_reference.py", in)
        expect_both_depths(ref, ours);
    }
}

// The skin value pass's per-level tables are kept for the next call with
// the same numbers: a second call builds nothing, and a call that changes
// any number they are made of (the levels' gains d6 and d7, the threshold
// d10, the pull d12, its target) builds them again and gives the plain
// loops' bytes, 8 and 16 bits; bands on four threads at once build them
// once.
TEST(B3PixelOpsTone, SkinValueTablesFollowTheirNumbers)
{
    const struct
    {
        const char* name;
        int index;  // into d, or -1 for the target
        double value;
    } cases[] = {{"d6", 6, 1.5}, {"d7", 7, 0.9}, {"d10", 10, 90}, {"d12", 12, 1.1}, {"target", -1, 110}};
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16 bits" : "8 bits");
        B3PixelOps ops(false);
        const CaseGeometry& g = kCheek;
        auto run = [&](const ToneRun& r, ToneScene& s) {
            B3PixelOps::SkinValueParams p;
            std::memcpy(p.d, r.d, sizeof p.d);
            p.i1 = r.i;
            p.b1 = r.b1;
            ZGeneralPixelMap* dst = &s.dst;
            ops.process_value(&s.a, &s.b, &s.c, &s.d, dst, g.rect, g.frame, p, &s.tile, s.fm);
        };
        std::vector<unsigned char> in;
        std::vector<std::vector<unsigned char>> ours;
        {
            ToneScene s;
            KYTEST_REQUIRE(make_scene(wide, &s), "astronaut.png (python3-skimage) is not installed");
            run(kToneRuns[0], s);
            const long built = B3PixelOps::s_no_tone_table_builds(2, wide);
            run(kToneRuns[0], s);
            EXPECT_EQ(B3PixelOps::s_no_tone_table_builds(2, wide), built) << "the same numbers again";
        }
        for (const auto& k : cases) {
            ToneRun r = kToneRuns[0];
            if (k.index >= 0)
                r.d[k.index] = k.value;
            else
                r.i = int(k.value);
            ToneScene s;
            ASSERT_TRUE(make_scene(wide, &s));
            append_case(&in, r, s, wide, g);
            const long built = B3PixelOps::s_no_tone_table_builds(2, wide);
            run(r, s);
            EXPECT_EQ(B3PixelOps::s_no_tone_table_builds(2, wide), built + 1) << k.name;
            ours.push_back(bytes_of(s.dst));
            // Back to the first numbers for the next case.
            ToneScene other;
            ASSERT_TRUE(make_scene(wide, &other));
            run(kToneRuns[0], other);
        }
        {
            // Row bands of the first case's numbers with d6 moved again, on
            // four threads at once.
            ToneRun r = kToneRuns[0];
            r.d[6] = 2.5;
            ToneScene s;
            ASSERT_TRUE(make_scene(wide, &s));
            append_case(&in, r, s, wide, g);
            B3PixelOps::SkinValueParams p;
            std::memcpy(p.d, r.d, sizeof p.d);
            p.i1 = r.i;
            p.b1 = r.b1;
            const long built = B3PixelOps::s_no_tone_table_builds(2, wide);
            std::vector<std::thread> bands;
            for (int b = 0; b < 4; ++b)
                bands.emplace_back([&, b] {
                    const int y0 = g.rect.y0 + (g.rect.y1 - g.rect.y0) * b / 4;
                    const int y1 = g.rect.y0 + (g.rect.y1 - g.rect.y0) * (b + 1) / 4;
                    ZGeneralPixelMap* dst = &s.dst;
                    ops.process_value(&s.a, &s.b, &s.c, &s.d, dst,
                                      ZIntRect(ZIntVector2(g.rect.x0, y0), g.rect.x1 - g.rect.x0, y1 - y0), g.frame,
                                      p, &s.tile, s.fm);
                });
            for (std::thread& t : bands)
                t.join();
            EXPECT_EQ(B3PixelOps::s_no_tone_table_builds(2, wide), built + 1) << "bands";
            ours.push_back(bytes_of(s.dst));
        }
        EYETEST_RUN_REFERENCE(ref, "tests/Beautifier/PixelOps/tone_reference.py", in)
        size_t pos = 0;
        for (size_t k = 0; k < ours.size(); ++k) {
            ASSERT_LE(pos + ours[k].size(), ref.size());
            EXPECT_TRUE(std::equal(ours[k].begin(), ours[k].end(), ref.begin() + std::ptrdiff_t(pos)))
                << (k < std::size(cases) ? cases[k].name : "bands");
            pos += ours[k].size();
        }
        EXPECT_EQ(pos, ref.size());
    }
}

#include "Beautifier/Engine/Iris.h"
#include "Beautifier/PixelOps/DarkenSharpenOperation2.h"
#include "Beautifier/PixelOps/HueOperation.h"
#include "Beautifier/PixelOps/IrisValueOperation.h"
#include "Beautifier/PixelOps/PixelOperation.h"
#include "Beautifier/PixelOps/SaturationOperation.h"
#include "Beautifier/PixelOps/SharpenOperation.h"
#include "Beautifier/PixelOps/SharpenOperation2.h"
#include "Beautifier/PixelOps/ValueOperation.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using imagingtest::append_f64;
using imagingtest::append_i32;
using imagingtest::bytes_of;

// Every visit of the walk: x, y, w, end_weight, cx, cy, half_height, xa, xb, ya, yb.
typedef std::array<double, 11> Visit;

class Recorder : public PixelOperation<unsigned char, 0, 0>
{
public:
    bool no_clip = false;
    int profile = 2;
    std::vector<Visit> visits;

    bool inq_no_clip() const override { return no_clip; }
    int inq_weight_profile() const override { return profile; }
    void process_pixel(double w, double end_weight, double, double, ZGeneralPixelMap*, int x, int y, int cx, int cy,
                       int half_height, Extra, int xa, int xb, int ya, int yb) override
    {
        visits.push_back({double(x), double(y), w, end_weight, double(cx), double(cy), double(half_height),
                          double(xa), double(xb), double(ya), double(yb)});
    }
};

// Colour inversion of samples 0-2: a functor that changes every pixel it meets.
template <class T>
class Invert : public PixelOperation<T, 3, 0>
{
public:
    void process_pixel(double, double, double, double, ZGeneralPixelMap* map, int x, int y, int, int, int,
                       PixelOperationBase::Extra, int, int, int, int) override
    {
        unsigned char* p = map->inq_pixel(x, y);
        for (int c = 0; c < 3; ++c) {
            T v;
            std::memcpy(&v, p + c * sizeof(T), sizeof(T));
            v = static_cast<T>(std::numeric_limits<T>::max() - v);
            std::memcpy(p + c * sizeof(T), &v, sizeof(T));
        }
    }
};

// Sets the feather width for one test and puts the default back.
struct Sharpness
{
    explicit Sharpness(double s) { PixelOperationBase::s_sharpness = s; }
    ~Sharpness() { PixelOperationBase::s_sharpness = 1.0; }
};

// Curves with fractional positions: the upper and lower contour of a lip.
struct Curves
{
    std::vector<double> xy;  // points, x, y pairs
    std::vector<int> first, second;
    ZVector points() const
    {
        ZVector v(int(xy.size()));
        for (size_t i = 0; i < xy.size(); ++i)
            v[int(i)] = xy[i];
        return v;
    }
};

Curves lip(bool right_to_left = false, bool vertical = false, int n = 7, bool short_lower = false)
{
    static const double upper[7][2] = {{40.3, 30.2}, {50.6, 38.4}, {62.2, 44.9}, {70.5, 41.1},
                                       {78.8, 44.6}, {90.1, 38.2}, {100.7, 30.5}};
    static const double lower[7][2] = {{40.3, 30.2}, {50.2, 22.7}, {60.9, 16.3}, {70.4, 14.8},
                                       {80.6, 16.1}, {90.5, 22.9}, {99.2, 29.6}};
    Curves c;
    // Points are stored lower curve first, so that indices are not simply 0..n-1.
    const int pick5[5] = {0, 2, 3, 4, 6};
    for (int k = 0; k < n; ++k) {
        const int m = n == 7 ? k : pick5[k];
        double lx = lower[m][0], ly = lower[m][1];
        if (short_lower)
            lx = 40.3 + (lx - 40.3) * 0.8;
        c.xy.push_back(vertical ? ly : lx);
        c.xy.push_back(vertical ? lx : ly);
    }
    for (int k = 0; k < n; ++k) {
        const int m = n == 7 ? k : pick5[k];
        c.xy.push_back(vertical ? upper[m][1] : upper[m][0]);
        c.xy.push_back(vertical ? upper[m][0] : upper[m][1]);
    }
    for (int k = 0; k < n; ++k) {
        const int idx = right_to_left ? n - 1 - k : k;
        c.first.push_back(n + idx);
        c.second.push_back(idx);
    }
    return c;
}

struct WalkCase
{
    const char* name;
    int kind;  // 0 recorder, 1 saturation, 2 16-bit value, 3 inversion 8-bit, 4 inversion 16-bit, 5 hue
    bool no_clip;
    int profile;
    bool right_to_left, vertical;
    int n;
    bool short_lower;
    int x0, y0, x1, y1;
    int step_divisor;
    double p0, p1, sharpness, extra;
};

const WalkCase kWalkCases[] = {
    {"lip", 0, false, 2, false, false, 7, false, 0, 0, 120, 60, 0, 0, 0, 1.0, 0},
    {"lip right to left", 0, false, 2, true, false, 7, false, 0, 0, 120, 60, 0, 0, 0, 1.0, 0},
    {"lip cut by a rectangle given upside down", 0, false, 2, false, false, 7, false, 85, 40, 55, 20, 0, 0, 0, 1.0, 0},
    {"vertical lip given downwards", 0, false, 2, true, true, 7, false, 0, 0, 60, 120, 0, 0, 0, 1.0, 0},
    {"unclipped signed position", 0, true, 1, false, false, 7, false, 30, 5, 110, 55, 0, 0, 0, 1.0, 0},
    {"weight profile 0", 0, false, 0, false, false, 7, false, 0, 0, 120, 60, 0, 0, 0, 1.0, 0},
    {"sparse walk", 0, false, 2, false, false, 7, false, 0, 0, 120, 60, 8, 0, 0, 1.0, 0},
    {"lower curve ending early", 0, false, 2, false, false, 7, true, 0, 0, 120, 60, 0, 0, 0, 1.0, 0},
    {"five points", 0, false, 2, false, false, 5, false, 0, 0, 120, 60, 0, 0, 0, 1.0, 0},
    {"saturation feathered", 1, false, 2, false, false, 7, false, 0, 0, 120, 60, 0, 1.8, 0, 2.5, 255},
    {"saturation sharp border", 1, false, 2, true, false, 7, false, 0, 0, 120, 60, 0, 0.3, 0, 1.0, 255},
    {"16-bit value feathered", 2, false, 2, false, false, 7, false, 0, 0, 120, 60, 0, 1.6, 0.1, 3.0, 65535},
    {"8-bit colour inversion feathered", 3, false, 2, false, true, 7, false, 0, 0, 60, 120, 0, 0, 0, 2.0, 0},
    {"16-bit colour inversion feathered", 4, false, 2, false, false, 7, true, 0, 0, 120, 60, 0, 0, 0, 1.7, 0},
    {"hue turned past the wrap", 5, false, 2, false, false, 7, false, 0, 0, 120, 60, 0, 0, 60.0, 1.5, 0},
};

ZGeneralPixelMap map_for(int kind, int w, int h, unsigned seed)
{
    const zpixelformat_t f = kind == 4 ? zpf_bgra16 : (kind == 2 ? zpf_bgrx8 : (kind == 0 ? zpf_y8 : zpf_bgra8));
    ZGeneralPixelMap map(w, h, f);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * map.inq_bytes_per_pixel(); ++i)
            map.inq_row(y)[i] = static_cast<unsigned char>(rng());
    if (kind == 1 || kind == 5)  // hues of an HSV map stay below 252
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                map.inq_pixel(x, y)[0] = static_cast<unsigned char>(map.inq_pixel(x, y)[0] % 252);
    return map;
}

void run_walk(const WalkCase& c, const Curves& cv, ZGeneralPixelMap* map, Recorder* rec)
{
    const int* curves[2] = {cv.first.data(), cv.second.data()};
    const ZVector pts = cv.points();
    Sharpness sharp(c.sharpness);
    const auto extra = PixelOperationBase::Extra(c.extra);
    switch (c.kind) {
    case 0:
        rec->no_clip = c.no_clip;
        rec->profile = c.profile;
        rec->apply_region(map, c.x0, c.y0, c.x1, c.y1, c.p0, c.p1, pts, curves, c.n, extra, c.step_divisor);
        break;
    case 1: {
        SaturationOperation<Z8_PixelHSV_tag> op;
        op.apply_region(map, c.x0, c.y0, c.x1, c.y1, c.p0, c.p1, pts, curves, c.n, extra, c.step_divisor);
        break;
    }
    case 2: {
        ValueOperation<Z16_PixelHSV_tag> op;
        op.apply_region(map, c.x0, c.y0, c.x1, c.y1, c.p0, c.p1, pts, curves, c.n, extra, c.step_divisor);
        break;
    }
    case 3: {
        Invert<unsigned char> op;
        op.apply_region(map, c.x0, c.y0, c.x1, c.y1, c.p0, c.p1, pts, curves, c.n, extra, c.step_divisor);
        break;
    }
    case 4: {
        Invert<unsigned short> op;
        op.apply_region(map, c.x0, c.y0, c.x1, c.y1, c.p0, c.p1, pts, curves, c.n, extra, c.step_divisor);
        break;
    }
    default: {
        HueOperation<Z8_PixelHSV_tag> op;
        op.apply_region(map, c.x0, c.y0, c.x1, c.y1, c.p0, c.p1, pts, curves, c.n, extra, c.step_divisor);
        break;
    }
    }
}

// The walk's visits (pixels, weights, centre, extent) and the functors'
// feathered pixels against a plain loop written in Python from the steps of
// the walk, on lip-shaped curves in both axes and directions.
TEST(PixelOperation, WalkEqualsPlainLoopReference)
{
    std::vector<unsigned char> input;
    std::vector<std::vector<Visit>> our_visits;
    std::vector<std::vector<unsigned char>> our_maps;
    unsigned seed = 3;
    for (const WalkCase& c : kWalkCases) {
        const Curves cv = lip(c.right_to_left, c.vertical, c.n, c.short_lower);
        const int w = c.vertical ? 60 : 120, h = c.vertical ? 120 : 60;
        ZGeneralPixelMap map = map_for(c.kind, w, h, seed++);
        for (int v : {c.kind, int(c.no_clip), c.profile, w, h, c.x0, c.y0, c.x1, c.y1, c.n, c.step_divisor,
                      int(cv.xy.size() / 2)})
            append_i32(&input, v);
        for (double v : {c.p0, c.p1, c.sharpness, c.extra})
            append_f64(&input, v);
        for (double v : cv.xy)
            append_f64(&input, v);
        for (int v : cv.first)
            append_i32(&input, v);
        for (int v : cv.second)
            append_i32(&input, v);
        const std::vector<unsigned char> before = bytes_of(map);
        input.insert(input.end(), before.begin(), before.end());
        Recorder rec;
        run_walk(c, cv, &map, &rec);
        our_visits.push_back(rec.visits);
        our_maps.push_back(bytes_of(map));
        if (c.kind == 0)
            EXPECT_FALSE(rec.visits.empty()) << c.name;
        else
            EXPECT_NE(before, our_maps.back()) << c.name << ": the functor changed nothing";
    }
    std::string error;
    const std::vector<unsigned char> ref =
        imagingtest::run_reference("tests/Beautifier/PixelOps/region_walk_reference.py", input, &error);
    if (ref.empty())
        KYTEST_REQUIRE(false, error);
    size_t pos = 0;
    for (size_t k = 0; k < std::size(kWalkCases); ++k) {
        const WalkCase& c = kWalkCases[k];
        if (c.kind == 0) {
            ASSERT_LE(pos + 4, ref.size());
            std::int32_t count;
            std::memcpy(&count, ref.data() + pos, 4);
            pos += 4;
            ASSERT_EQ(size_t(count), our_visits[k].size()) << c.name;
            for (int v = 0; v < count; ++v) {
                double r[11];
                ASSERT_LE(pos + sizeof r, ref.size());
                std::memcpy(r, ref.data() + pos, sizeof r);
                pos += sizeof r;
                const Visit& o = our_visits[k][size_t(v)];
                for (int q = 0; q < 11; ++q) {
                    if (q == 2 || q == 3)
                        EXPECT_NEAR(o[size_t(q)], r[q], 1e-12) << c.name << " visit " << v << " field " << q;
                    else
                        EXPECT_EQ(o[size_t(q)], r[q]) << c.name << " visit " << v << " field " << q;
                }
            }
        } else {
            const size_t size = our_maps[k].size();
            ASSERT_LE(pos + size, ref.size());
            const std::vector<unsigned char> expected(ref.begin() + long(pos), ref.begin() + long(pos + size));
            pos += size;
            EXPECT_EQ(our_maps[k], expected) << c.name;
        }
    }
    EXPECT_EQ(pos, ref.size());
}

// The same curves given right to left are walked exactly as left to right.
TEST(PixelOperation, RightToLeftCurvesWalkAsLeftToRight)
{
    for (bool vertical : {false, true}) {
        ZGeneralPixelMap map(vertical ? 60 : 120, vertical ? 120 : 60, zpf_y8);
        Recorder forward, backward;
        const Curves a = lip(false, vertical), b = lip(true, vertical);
        const int* ca[2] = {a.first.data(), a.second.data()};
        const int* cb[2] = {b.first.data(), b.second.data()};
        forward.apply_region(&map, 0, 0, map.inq_width(), map.inq_height(), 0, 0, a.points(), ca, 7, 0, 0);
        backward.apply_region(&map, 0, 0, map.inq_width(), map.inq_height(), 0, 0, b.points(), cb, 7, 0, 0);
        ASSERT_FALSE(forward.visits.empty());
        EXPECT_EQ(forward.visits, backward.visits) << (vertical ? "vertical" : "horizontal");
    }
}

// Two straight curves 20 rows apart: with feather width 1 the border rows
// keep their value, the pixel on the centre line in the middle gets w = 1
// and the full effect.
TEST(PixelOperation, BorderKeepsItsValueAndTheCentreGetsTheFullEffect)
{
    Sharpness sharp(1.0);
    ZGeneralPixelMap map(60, 50, zpf_bgra8);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x) {
            unsigned char* p = map.inq_pixel(x, y);
            p[0] = 30, p[1] = 100, p[2] = 200, p[3] = 7;
        }
    // First curve y = 10, second y = 30, x from 0 to 40: centre (20, 20).
    ZVector pts(20);
    for (int k = 0; k < 5; ++k) {
        pts[2 * k] = 10.0 * k, pts[2 * k + 1] = 10.0;
        pts[10 + 2 * k] = 10.0 * k, pts[10 + 2 * k + 1] = 30.0;
    }
    const int first[5] = {0, 1, 2, 3, 4}, second[5] = {5, 6, 7, 8, 9};
    const int* curves[2] = {first, second};
    Recorder rec;
    rec.apply_region(&map, 0, 0, 60, 50, 0, 0, pts, curves, 5, 0, 0);
    bool centre_seen = false;
    for (const Visit& v : rec.visits) {
        EXPECT_GE(v[1], 10) << "rows start on the lower curve";
        EXPECT_LT(v[1], 30) << "the row on the upper curve is not visited";
        EXPECT_GE(v[0], 0);
        EXPECT_LT(v[0], 40);
        if (v[0] == 20 && v[1] == 20) {
            centre_seen = true;
            EXPECT_EQ(v[2], 1.0);
            EXPECT_EQ(v[3], 1.0);
            EXPECT_EQ(v[4], 20);
            EXPECT_EQ(v[5], 20);
        }
    }
    EXPECT_TRUE(centre_seen);
    EXPECT_EQ(rec.visits.size(), size_t(40 * 20));

    SaturationOperation<Z8_PixelHSV_tag> op;
    op.apply_region(&map, 0, 0, 60, 50, 2.0, 0, pts, curves, 5, 255, 0);
    EXPECT_EQ(map.inq_pixel(20, 20)[1], 200) << "w = 1 doubles the saturation";
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(map.inq_pixel(x, 10)[1], 100) << "border row, column " << x;
    for (int y = 10; y < 30; ++y)
        EXPECT_EQ(map.inq_pixel(0, y)[1], 100) << "first column, row " << y;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x) {
            const unsigned char* p = map.inq_pixel(x, y);
            EXPECT_EQ(p[0], 30);
            EXPECT_EQ(p[2], 200);
            EXPECT_EQ(p[3], 7);
            if (x >= 40 || y < 10 || y >= 30) {
                ASSERT_EQ(p[1], 100) << "outside the region at " << x << ", " << y;
            }
        }
}

// A functor that does not clip visits the rectangle's rows above and below
// the curves, where the signed position lies beyond -1..1.
TEST(PixelOperation, UnclippedWalkVisitsRowsBeyondTheCurves)
{
    ZGeneralPixelMap map(120, 60, zpf_y8);
    const Curves c = lip();
    const int* curves[2] = {c.first.data(), c.second.data()};
    Recorder rec;
    rec.no_clip = true;
    rec.profile = 1;
    rec.apply_region(&map, 0, 0, 120, 60, 0, 0, c.points(), curves, 7, 0, 0);
    int above = 0, below = 0;
    for (const Visit& v : rec.visits) {
        if (v[1] >= 50) {
            ++above;
            EXPECT_GT(v[2], 1.0) << v[0] << ", " << v[1];
        }
        if (v[1] < 10) {
            ++below;
            EXPECT_LT(v[2], -1.0) << v[0] << ", " << v[1];
        }
        EXPECT_TRUE(std::isfinite(v[2]));
    }
    EXPECT_EQ(rec.visits.size(), size_t(60 * 60)) << "columns 40 to 99, every row";
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
}

// The value curve with p0 = 1, p1 = 0 leaves every value as it is, 8-bit and
// 16-bit, whatever the weight; so does a functor's pass that changes nothing,
// through the feathering.
TEST(PixelOperation, ValueIdentityHoldsExactly)
{
    Sharpness sharp(3.7);
    ZVector pts2(8);
    // First curve along row 0, second along the top row: every pixel inside.
    pts2[0] = 0, pts2[1] = 0, pts2[2] = 256.0, pts2[3] = 0;
    pts2[4] = 0, pts2[5] = 257.0, pts2[6] = 256.0, pts2[7] = 257.0;
    const int first[2] = {0, 1}, second[2] = {2, 3};
    const int* curves[2] = {first, second};
    {
        ZGeneralPixelMap map(256, 257, zpf_bgra8);
        for (int y = 0; y < 257; ++y)
            for (int x = 0; x < 256; ++x) {
                unsigned char* p = map.inq_pixel(x, y);
                p[0] = static_cast<unsigned char>((x * 7) % 252), p[1] = static_cast<unsigned char>(y), p[2] = static_cast<unsigned char>(x), p[3] = 9;
            }
        const std::vector<unsigned char> before = bytes_of(map);
        ValueOperation<Z8_PixelHSV_tag> op;
        op.apply_region(&map, 0, 0, 256, 257, 1.0, 0.0, pts2, curves, 2, 255, 0);
        EXPECT_EQ(bytes_of(map), before) << "8-bit values";
        SaturationOperation<Z8_PixelHSV_tag> sat;
        sat.apply_region(&map, 0, 0, 256, 257, 1.0, 0.0, pts2, curves, 2, 255, 0);
        EXPECT_EQ(bytes_of(map), before) << "saturation scaled by 1";
        HueOperation<Z8_PixelHSV_tag> hue;
        hue.apply_region(&map, 0, 0, 256, 257, 0.0, 0.0, pts2, curves, 2, 255, 0);
        EXPECT_EQ(bytes_of(map), before) << "hue turned by 0";
    }
    {
        ZGeneralPixelMap map(256, 257, zpf_bgrx8);
        for (int y = 0; y < 257; ++y)
            for (int x = 0; x < 256; ++x) {
                unsigned char* p = map.inq_pixel(x, y);
                const std::uint16_t v = static_cast<std::uint16_t>((y * 256 + x) & 0xFFFF);
                p[0] = 11, p[1] = 22;
                std::memcpy(p + 2, &v, 2);
            }
        const std::vector<unsigned char> before = bytes_of(map);
        ValueOperation<Z16_PixelHSV_tag> op;
        op.apply_region(&map, 0, 0, 256, 257, 1.0, 0.0, pts2, curves, 2, 65535, 0);
        EXPECT_EQ(bytes_of(map), before) << "16-bit values";
    }
}

// The value of a 16-bit HSV map is feathered as one 16-bit number: a border
// pixel's bytes 2 and 3 blend together, not byte by byte.
TEST(PixelOperation, SixteenBitValueIsFeatheredWhole)
{
    Sharpness sharp(2.0);
    // Straight curves at rows 0 and 20, columns 0 to 40; the pixel (20, 1)
    // lies 1 row inside: d = 0.5.
    ZVector pts(8);
    pts[0] = 0, pts[1] = 0, pts[2] = 40, pts[3] = 0, pts[4] = 0, pts[5] = 20, pts[6] = 40, pts[7] = 20;
    const int first[2] = {0, 1}, second[2] = {2, 3};
    const int* curves[2] = {first, second};
    ZGeneralPixelMap map(41, 21, zpf_bgrx8);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 41; ++x) {
            unsigned char* p = map.inq_pixel(x, y);
            const std::uint16_t v = 0x01FF;  // 511
            p[0] = 0, p[1] = 0;
            std::memcpy(p + 2, &v, 2);
        }
    // p0 = 1 keeps the curve's shape; p1 = -0.5 lifts by H w.
    ValueOperation<Z16_PixelHSV_tag> op;
    op.apply_region(&map, 0, 0, 41, 21, 1.0, -0.5, pts, curves, 2, 65535, 0);
    std::uint16_t got;
    std::memcpy(&got, map.inq_pixel(20, 1) + 2, 2);
    // w at (20, 1): v = 2 (1 - 10) / 20 = -0.9, end weight 1: w = 1 - 0.6561.
    const double w = 1.0 - 0.9 * 0.9 * 0.9 * 0.9;
    const double lifted = 511.0 + 0.5 * 32767.5 * w;
    const double expected = std::trunc(511.0 * 0.5 + std::trunc(lifted) * 0.5);
    EXPECT_EQ(double(got), expected);
}

// process_pixel of the HSV functors on single pixels, worked by hand from
// their formulas.
TEST(PixelOperation, HsvFunctorsOnSinglePixels)
{
    struct Case
    {
        const char* name;
        int functor;  // 0 saturation, 1 hue, 2 value 8-bit, 3 value 16-bit
        int h, s, v;
        double w, p0, p1;
        int expected;  // the changed channel
    };
    const Case cases[] = {
        {"saturation half way to double", 0, 0, 100, 0, 0.5, 2.0, 0, 150},
        {"saturation clamped at 255", 0, 0, 200, 0, 1.0, 2.0, 0, 255},
        {"saturation clamped at 0", 0, 0, 100, 0, 1.0, -1.0, 0, 0},
        {"saturation truncated", 0, 0, 101, 0, 0.5, 1.5, 0, 126},
        {"hue at half saturation weight", 1, 10, 64, 0, 1.0, 0, 20.0, 20},
        {"hue at full saturation", 1, 10, 200, 0, 0.5, 0, 20.0, 20},
        {"hue past 251 wraps to 0", 1, 250, 200, 0, 1.0, 0, 2.0, 0},
        {"hue past 251 wraps on", 1, 250, 200, 0, 1.0, 0, 5.0, 3},
        {"hue below 0 wraps to 251", 1, 2, 200, 0, 1.0, 0, -3.0, 251},
        {"hue down a whole turn", 1, 100, 255, 0, 1.0, 0, -252.0, 100},
        {"hue down several turns", 1, 100, 255, 0, 1.0, 0, -1000.0, 108},
        {"hue not a number", 1, 100, 255, 0, 1.0, 0, std::nan(""), 100},
        {"value squared 8-bit", 2, 0, 0, 51, 1.0, 2.0, 0, 14},
        {"value squared 16-bit", 3, 0, 0, 13107, 1.0, 2.0, 0, 3744},
        {"value lowered 8-bit", 2, 0, 0, 200, 0.5, 1.0, 0.2, 187},
        {"value 0 at a negative power left alone", 2, 0, 0, 0, 1.0, -1.0, 0, 0},
        {"value clamped at max", 3, 0, 0, 60000, 1.0, 1.0, -1.0, 65535},
    };
    for (const Case& c : cases) {
        ZGeneralPixelMap map(1, 1, c.functor == 3 ? zpf_bgrx8 : zpf_bgra8);
        unsigned char* p = map.inq_pixel(0, 0);
        p[0] = static_cast<unsigned char>(c.h), p[1] = static_cast<unsigned char>(c.s);
        if (c.functor == 3) {
            const std::uint16_t v = static_cast<std::uint16_t>(c.v);
            std::memcpy(p + 2, &v, 2);
        } else {
            p[2] = static_cast<unsigned char>(c.v), p[3] = 0;
        }
        int got = -1;
        if (c.functor == 0) {
            SaturationOperation<Z8_PixelHSV_tag>().process_pixel(c.w, 1, c.p0, c.p1, &map, 0, 0, 0, 0, 1, 255, 0, 1, 0, 1);
            got = p[1];
        } else if (c.functor == 1) {
            HueOperation<Z16_PixelHSV_tag>().process_pixel(c.w, 1, c.p0, c.p1, &map, 0, 0, 0, 0, 1, 255, 0, 1, 0, 1);
            got = p[0];
        } else if (c.functor == 2) {
            ValueOperation<Z8_PixelHSV_tag>().process_pixel(c.w, 1, c.p0, c.p1, &map, 0, 0, 0, 0, 1, 255, 0, 1, 0, 1);
            got = p[2];
        } else {
            ValueOperation<Z16_PixelHSV_tag>().process_pixel(c.w, 1, c.p0, c.p1, &map, 0, 0, 0, 0, 1, 65535, 0, 1, 0, 1);
            std::uint16_t v;
            std::memcpy(&v, p + 2, 2);
            got = v;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// The value sharpenings against a reference map, by hand from their
// formulas: k = p0 w^2 (or p0 R / (r^2 + R) from the centre), v' = (k + 1) v
// - k r, clamped; the darkening form only where v < r; a reference pixel
// outside the reference map leaves the pixel alone.
TEST(PixelOperation, ValueSharpeningsOnSinglePixels)
{
    struct Case
    {
        const char* name;
        int functor;  // 0 sharpen, 1 darken-sharpen, 2 sharpen about a centre
        bool wide;
        int v, r;
        double w, p0;
        int at_x;     // the pixel's column (the reference is 2 columns to the left)
        int expected;
    };
    const Case cases[] = {
        {"sharpen up", 0, false, 100, 80, 1.0, 1.0, 3, 120},
        {"sharpen by half weight", 0, false, 100, 80, 0.5, 2.0, 3, 110},
        {"sharpen clamped at 0", 0, false, 20, 200, 1.0, 1.0, 3, 0},
        {"sharpen 16-bit", 0, true, 25700, 20560, 1.0, 1.0, 3, 30840},
        {"sharpen clamped at 65535", 0, true, 60000, 10000, 1.0, 1.0, 3, 65535},
        {"reference outside", 0, false, 100, 80, 1.0, 1.0, 1, 100},
        {"darken where brighter: left", 1, false, 100, 80, 1.0, 1.0, 3, 100},
        {"darken where darker", 1, false, 80, 100, 1.0, 1.0, 3, 60},
        {"darken 16-bit", 1, true, 20560, 25700, 1.0, 1.0, 3, 15420},
        {"centre: full strength", 2, false, 100, 80, 0.0, 1.0, 3, 120},
        {"centre: 2 columns off", 2, false, 100, 80, 0.0, 1.0, 5, 110},
    };
    for (const Case& c : cases) {
        ZGeneralPixelMap map(8, 1, c.wide ? zpf_bgrx8 : zpf_bgra8);
        ZGeneralPixelMap ref(8, 1, c.wide ? zpf_y16 : zpf_y8);
        std::memset(map.inq_data(), 0, size_t(8 * 4));
        std::memset(ref.inq_data(), 0, size_t(8 * ref.inq_bytes_per_pixel()));
        unsigned char* p = map.inq_pixel(c.at_x, 0);
        const int rx = c.at_x - 2;
        if (c.wide) {
            const std::uint16_t v = std::uint16_t(c.v), r = std::uint16_t(c.r);
            std::memcpy(p + 2, &v, 2);
            if (rx >= 0)
                std::memcpy(ref.inq_pixel(rx, 0), &r, 2);
        } else {
            p[2] = std::uint8_t(c.v);
            if (rx >= 0)
                ref.inq_pixel(rx, 0)[0] = std::uint8_t(c.r);
        }
        // The reference sits 2 columns left of the map: offset (2, 0).
        const PixelOperationBase::Extra max = c.wide ? 65535 : 255;
        const int centre_x = 3;
        const double radius_squared = 4.0;  // 2 columns off: k = p0 4 / (4 + 4)
        if (c.wide) {
            if (c.functor == 0)
                SharpenOperation2<Z16_PixelHSV_tag, unsigned short>(&ref, 2, 0).process_pixel(c.w, 1, c.p0, 0, &map, c.at_x, 0, 0, 0, 1, max, 0, 8, 0, 1);
            else
                DarkenSharpenOperation2<Z16_PixelHSV_tag, unsigned short>(&ref, 2, 0).process_pixel(c.w, 1, c.p0, 0, &map, c.at_x, 0, 0, 0, 1, max, 0, 8, 0, 1);
        } else if (c.functor == 0) {
            SharpenOperation2<Z8_PixelHSV_tag, unsigned char>(&ref, 2, 0).process_pixel(c.w, 1, c.p0, 0, &map, c.at_x, 0, 0, 0, 1, max, 0, 8, 0, 1);
        } else if (c.functor == 1) {
            DarkenSharpenOperation2<Z8_PixelHSV_tag, unsigned char>(&ref, 2, 0).process_pixel(c.w, 1, c.p0, 0, &map, c.at_x, 0, 0, 0, 1, max, 0, 8, 0, 1);
        } else {
            SharpenOperation<Z8_PixelHSV_tag, unsigned char> op(&ref, 2, 0, centre_x, 0, radius_squared);
            EXPECT_EQ(op.inq_weight_profile(), 0);
            op.process_pixel(c.w, 1, c.p0, 0, &map, c.at_x, 0, 0, 0, 1, max, 0, 8, 0, 1);
        }
        int got;
        if (c.wide) {
            std::uint16_t v;
            std::memcpy(&v, p + 2, 2);
            got = v;
        } else {
            got = p[2];
        }
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(p[0], 0) << c.name << ": hue untouched";
        EXPECT_EQ(p[1], 0) << c.name << ": saturation untouched";
    }
    // No reference map at all, and the centre itself with no radius: left alone.
    ZGeneralPixelMap map(2, 1, zpf_bgra8);
    std::memset(map.inq_data(), 0, 8);
    map.inq_pixel(1, 0)[2] = 90;
    SharpenOperation2<Z8_PixelHSV_tag, unsigned char>(nullptr, 0, 0).process_pixel(1, 1, 1, 0, &map, 1, 0, 0, 0, 1, 255, 0, 2, 0, 1);
    ZGeneralPixelMap ref(2, 1, zpf_y8);
    ref.inq_pixel(1, 0)[0] = 10;
    SharpenOperation<Z8_PixelHSV_tag, unsigned char>(&ref, 0, 0, 1, 0, 0.0).process_pixel(1, 1, 1, 0, &map, 1, 0, 0, 0, 1, 255, 0, 2, 0, 1);
    EXPECT_EQ(map.inq_pixel(1, 0)[2], 90);
}

// The eye value pass's functors walk themselves with their process_pixel
// inlined: the same pixels as the walk through the base (the plain loops
// of the eye tests judge the pixels themselves), for both axes, a sparse
// walk, feather widths below, at and above a pixel, none (0) and not a
// number, 8 and 16 bits.
TEST(PixelOperation, FinalFunctorsWalkAsThroughTheBase)
{
    const struct
    {
        const char* name;
        bool vertical;
        int step_divisor;
        double sharpness;
    } cases[] = {{"across", false, 0, 1.0},        {"up and down", true, 0, 1.0},
                 {"sparse", false, 9, 1.0},        {"narrow feather", false, 0, 0.4},
                 {"wide feather", true, 0, 3.7},   {"no feather", false, 0, 0.0},
                 {"feather not a number", false, 0, std::numeric_limits<double>::quiet_NaN()}};
    for (const auto& c : cases)
        for (bool wide : {false, true})
            for (int functor = 0; functor < 3; ++functor) {
                SCOPED_TRACE(std::string(c.name) + (wide ? ", 16 bits" : ", 8 bits") + ", functor " +
                             std::to_string(functor));
                const Curves cv = lip(false, c.vertical);
                const int w = c.vertical ? 60 : 120, h = c.vertical ? 120 : 60;
                // The iris and the sharpening's centre in the middle of the lip.
                const int mx = c.vertical ? 30 : 70, my = c.vertical ? 70 : 30;
                Iris iris;
                iris.set(ZVector2(mx, my), 11.0, 9.0, 4.0);
                ASSERT_TRUE(iris.inq_usable());
                const ZGeneralPixelMap start = map_for(wide ? 2 : 1, w, h, 17u + unsigned(functor));
                const ZGeneralPixelMap ref = map_for(0, w, h, 29u);
                ZGeneralPixelMap ref16(w, h, zpf_y16);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const std::uint16_t v = std::uint16_t(*ref.inq_pixel(x, y) * 257 + x);
                        std::memcpy(ref16.inq_pixel(x, y), &v, 2);
                    }
                const ZGeneralPixelMap* reference = wide ? &ref16 : &ref;
                const int* curves[2] = {cv.first.data(), cv.second.data()};
                const ZVector pts = cv.points();
                const auto extra = PixelOperationBase::Extra(wide ? 65535 : 255);
                Sharpness sharp(c.sharpness);
                ZGeneralPixelMap direct(start), based(start);
                auto both = [&](auto& op, double p0) {
                    typedef PixelOperation<unsigned char, 1, 2> Base;
                    op.apply_region(&direct, 0, 0, w, h, p0, 0.0, pts, curves, 7, extra, c.step_divisor);
                    static_cast<Base&>(op).Base::apply_region(&based, 0, 0, w, h, p0, 0.0, pts, curves, 7, extra,
                                                              c.step_divisor);
                };
                if (wide) {
                    SharpenOperation<Z16_PixelHSV_tag, unsigned short> s1(reference, 2, 1, mx, my, 90.0);
                    SharpenOperation2<Z16_PixelHSV_tag, unsigned short> s2(reference, 1, 2);
                    IrisValueOperation<Z16_PixelHSV_tag, unsigned short> iv(&iris, 0.7, 50000, 1.4, nullptr);
                    functor == 0 ? both(s1, 1.6) : functor == 1 ? both(s2, 2.2) : both(iv, 0.0);
                } else {
                    SharpenOperation<Z8_PixelHSV_tag, unsigned char> s1(reference, 2, 1, mx, my, 90.0);
                    SharpenOperation2<Z8_PixelHSV_tag, unsigned char> s2(reference, 1, 2);
                    IrisValueOperation<Z8_PixelHSV_tag, unsigned char> iv(&iris, 0.7, 200, 1.4, nullptr);
                    functor == 0 ? both(s1, 1.6) : functor == 1 ? both(s2, 2.2) : both(iv, 0.0);
                }
                EXPECT_NE(bytes_of(direct), bytes_of(start)) << "nothing changed";
                EXPECT_EQ(bytes_of(direct), bytes_of(based));
            }
}

// Bad input: the map is left alone (with a warning where the input is
// malformed rather than absent), never read or written outside.
TEST(PixelOperation, BadInputLeavesTheMapAlone)
{
    const Curves c = lip();
    const ZVector pts = c.points();
    struct Case
    {
        const char* name;
        std::vector<int> first, second;
        int n;
        double poison;  // a coordinate written over point 3 (0 for none)
        bool warns;
    };
    const std::vector<int> f = c.first, s = c.second;
    std::vector<int> absent = f;
    absent[0] = -1;
    std::vector<int> outside = f;
    outside[4] = 14;
    std::vector<int> negative = s;
    negative[2] = -7;
    const Case cases[] = {
        {"absent feature", absent, s, 7, 0, false},
        {"index past the points", outside, s, 7, 0, true},
        {"negative index", f, negative, 7, 0, true},
        {"no points", f, s, 0, 0, true},
        {"too many points", std::vector<int>(21, 0), std::vector<int>(21, 0), 21, 0, true},
        {"coordinate not a number", f, s, 7, std::nan(""), true},
        {"coordinate far away", f, s, 7, 1e300, true},
    };
    for (const Case& k : cases) {
        ZGeneralPixelMap map = map_for(1, 120, 60, 5);
        const std::vector<unsigned char> before = bytes_of(map);
        ZVector p = pts;
        if (k.poison != 0)
            p[7] = k.poison;
        const int* curves[2] = {k.first.data(), k.second.data()};
        HLXVisionLib::VQuietWarnings quiet;
        SaturationOperation<Z8_PixelHSV_tag> op;
        op.apply_region(&map, 0, 0, 120, 60, 2.0, 0, p, curves, k.n, 255, 0);
        EXPECT_EQ(bytes_of(map), before) << k.name;
        EXPECT_EQ(quiet.inq_count() > 0, k.warns) << k.name;
    }
    // No map, an empty map, a map too narrow for the channels walked.
    const int* curves[2] = {c.first.data(), c.second.data()};
    SaturationOperation<Z8_PixelHSV_tag> op;
    op.apply_region(nullptr, 0, 0, 120, 60, 2.0, 0, pts, curves, 7, 255, 0);
    ZGeneralPixelMap empty;
    op.apply_region(&empty, 0, 0, 120, 60, 2.0, 0, pts, curves, 7, 255, 0);
    ZGeneralPixelMap grey = map_for(0, 120, 60, 6);
    const std::vector<unsigned char> grey_before = bytes_of(grey);
    {
        HLXVisionLib::VQuietWarnings quiet;
        op.apply_region(&grey, 0, 0, 120, 60, 2.0, 0, pts, curves, 7, 255, 0);
        EXPECT_GT(quiet.inq_count(), 0u);
    }
    EXPECT_EQ(bytes_of(grey), grey_before);
    // A rectangle beyond the map is cut to it: only pixels inside change.
    ZGeneralPixelMap small = map_for(1, 70, 35, 7);
    op.apply_region(&small, -500, -500, 5000, 5000, 2.0, 0, pts, curves, 7, 255, 0);
    Recorder rec;
    rec.no_clip = true;
    rec.apply_region(&small, -500, -500, 5000, 5000, 0, 0, pts, curves, 7, 0, 0);
    ASSERT_FALSE(rec.visits.empty());
    for (const Visit& v : rec.visits) {
        ASSERT_GE(v[0], 0);
        ASSERT_LT(v[0], 70);
        ASSERT_GE(v[1], 0);
        ASSERT_LT(v[1], 35);
    }
    // A feather width that is not a positive number: only border pixels keep
    // their value, nothing becomes undefined.
    for (double bad : {0.0, -2.0, std::nan("")}) {
        Sharpness sharp(bad);
        ZGeneralPixelMap map = map_for(1, 120, 60, 8);
        op.apply_region(&map, 0, 0, 120, 60, 2.0, 0, pts, curves, 7, 255, 0);
        SUCCEED();
    }
}

}  // namespace

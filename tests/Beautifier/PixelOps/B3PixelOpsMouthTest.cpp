#include "Beautifier/PixelOps/B3PixelOps.h"
#include "Beautifier/PixelOps/FindWhitePointPixelOperation.h"
#include "Beautifier/PixelOps/PixelOperationBase.h"
#include "Beautifier/PixelOps/WhitenPixelOperation.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Beautifier/PixelOps/EyeTestSupport.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace {

using eyetest::MouthScene;
using imagingtest::append_f64;
using imagingtest::append_i32;
using imagingtest::bytes_of;

struct Sharpness
{
    explicit Sharpness(double s) { PixelOperationBase::s_sharpness = s; }
    ~Sharpness() { PixelOperationBase::s_sharpness = 1.0; }
};

struct MouthRun
{
    int op;  // 0 lip white points, 1 teeth white point, 2 lip gloss, 3 teeth whitening
    bool wide;
    double params[3];
};

const MouthRun kMouthRuns[] = {
    {0, false, {}}, {0, true, {}}, {1, false, {}}, {1, true, {}},
    {2, false, {0.7, 1.3}}, {2, true, {0.4, 0.9}}, {3, false, {0.9, 0.8, 0.4}}, {3, true, {0.6, 1.1, 0.2}},
};

int scaled(bool wide, int v) { return wide ? v * 257 : v; }

// The white points, lip gloss and teeth whitening on astronaut's mouth
// (enlarged four times, 8 and 16 bits, a feather of 1.5 pixels) against the
// plain loops of mouth_reference.py, byte for byte and field for field.
TEST(B3PixelOpsMouth, OperationsEqualPlainLoops)
{
    Sharpness sharp(1.5);
    std::vector<unsigned char> in, ours;
    for (const MouthRun& r : kMouthRuns) {
        MouthScene s;
        if (!eyetest::astronaut_mouth(4, r.wide, &s))
            KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
        const std::vector<unsigned char> before = bytes_of(s.map);
        const int w = s.map.inq_width(), h = s.map.inq_height();
        const ZIntRect placement(ZIntVector2(-30, 12), w, h);
        const ZIntRect area(ZIntVector2(-30, 12 + 6), w, h - 6);  // the bottom rows left out
        // Records as the renderer hands them in: lips found before (their
        // colour kept when nothing qualifies), the teeth's score set.
        int lips[2][4] = {{scaled(r.wide, 90), scaled(r.wide, 100), scaled(r.wide, 150), 5},
                          {scaled(r.wide, 80), scaled(r.wide, 90), scaled(r.wide, 140), 7}};
        int teeth[4] = {scaled(r.wide, 120), scaled(r.wide, 130), scaled(r.wide, 150), scaled(r.wide, 400)};
        int in_lips[2][4], in_teeth[4];
        std::memcpy(in_lips, lips, sizeof lips);
        std::memcpy(in_teeth, teeth, sizeof teeth);
        B3PixelOps ops(false);
        switch (r.op) {
        case 0: ops.find_lip_white_point(&s.map, s.points, s.lip_contours5(), area, placement, lips); break;
        case 1: ops.find_teeth(&s.map, s.points, s.inner_contour(), area, placement, teeth); break;
        case 2: ops.lip_gloss(&s.map, s.points, s.lip_contours7(), area, placement, r.params, lips); break;
        default:
            ops.whiten_teeth(&s.map, s.points, s.inner_contour(), area, placement, r.params[0], r.params[1],
                             r.params[2], teeth);
            break;
        }
        for (int v : {r.op, w, h, r.wide ? 2 : 1, s.points.inq_size() / 2, 0, 6, w, h})
            append_i32(&in, v);
        append_f64(&in, PixelOperationBase::s_sharpness);
        for (int i = 0; i < s.points.inq_size(); ++i)
            append_f64(&in, s.points[i]);
        const bool lips_op = r.op == 0 || r.op == 2;
        const int n = r.op == 0 ? 5 : 7;
        append_i32(&in, lips_op ? 2 : 1);
        append_i32(&in, n);
        if (r.op == 0) {
            for (int c = 0; c < 2; ++c)
                for (int q = 0; q < 2; ++q)
                    for (int k = 0; k < 5; ++k)
                        append_i32(&in, s.lips5[c][q][k]);
        } else if (r.op == 2) {
            for (int c = 0; c < 2; ++c)
                for (int q = 0; q < 2; ++q)
                    for (int k = 0; k < 7; ++k)
                        append_i32(&in, s.lips7[c][q][k]);
        } else {
            for (int q = 0; q < 2; ++q)
                for (int k = 0; k < 7; ++k)
                    append_i32(&in, s.inner[q][k]);
        }
        if (lips_op) {
            for (auto& rec : in_lips)
                for (int v : rec)
                    append_i32(&in, v);
        } else {
            for (int v : in_teeth)
                append_i32(&in, v);
        }
        for (double v : r.params)
            append_f64(&in, v);
        in.insert(in.end(), before.begin(), before.end());
        if (r.op == 0) {
            for (auto& rec : lips)
                for (int v : rec)
                    append_i32(&ours, v);
            for (auto& rec : lips) {
                EXPECT_GE(rec[2], rec[1]) << "red is the largest";
                EXPECT_GE(rec[2], rec[0]);
                EXPECT_GT(rec[3], 100) << "a white point was found";
            }
        } else if (r.op == 1) {
            for (int v : teeth)
                append_i32(&ours, v);
            EXPECT_GT(teeth[3], scaled(r.wide, 400)) << "the teeth are brighter than the score handed in";
        } else {
            const std::vector<unsigned char> after = bytes_of(s.map);
            EXPECT_NE(after, before);
            ours.insert(ours.end(), after.begin(), after.end());
        }
    }
    EYETEST_RUN_REFERENCE(ref, "tests/Beautifier/PixelOps/mouth_reference.py", in)
    ASSERT_EQ(ref.size(), ours.size());
    EXPECT_TRUE(ref == ours);
    size_t diffs = 0;
    for (size_t k = 0; k < ref.size(); ++k)
        diffs += ref[k] != ours[k];
    EXPECT_EQ(diffs, 0u);
}

// Ties keep the earlier box: a flat lip gives every box the same score, so
// the record is the first qualifying box's mean, and a record whose score
// equals it is kept as it came.
TEST(B3PixelOpsMouth, WhitePointTiesKeepTheFirst)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16 bits" : "8 bits");
        eyetest::EyeScene s = eyetest::lens_contour(10.0, 70.0, 20.0, 12.0);
        s.map = ZGeneralPixelMap(80, 40, wide ? zpf_bgra16 : zpf_bgra8);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
                for (int c = 0; c < 4; ++c) {
                    const int v = c == 0 ? 100 : (c == 1 ? 120 : (c == 2 ? 140 : 255));
                    if (wide)
                        reinterpret_cast<std::uint16_t*>(s.map.inq_pixel(x, y))[c] = std::uint16_t(v * 257);
                    else
                        s.map.inq_pixel(x, y)[c] = static_cast<unsigned char>(v);
                }
        const int k = wide ? 257 : 1;
        int record[4] = {-1, -1, -1, 0};
        int kept[4] = {7, 8, 9, 360 * k};
        if (wide) {
            FindWhitePointPixelOperation<unsigned short> op;
            op.apply_region(&s.map, 0, 0, 80, 40, 0, 0, s.points, s.contours()[0], 5, op.s_record(record), 0);
            op.apply_region(&s.map, 0, 0, 80, 40, 0, 0, s.points, s.contours()[0], 5, op.s_record(kept), 0);
        } else {
            FindWhitePointPixelOperation<unsigned char> op;
            op.apply_region(&s.map, 0, 0, 80, 40, 0, 0, s.points, s.contours()[0], 5, op.s_record(record), 0);
            op.apply_region(&s.map, 0, 0, 80, 40, 0, 0, s.points, s.contours()[0], 5, op.s_record(kept), 0);
        }
        EXPECT_EQ(record[0], 100 * k);
        EXPECT_EQ(record[1], 120 * k);
        EXPECT_EQ(record[2], 140 * k);
        EXPECT_EQ(record[3], 360 * k);
        EXPECT_EQ(kept[0], 7);
        EXPECT_EQ(kept[3], 360 * k);
    }
}

// The whitening step's rules: D = 0 gives f0 = w; lip gloss (colour
// strength 0) never moves a pixel towards the table; beyond half the
// mouth's length the gradient holds its last row.
TEST(B3PixelOpsMouth, WhitenStepRules)
{
    const int white[4] = {180, 190, 200, 570};
    {
        ZGeneralPixelMap m(3, 3, zpf_bgra8);
        unsigned char* p = m.inq_pixel(1, 1);
        p[0] = 190, p[1] = 195, p[2] = 210, p[3] = 255;  // as bright as the white point everywhere
        WhitenPixelOperation<unsigned char> op(1.0, 40, WhitenPixelOperation<unsigned char>::s_teeth_table);
        op.process_pixel(0.4, 1.0, 0.0, 0.0, &m, 1, 1, 1, 1, 1, op.s_record(white), 0, 3, 0, 3);
        // f1 = min(1, 1 x 0.4): towards 210 by 0.4.
        EXPECT_EQ(p[0], int(190 * 0.6 + 210 * 0.4 + 1e-9));
        EXPECT_EQ(p[1], int(195 * 0.6 + 210 * 0.4 + 1e-9));
        EXPECT_EQ(p[2], 210);
    }
    {
        // Colour strength 0: a grey pixel stays grey whatever the table.
        ZGeneralPixelMap m(3, 3, zpf_bgra8);
        unsigned char* p = m.inq_pixel(1, 1);
        p[0] = p[1] = p[2] = 150, p[3] = 255;
        WhitenPixelOperation<unsigned char> op(2.0, 40, WhitenPixelOperation<unsigned char>::s_lip_gloss_table);
        op.process_pixel(1.0, 1.0, 0.0, 0.05, &m, 1, 1, 1, 1, 1, op.s_record(white), 0, 3, 0, 3);
        EXPECT_EQ(p[0], 150);
        EXPECT_EQ(p[2], 150);
    }
    for (bool wide : {false, true}) {
        // Far outside half the length (r = 100): the last teeth row
        // (115, 58, 21) times g, fully at f2 = 1.
        const int k = wide ? 257 : 1, max = wide ? 65535 : 255;
        const int w16[4] = {180 * k, 190 * k, 200 * k, 570 * k};
        ZGeneralPixelMap m(3, 3, wide ? zpf_bgra16 : zpf_bgra8);
        for (int c = 0; c < 4; ++c) {
            if (wide)
                reinterpret_cast<std::uint16_t*>(m.inq_pixel(1, 1))[c] = std::uint16_t(200 * k);
            else
                m.inq_pixel(1, 1)[c] = 200;
        }
        const double g = std::min(1.0, 0.94 * 200.0 * k / max);
        if (wide) {
            WhitenPixelOperation<unsigned short> op(0.0, 20, WhitenPixelOperation<unsigned short>::s_teeth_table);
            op.process_pixel(1.0, 1.0, 1.0, 1.0, &m, 1, 1, 101, 1, 1, op.s_record(w16), 0, 3, 0, 3);
            const std::uint16_t* p = reinterpret_cast<const std::uint16_t*>(m.inq_pixel(1, 1));
            EXPECT_EQ(p[2], int(115 * 257 * g));
            EXPECT_EQ(p[0], int(21 * 257 * g));
        } else {
            WhitenPixelOperation<unsigned char> op(0.0, 20, WhitenPixelOperation<unsigned char>::s_teeth_table);
            op.process_pixel(1.0, 1.0, 1.0, 1.0, &m, 1, 1, 101, 1, 1, op.s_record(white), 0, 3, 0, 3);
            const unsigned char* p = m.inq_pixel(1, 1);
            EXPECT_EQ(p[2], int(115 * g));
            EXPECT_EQ(p[1], int(58 * g));
            EXPECT_EQ(p[0], int(21 * g));
        }
    }
}

// Each mouth operation on the 8-bit mouth widened x 257 gives its 8-bit
// result x 257 within 2 x 257 (white points within the same).
TEST(B3PixelOpsMouth, WidenedMouthGivesWidenedResults)
{
    Sharpness sharp(1.5);
    MouthScene narrow;
    if (!eyetest::astronaut_mouth(3, false, &narrow))
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
    for (int op = 0; op < 5; ++op) {
        SCOPED_TRACE(op);
        MouthScene a, b;
        ASSERT_TRUE(eyetest::astronaut_mouth(3, false, &a));
        ASSERT_TRUE(eyetest::astronaut_mouth(3, true, &b));
        for (int y = 0; y < a.map.inq_height(); ++y)
            for (int x = 0; x < a.map.inq_width(); ++x)
                for (int c = 0; c < 4; ++c)
                    reinterpret_cast<std::uint16_t*>(b.map.inq_pixel(x, y))[c] =
                        std::uint16_t(a.map.inq_pixel(x, y)[c] * 257);
        const ZIntRect all(ZIntVector2(0, 0), a.map.inq_width(), a.map.inq_height());
        B3PixelOps ops(false);
        int lips8[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}}, lips16[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
        ops.find_lip_white_point(&a.map, a.points, a.lip_contours5(), all, all, lips8);
        ops.find_lip_white_point(&b.map, b.points, b.lip_contours5(), all, all, lips16);
        int teeth8[4] = {0, 0, 0, 0}, teeth16[4] = {0, 0, 0, 0};
        ops.find_teeth(&a.map, a.points, a.inner_contour(), all, all, teeth8);
        ops.find_teeth(&b.map, b.points, b.inner_contour(), all, all, teeth16);
        for (int c = 0; c < 3; ++c) {
            EXPECT_LE(std::abs(lips16[0][c] - 257 * lips8[0][c]), 2 * 257);
            EXPECT_LE(std::abs(lips16[1][c] - 257 * lips8[1][c]), 2 * 257);
            EXPECT_LE(std::abs(teeth16[c] - 257 * teeth8[c]), 2 * 257);
        }
        const double gloss[2] = {0.8, 1.2};
        if (op == 2) {
            ops.lip_gloss(&a.map, a.points, a.lip_contours7(), all, all, gloss, lips8);
            ops.lip_gloss(&b.map, b.points, b.lip_contours7(), all, all, gloss, lips16);
        } else if (op == 3) {
            ops.whiten_teeth(&a.map, a.points, a.inner_contour(), all, all, 0.9, 0.8, 0.4, teeth8);
            ops.whiten_teeth(&b.map, b.points, b.inner_contour(), all, all, 0.9, 0.8, 0.4, teeth16);
        } else if (op == 4) {
            ops.smooth_mouth(&a.map, a.points, a.inner_contour(), 0.8, 0, all, all);
            ops.smooth_mouth(&b.map, b.points, b.inner_contour(), 0.8, 0, all, all);
        } else {
            continue;
        }
        int worst = 0;
        long changed = 0;
        for (int y = 0; y < a.map.inq_height(); ++y)
            for (int x = 0; x < a.map.inq_width(); ++x)
                for (int c = 0; c < 3; ++c) {
                    const int v8 = a.map.inq_pixel(x, y)[c];
                    const int v16 = reinterpret_cast<const std::uint16_t*>(b.map.inq_pixel(x, y))[c];
                    worst = std::max(worst, std::abs(v16 - 257 * v8));
                    changed += v8 != narrow.map.inq_pixel(x, y)[c];
                }
        std::cout << "mouth operation " << op << ": worst difference from 257 x the 8-bit result " << worst << "\n";
        EXPECT_LE(worst, 2 * 257);
        EXPECT_GT(changed, 0);
    }
}

// Mouth smoothing: amount 0 (or not a number) does nothing; amount 1/6
// gives k = 0 and smooths only when the inner lips are apart; smoothing
// stays inside the region; huge amounts end.
TEST(B3PixelOpsMouth, SmoothMouth)
{
    MouthScene s;
    if (!eyetest::astronaut_mouth(3, false, &s))
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
    const std::vector<unsigned char> before = bytes_of(s.map);
    const ZIntRect all(ZIntVector2(0, 0), s.map.inq_width(), s.map.inq_height());
    B3PixelOps ops(false);
    for (double amount : {0.0, -1.0, std::nan("")}) {
        ops.smooth_mouth(&s.map, s.points, s.inner_contour(), amount, 0, all, all);
        EXPECT_EQ(bytes_of(s.map), before) << amount;
    }
    // Closed lips (both runs on the upper inner edge): nothing at 1/6.
    MouthScene closed = s;
    for (int k = 0; k < 7; ++k)
        closed.inner[1][k] = closed.inner[0][k];
    ops.smooth_mouth(&closed.map, closed.points, closed.inner_contour(), 1.0 / 6.0, 0, all, all);
    EXPECT_EQ(bytes_of(closed.map), before);
    // With amount 1 the lines start three pixels outside: closed lips are
    // smoothed too, and so are open ones.
    ops.smooth_mouth(&closed.map, closed.points, closed.inner_contour(), 1.0, 0, all, all);
    EXPECT_NE(bytes_of(closed.map), before);
    ops.smooth_mouth(&s.map, s.points, s.inner_contour(), 1.0, 0, all, all);
    EXPECT_NE(bytes_of(s.map), before);
    s.map = ZGeneralPixelMap(closed.map);
    for (int y = 0; y < s.map.inq_height(); ++y)
        std::memcpy(s.map.inq_row(y), before.data() + size_t(y) * s.map.inq_width() * 4, size_t(s.map.inq_width()) * 4);
    // A region of the left half only leaves the right half alone.
    MouthScene half = s;
    half.map = ZGeneralPixelMap(s.map);
    for (int y = 0; y < half.map.inq_height(); ++y)
        std::memcpy(half.map.inq_row(y), before.data() + size_t(y) * half.map.inq_width() * 4,
                    size_t(half.map.inq_width()) * 4);
    const int w = half.map.inq_width();
    const ZIntRect left(ZIntVector2(0, 0), w / 2, half.map.inq_height());
    ops.smooth_mouth(&half.map, half.points, half.inner_contour(), 1.5, 0, left, all);
    bool left_changed = false;
    for (int y = 0; y < half.map.inq_height(); ++y)
        for (int x = 0; x < w; ++x) {
            const bool same = std::memcmp(half.map.inq_pixel(x, y), before.data() + (size_t(y) * w + x) * 4, 4) == 0;
            if (x >= w / 2) {
                ASSERT_TRUE(same) << x << ", " << y;
            } else {
                left_changed |= !same;
            }
        }
    EXPECT_TRUE(left_changed);
    // Huge amounts end, with finite pixels.
    MouthScene big = s;
    ops.smooth_mouth(&big.map, big.points, big.inner_contour(), 1e300, 0, all, all);
    ops.smooth_mouth(&big.map, big.points, big.inner_contour(), std::numeric_limits<double>::infinity(), 0, all, all);
}

// Bad input: wrong maps, no records, absent contours, parameters that are
// not numbers.
TEST(B3PixelOpsMouth, BadInput)
{
    HLXVisionLib::VQuietWarnings quiet;
    MouthScene s;
    if (!eyetest::astronaut_mouth(2, false, &s))
        KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
    const ZIntRect all(ZIntVector2(0, 0), s.map.inq_width(), s.map.inq_height());
    B3PixelOps ops(false);
    ZGeneralPixelMap grey(10, 10, zpf_y8);
    int rec[4] = {1, 2, 3, 4};
    int lips[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    ops.find_teeth(&grey, s.points, s.inner_contour(), all, all, rec);
    ops.find_teeth(&s.map, s.points, s.inner_contour(), all, all, nullptr);
    ops.find_lip_white_point(&grey, s.points, s.lip_contours5(), all, all, lips);
    EXPECT_EQ(rec[0], 1);
    EXPECT_EQ(lips[1][3], 8);
    // An absent teeth contour keeps the record.
    s.inner[0][0] = -1;
    ops.find_teeth(&s.map, s.points, s.inner_contour(), all, all, rec);
    EXPECT_EQ(rec[3], 4);
    const std::vector<unsigned char> before = bytes_of(s.map);
    ops.whiten_teeth(&s.map, s.points, s.inner_contour(), all, all, 1, 1, 1, rec);
    EXPECT_EQ(bytes_of(s.map), before);
    s.inner[0][0] = 7;
    const double nan = std::nan("");
    const double bad[2] = {nan, 1e300};
    ops.lip_gloss(&s.map, s.points, s.lip_contours7(), all, all, bad, lips);
    ops.whiten_teeth(&s.map, s.points, s.inner_contour(), all, all, nan, 1e300, nan, rec);
    ops.whiten_teeth(&s.map, s.points, s.inner_contour(), all, all, 1e300, -1e300, 1e300, rec);
    ops.lip_gloss(&s.map, s.points, s.lip_contours7(), all, all, nullptr, lips);
    EXPECT_GT(quiet.inq_count(), 0u);
}

}  // namespace

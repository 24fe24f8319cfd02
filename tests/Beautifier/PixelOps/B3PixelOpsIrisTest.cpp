#include "Beautifier/Engine/Iris.h"
#include "Beautifier/PixelOps/B3PixelOps.h"
#include "Beautifier/PixelOps/CalcWhitenDataPixelOperation.h"
#include "Beautifier/PixelOps/EyeWhitenData.h"
#include "Beautifier/PixelOps/FindIrisOperation.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "HLXFaceLib/Networks/FaceBoxDetector.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXFaceLib/Networks/IrisEstimator.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/Beautifier/PixelOps/EyeTestSupport.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace {

using eyetest::EyeScene;
using imagingtest::append_f64;
using imagingtest::append_i32;
using imagingtest::bytes_of;

std::vector<std::int64_t> fields(const EyeWhitenData& d)
{
    return {d.value_sq_sum, d.value_sum,  d.white_count,  d.white_b,     d.white_g,
            d.white_r,      d.iris_b,     d.iris_g,       d.iris_r,      d.white_weight,
            d.iris_weight,  d.iris_value, d.iris_value_weight};
}

void append_scene(std::vector<unsigned char>* in, const EyeScene& s, int kind, const ZIntRect& rect)
{
    for (int v : {kind, s.map.inq_width(), s.map.inq_height(), s.map.inq_bytes_per_sample(), s.points.inq_size() / 2,
                  rect.x0, rect.y0, rect.x1, rect.y1, 0})
        append_i32(in, v);
    for (int i = 0; i < s.points.inq_size(); ++i)
        append_f64(in, s.points[i]);
    for (int e = 0; e < 2; ++e)
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 5; ++k)
                append_i32(in, s.runs[e][r][k]);
}

void append_iris(std::vector<unsigned char>* in, const Iris& iris)
{
    for (double v : {iris.inq_centre().x, iris.inq_centre().y, iris.inq_pupil_ratio(), iris.inq_pupil_ratio2(),
                     iris.inq_axis_a().x, iris.inq_axis_a().y, iris.inq_axis_b().x, iris.inq_axis_b().y,
                     iris.inq_determinant()})
        append_f64(in, v);
    append_i32(in, iris.inq_usable() ? 1 : 0);
}

void append_map(std::vector<unsigned char>* in, const ZGeneralPixelMap& map)
{
    const std::vector<unsigned char> b = bytes_of(map);
    in->insert(in->end(), b.begin(), b.end());
}

struct StatsCase
{
    const char* name;
    int scale;
    bool wide;
    bool cut_area;      // the area covers the left part of the map only
    bool reset_iris_1;  // eye 1's iris is a reset record
    bool no_eye_0;      // eye 0 has no contour
};

const StatsCase kStatsCases[] = {
    {"astronaut's eyes", 1, false, false, false, false},
    {"enlarged six times", 6, false, false, false, false},
    {"enlarged, 16 bits with low-order noise", 6, true, false, false, false},
    {"area over the left eye's half", 6, false, true, false, false},
    {"16 bits, area cut, eye 1 without a usable iris", 4, true, true, true, false},
    {"eye 0 without contour", 3, false, false, false, true},
};

// The eye statistics of astronaut's eyes (contours and irises marked by eye)
// against the plain loops of eye_reference.py, field for field.
TEST(B3PixelOpsIris, EyeStatisticsEqualPlainLoops)
{
    std::vector<unsigned char> in;
    std::vector<std::vector<std::int64_t>> ours;
    for (const StatsCase& c : kStatsCases) {
        EyeScene s;
        if (!eyetest::astronaut_eyes(c.scale, c.wide, &s))
            KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
        if (c.reset_iris_1)
            s.irises[1].reset();
        if (c.no_eye_0)
            s.runs[0][0][0] = -1;
        // Placement: the map lies at (40, 30) of the photograph.
        const ZIntRect placement(ZIntVector2(40, 30), s.map.inq_width(), s.map.inq_height());
        const int w = c.cut_area ? s.map.inq_width() / 4 : s.map.inq_width();
        const ZIntRect area(ZIntVector2(40, 30), w, s.map.inq_height());
        EyeWhitenData data[2];
        B3PixelOps ops(false);
        ops.calc_eye_data(&s.map, s.points, s.contours(), area, placement, s.irises, data);
        for (const EyeWhitenData& d : data)
            ours.push_back(fields(d));
        append_scene(&in, s, 0, ZIntRect(ZIntVector2(0, 0), w, s.map.inq_height()));
        for (const Iris& iris : s.irises)
            append_iris(&in, iris);
        append_map(&in, s.map);
        if (!c.no_eye_0 && !c.cut_area) {
            EXPECT_GT(data[0].white_count, 10) << c.name;
        }
    }
    EYETEST_RUN_REFERENCE(ref, "tests/Beautifier/PixelOps/eye_reference.py", in)
    ASSERT_EQ(ref.size(), ours.size() * 13 * 8);
    for (size_t k = 0; k < ours.size(); ++k) {
        std::vector<std::int64_t> expected(13);
        std::memcpy(expected.data(), ref.data() + k * 13 * 8, 13 * 8);
        EXPECT_EQ(ours[k], expected) << kStatsCases[k / 2].name << ", eye " << k % 2;
    }
}

struct DefaultCase
{
    const char* name;
    bool wide;
    int iris_kind;  // 0 no contour, 1 an iris covering the whole eye, 2 an iris far away
};

// The defaults: an eye without white pixels gets value 200 and spread 20,
// colour (156, 156, 178), each times 257 in 16 bits; one without iris pixels
// an iris value of 64.
TEST(B3PixelOpsIris, EyeStatisticsDefaults)
{
    const DefaultCase cases[] = {
        {"no contour, 8 bits", false, 0},       {"no contour, 16 bits", true, 0},
        {"all iris, 8 bits", false, 1},         {"all iris, 16 bits", true, 1},
        {"no iris pixel, 8 bits", false, 2},    {"no iris pixel, 16 bits", true, 2},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A white without an iris for the eye that has no iris pixel.
        EyeScene s = c.iris_kind == 2 ? eyetest::drawn_eye(c.wide, 30, 60, 40, 0, 0)
                                      : eyetest::drawn_eye(c.wide, 30, 60, 40, 12, 5);
        if (c.iris_kind == 0)
            s.runs[0][0][0] = s.runs[1][0][0] = -1;
        for (Iris& iris : s.irises) {
            if (c.iris_kind == 1)
                iris.set(ZVector2(60.0, 40.0), 500.0, 2.0, false);
            if (c.iris_kind == 2)
                iris.set(ZVector2(-900.0, -900.0), 3.0, 1.0, false);
        }
        const ZIntRect all(ZIntVector2(0, 0), s.map.inq_width(), s.map.inq_height());
        EyeWhitenData data[2];
        B3PixelOps ops(false);
        ops.calc_eye_data(&s.map, s.points, s.contours(), all, all, s.irises, data);
        const std::int64_t k = c.wide ? 257 : 1;
        if (c.iris_kind != 2) {
            EXPECT_EQ(data[0].white_count, 0);
            EXPECT_EQ(data[0].value_sum, 200 * k);
            EXPECT_EQ(data[0].value_sq_sum, 20 * k);
            EXPECT_EQ(data[0].white_b, 156 * k);
            EXPECT_EQ(data[0].white_g, 156 * k);
            EXPECT_EQ(data[0].white_r, 178 * k);
        }
        if (c.iris_kind == 0 || c.iris_kind == 2) {
            EXPECT_EQ(data[0].iris_value, 64);
        }
        if (c.iris_kind == 1) {
            // Every pixel is iris: its value is the drawn iris's or pupil's,
            // brighter than neither the white nor 0.
            EXPECT_GT(data[0].iris_value_weight, 0);
            EXPECT_GE(data[0].iris_value, eyetest::drawn_pupil[2]);
            EXPECT_LE(data[0].iris_value, eyetest::drawn_white[0]);
        }
        if (c.iris_kind == 2) {
            // All white: the white's colour exactly, its value pulled a fifth
            // of the way to 200, a spread of 0 pulled to 20.
            ASSERT_GT(data[0].white_count, 0);
            EXPECT_EQ(data[0].white_b, eyetest::drawn_white[0] * k);
            EXPECT_EQ(data[0].white_g, eyetest::drawn_white[1] * k);
            EXPECT_EQ(data[0].white_r, eyetest::drawn_white[2] * k);
            const std::int64_t value = eyetest::drawn_white[0] * k;
            EXPECT_EQ(data[0].value_sum, std::int64_t(double(value) * 0.8 + 0.2 * 200.0 * double(k)));
            EXPECT_EQ(data[0].value_sq_sum, std::int64_t(0.2 * 20.0 * double(k)));
        }
    }
}

// A measured record is left alone by a second measure.
TEST(B3PixelOpsIris, MeasuredRecordsStay)
{
    EyeScene s = eyetest::drawn_eye(false, 30, 60, 40, 12, 5);
    const ZIntRect all(ZIntVector2(0, 0), s.map.inq_width(), s.map.inq_height());
    EyeWhitenData data[2];
    B3PixelOps ops(false);
    ops.calc_eye_data(&s.map, s.points, s.contours(), all, all, s.irises, data);
    ASSERT_GT(data[0].white_count, 0);
    const std::vector<std::int64_t> first = fields(data[0]), second = fields(data[1]);
    // Another picture: the records must not be measured again.
    EyeScene t = eyetest::drawn_eye(false, 30, 60, 40, 12, 5, 100);
    ops.calc_eye_data(&t.map, t.points, t.contours(), all, all, t.irises, data);
    EXPECT_EQ(fields(data[0]), first);
    EXPECT_EQ(fields(data[1]), second);
}

// A wide 16-bit white of flat colour: the weighted colour sums pass 2^31
// (about 4 million a pixel over thousands of pixels) and the means must
// still be the colour itself.
TEST(B3PixelOpsIris, SixteenBitSumsDoNotOverflow)
{
    const int w = 420, h = 320;
    ZGeneralPixelMap map(w, h, zpf_bgra16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint16_t* p = reinterpret_cast<std::uint16_t*>(map.inq_pixel(x, y));
            p[0] = 60001, p[1] = 61003, p[2] = 62007, p[3] = 65535;
        }
    EyeScene s = eyetest::lens_contour(10.0, 410.0, 160.0, 150.0);
    s.map = std::move(map);
    for (Iris& iris : s.irises)
        iris.set(ZVector2(-5000.0, 0.0), 10.0, 4.0, false);
    const ZIntRect all(ZIntVector2(0, 0), w, h);
    EyeWhitenData data[2];
    B3PixelOps ops(false);
    ops.calc_eye_data(&s.map, s.points, s.contours(), all, all, s.irises, data);
    ASSERT_GT(data[0].white_count, 100);
    EXPECT_GT(double(data[0].white_weight) * 60001.0, 2147483647.0) << "the sums must pass 2^31";
    EXPECT_EQ(data[0].white_b, 60001);
    EXPECT_EQ(data[0].white_g, 61003);
    EXPECT_EQ(data[0].white_r, 62007);
    EXPECT_EQ(data[0].value_sum, std::int64_t(62007 * 0.8 + 0.2 * 200.0 * 257.0));
}

struct SetUpCase
{
    const char* name;
    double left, right, low, high;  // the box's corners as contour positions
    double size;
    int width, height, cell, columns, rows, density, outer0, pupil0, outer5, pupil5, spread;
};

// The search's set-up, worked out by hand from the box and the size.
TEST(B3PixelOpsIris, SearchSetUp)
{
    const SetUpCase cases[] = {
        // W 40, H 20: density 655360000 / 800 = 819200; v0 = 1.9 * 10 * 0.5 = 9.5.
        {"small box", 10.2, 49.5, 30.7, 49.6, 10.0, 40, 20, 1, 40, 20, 819200, 9, 4, 10, 3, 13},
        // W 250, H 81: cell 2, 125 x 40 cells; v0 = 47.5 -> 47 / 2 = 23, pupil 23 / 2 = 11.
        {"large box", 0.0, 250.0, 0.0, 80.5, 50.0, 250, 81, 2, 125, 40, 32363, 23, 11, 26, 8, 34},
        // A box given upside down is one pixel each way.
        {"degenerate box", 5.0, 2.0, 9.0, 3.0, 4.0, 1, 1, 1, 1, 1, 655360000, 3, 1, 4, 1, 4},
        {"size not a number", 0.0, 30.0, 0.0, 10.0, std::nan(""), 30, 10, 1, 30, 10, 2184533, 0, 0, 0, 0, 0},
    };
    for (const SetUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // run 0: corners and the top point; run 1: the bottom point.
        ZVector pts{c.left, (c.low + c.high) / 2, c.right, (c.low + c.high) / 2, (c.left + c.right) / 2, c.high,
                    (c.left + c.right) / 2, c.low};
        const int run0[5] = {0, 0, 2, 1, 1}, run1[5] = {0, 3, 3, 3, 1};
        const int* curves[2] = {run0, run1};
        FindIrisOperation<unsigned char> op(1);
        ASSERT_TRUE(op.set_up(pts, curves, c.size));
        EXPECT_EQ(op.inq_box_width(), c.width);
        EXPECT_EQ(op.inq_box_height(), c.height);
        EXPECT_EQ(op.inq_cell(), c.cell);
        EXPECT_EQ(op.inq_columns(), c.columns);
        EXPECT_EQ(op.inq_rows(), c.rows);
        EXPECT_EQ(op.inq_density(), c.density);
        EXPECT_EQ(op.inq_outer_radius(0), c.outer0);
        EXPECT_EQ(op.inq_pupil_radius(0), c.pupil0);
        EXPECT_EQ(op.inq_outer_radius(5), c.outer5);
        EXPECT_EQ(op.inq_pupil_radius(5), c.pupil5);
        EXPECT_EQ(op.inq_spread(), c.spread);
    }
}

ZGeneralPixelMap widened(const ZGeneralPixelMap& map)
{
    ZGeneralPixelMap out(map.inq_width(), map.inq_height(), zpf_bgra16);
    for (int y = 0; y < map.inq_height(); ++y)
        for (int x = 0; x < map.inq_width(); ++x)
            for (int c = 0; c < 4; ++c)
                reinterpret_cast<std::uint16_t*>(out.inq_pixel(x, y))[c] = std::uint16_t(map.inq_pixel(x, y)[c] * 257);
    return out;
}

// A record that the search must overwrite (centre, ratio and axes) or
// keep (the rest).
Iris sentinel()
{
    Iris iris;
    iris.set(ZVector2(-7.0, -9.0), 1.0, 2.0, 0.5);
    iris.set_spare(ZVector2(3.0, 4.0));
    return iris;
}

// The drawn eyes' irises (radius 12, pupil 5) found where they were drawn:
// the size makes models 0 and 1 radii 12 and 13.
TEST(B3PixelOpsIris, SearchFindsDrawnIrises)
{
    for (bool profile : {false, true}) {
        SCOPED_TRACE(profile ? "profile" : "frontal");
        EyeScene s = eyetest::drawn_eye(false, 30, 60, 40, 12, 5);
        Iris found[2] = {sentinel(), sentinel()};
        B3PixelOps ops(false);
        ops.find_iris(&s.map, s.points, s.contours(), found, 13.0, -1, profile);
        for (int e = 0; e < 2; ++e) {
            SCOPED_TRACE(e);
            EXPECT_NEAR(found[e].inq_centre().x, 60.0 + 120 * e, 1.5);
            EXPECT_NEAR(found[e].inq_centre().y, 40.0, 1.5);
            const double radius = found[e].inq_axis_b().y;
            EXPECT_TRUE(radius == 12.0 || radius == 13.0) << radius;
            EXPECT_DOUBLE_EQ(found[e].inq_axis_a().x, radius * (profile ? 0.3 : 1.0));
            EXPECT_EQ(found[e].inq_axis_a().y, 0.0);
            EXPECT_EQ(found[e].inq_axis_b().x, 0.0);
            // A pupil of 5 in 12: the models' pupils are 6, 4 or 4 of 12.
            EXPECT_GT(found[e].inq_pupil_ratio(), 0.3);
            EXPECT_LT(found[e].inq_pupil_ratio(), 0.55);
            // Left to the caller.
            EXPECT_EQ(found[e].inq_pupil_ratio2(), 0.25);
            EXPECT_EQ(found[e].inq_spare(), ZVector2(3.0, 4.0));
            EXPECT_EQ(found[e].inq_determinant(), 2.0);
        }
        // The same search in 16 bits (widened x 257) finds the same.
        ZGeneralPixelMap wide = widened(s.map);
        Iris wide_found[2] = {sentinel(), sentinel()};
        ops.find_iris(&wide, s.points, s.contours(), wide_found, 13.0, -1, profile);
        for (int e = 0; e < 2; ++e) {
            EXPECT_EQ(wide_found[e].inq_centre(), found[e].inq_centre());
            EXPECT_EQ(wide_found[e].inq_axis_a(), found[e].inq_axis_a());
            EXPECT_EQ(wide_found[e].inq_pupil_ratio(), found[e].inq_pupil_ratio());
        }
    }
}

TEST(B3PixelOpsIris, SearchOfOneEye)
{
    EyeScene s = eyetest::drawn_eye(false, 30, 60, 40, 12, 5);
    B3PixelOps ops(false);
    Iris found[2] = {sentinel(), sentinel()};
    ops.find_iris(&s.map, s.points, s.contours(), found, 13.0, 1, false);
    EXPECT_EQ(found[0].inq_centre(), sentinel().inq_centre()) << "eye 0 was not asked for";
    EXPECT_NEAR(found[1].inq_centre().x, 180.0, 1.5);
    // An eye without contour keeps its record.
    s.runs[1][0][0] = -1;
    Iris again[2] = {sentinel(), sentinel()};
    ops.find_iris(&s.map, s.points, s.contours(), again, 13.0, -1, false);
    EXPECT_NEAR(again[0].inq_centre().x, 60.0, 1.5);
    EXPECT_EQ(again[1].inq_centre(), sentinel().inq_centre());
}

// Without a dark pixel nothing votes: the iris sits at the grid's middle
// cell with model 1's radii.
TEST(B3PixelOpsIris, SearchWithoutVotesKeepsTheStart)
{
    EyeScene s = eyetest::drawn_eye(false, 30, 60, 40, 0, 0);
    B3PixelOps ops(false);
    Iris found[2] = {sentinel(), sentinel()};
    ops.find_iris(&s.map, s.points, s.contours(), found, 13.0, 0, false);
    // Box: x 30 .. 90, y 22 .. 58 (0.6 of 30 each way); 60 x 36 cells of 1.
    EXPECT_EQ(found[0].inq_centre(), ZVector2(30 + 30, 22 + 18));
    // Model 1: 2.1 x 13 / 2 = 13.65 -> 13; pupil 13.65 / 2 -> 6.
    EXPECT_EQ(found[0].inq_axis_b().y, 13.0);
    EXPECT_DOUBLE_EQ(found[0].inq_pupil_ratio(), 6.0 / 13.0);
}

// Boxes of at most 10,000 pixels are walked whole (no random number is
// drawn, the result is fixed); larger ones are sampled, repeatably with a
// seed, and still find the iris.
TEST(B3PixelOpsIris, SamplingOfLargeBoxes)
{
    {
        EyeScene s = eyetest::drawn_eye(false, 30, 60, 40, 12, 5);
        FindIrisOperation<unsigned char> op(0);
        ASSERT_TRUE(op.set_up(s.points, s.contours()[0], 13.0));
        op.apply_region(&s.map, 0, 0, s.map.inq_width(), s.map.inq_height(), 0, 0, s.points, s.contours()[0], 5, 0, 0);
        EXPECT_EQ(op.inq_no_draws(), 0);
        EXPECT_GT(op.inq_no_votes(), 300);
    }
    // The drawn eye enlarged four times: a box of x 121.5 .. 361.5 and
    // y 89.5 .. 233.5, 241 x 145 pixels once widened to whole pixels.
    EyeScene small = eyetest::drawn_eye(false, 30, 60, 40, 12, 5);
    EyeScene s;
    s.map = ZGeneralPixelMap(small.map.inq_width() * 4, small.map.inq_height() * 4, zpf_bgra8);
    for (int y = 0; y < s.map.inq_height(); ++y)
        for (int x = 0; x < s.map.inq_width(); ++x)
            std::memcpy(s.map.inq_pixel(x, y), small.map.inq_pixel(x / 4, y / 4), 4);
    s.points = ZVector(small.points.inq_size());
    for (int i = 0; i < small.points.inq_size(); ++i)
        s.points[i] = small.points[i] * 4 + 1.5;
    std::memcpy(s.runs, small.runs, sizeof s.runs);
    {
        FindIrisOperation<unsigned char> op(5);
        ASSERT_TRUE(op.set_up(s.points, s.contours()[0], 52.0));
        EXPECT_EQ(op.inq_density(), 655360000 / (241 * 145));
        op.apply_region(&s.map, 0, 0, s.map.inq_width(), s.map.inq_height(), 0, 0, s.points, s.contours()[0], 5, 0, 0);
        EXPECT_GT(op.inq_no_draws(), 10000);
        // About density / 65536 of the heavy pixels vote.
        EXPECT_LT(op.inq_no_votes(), op.inq_no_draws());
    }
    B3PixelOps ops(false);
    Iris a[2], b[2], c[2];
    ops.find_iris(&s.map, s.points, s.contours(), a, 52.0, -1, false, 5);
    ops.find_iris(&s.map, s.points, s.contours(), b, 52.0, -1, false, 5);
    ops.find_iris(&s.map, s.points, s.contours(), c, 52.0, -1, false, 0);
    for (int e = 0; e < 2; ++e) {
        EXPECT_EQ(a[e].inq_centre(), b[e].inq_centre()) << "one seed, one result";
        EXPECT_EQ(a[e].inq_axis_b(), b[e].inq_axis_b());
        for (const Iris* r : {&a[e], &c[e]}) {
            EXPECT_NEAR(r->inq_centre().x, 4 * (60.0 + 120 * e) + 1.5, 6.0);
            EXPECT_NEAR(r->inq_centre().y, 4 * 40.0 + 1.5, 6.0);
            EXPECT_NEAR(r->inq_axis_b().y, 48.0, 6.0);
        }
    }
}

// The search on astronaut's eyes against the plain loops of
// eye_reference.py (boxes small enough to be walked whole).
TEST(B3PixelOpsIris, SearchEqualsPlainLoops)
{
    std::vector<unsigned char> in;
    std::vector<Iris> ours;
    const struct
    {
        int scale;
        bool wide;
        double size;
    } cases[] = {{1, false, 6.5}, {3, false, 19.5}, {4, true, 26.0}, {4, false, 16.0}};
    for (const auto& c : cases) {
        EyeScene s;
        if (!eyetest::astronaut_eyes(c.scale, c.wide, &s))
            KYTEST_REQUIRE(false, "astronaut.png (python3-skimage) is not installed");
        Iris found[2];
        B3PixelOps ops(false);
        ops.find_iris(&s.map, s.points, s.contours(), found, c.size, -1, false);
        ours.push_back(found[0]);
        ours.push_back(found[1]);
        append_scene(&in, s, 1, ZIntRect());
        append_f64(&in, c.size);
        append_map(&in, s.map);
    }
    EYETEST_RUN_REFERENCE(ref, "tests/Beautifier/PixelOps/eye_reference.py", in)
    ASSERT_EQ(ref.size(), ours.size() * 5 * 8);
    for (size_t k = 0; k < ours.size(); ++k) {
        double r[5];
        std::memcpy(r, ref.data() + k * 40, 40);
        SCOPED_TRACE(k);
        EXPECT_EQ(ours[k].inq_centre().x, r[0]);
        EXPECT_EQ(ours[k].inq_centre().y, r[1]);
        EXPECT_EQ(ours[k].inq_pupil_ratio(), r[2]);
        EXPECT_EQ(ours[k].inq_axis_a().x, r[3]);
        EXPECT_EQ(ours[k].inq_axis_b().y, r[4]);
    }
}

// Bad input leaves the records alone and reads nothing outside the map.
TEST(B3PixelOpsIris, BadInput)
{
    HLXVisionLib::VQuietWarnings quiet;
    B3PixelOps ops(false);
    EyeScene s = eyetest::drawn_eye(false, 30, 60, 40, 12, 5);
    Iris found[2] = {sentinel(), sentinel()};
    // A map of another format, none, an empty one.
    ZGeneralPixelMap grey(20, 20, zpf_y8);
    ops.find_iris(&grey, s.points, s.contours(), found, 13.0, -1, false);
    ops.find_iris(nullptr, s.points, s.contours(), found, 13.0, -1, false);
    ZGeneralPixelMap empty;
    ops.find_iris(&empty, s.points, s.contours(), found, 13.0, -1, false);
    // No contours, an eye number out of range, no records.
    ops.find_iris(&s.map, s.points, nullptr, found, 13.0, -1, false);
    ops.find_iris(&s.map, s.points, s.contours(), found, 13.0, 2, false);
    ops.find_iris(&s.map, s.points, s.contours(), nullptr, 13.0, -1, false);
    for (const Iris& f : found)
        EXPECT_EQ(f.inq_centre(), sentinel().inq_centre());
    // A point index beyond the points, a point not a number.
    EyeScene t = s;
    t.runs[0][0][4] = 400;
    t.points[2 * t.runs[1][0][0]] = std::nan("");
    ops.find_iris(&t.map, t.points, t.contours(), found, 13.0, -1, false);
    for (const Iris& f : found)
        EXPECT_EQ(f.inq_centre(), sentinel().inq_centre());
    // Sizes that are not numbers or far too large give finite records.
    for (double size : {std::nan(""), 1e300, -1e300, std::numeric_limits<double>::infinity()}) {
        Iris r[2];
        ops.find_iris(&s.map, s.points, s.contours(), r, size, -1, false);
        for (const Iris& f : r) {
            EXPECT_TRUE(std::isfinite(f.inq_centre().x) && std::isfinite(f.inq_centre().y));
            EXPECT_TRUE(std::isfinite(f.inq_axis_b().y) && std::isfinite(f.inq_pupil_ratio()));
        }
    }
    // A very tall, narrow box is refused.
    EyeScene tall = eyetest::lens_contour(0.0, 2.0, 0.0, 3e7);
    Iris r[2] = {sentinel(), sentinel()};
    ops.find_iris(&s.map, tall.points, tall.contours(), r, 13.0, 0, false);
    EXPECT_EQ(r[0].inq_centre(), sentinel().inq_centre());
    // The statistics: wrong formats and no records write nothing.
    EyeWhitenData data[2];
    const ZIntRect all(ZIntVector2(0, 0), 240, 80);
    ops.calc_eye_data(&grey, s.points, s.contours(), all, all, s.irises, data);
    ops.calc_eye_data(&s.map, s.points, s.contours(), all, all, nullptr, data);
    EXPECT_EQ(fields(data[0]), fields(EyeWhitenData()));
    EXPECT_GT(quiet.inq_count(), 0u);
}

// The first faces of scikit-image's lfw_subset.npy (200 grey faces of
// 25 x 25 doubles in 0..1), enlarged eight times (bicubic) into BGR.
std::vector<cv::Mat> lfw_faces(int count)
{
    std::vector<cv::Mat> out;
    const std::string path = visiontest::skimage_sample("lfw_subset.npy");
    std::ifstream f(path, std::ios::binary);
    if (path.empty() || !f)
        return out;
    char magic[8];
    f.read(magic, 8);
    unsigned char len[2];
    f.read(reinterpret_cast<char*>(len), 2);
    std::string header(size_t(len[0] | (len[1] << 8)), ' ');
    f.read(&header[0], std::streamsize(header.size()));
    if (!f || header.find("'<f8'") == std::string::npos || header.find("(200, 25, 25)") == std::string::npos)
        return out;
    for (int k = 0; k < count; ++k) {
        cv::Mat grey(25, 25, CV_64F);
        f.read(reinterpret_cast<char*>(grey.data), 25 * 25 * 8);
        if (!f)
            break;
        cv::Mat g8, big, bgr;
        grey.convertTo(g8, CV_8U, 255.0);
        cv::resize(g8, big, cv::Size(), 8.0, 8.0, cv::INTER_CUBIC);
        cv::cvtColor(big, bgr, cv::COLOR_GRAY2BGR);
        out.push_back(bgr);
    }
    return out;
}

// The iris search on real faces, with eye contours from the face mesh,
// beside the iris network: centre within 0.3 of the network's iris radius,
// radius within 35 %, on astronaut.png. The enlarged lfw_subset faces are
// measured and printed but not judged: grey faces of 25 pixels hold no
// blue-green difference, which is the search's evidence for the white of
// the eye, and there it reaches 0.3 to 2 radii. The size given is a fifth of the eye's corner distance
// (a human iris's radius is about 0.2 of the eye opening's width), so that
// the models' radii (0.95 and 1.05 of the size) meet an ordinary iris.
TEST(B3PixelOpsIris, SearchBesideTheIrisNetwork)
{
    using namespace HLXFaceLib;
    const HLXVisionLib::VString folder(kytest::data_dir());
    REQUIRE_FACE_NETWORK(FaceBoxDetector::s_inq_installed(folder) && FaceMeshEstimator::s_inq_installed(folder) &&
                             IrisEstimator::inq_installed(folder),
                         "the face networks");
    std::vector<std::pair<std::string, cv::Mat>> pictures;
    const std::string astro = visiontest::skimage_sample("astronaut.png");
    if (!astro.empty())
        pictures.emplace_back("astronaut", cv::imread(astro, cv::IMREAD_COLOR));
    int k = 0;
    for (const cv::Mat& m : lfw_faces(6))
        pictures.emplace_back("lfw " + std::to_string(k++), m);
    if (pictures.empty())
        KYTEST_REQUIRE(false, "python3-skimage's pictures are not installed");
    FaceBoxDetector detector(folder);
    FaceMeshEstimator mesher(folder);
    IrisEstimator irises(folder);
    int compared = 0;
    double worst_centre = 0.0, worst_radius = 0.0;
    double worst_lfw_centre = 0.0, worst_lfw_radius = 0.0;
    for (const auto& named : pictures) {
        SCOPED_TRACE(named.first);
        const cv::Mat& bgr = named.second;
        ASSERT_FALSE(bgr.empty());
        const HLXVisionLib::VImage picture(bgr, true);
        const std::vector<FaceBox> boxes = detector.detect(picture);
        if (boxes.empty()) {
            std::cout << named.first << ": no face found\n";
            continue;
        }
        FaceMesh mesh;
        ASSERT_TRUE(mesher.estimate(picture, boxes[0], mesh));
        const std::vector<HLXVisionLib::VPoint2D> marks = mesh.inq_ibug68();
        ASSERT_EQ(marks.size(), 68u);
        // The map: the picture with its rows bottom-up.
        const int h = bgr.rows;
        EyeScene s;
        s.map = ZGeneralPixelMap(bgr.cols, h, zpf_bgra8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < bgr.cols; ++x) {
                const cv::Vec3b p = bgr.at<cv::Vec3b>(h - 1 - y, x);
                unsigned char* q = s.map.inq_pixel(x, y);
                q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = 255;
            }
        // Per eye (68-point marks 36-41 and 42-47: corner, two upper lid
        // points, corner, two lower lid points) runs of five from the left
        // corner to the right, the middle point halfway between the lid's two.
        s.points = ZVector(40);
        double widths[2];
        for (int e = 0; e < 2; ++e) {
            const int b = 36 + 6 * e;
            const bool flip = marks[size_t(b)].x > marks[size_t(b + 3)].x;
            const HLXVisionLib::VPoint2D left = marks[size_t(flip ? b + 3 : b)], right = marks[size_t(flip ? b : b + 3)];
            HLXVisionLib::VPoint2D upper[2] = {marks[size_t(b + 1)], marks[size_t(b + 2)]};
            HLXVisionLib::VPoint2D lower[2] = {marks[size_t(b + 5)], marks[size_t(b + 4)]};
            if (flip) {
                std::swap(upper[0], upper[1]);
                std::swap(lower[0], lower[1]);
            }
            widths[e] = std::hypot(right.x - left.x, right.y - left.y);
            for (int r = 0; r < 2; ++r) {
                const HLXVisionLib::VPoint2D* lid = r == 0 ? upper : lower;
                const HLXVisionLib::VPoint2D run[5] = {
                    left, lid[0], HLXVisionLib::VPoint2D((lid[0].x + lid[1].x) / 2, (lid[0].y + lid[1].y) / 2), lid[1],
                    right};
                for (int q = 0; q < 5; ++q) {
                    const int i = 10 * e + 5 * r + q;
                    s.points[2 * i] = run[q].x;
                    s.points[2 * i + 1] = h - 1 - run[q].y;
                    s.runs[e][r][q] = i;
                }
            }
        }
        const IrisEstimator::Eye net[2] = {irises.estimate(picture, mesh, FaceMesh::right_side),
                                           irises.estimate(picture, mesh, FaceMesh::left_side)};
        B3PixelOps ops(false);
        for (int e = 0; e < 2; ++e) {
            Iris found[2];
            ops.find_iris(&s.map, s.points, s.contours(), found, 0.2 * widths[e], e, false);
            const double fx = found[e].inq_centre().x, fy = h - 1 - found[e].inq_centre().y;
            // The network's eye nearer to this contour.
            const IrisEstimator::Eye* best = nullptr;
            for (const IrisEstimator::Eye& n : net)
                if (!n.inq_is_empty() &&
                    (!best || std::hypot(n.centre.x - fx, n.centre.y - fy) <
                                  std::hypot(best->centre.x - fx, best->centre.y - fy)))
                    best = &n;
            ASSERT_NE(best, nullptr);
            const double centre_error = std::hypot(best->centre.x - fx, best->centre.y - fy) / best->radius;
            const double radius_error = std::fabs(found[e].inq_axis_b().y - best->radius) / best->radius;
            std::cout << named.first << " eye " << e << ": centre off by " << centre_error
                      << " of the network's radius " << best->radius << ", radius " << found[e].inq_axis_b().y
                      << " (" << 100.0 * radius_error << " %)\n";
            if (named.first == "astronaut") {
                EXPECT_LE(centre_error, 0.3) << "eye " << e;
                EXPECT_LE(radius_error, 0.35) << "eye " << e;
                worst_centre = std::max(worst_centre, centre_error);
                worst_radius = std::max(worst_radius, radius_error);
                ++compared;
            } else {
                worst_lfw_centre = std::max(worst_lfw_centre, centre_error);
                worst_lfw_radius = std::max(worst_lfw_radius, radius_error);
            }
        }
    }
    std::cout << compared << " eyes judged; worst centre error " << worst_centre << " radii, worst radius error "
              << 100.0 * worst_radius << " %; lfw faces: worst centre error " << worst_lfw_centre
              << " radii, worst radius error " << 100.0 * worst_lfw_radius << " %\n";
    EXPECT_EQ(compared, 2) << "astronaut's two eyes";
}

}  // namespace

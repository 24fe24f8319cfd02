#include "Beautifier/Engine/Iris.h"
#include "Beautifier/PixelOps/B3PixelOps.h"
#include "Beautifier/PixelOps/CalcWhitenDataPixelOperation.h"
#include "Beautifier/PixelOps/EyeWhitenData.h"
#include "Beautifier/PixelOps/FindIrisOperation.h"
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
            GTEST_SKIP() << "astronaut.png (python3-skimage) is not installed";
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
        if (!c.no_eye_0 && !c.cut_area)
            EXPECT_GT(data[0].white_count, 10) << c.name;
    }
    std::string error;
    const std::vector<unsigned char> ref =
        imagingtest::run_reference("tests/Beautifier/PixelOps/eye_reference.py", in, &error);
    if (ref.empty())
        GTEST_SKIP() << error;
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
        if (c.iris_kind == 0 || c.iris_kind == 2)
            EXPECT_EQ(data[0].iris_value, 64);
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

}  // namespace

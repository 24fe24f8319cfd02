/*
 * Checks the tone tables behind the brightening step, from the curves they are made of to the
 * pixels they produce. A parameter array goes into set_parameters, which builds one table per
 * channel; apply then looks each sample up in them, with or without a mask, and measure sums the
 * samples a mask selects. Pivots are given before the parameters wherever they are used. Expected
 * values come from independent sources where possible: Boost, a closed formula, a Python script
 * and OpenCV. Many tests run for 8 and 16 bits, and table 0 is red while the pixels store blue
 * first.
 */
#include "ImagingCore/BrightenInternal.h"
#include "ImagingCore/BrightenInternalTyped.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"
#include "tests/TestSupport.h"

#include <boost/math/interpolators/cubic_hermite.hpp>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using imagingtest::append_f64;
using imagingtest::append_i32;

// Sized by no_parameters and filled by the class itself, so the tests start from the same neutral
// values that a null pointer stands for.
std::vector<double> neutral()
{
    std::vector<double> p(BrightenInternal::no_parameters);
    BrightenInternal::s_neutral(p.data());
    return p;
}

// Parameters away from neutral, each slider a little.
std::vector<double> varied(unsigned seed)
{
    // A fixed seed makes the parameters repeat from run to run, so a failing seed can be run
    // again.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-0.4, 0.4);
    std::vector<double> p = neutral();
    // Entries 13 to 16 are left out because they vary around 1 and not around 0; they are set
    // separately below.
    for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 17, 18, 19, 20, 21, 22, 23})
        p[size_t(k)] = u(rng);
    // Entries 17 and 23 are kept at zero or above, from 0 to 0.4.
    p[17] = std::fabs(p[17]);
    p[23] = std::fabs(p[23]);
    // Half of a draw from -0.4 to 0.4 keeps these four between 0.8 and 1.2.
    p[13] = 1.0 + u(rng) / 2, p[14] = 1.0 + u(rng) / 2, p[15] = 1.0 + u(rng) / 2, p[16] = 1.0 + u(rng) / 2;
    return p;
}

// Every curve of the tone table against Boost.Math's cubic_hermite and the
// closed form y0 + m0 d t + (3 y1 - 3 y0 - 2 m0 d - m1 d) t^2 +
// (m0 d + m1 d + 2 y0 - 2 y1) t^3, within 1e-12, inside the range; outside
// it the value stays.
TEST(BrightenInternal, HermiteCurvesAgainstBoostAndTheClosedForm)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const std::vector<double> p = varied(seed);
        std::vector<std::array<double, 4>> curves;
        for (int k = 0; k < BrightenInternal::no_curves; ++k) {
            double x0, x1, m0, m1;
            // Each curve is given by its two ends and the slopes there. The ends lie on the
            // identity, so x0 and x1 serve as both the positions and the values.
            BrightenInternal::s_curve(k, p.data(), &x0, &x1, &m0, &m1);
            curves.push_back({x0, x1, m0, m1});
        }
        // The pivot curves at pivot level 0.37 (k1 = 1 - P12 / 2, k2 = 1 + P12 / 2).
        const double t = 0.37, k1 = 1 - p[12] / 2, k2 = 1 + p[12] / 2;
        // Both pivot curves have slope k2 where they meet, so the joined curve has no kink at the
        // pivot. With p[12] = 0.2 the slopes are 0.9 at the outer ends and 1.1 at the pivot.
        curves.push_back({0.0, t, k1, k2});
        curves.push_back({t, 1.0, k2, k1});
        for (size_t k = 0; k < curves.size(); ++k) {
            SCOPED_TRACE(k);
            const double x0 = curves[k][0], x1 = curves[k][1], m0 = curves[k][2], m1 = curves[k][3];
            // The positions are passed twice, once as x and once as y, because the curve starts
            // and ends on the identity.
            boost::math::interpolators::cubic_hermite<std::vector<double>> boost_curve(
                std::vector<double>{x0, x1}, std::vector<double>{x0, x1}, std::vector<double>{m0, m1});
            // 41 points, both ends included.
            for (int i = 0; i <= 40; ++i) {
                const double x = x0 + (x1 - x0) * i / 40.0;
                // tt runs from 0 to 1 over the curve, and the slopes are multiplied by d to match.
                // At tt = 1 the slope terms cancel and the closed form leaves x1.
                const double d = x1 - x0, tt = (x - x0) / d;
                const double closed = x0 + m0 * d * tt + (3 * x1 - 3 * x0 - 2 * m0 * d - m1 * d) * tt * tt +
                                      (m0 * d + m1 * d + 2 * x0 - 2 * x1) * tt * tt * tt;
                const double ours = BrightenInternal::s_hermite(x, x0, x1, m0, m1);
                EXPECT_NEAR(ours, boost_curve(x), 1e-12) << x;
                EXPECT_NEAR(ours, closed, 1e-12) << x;
            }
            // Compared exactly: outside its range the curve must hand back x itself, with no
            // arithmetic that could round it.
            EXPECT_EQ(BrightenInternal::s_hermite(x1 + 0.01, x0, x1, m0, m1), x1 + 0.01);
            EXPECT_EQ(BrightenInternal::s_hermite(x0 - 0.01, x0, x1, m0, m1), x0 - 0.01);
        }
    }
}

TEST(BrightenInternal, NeutralTablesAreIdentities)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16 bits" : "8 bits");
        std::unique_ptr<BrightenInternal> op = BrightenInternal::s_create(wide, 3);
        // A new object has no tables; set_parameters builds them, so it has to come before any
        // lookup.
        EXPECT_FALSE(op->inq_tables_built());
        op->set_parameters(neutral().data());
        ASSERT_TRUE(op->inq_tables_built());
        const int max = op->inq_maxval();
        // Each level of each channel must map to itself exactly. ASSERT stops at the first wrong
        // one, which avoids up to 65536 messages per channel.
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i <= max; ++i)
                ASSERT_EQ(op->inq_table_entry(c, i), i) << c;
        // Null parameters are the neutral ones.
        op->set_parameters(nullptr);
        EXPECT_EQ(op->inq_table_entry(1, max / 3), max / 3);
    }
}

TEST(BrightenInternal, ExposureRollOff)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16 bits" : "8 bits");
        std::unique_ptr<BrightenInternal> op = BrightenInternal::s_create(wide, 3);
        const int max = op->inq_maxval();
        std::vector<double> p = neutral();
        p[4] = 1.0;  // doubling
        op->set_parameters(p.data());
        // Doubling takes the middle level past the top, 128 to 256 for 8 bits, so from there up
        // the table is held at maxval.
        for (int i = (max + 1) / 2; i <= max; ++i)
            ASSERT_EQ(op->inq_table_entry(0, i), max) << i;
        // A quarter of the range doubles to about half, so the lower levels are not clipped.
        EXPECT_LT(op->inq_table_entry(0, max / 4), max);
        p[17] = 1.0;  // the roll-off from h0 = 0.5 up
        op->set_parameters(p.data());
        // The curve stays below the top except at the top; rounded to
        // levels, only the last few levels (within 5 % of the range) reach
        // maxval, against the whole upper half without the roll-off.
        int at_max = 0;
        for (int i = 0; i <= max; ++i) {
            // The comparison adds 1 for each level that has reached maxval.
            at_max += op->inq_table_entry(2, i) == max;
            // For 8 bits this covers levels 0 to 229, which must all stay below 255.
            if (i < max * 0.9) {
                ASSERT_LT(op->inq_table_entry(2, i), max) << i;
            }
        }
        // At most 13 levels for 8 bits, int(12.75) + 1, where 128 were at the top without the
        // roll-off.
        EXPECT_LE(at_max, int(0.05 * max) + 1);
        EXPECT_EQ(op->inq_table_entry(2, max), max);
        // Still rising.
        for (int i = 1; i <= max; ++i)
            ASSERT_GE(op->inq_table_entry(2, i), op->inq_table_entry(2, i - 1)) << i;
    }
}

// The tables against the plain loops of tone_table_reference.py, 8 bits
// with and without pivots, entry for entry.
TEST(BrightenInternal, TablesEqualPlainLoops)
{
    std::vector<unsigned char> in;
    std::vector<int> ours;
    for (unsigned seed = 1; seed <= 5; ++seed) {
        const std::vector<double> p = varied(seed);
        // Seeds 2 and 4 use pivots, seeds 1, 3 and 5 do not.
        const bool pivots = seed % 2 == 0;
        BrightenInternalTyped<unsigned char> op(3);
        // The pivots go in first because set_parameters is the call that builds the tables.
        if (pivots)
            op.set_pivots(90, 128, 170);
        op.set_parameters(p.data());
        // One record per seed: the top level, a pivot flag and the three pivots as 32-bit
        // integers, then the parameters as doubles. The pivots are written even when the flag is
        // 0, so the records all have the same length.
        for (int v : {255, pivots ? 1 : 0, 90, 128, 170})
            append_i32(&in, v);
        for (double v : p)
            append_f64(&in, v);
        // Channel by channel, then level by level; the script has to answer in this order. Five
        // seeds give 5 * 3 * 256 = 3840 entries.
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i <= 255; ++i)
                ours.push_back(op.inq_table_entry(c, i));
    }
    std::string error;
    const std::vector<unsigned char> ref =
        imagingtest::run_reference("tests/ImagingCore/tone_table_reference.py", in, &error);
    // Only a missing Python with numpy counts as an unmet requirement; any other error fails the
    // test.
    if (ref.empty()) {
        KYTEST_REQUIRE(!(error == "no Python with numpy"), error);
        FAIL() << error;
    }
    // Four bytes per entry, 15360 in all. The size must be checked before the copy, which would
    // otherwise write past the end of expected or leave part of it unset.
    ASSERT_EQ(ref.size(), ours.size() * 4);
    std::vector<int> expected(ours.size());
    std::memcpy(expected.data(), ref.data(), ref.size());
    EXPECT_EQ(ours, expected);
}

// An interleaved table holds red, green and blue of level i at 3 i,
// 3 i + 1, 3 i + 2, equal to the three tables.
TEST(BrightenInternal, InterleavedTable)
{
    const std::vector<double> p = varied(9);
    // The interleaved table needs three entries per level, 196608 in one block.
    std::vector<unsigned short> r(65536), g(65536), b(65536), inter(3 * 65536);
    unsigned short* const three[3] = {r.data(), g.data(), b.data()};
    // An interleaved build writes through the first pointer only, so the other two can be null.
    unsigned short* const one[3] = {inter.data(), nullptr, nullptr};
    const int pivots[3] = {20000, 30000, 40000};
    BrightenInternal::s_build_tone_table<unsigned short>(three, 65535, pivots, false, p.data());
    BrightenInternal::s_build_tone_table<unsigned short>(one, 65535, pivots, true, p.data());
    // Every seventh level is enough to show a wrong stride or channel order.
    for (size_t i = 0; i < 65536; i += 7) {
        ASSERT_EQ(inter[3 * i], r[i]);
        ASSERT_EQ(inter[3 * i + 1], g[i]);
        ASSERT_EQ(inter[3 * i + 2], b[i]);
    }
}

// The 8-bit tables and the 16-bit tables of the same values agree: entry
// 257 i of the 16-bit table is 257 times entry i of the 8-bit one within
// 257 (their rounding).
TEST(BrightenInternal, SixteenBitTablesWidenTheEightBitOnes)
{
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const std::vector<double> p = varied(seed);
        BrightenInternalTyped<unsigned char> a(3);
        BrightenInternalTyped<unsigned short> b(3);
        a.set_parameters(p.data());
        b.set_parameters(p.data());
        // 257 * 255 = 65535, so level i of 8 bits sits at level 257 i of 16 bits and both scales
        // end together. The bound of 257 is one 8-bit step.
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i <= 255; ++i)
                worst = std::max(worst, std::abs(b.inq_table_entry(c, 257 * i) - 257 * a.inq_table_entry(c, i)));
        EXPECT_LE(worst, 257) << seed;
    }
}

// The 8-bit apply against cv::LUT with the same tables, bit for bit, on
// astronaut.png; alpha stays.
TEST(BrightenInternal, ApplyEqualsOpenCVLut)
{
    const std::string path = visiontest::skimage_sample("astronaut.png");
    const cv::Mat bgr = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_COLOR);
    KYTEST_REQUIRE(!bgr.empty(), "astronaut.png (python3-skimage) is not installed");
    ZGeneralPixelMap src(bgr.cols, bgr.rows, zpf_bgra8), dst(bgr.cols, bgr.rows, zpf_bgra8);
    cv::Mat bgra(bgr.rows, bgr.cols, CV_8UC4);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            // The alpha changes from pixel to pixel while the output starts at 77 throughout, so
            // an apply that copied alpha would be noticed.
            const unsigned char a = static_cast<unsigned char>((x * 7 + y) & 255);
            unsigned char* q = src.inq_pixel(x, y);
            q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = a;
            bgra.at<cv::Vec4b>(y, x) = cv::Vec4b(p[0], p[1], p[2], a);
            std::memset(dst.inq_pixel(x, y), 0, 3);
            dst.inq_pixel(x, y)[3] = 77;
        }
    BrightenInternalTyped<unsigned char> op(3);
    op.set_pivots(100, 120, 140);
    op.set_parameters(varied(3).data());
    cv::Mat lut(1, 256, CV_8UC4);
    // Pixels are stored blue, green, red, while table 0 is red, hence the order 2, 1, 0. The
    // fourth column is 77 at each level, so the expected image carries the untouched alpha of the
    // output.
    for (int i = 0; i < 256; ++i)
        lut.at<cv::Vec4b>(0, i) = cv::Vec4b(static_cast<unsigned char>(op.inq_table_entry(2, i)),
                                             static_cast<unsigned char>(op.inq_table_entry(1, i)),
                                             static_cast<unsigned char>(op.inq_table_entry(0, i)), 77);
    cv::Mat expected;
    cv::LUT(bgra, lut, expected);
    // The second input is the mask; null here, so each pixel gets its table entry in full.
    ZGeneralPixelMap* inputs[2] = {&src, nullptr};
    ZIntRect rects[2] = {ZIntRect(ZIntVector2(0, 0), bgr.cols, bgr.rows), ZIntRect()};
    ZGeneralPixelMap* outputs[2] = {&dst, nullptr};
    ZIntVector2 offset(0, 0), second(0, 0);
    op.apply(inputs, rects, outputs, offset, second, -1);
    // Differences are counted and checked once, so a wrong table gives one number and not a
    // message per pixel.
    long diffs = 0;
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec4b e = expected.at<cv::Vec4b>(y, x);
            const unsigned char* q = dst.inq_pixel(x, y);
            diffs += (q[0] != e[0]) + (q[1] != e[1]) + (q[2] != e[2]) + (q[3] != 77);
        }
    EXPECT_EQ(diffs, 0);
}

// Masked apply: mask 0 copies the pixel; otherwise (s (255 - m) + t m) >> 8;
// with the doubled mask 128 acts as 255. The region and offset place the
// result; a one-channel map uses the red table.
TEST(BrightenInternal, MaskedApply)
{
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "16 bits" : "8 bits");
        std::unique_ptr<BrightenInternal> op = BrightenInternal::s_create(wide, 3);
        std::vector<double> p = neutral();
        p[0] = 0.5;
        op->set_parameters(p.data());
        // 257 widens an 8-bit value to 16 bits, 60 to 15420, so both widths run the same case.
        const int k = wide ? 257 : 1;
        ZGeneralPixelMap src(4, 1, wide ? zpf_bgra16 : zpf_bgra8), dst(6, 2, wide ? zpf_bgra16 : zpf_bgra8);
        ZGeneralPixelMap mask(4, 1, zpf_y8);
        for (int y = 0; y < 2; ++y)
            std::memset(dst.inq_row(y), 0, size_t(dst.inq_width() * dst.inq_bytes_per_pixel()));
        // Doubled, these act as 0, 255, 255 and 128: 128 and 255 are both capped at 255.
        const int masks[4] = {0, 128, 255, 64};
        for (int x = 0; x < 4; ++x) {
            for (int c = 0; c < 4; ++c) {
                // The channels get 60, 100, 140 and 180 times k, all different, so a swap of
                // channels cannot pass.
                const int v = (60 + 40 * c) * k;
                if (wide)
                    reinterpret_cast<std::uint16_t*>(src.inq_pixel(x, 0))[c] = std::uint16_t(v);
                else
                    src.inq_pixel(x, 0)[c] = static_cast<unsigned char>(v);
            }
            *mask.inq_pixel(x, 0) = static_cast<unsigned char>(masks[x]);
        }
        auto at = [&](const ZGeneralPixelMap& m, int x, int y, int c) {
            return wide ? int(reinterpret_cast<const std::uint16_t*>(m.inq_pixel(x, y))[c]) : int(m.inq_pixel(x, y)[c]);
        };
        op->set_masked(true);
        op->set_doubled_mask(true);
        ZGeneralPixelMap* inputs[2] = {&src, &mask};
        ZIntRect rects[2] = {ZIntRect(ZIntVector2(0, 0), 4, 1), ZIntRect(ZIntVector2(0, 0), 4, 1)};
        ZGeneralPixelMap* outputs[2] = {&dst, nullptr};
        // Source columns 0 to 3 land on columns 2 to 5 of row 1, leaving row 0 and columns 0 and 1
        // untouched.
        ZIntVector2 offset(2, 1), second(0, 0);
        op->apply(inputs, rects, outputs, offset, second, 0);
        for (int c = 0; c < 3; ++c) {
            const int s = at(src, 0, 0, c);
            const int t = op->inq_table_entry(2 - c, s);
            EXPECT_EQ(at(dst, 2, 1, c), s) << "mask 0 copies";
            // The shift divides by 256 while the weights add up to 255, so even a full mask falls
            // slightly short of the table: t = 200 gives 51000 >> 8 = 199.
            EXPECT_EQ(at(dst, 3, 1, c), (s * 0 + t * 255) >> 8) << "128 doubled is 255";
            EXPECT_EQ(at(dst, 4, 1, c), at(dst, 3, 1, c));
            EXPECT_EQ(at(dst, 5, 1, c), (s * (255 - 128) + t * 128) >> 8) << "64 doubled";
            // Guards the checks above: if the table left this level alone, copying and blending
            // could hardly be told apart.
            EXPECT_NE(t, s);
        }
        EXPECT_EQ(at(dst, 3, 1, 3), 0) << "alpha is not written";
        EXPECT_EQ(at(dst, 1, 1, 0), 0) << "outside the placed region";
        // One channel: the red table.
        std::unique_ptr<BrightenInternal> grey = BrightenInternal::s_create(wide, 1);
        grey->set_parameters(p.data());
        ZGeneralPixelMap g(1, 1, wide ? zpf_y16 : zpf_y8), gd(1, 1, wide ? zpf_y16 : zpf_y8);
        if (wide)
            *reinterpret_cast<std::uint16_t*>(g.inq_pixel(0, 0)) = std::uint16_t(100 * k);
        else
            *g.inq_pixel(0, 0) = 100;
        ZGeneralPixelMap* gi[2] = {&g, nullptr};
        ZGeneralPixelMap* go[2] = {&gd, nullptr};
        ZIntRect gr[2] = {ZIntRect(ZIntVector2(0, 0), 1, 1), ZIntRect()};
        ZIntVector2 zero(0, 0);
        grey->apply(gi, gr, go, zero, second, 0);
        // This object has no mask set, so the entry is written as it stands, without the loss of
        // the shift.
        EXPECT_EQ(at(gd, 0, 0, 0), grey->inq_table_entry(0, 100 * k));
    }
}

TEST(BrightenInternal, MeasureOverTheMask)
{
    ZGeneralPixelMap src(3, 1, zpf_bgra8), mask(3, 1, zpf_y8);
    // 127 and 128 lie on either side of the threshold: the first pixel is left out, the other two
    // count.
    const int masks[3] = {127, 128, 255};
    for (int x = 0; x < 3; ++x) {
        unsigned char* p = src.inq_pixel(x, 0);
        // The pixels hold blue, green and red as 1, 2, 3, then 11, 22, 33, then 21, 42, 63, so
        // each sum shows which pixels and which channel went into it.
        p[0] = static_cast<unsigned char>(10 * x + 1), p[1] = static_cast<unsigned char>(20 * x + 2),
        p[2] = static_cast<unsigned char>(30 * x + 3), p[3] = 9;
        *mask.inq_pixel(x, 0) = static_cast<unsigned char>(masks[x]);
    }
    BrightenInternalTyped<unsigned char> op(3);
    // Neither is initialised, so measure has to write both.
    double sums[3];
    long count;
    op.measure(&src, ZIntRect(ZIntVector2(0, 0), 3, 1), &mask, ZIntRect(ZIntVector2(0, 0), 3, 1), sums, &count);
    EXPECT_EQ(count, 2);
    // The sums come out red first, the reverse of the byte order: 96, 64 and 32.
    EXPECT_EQ(sums[0], 33 + 63);  // red
    EXPECT_EQ(sums[1], 22 + 42);
    EXPECT_EQ(sums[2], 11 + 21);  // blue
}

TEST(BrightenInternal, BadInput)
{
    // Declared outside the loops, so it counts the warnings of both widths for the check at the
    // end.
    HLXVisionLib::VQuietWarnings quiet;
    for (bool wide : {false, true}) {
        std::unique_ptr<BrightenInternal> op = BrightenInternal::s_create(wide, 3);
        // Each value fills the whole parameter array in turn. The tables must still be built and
        // each sampled entry must lie between 0 and maxval.
        for (double v : {std::nan(""), 1e300, -1e300, std::numeric_limits<double>::infinity()}) {
            std::vector<double> p = varied(4);
            for (double& d : p)
                d = v;
            op->set_parameters(p.data());
            // Steps of 251 visit levels 0 and 251 for 8 bits and 262 levels for 16 bits.
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i <= op->inq_maxval(); i += 251) {
                    const int e = op->inq_table_entry(c, i);
                    ASSERT_GE(e, 0);
                    ASSERT_LE(e, op->inq_maxval());
                }
        }
        // Maps of another sample type, a region beyond the maps, nothing.
        ZGeneralPixelMap other(4, 4, wide ? zpf_bgra8 : zpf_bgra16), dst(4, 4, wide ? zpf_bgra16 : zpf_bgra8);
        ZGeneralPixelMap* inputs[2] = {&other, nullptr};
        // Starts at -100 and runs to 900 both ways, far beyond the 4 x 4 maps on each side.
        ZIntRect rects[2] = {ZIntRect(ZIntVector2(-100, -100), 1000, 1000), ZIntRect()};
        ZGeneralPixelMap* outputs[2] = {&dst, nullptr};
        ZIntVector2 offset(0, 0), second(0, 0);
        // The input has the other sample width, so its bytes cannot be read as this object's
        // samples. The calls here have no result to check; they must only return.
        op->apply(inputs, rects, outputs, offset, second, 0);
        ZGeneralPixelMap* none[2] = {nullptr, nullptr};
        op->apply(none, rects, outputs, offset, second, 0);
        ZGeneralPixelMap same(4, 4, wide ? zpf_bgra16 : zpf_bgra8);
        // Now the type matches, so the oversized region is the only thing left to handle.
        inputs[0] = &same;
        op->apply(inputs, rects, outputs, offset, second, 0);  // cut to both maps
    }
    EXPECT_GT(quiet.inq_count(), 0u);
}

}  // namespace

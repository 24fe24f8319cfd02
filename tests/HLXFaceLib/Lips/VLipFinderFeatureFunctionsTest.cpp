// Lip point sets picked by index, the canonical mouth map against OpenCV's
// three-point affine fit, its corner row in its limiting cases, the mouths
// it cannot map, and the widening of the inner lips.
#include "HLXFaceLib/Lips/VLipFinderFeatureFunctions.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

using namespace HLXFaceLib;
using namespace HLXVisionLib;

namespace {

// 77 points, point i at (i, 1000 + 2 i): every index is seen in the result.
VPoint2DVec numbered_points()
{
    VPoint2DVec p;
    for (int i = 0; i < 77; ++i)
        p.push_back(VPoint2D(i, 1000 + 2 * i));
    return p;
}

// A mouth about 60 px wide around (300, 400), the corner line turned by
// angle radians: corners 59 and 65, top lip 60-64 up to 14 px above the
// corner line, inner lips 66-71 at +-gap / 2, bottom lip 72-76 down to 18 px
// below (the middle, 74, lowest).
VPoint2DVec mouth(double angle, double gap)
{
    VPoint2DVec p = VPoint2DVec::zeros_point_vec(77);
    const double c = std::cos(angle), s = std::sin(angle);
    auto put = [&](unsigned int i, double u, double v) {
        // On a 1/64 grid: exact as floats, the form OpenCV's fit takes.
        p[i] = VPoint2D(std::round((300 + c * u - s * v) * 64) / 64, std::round((400 + s * u + c * v) * 64) / 64);
    };
    put(59, -30, 0);
    put(65, 30, 0);
    const double top[5][2] = {{-20, -8.1}, {-8, -13.1}, {0, -11.2}, {8, -14.3}, {20, -8.3}};
    for (unsigned int i = 0; i < 5; ++i)
        put(60 + i, top[i][0], top[i][1]);
    put(68, -12, -gap / 2);
    put(67, 0, -gap / 2);
    put(66, 12, -gap / 2);
    put(69, -12, gap / 2);
    put(70, 0, gap / 2);
    put(71, 12, gap / 2);
    const double bottom[5][2] = {{20, 12}, {9, 16}, {1, 18}, {-9, 16}, {-20, 12}};
    for (unsigned int i = 0; i < 5; ++i)
        put(72 + i, bottom[i][0], bottom[i][1]);
    return p;
}

std::vector<int> indices_of(const VPoint2DVec& got, const VPoint2DVec& numbered)
{
    std::vector<int> out;
    for (unsigned int j = 0; j < got.inq_no_points(); ++j) {
        int found = -1;
        for (unsigned int i = 0; i < numbered.inq_no_points(); ++i)
            if (got[j].x == numbered[i].x && got[j].y == numbered[i].y)
                found = static_cast<int>(i);
        out.push_back(found);
    }
    return out;
}

}  // namespace

TEST(VLipFinderFeatureFunctionsTest, PointSetsInTheirOrder)
{
    using F = VLipFinderFeatureFunctions;
    const VPoint2DVec p = numbered_points();
    struct Case {
        const char* name;
        VPoint2DVec got;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"top lip", F::get_top_lip_features(p), {59, 60, 61, 62, 63, 64, 65}},
        {"bottom lip", F::get_bottom_lip_features(p), {59, 76, 75, 74, 73, 72, 65}},
        {"bottom of top lip", F::get_bottom_of_top_lip_features(p), {59, 68, 67, 66, 65}},
        {"top of bottom lip", F::get_top_of_bottom_lip_features(p), {59, 69, 70, 71, 65}},
        {"corners", F::get_corner_lip_features(p), {59, 65}},
        {"all open",
         F::get_all_lip_features(p),
         {59, 60, 61, 62, 63, 64, 65, 68, 67, 66, 69, 70, 71, 76, 75, 74, 73, 72}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(indices_of(c.got, p), c.expected);
    }
    // The centre line's middle points are midpoints of the inner pairs.
    const VPoint2DVec centre = F::get_center_lip_features(p);
    ASSERT_EQ(centre.inq_no_points(), 5u);
    const int pairs[3][2] = {{68, 69}, {67, 70}, {66, 71}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(centre[1 + k].x, (pairs[k][0] + pairs[k][1]) / 2.0);
        EXPECT_DOUBLE_EQ(centre[1 + k].y, 1000 + pairs[k][0] + pairs[k][1]);
        EXPECT_TRUE(centre[1 + k].inq_is_set());
    }
    EXPECT_EQ(indices_of(centre.inq(0, 0), p), std::vector<int>{59});
    EXPECT_EQ(indices_of(centre.inq(4, 4), p), std::vector<int>{65});
    const VPoint2DVec closed = F::get_all_closed_lip_features(p);
    ASSERT_EQ(closed.inq_no_points(), 15u);
    EXPECT_EQ(indices_of(closed.inq(0, 6), p), (std::vector<int>{59, 60, 61, 62, 63, 64, 65}));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(closed[7 + k], centre[1 + k]);
    EXPECT_EQ(indices_of(closed.inq(10, 14), p), (std::vector<int>{76, 75, 74, 73, 72}));
}

TEST(VLipFinderFeatureFunctionsTest, ShortSetsWarnAndGiveNothing)
{
    using F = VLipFinderFeatureFunctions;
    const VPoint2DVec p = numbered_points().inq(0, 75);
    visiontest::Messages log;
    EXPECT_EQ(F::get_top_lip_features(p).inq_no_points(), 0u);
    EXPECT_EQ(F::get_all_closed_lip_features(p).inq_no_points(), 0u);
    EXPECT_EQ(F::open_mouth(p, 1).inq_no_points(), 0u);
    VPoint2DVec canonical(3);
    const VTransform2DAff a = F::estimate_transformation_to_canonical_image(p, &canonical, 100, 80);
    EXPECT_TRUE(a.inq_is_identity());
    EXPECT_EQ(canonical.inq_no_points(), 0u);
    EXPECT_EQ(log.count(), 4u);
    EXPECT_TRUE(log.has("VLipFinderFeatureFunctions::get_top_lip_features -- 76 points given, 77 needed\n"));
}

// The map sends 59, 65, 74 where the frame puts them, and is the affine
// transform OpenCV fits through those three pairs; the corner row rises
// from 16 towards 64 as the top lip rises against 74's depth.
TEST(VLipFinderFeatureFunctionsTest, CanonicalMapAgainstOpenCV)
{
    struct Case {
        double angle, lift;
        unsigned int w, h;
    };
    for (const Case& c : {Case{0.0, 1.0, 100, 80}, Case{0.3, 1.0, 100, 80}, Case{-0.5, 2.5, 100, 80},
                          Case{2.0, 0.4, 100, 80}, Case{0.1, 1.0, 64, 41}}) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " lift " << c.lift << " " << c.w << " x " << c.h);
        VPoint2DVec p = mouth(c.angle, 0.0);
        // The top lip's height over the corner line scaled by lift.
        const double cs = std::cos(c.angle), sn = std::sin(c.angle);
        for (unsigned int i = 60; i <= 64; ++i) {
            const VPoint2D d = p[i] - p[59];
            const double up = d.x * sn - d.y * cs;
            p[i] = p[i] + VPoint2D(sn, -cs) * (up * (c.lift - 1.0));
        }
        for (unsigned int i = 60; i <= 64; ++i)
            p[i] = VPoint2D(std::round(p[i].x * 64) / 64, std::round(p[i].y * 64) / 64);
        // Heights over the corner line and the proportion along it, by hand.
        const VPoint2D v = p[65] - p[59];
        const double length = std::hypot(v.x, v.y);
        auto up_of = [&](unsigned int i) {
            const VPoint2D d = p[i] - p[59];
            return (d.x * v.y - d.y * v.x) / length;
        };
        const double m = std::max(up_of(61), std::max(up_of(62), up_of(63)));
        const double h74 = up_of(74);
        const VPoint2D d74 = p[74] - p[59];
        const double t74 = (d74.x * v.x + d74.y * v.y) / (length * length);
        const int fifth = static_cast<int>(c.h) / 5;
        const int row = static_cast<int>(fifth + c.h * 0.6 * m / (std::fabs(m) + std::fabs(h74)));
        ASSERT_GT(m, 0.0);
        EXPECT_GT(row, fifth);
        EXPECT_LT(row, static_cast<int>(c.h) - fifth);

        const cv::Point2f src[3] = {{float(p[59].x), float(p[59].y)},
                                    {float(p[65].x), float(p[65].y)},
                                    {float(p[74].x), float(p[74].y)}};
        const cv::Point2f dst[3] = {{-1.0f, float(row)},
                                    {float(c.w), float(row)},
                                    {float(std::trunc(t74 * (c.w - 1))), float(c.h - fifth)}};
        const cv::Mat reference = cv::getAffineTransform(src, dst);

        VPoint2DVec canonical;
        const VTransform2DAff a =
            VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image(p, &canonical, c.w, c.h);
        EXPECT_NEAR(a.a11, reference.at<double>(0, 0), 1e-9);
        EXPECT_NEAR(a.a12, reference.at<double>(0, 1), 1e-9);
        EXPECT_NEAR(a.a21, reference.at<double>(1, 0), 1e-9);
        EXPECT_NEAR(a.a22, reference.at<double>(1, 1), 1e-9);
        EXPECT_NEAR(a.x_offset, reference.at<double>(0, 2), 1e-9);
        EXPECT_NEAR(a.y_offset, reference.at<double>(1, 2), 1e-9);
        ASSERT_EQ(canonical.inq_no_points(), 77u);
        EXPECT_NEAR(canonical[59].x, -1.0, 1e-9);
        EXPECT_NEAR(canonical[65].x, c.w, 1e-9);
        EXPECT_NEAR(canonical[59].y, row, 1e-9);
        EXPECT_NEAR(canonical[65].y, row, 1e-9);
        EXPECT_NEAR(canonical[74].y, c.h - fifth, 1e-9);
        // Every other point goes where the map sends it; the top lip lies
        // above the corner row, the bottom lip below.
        for (unsigned int i = 0; i < 77; ++i) {
            const VPoint2D q = a.apply(p[i]);
            EXPECT_NEAR(canonical[i].x, q.x, 1e-9) << i;
            EXPECT_NEAR(canonical[i].y, q.y, 1e-9) << i;
        }
        for (unsigned int i = 60; i <= 64; ++i)
            EXPECT_LT(canonical[i].y, row) << i;
        for (unsigned int i = 72; i <= 76; ++i)
            EXPECT_GT(canonical[i].y, row) << i;
    }
}

// The corner row for W = 100, H = 80 in its limits: the top lip below the
// corner line gives 16; a top lip as high as 74 is deep gives 16 + 24 = 40;
// a very high top lip approaches 64.
TEST(VLipFinderFeatureFunctionsTest, CornerRowLimits)
{
    struct Case {
        const char* name;
        double top_height;  // of 61-63 over the corner line
        double depth;       // of 74 below it
        int row;
    };
    for (const Case& c : {Case{"top lip below the corners", -3.0, 18.0, 16}, Case{"about equal", 18.2, 18.0, 40},
                          Case{"top lip at the corner line", 0.0, 18.0, 16}, Case{"high top lip", 300.0, 2.0, 63}}) {
        SCOPED_TRACE(c.name);
        VPoint2DVec p = mouth(0.0, 0.0);
        for (unsigned int i = 60; i <= 64; ++i)
            p[i].y = 400 - c.top_height;
        p[74].y = 400 + c.depth;
        VPoint2DVec canonical;
        VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image(p, &canonical, 100, 80);
        ASSERT_EQ(canonical.inq_no_points(), 77u);
        EXPECT_NEAR(canonical[59].y, c.row, 1e-9);
        EXPECT_NEAR(canonical[74].y, 64.0, 1e-9);
        // 74 sits at x = 301, proportion 31 / 60 along the corners.
        EXPECT_NEAR(canonical[74].x, std::trunc(31.0 / 60.0 * 99), 1e-9);
    }
}

// 74 on the corner line: the three targets are collinear (and with the top
// lip on the line the row is 0 / 0). Corners at one place, or values that
// are not finite, cannot be mapped either. Each warns and gives the
// identity with no canonical points.
TEST(VLipFinderFeatureFunctionsTest, MouthsThatCannotBeMapped)
{
    struct Case {
        const char* name;
        void (*spoil)(VPoint2DVec&);
    };
    const Case cases[] = {
        {"74 on the corner line", [](VPoint2DVec& p) { p[74].y = 400; }},
        {"74 and the top lip on the corner line",
         [](VPoint2DVec& p) {
             p[74].y = 400;
             for (unsigned int i = 60; i <= 64; ++i)
                 p[i].y = 400;
         }},
        {"74 on the corner line, top lip below", [](VPoint2DVec& p) {
             p[74].y = 400;
             for (unsigned int i = 60; i <= 64; ++i)
                 p[i].y = 403;
         }},
        {"corners at one place", [](VPoint2DVec& p) { p[65] = p[59]; }},
        {"a corner not finite", [](VPoint2DVec& p) { p[65].x = std::nan(""); }},
        {"top lip not finite", [](VPoint2DVec& p) { p[62].y = INFINITY; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VPoint2DVec p = mouth(0.0, 4.0);
        c.spoil(p);
        VPoint2DVec canonical = p;
        visiontest::Messages log;
        const VTransform2DAff a =
            VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image(p, &canonical, 100, 80);
        EXPECT_TRUE(a.inq_is_identity());
        EXPECT_EQ(canonical.inq_no_points(), 0u);
        EXPECT_EQ(log.count(), 1u);
    }
    // A frame too small to hold the rows.
    visiontest::Messages log;
    VPoint2DVec canonical;
    VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image(mouth(0.0, 4.0), &canonical, 100, 4);
    EXPECT_EQ(canonical.inq_no_points(), 0u);
    EXPECT_EQ(log.count(), 1u);
}

TEST(VLipFinderFeatureFunctionsTest, OpenMouthWidensTheInnerLips)
{
    // A closed mouth (inner points coincide) with gap 1 opens by exactly 2
    // rows at the three inner columns.
    const VPoint2DVec closed = mouth(0.0, 0.0);
    const VPoint2DVec opened = VLipFinderFeatureFunctions::open_mouth(closed, 1);
    ASSERT_EQ(opened.inq_no_points(), 77u);
    const int pairs[3][2] = {{66, 71}, {67, 70}, {68, 69}};
    for (const auto& pr : pairs) {
        const unsigned int a = static_cast<unsigned int>(pr[0]), b = static_cast<unsigned int>(pr[1]);
        EXPECT_DOUBLE_EQ(opened[b].y - opened[a].y, 2.0) << a;
        EXPECT_DOUBLE_EQ(opened[a].y, closed[a].y - 1.0);
        EXPECT_DOUBLE_EQ(opened[a].x, closed[a].x);
        EXPECT_TRUE(opened[a].inq_is_set());
        EXPECT_TRUE(opened[b].inq_is_set());
    }
    // Points off the mouth are untouched.
    for (unsigned int i = 0; i < 59; ++i)
        EXPECT_EQ(opened[i], closed[i]);

    // Inner points crossed over (the upper one below the lower) are sorted
    // before the gap is added; outer points inside the opening are pushed
    // out of it: 61 lies below the raised inner upper outline, 75 above the
    // lowered inner lower outline.
    VPoint2DVec odd = mouth(0.0, 6.0);
    std::swap(odd[67].y, odd[70].y);  // 67 at 403, 70 at 397
    odd[61].y = 399;
    odd[75].y = 404;
    const VPoint2DVec wide = VLipFinderFeatureFunctions::open_mouth(odd, 3);
    EXPECT_DOUBLE_EQ(wide[67].y, 394.0);
    EXPECT_DOUBLE_EQ(wide[70].y, 406.0);
    EXPECT_DOUBLE_EQ(wide[66].y, 394.0);
    EXPECT_DOUBLE_EQ(wide[71].y, 406.0);
    // a = min(y of 59, 68, 67, 66, 65) = 394; b = max(59, 69, 70, 71, 65) = 406.
    EXPECT_DOUBLE_EQ(wide[61].y, 394.0);
    EXPECT_DOUBLE_EQ(wide[62].y, odd[62].y);  // 389, already above
    EXPECT_DOUBLE_EQ(wide[75].y, 406.0);
    EXPECT_DOUBLE_EQ(wide[74].y, odd[74].y);  // 418, already below
}

// The region metric calculator: the integrated weight against Boost.Math's
// Gauss-Kronrod quadrature, brushed-region distances against scipy's exact
// distance transform, traced outlines against cv::findContours and
// cv::contourArea on scikit-image's masks and rings, line rasters and
// membership, weights and their conversion, region distances, contour
// control points, and the per-point loops on one thread and many.
#include "HLXVisionLib/Warping/VConstrainedWarpRegionMetricCalculator.h"

#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/SampleMasks.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <boost/math/quadrature/gauss_kronrod.hpp>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <random>

using namespace HLXVisionLib;

namespace {

// The matrix must be 8-bit, single-channel and continuous, because the image is given the bare
// data pointer with no row step. Note the order: VImage takes rows before columns, while
// image_rect takes width before height.
VCharCompressedArray mask_of(const cv::Mat& m)
{
    const VImage image(m.data, static_cast<unsigned int>(m.rows), static_cast<unsigned int>(m.cols), 1);
    return VCharCompressedArray(image, VRect::image_rect(m.cols, m.rows));
}

std::shared_ptr<VConstrainedWarpRegionBase> brushed_region(const cv::Mat& m)
{
    return VConstrainedWarpRegionBase::create_constraint(mask_of(m), "Rigid");
}

// Size is width then height, unlike the row-first cv::Mat calls in these tests. The lines are set
// after creation, and an empty list gives a region with neither lines nor brush.
std::shared_ptr<VConstrainedWarpRegionBase> line_region(int w, int h, const std::vector<VLineSegment2D>& lines)
{
    auto r = VConstrainedWarpRegionBase::create_constraint(VRect(w, h), "Rigid");
    r->set_constraint_lines(VLineSegment2DVec(lines));
    return r;
}

// An empty matrix means the sample could not be had, and callers must test for it before use.
cv::Mat sample_mask(const char* name, int threshold, bool below)
{
    cv::Mat mask = visiontest::skimage_mask(name, threshold, below);
    if (mask.empty())
        return mask;
    // The composite never covers the outer frame; nor does the reference.
    cv::rectangle(mask, cv::Rect(0, 0, mask.cols, mask.rows), 0, 1);
    return mask;
}

// Gives outlines with holes. For 120 x 200 the disc has radius 40 around (66, 60) with a hole of
// radius 20, and the tilted ellipse is stroked 9 pixels wide around (150, 60). The two shapes stay
// apart, so there are two outer borders and two inner ones.
cv::Mat rings(int rows, int cols)
{
    cv::Mat m = cv::Mat::zeros(rows, cols, CV_8UC1);
    cv::circle(m, cv::Point(cols / 3, rows / 2), rows / 3, 255, cv::FILLED);
    cv::circle(m, cv::Point(cols / 3, rows / 2), rows / 6, 0, cv::FILLED);
    cv::ellipse(m, cv::Point(3 * cols / 4, rows / 2), cv::Size(cols / 6, rows / 4), 30, 0, 360, 255, 9);
    return m;
}

}  // namespace

TEST(VConstrainedWarpRegionMetricCalculator, IntegratedWeightMatchesGaussKronrod)
{
    // The region carries no lines: it is here to supply a calculator, and the weight function gets
    // its whole geometry as arguments. Keep the region in scope as long as calc is used.
    const auto region = line_region(10, 10, {});
    const VConstrainedWarpRegionMetricCalculator& calc = *region->inq_metric_calculator();
    // The fixed seed makes a failing case come back on the next run.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    struct Case {
        VPoint2D a, b, p;
        double t0, t1;
    };
    std::vector<Case> cases;
    for (int k = 0; k < 200; ++k)
        cases.push_back({VPoint2D(u(rng), u(rng)), VPoint2D(u(rng), u(rng)), VPoint2D(u(rng), u(rng)), 0.0, 1.0});
    // Nearly on the line (D close to 0) and beyond the end.
    cases.push_back({VPoint2D(0, 0), VPoint2D(100, 0), VPoint2D(150, 1e-4), 0.0, 1.0});
    // These cases put the singularity of the integrand very close to the line and also move the
    // integration limits off 0 and 1, so the closed form is tested on partial segments.
    cases.push_back({VPoint2D(0, 0), VPoint2D(100, 0), VPoint2D(-30, 1e-3), 0.2, 0.9});
    cases.push_back({VPoint2D(0, 0), VPoint2D(100, 0), VPoint2D(50, 0.05), 0.6, 1.0});
    cases.push_back({VPoint2D(3, 4), VPoint2D(3, 400), VPoint2D(3.01, -20), 0.0, 0.5});
    for (const Case& c : cases) {
        const double ex = c.b.x - c.a.x, ey = c.b.y - c.a.y, fx = c.a.x - c.p.x, fy = c.a.y - c.p.y;
        // The squared distance from p to the point a + t (b - a), written as a quadratic in t. For
        // p = (50, 0.05) and the segment (0, 0) to (100, 0) it is 10000 t^2 - 10000 t + 2500.0025.
        // At the lower limit t = 0.6 that gives 100.0025, which is 10^2 + 0.05^2.
        const double a = ex * ex + ey * ey, b = 2 * (fx * ex + fy * ey), cc = fx * fx + fy * fy;
        const auto f = [&](double t) { return 1.0 / (a * t * t + b * t + cc); };
        double error = 0.0;
        // The 61-point rule may halve the interval up to 15 levels deep, so that the sharp peaks
        // of the near-line cases are resolved. Its error estimate is taken but not checked.
        const double ref = boost::math::quadrature::gauss_kronrod<double, 61>::integrate(f, c.t0, c.t1, 15, 1e-14,
                                                                                           &error);
        const double ours = calc.inq_integrated_mls_weight(VLineSegment2D(c.a, c.b), c.p, c.t0, c.t1);
        // The tolerance is absolute for integrals up to 1 and relative above that, where the
        // near-line values can grow large.
        EXPECT_NEAR(ours, ref, 1e-10 * std::max(1.0, std::abs(ref))) << c.p.x << " " << c.p.y;
    }
}

// The second argument is the connector from the nearest point Q on the segment to the evaluated
// point P, so its squared length is the squared distance. The two branches, short and long
// segment, are checked separately.
TEST(VConstrainedWarpRegionMetricCalculator, SegmentWeightClosedForms)
{
    const auto region = line_region(10, 10, {});
    const VConstrainedWarpRegionMetricCalculator& calc = *region->inq_metric_calculator();
    // A segment no longer than one spacing: its length over the spacing,
    // over the squared distance.
    const VLineSegment2D shortseg(VPoint2D(0, 0), VPoint2D(8, 0));
    // Length 8 over spacing 10 is 0.8, and the connector of length 20 gives 400, so the weight is
    // 0.002.
    EXPECT_DOUBLE_EQ(calc.inq_integrated_mls_weight(shortseg, VLineSegment2D(VPoint2D(4, 0), VPoint2D(4, 20)), 10.0),
                     (8.0 / 10.0) / 400.0);
    // A long segment: the point at Q plus the two integrals with their
    // proportions, each recomputed here from the quadrature.
    const VLineSegment2D s(VPoint2D(0, 0), VPoint2D(200, 0));
    const VPoint2D P(60, 30);
    // Q lies at 60 / 200 = 0.3 along the segment and one spacing is 0.05 of its length. The
    // integrals therefore stop at 0.25 and resume at 0.35, leaving out one spacing on either side
    // of Q, which the point term stands for.
    const double L = 200, spacing = 10, a = 0.3, bb = spacing / L, lo = a - bb, hi = a + bb;
    const auto f = [&](double t) { return 1.0 / ((t * L - P.x) * (t * L - P.x) + P.y * P.y); };
    const double i_lo = boost::math::quadrature::gauss_kronrod<double, 61>::integrate(f, 0.0, lo);
    const double i_hi = boost::math::quadrature::gauss_kronrod<double, 61>::integrate(f, hi, 1.0);
    // The point term is 1 / 30^2. The left integral is scaled by 200 * 0.25 / 10 = 5 and the right
    // one by 200 * 0.65 / 10 = 13, the number of spacings in each part.
    const double expected = 1.0 / 900.0 + i_lo * L * lo / spacing + i_hi * L * (1 - hi) / spacing;
    EXPECT_NEAR(calc.inq_integrated_mls_weight(s, VLineSegment2D(VPoint2D(60, 0), P), spacing), expected,
                1e-12);
    // A connector of zero length means P is on the segment: the weight must be infinite rather
    // than NaN or a large finite number.
    EXPECT_TRUE(std::isinf(calc.inq_integrated_mls_weight(s, VLineSegment2D(P, P), spacing)));
}

TEST(VConstrainedWarpRegionMetricCalculator, WeightToDistanceConversion)
{
    // Weights at or above the maximum give 0 and a zero weight gives 1 000 000. Between them the
    // distance is (1 / w)^(1 / (2 * exponent)): 1/16 with exponent 2 is 16^(1/4) = 2, and 1e-4
    // with exponent 0.5 is 10000^1.
    const struct {
        double w, max_w, exponent, expected;
    } cases[] = {{0.5, 0.1, 1.0, 0.0},  {0.1, 0.1, 1.0, 0.0},          {0.0, 0.1, 1.0, 1000000.0},
                 {0.01, 0.1, 1.0, 10.0}, {1.0 / 16.0, 0.1, 2.0, 2.0}, {1e-4, 0.1, 0.5, 10000.0}};
    for (const auto& c : cases) {
        // The conversion overwrites its argument, so it works on a copy and c.w stays available
        // for the failure message.
        double v = c.w;
        VConstrainedWarpRegionMetricCalculator::convert_mls_weight_to_distance(&v, c.max_w, c.exponent);
        EXPECT_DOUBLE_EQ(v, c.expected) << c.w << " " << c.exponent;
    }
}

TEST(VConstrainedWarpRegionMetricCalculator, LineRasterAndMembership)
{
    // A line whose ends coincide has no direction to step along, and must leave the map without a
    // set pixel.
    auto zero = line_region(50, 40, {VLineSegment2D(VPoint2D(10, 10), VPoint2D(10, 10))});
    std::shared_ptr<VCharCompressedArray> map = zero->inq_constraint_map();
    int set = 0;
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 50; ++c)
            set += map->inq(r, c, 0) != 0;
    EXPECT_EQ(set, 0);

    // The length is 5.2, so six unit steps are taken, and the last one lands past the end. The
    // ordinate 20.5 truncates to row 20.
    auto line = line_region(50, 40, {VLineSegment2D(VPoint2D(10.5, 20.5), VPoint2D(15.7, 20.5))});
    map = line->inq_constraint_map();
    // From one unit after the start to 0.8 beyond the end: x 11.5 ... 16.5.
    std::vector<int> columns;
    for (int c = 0; c < 50; ++c)
        if (map->inq(20, c, 0) == 255)
            columns.push_back(c);
    EXPECT_EQ(columns, (std::vector<int>{11, 12, 13, 14, 15, 16}));
    // The raster was handed over: the calculator keeps nothing.
    EXPECT_FALSE(line->inq_metric_calculator()->inq_strength_map());

    // Membership of a line region is nearness to the line, with the limit at the square root of 2.
    // The first point lies at that limit and is out, the second at 1.41 is in. The third is far
    // away, and the fourth is in although it lies 0.3 beyond the end.
    const VPoint2DVec points(std::vector<VPoint2D>{VPoint2D(12, 20.5 + std::sqrt(2.0)), VPoint2D(12, 21.91),
                                                   VPoint2D(5, 5), VPoint2D(16, 20.5)});
    VArray strengths(1, 4);
    line->set_overall_constraint_strength(0.5);
    const VArray inside = line->inq_metric_calculator()->calculate_mesh_indices_within_region(points, &strengths);
    EXPECT_EQ(std::vector<double>(inside.inq_data_ptr(), inside.inq_data_ptr() + 4),
              (std::vector<double>{0, 1, 0, 1}));
    // Members get the overall strength set above, the others 0.
    EXPECT_EQ(std::vector<double>(strengths.inq_data_ptr(), strengths.inq_data_ptr() + 4),
              (std::vector<double>{0, 0.5, 0, 0.5}));

    // Line-only regions: crossing lines are at distance 0, others by their
    // segments.
    auto cross = line_region(50, 40, {VLineSegment2D(VPoint2D(13, 10), VPoint2D(13, 30))});
    auto far = line_region(50, 40, {VLineSegment2D(VPoint2D(30, 24.5), VPoint2D(40, 24.5))});
    EXPECT_EQ(line->inq_metric_calculator()->calculate_distance(cross, 1.0, 0.1), 0.0);
    // The nearest points are the facing ends (15.7, 20.5) and (30, 24.5), 14.3 across and 4 down,
    // about 14.85 apart.
    EXPECT_NEAR(line->inq_metric_calculator()->calculate_distance(far, 1.0, 0.1), std::hypot(30 - 15.7, 4.0), 1e-9);
    const VArray d = line->inq_metric_calculator()->calculate_minimum_distance(points);
    // The point (5, 5) is nearest to the line's start (10.5, 20.5), so the offsets are 5.5 and
    // 15.5.
    EXPECT_NEAR(d.inq_data_ptr()[2], std::hypot(5.5, 15.5), 1e-9);
}

TEST(VConstrainedWarpRegionMetricCalculator, LinesReachingFarBeyondTheImage)
{
    // Counts fully set pixels inside the picture. Together with a check of the expected pixels,
    // the total shows that no others were set.
    auto count_set = [](const VCharCompressedArray& map, int w, int h) {
        int n = 0;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                n += map.inq(r, c, 0) == 255;
        return n;
    };
    // A row crossing the image from a billion pixels to the left to a
    // billion to the right: every pixel of its row, a box kept near the
    // image.
    auto row = line_region(50, 40, {VLineSegment2D(VPoint2D(-1e9, 20.5), VPoint2D(1e9, 20.5))});
    std::shared_ptr<VCharCompressedArray> map = row->inq_constraint_map();
    ASSERT_TRUE(map);
    for (int c = 0; c < 50; ++c)
        EXPECT_EQ(map->inq(20, c, 0), 255) << c;
    EXPECT_EQ(count_set(*map, 50, 40), 50);
    // The box may pass the picture by 32 on either side plus 1, here 115 wide, whereas a box
    // around the whole line would be two billion wide.
    EXPECT_LE(map->inq_roi_bounding_box().width, 50.0 + 2 * 32.0 + 1.0);

    // The diagonal from a million pixels out: exactly the pixels r == c.
    auto diagonal = line_region(50, 40, {VLineSegment2D(VPoint2D(-1e6 + 0.5, -1e6 + 0.5), VPoint2D(1e6, 1e6))});
    map = diagonal->inq_constraint_map();
    ASSERT_TRUE(map);
    for (int r = 0; r < 40; ++r)
        EXPECT_EQ(map->inq(r, r, 0), 255) << r;
    EXPECT_EQ(count_set(*map, 50, 40), 40);

    // A line far away adds nothing to the raster nor to its box.
    const VLineSegment2D inside(VPoint2D(10.5, 20.5), VPoint2D(15.7, 20.5));
    auto alone = line_region(50, 40, {inside});
    auto with_far = line_region(50, 40, {inside, VLineSegment2D(VPoint2D(1e7, 5), VPoint2D(1e7 + 10, 5))});
    const std::shared_ptr<VCharCompressedArray> a = alone->inq_constraint_map();
    const std::shared_ptr<VCharCompressedArray> b = with_far->inq_constraint_map();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->inq_roi_bounding_box(), b->inq_roi_bounding_box());
    // The six pixels are columns 11 to 16 of row 20, as for the inside line alone.
    EXPECT_EQ(count_set(*b, 50, 40), 6);

    // Ends beyond 2^40 pixels, whose unit steps doubles no longer hold, set
    // nothing; the map is still made.
    auto huge = line_region(50, 40, {VLineSegment2D(VPoint2D(-1.7e38, 20.5), VPoint2D(1.7e38, 20.5))});
    map = huge->inq_constraint_map();
    ASSERT_TRUE(map);
    EXPECT_EQ(count_set(*map, 50, 40), 0);
}

TEST(VConstrainedWarpRegionMetricCalculator, LinesAtThePictureEdge)
{
    // Lines touching or running along the edges of a 50 x 40 picture, alone
    // and beside a brushed square: no warning, a map region inside the
    // picture, and exactly the pixels of the raster rule: the points
    // p1 + k v, k = 1 ... ceil(L), truncated, that are pixels of the picture.
    const int W = 50, H = 40;
    // Two of these lines set nothing: x = 50 and y = 40 truncate to a column and a row just past
    // the picture. The one leaving on the right takes 15 steps from x = 41.5 to 55.5, of which
    // columns 41 to 49 remain.
    const std::vector<VLineSegment2D> lines = {
        VLineSegment2D(VPoint2D(5, 0.4), VPoint2D(45, 0.4)),       // the top row
        VLineSegment2D(VPoint2D(49.5, 5), VPoint2D(49.5, 35)),     // the last column
        VLineSegment2D(VPoint2D(50, 10), VPoint2D(50, 30)),        // the closed right edge
        VLineSegment2D(VPoint2D(3, 39.7), VPoint2D(20, 39.7)),     // the bottom row
        VLineSegment2D(VPoint2D(40.5, 20.5), VPoint2D(55.5, 20.5)),  // out through the right edge
        VLineSegment2D(VPoint2D(10, 40), VPoint2D(30, 40)),        // the closed bottom edge
    };
    cv::Mat square = cv::Mat::zeros(H, W, CV_8UC1);
    cv::rectangle(square, cv::Rect(15, 12, 10, 10), 255, cv::FILLED);

    struct Case
    {
        const char* name;
        std::vector<VLineSegment2D> lines;
        bool brushed;
    };
    std::vector<Case> cases;
    // Lines are first tried singly, so that a wrong pixel of one cannot be hidden by another line
    // setting the same pixel.
    for (const VLineSegment2D& s : lines)
        cases.push_back(Case{"one line", {s}, false});
    cases.push_back(Case{"all lines", lines, false});
    cases.push_back(Case{"all lines and a brushed square", lines, true});
    for (const Case& c : cases) {
        // Declared before the region is made, so that messages raised while the region and its
        // maps are built are counted too.
        visiontest::Messages messages;
        std::shared_ptr<VConstrainedWarpRegionBase> region;
        if (c.brushed) {
            region = brushed_region(square);
            // Lines are added to a region that already has a brush, and the constraint map must
            // then hold the union of both.
            region->set_constraint_lines(VLineSegment2DVec(c.lines));
        } else {
            region = line_region(W, H, c.lines);
        }
        cv::Mat expected = cv::Mat::zeros(H, W, CV_8UC1);
        for (const VLineSegment2D& s : c.lines) {
            cv::Mat one = cv::Mat::zeros(H, W, CV_8UC1);
            const VPoint2D a = s.inq_point_at_prop_along(0.0), b = s.inq_point_at_prop_along(1.0);
            const double L = std::hypot(b.x - a.x, b.y - a.y);
            // Rounding the length up adds a last step beyond the end when the length is
            // fractional.
            for (int k = 1; k <= static_cast<int>(std::ceil(L)); ++k) {
                const int x = static_cast<int>(a.x + k * (b.x - a.x) / L);
                const int y = static_cast<int>(a.y + k * (b.y - a.y) / L);
                // The range is tested after truncation, which goes towards zero, so a coordinate
                // between -1 and 0 would count as pixel 0. No line in the list has negative
                // coordinates.
                if (x >= 0 && y >= 0 && x < W && y < H)
                    one.at<unsigned char>(y, x) = 255;
            }
            expected |= one;
        }
        if (c.brushed)
            expected |= square;
        const std::shared_ptr<VCharCompressedArray> map = region->inq_constraint_map();
        ASSERT_TRUE(map) << c.name;
        // The box itself must be clipped, not just the pixels: a box reaching past the picture
        // fails here even if its surplus is empty.
        EXPECT_TRUE(map->inq_roi_bounding_box().inq_is_inside(VRect::image_rect(W, H))) << c.name;
        int wrong = 0;
        for (int r = 0; r < H; ++r)
            for (int col = 0; col < W; ++col)
                wrong += map->inq(r, col, 0) != expected.at<unsigned char>(r, col);
        EXPECT_EQ(wrong, 0) << c.name;
        // Nothing is held past the picture.
        for (int r = 0; r <= H; ++r)
            EXPECT_EQ(map->inq(r, W, 0), 0) << c.name << " row " << r;
        // The bounds are inclusive on purpose, so the corner at row 40, column 50 is asked as
        // well.
        for (int col = 0; col <= W; ++col)
            EXPECT_EQ(map->inq(H, col, 0), 0) << c.name << " column " << col;
        if (c.brushed) {
            // The distance map: 0 on the held pixels, the Euclidean
            // distance to the nearest one elsewhere (cv::distanceTransform).
            cv::Mat free_pixels = expected == 0, reference;
            // OpenCV measures the distance to the nearest zero pixel, which is why the mask is
            // inverted first.
            cv::distanceTransform(free_pixels, reference, cv::DIST_L2, cv::DIST_MASK_PRECISE);
            // Whole-number probes fall on pixels, so the reference can be read without
            // interpolation. The expected distances are 5 to the top row, 9 to the square, 4 to
            // the last column and 7 to the square.
            const VPoint2DVec probes(std::vector<VPoint2D>{VPoint2D(30, 5), VPoint2D(20, 30), VPoint2D(45, 10),
                                                           VPoint2D(8, 20)});
            const VArray d = region->inq_metric_calculator()->calculate_minimum_distance(probes);
            for (unsigned int i = 0; i < probes.inq_no_points(); ++i)
                EXPECT_NEAR(d.inq_data_ptr()[i],
                            reference.at<float>(static_cast<int>(probes.inq(i).y), static_cast<int>(probes.inq(i).x)),
                            1e-3)
                    << c.name << " probe " << i;
        }
        EXPECT_EQ(messages.count(), 0u) << c.name << ": " << (messages.count() ? messages.texts()[0] : "");
    }
}

// Without constraints each query must still return a usable value, so callers need no special case
// for an empty region.
TEST(VConstrainedWarpRegionMetricCalculator, EmptyRegionIsUnreachable)
{
    // Neither lines nor a brushed map: no strength map is kept, the
    // constraint map is empty and every point is 1 000 000 away.
    auto empty = line_region(30, 20, {});
    EXPECT_FALSE(empty->inq_has_brushmap());
    const std::shared_ptr<VCharCompressedArray> map = empty->inq_constraint_map();
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->inq_roi_bounding_box().inq_is_empty());
    const VPoint2DVec points(std::vector<VPoint2D>{VPoint2D(3, 4), VPoint2D(10, 10)});
    const VArray d = empty->inq_metric_calculator()->calculate_minimum_distance(points);
    EXPECT_EQ(d.inq_data_ptr()[0], 1000000.0);
    // The last argument picks the result: false gives distances, true gives weights. The weight 0
    // below and the distance 1 000 000 here are the same answer, as in the weight conversion.
    const VArray w = empty->calculate_distance_to_control_points(points, 1.0, 0.1, false);
    EXPECT_EQ(w.inq_data_ptr()[1], 1000000.0);
    const VArray ww = empty->calculate_distance_to_control_points(points, 1.0, 0.1, true);
    EXPECT_EQ(ww.inq_data_ptr()[1], 0.0);
    VArray weights;
    EXPECT_EQ(empty->inq_metric_calculator()->inq_contour_control_points_and_weights(&weights).inq_no_points(), 0u);
    // Even the distance of the empty region to itself is the maximum, not 0, as there is nothing
    // to measure from.
    EXPECT_EQ(empty->inq_metric_calculator()->calculate_distance(empty, 1.0, 0.1),
              VConstrainedWarpRegionMetricCalculator::MAX_REGION_DISTANCE);
}

TEST(VConstrainedWarpRegionMetricCalculator, BrushedDistancesNearScipy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    cv::Mat m = rings(90, 140);
    auto region = brushed_region(m);
    ASSERT_TRUE(region->inq_has_brushmap());
    // Points are listed row by row, so point i lies at row i / 140 and column i % 140 and lines up
    // with the flattened scipy result.
    VPoint2DVec points;
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c)
            points.push_back(VPoint2D(c, r));
    const VArray ours = region->inq_metric_calculator()->calculate_minimum_distance(points);
    const VCompressedArray* dmap = region->inq_metric_calculator()->inq_distance_map();
    ASSERT_NE(dmap, nullptr);
    // Only over the region's box, not the whole image.
    EXPECT_LT(dmap->inq_roi_bounding_box().width * dmap->inq_roi_bounding_box().height, 140.0 * 90.0);
    // Scipy gets the pixels the region really holds, not the drawn mask, so a difference made by
    // building the region does not show up as a distance error.
    VArray held(90, 140);
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c)
            *held.inq_data_ptr(r, c) = region->inq_char_compressed_brush_constraint_map().inq(r, c, 0);
    // distance_transform_edt measures the way to the nearest zero element. Comparing with 0 turns
    // the held pixels into those zeros.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy import ndimage
out(ndimage.distance_transform_edt(A[0] == 0))
)",
                                                            {held});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 1u);
    ASSERT_EQ(ref.rows[0].size(), points.inq_no_points());
    const VRect box = dmap->inq_valid_indices_roi_bounding_box();
    int inside_box = 0;
    for (unsigned int i = 0; i < points.inq_no_points(); ++i) {
        const double exact = ref.rows[0][i], d = ours.inq_data_ptr()[i];
        if (box.inq_contains_point(points.inq(i))) {
            ++inside_box;
            // The map's distances are approximate: 2% plus one pixel is allowed, so 1.2 at an
            // exact distance of 10.
            ASSERT_NEAR(d, exact, 0.02 * exact + 1.0) << points.inq(i).x << " " << points.inq(i).y;
        } else {
            // Outside the box the way leads over its border: never shorter.
            ASSERT_GE(d, exact - 0.02 * exact - 1.0) << i;
        }
    }
    // Guards against a box so small that the close comparison would hardly be made.
    EXPECT_GT(inside_box, 1000);
}

TEST(VConstrainedWarpRegionMetricCalculator, TracedOutlinesLikeFindContours)
{
    std::vector<std::pair<std::string, cv::Mat>> masks = {{"rings", rings(120, 200)}};
    const cv::Mat horse = sample_mask("horse.png", 128, true), coins = sample_mask("coins.png", 110, false);
    if (!horse.empty())
        masks.push_back({"horse", horse});
    if (!coins.empty())
        masks.push_back({"coins", coins});
    // The limit is static and so shared by all regions. It must be set before the outlines are
    // traced, and it is put to 200 at the end because it outlives this test.
    VConstrainedWarpRegionMetricCalculator::set_max_contour_segment_length(15.0);
    for (const auto& named : masks) {
        SCOPED_TRACE(named.first);
        auto region = brushed_region(named.second);
        const std::vector<VLineSegment2DVec>& lines = region->inq_traced_contour_lines();
        // OpenCV's borders of the same mask simplified by approxPolyDP at the
        // same tolerance; tiny ones are left out on both sides.
        cv::Mat copy;
        // OpenCV traces the mask as the region holds it, so both sides start from the same pixels.
        // The copy gives findContours a matrix of its own.
        region->inq_char_compressed_brush_constraint_map().reconstruct_image().to_cv_mat_uchar(false).copyTo(copy);
        std::vector<std::vector<cv::Point>> contours;
        std::vector<cv::Vec4i> hierarchy;
        // RETR_CCOMP returns the borders of holes as well as the outer ones, which the region's
        // outlines also include. CHAIN_APPROX_NONE keeps the border pixels, leaving the
        // simplification to approxPolyDP alone.
        cv::findContours(copy, contours, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
        std::vector<std::pair<double, double>> areas;
        for (const auto& c : contours) {
            std::vector<cv::Point> approx;
            cv::approxPolyDP(c, approx, 1.414, true);
            if (approx.size() >= 3 && cv::contourArea(approx) > 60.0)
                areas.push_back({cv::contourArea(approx), cv::arcLength(c, true)});
        }
        std::vector<double> ours;
        for (const VLineSegment2DVec& segments : lines) {
            // The closed contour is rebuilt from the segments' first points. Points added by
            // splitting long edges lie on straight lines and leave the area unchanged.
            VContour c(true);
            for (const VLineSegment2D& s : segments) {
                c.add_point(s.inq_point_at_prop_along(0.0));
                EXPECT_LE(s.inq_length(), 15.0 + 1e-9);
            }
            if (c.inq_area() > 60.0)
                ours.push_back(c.inq_area());
        }
        // The pairing by index below makes sense only if both sides found the same number of
        // outlines.
        ASSERT_EQ(ours.size(), areas.size());
        std::sort(ours.begin(), ours.end());
        // The two tracers may list outlines in different orders, so both lists are matched by
        // area. The pairs carry the perimeter along for the tolerance: an area of 5000 with
        // perimeter 250 may differ by max(50, 150) = 150.
        std::sort(areas.begin(), areas.end());
        // Within 1% of approxPolyDP's area, or for small outlines 0.6 pixel
        // along the perimeter: the two simplifications cut different corners.
        for (size_t i = 0; i < ours.size(); ++i)
            EXPECT_NEAR(ours[i], areas[i].first, std::max(0.01 * areas[i].first, 0.6 * areas[i].second)) << i;
    }
    VConstrainedWarpRegionMetricCalculator::set_max_contour_segment_length(200.0);
}

TEST(VConstrainedWarpRegionMetricCalculator, WeightsInsideAndAroundBrushedRegion)
{
    cv::Mat m = cv::Mat::zeros(80, 120, CV_8UC1);
    cv::rectangle(m, cv::Rect(30, 20, 40, 30), 255, cv::FILLED);
    // Row 35, column 50 is one step below full strength. It separates the points that are simply
    // given the maximum weight from those whose weight is computed.
    m.at<unsigned char>(35, 50) = 254;
    auto region = brushed_region(m);
    region->set_control_spacing(5.0);
    // In order: a full-strength pixel, the weakened pixel, and two points outside the rectangle,
    // which covers columns 30 to 69 and rows 20 to 49.
    const VPoint2DVec points(std::vector<VPoint2D>{VPoint2D(40, 30), VPoint2D(50, 35), VPoint2D(100, 70),
                                                   VPoint2D(10, 10)});
    const double max_w = 0.1;
    const VArray w = region->calculate_distance_to_control_points(points, 1.0, max_w, true);
    // Exact equality holds because a fully held pixel gets the maximum weight itself, not a
    // computed value.
    EXPECT_EQ(w.inq_data_ptr()[0], max_w);
    EXPECT_LT(w.inq_data_ptr()[1], max_w);
    EXPECT_GT(w.inq_data_ptr()[1], 0.0);
    EXPECT_GT(w.inq_data_ptr()[2], 0.0);
    EXPECT_LT(w.inq_data_ptr()[2], w.inq_data_ptr()[1]);
    const VArray d = region->calculate_distance_to_control_points(points, 1.0, max_w, false);
    EXPECT_EQ(d.inq_data_ptr()[0], 0.0);
    // With exponent 1 the conversion reduces to the square root of 1 / w.
    EXPECT_DOUBLE_EQ(d.inq_data_ptr()[2], std::sqrt(1.0 / w.inq_data_ptr()[2]));

    // The same results on one thread and on many.
    VPoint2DVec many;
    std::mt19937 rng(9);
    // The ranges go 10 pixels past the picture on each side, so points outside it take part in the
    // thread comparison.
    std::uniform_real_distribution<double> px(-10, 130), py(-10, 90);
    for (int k = 0; k < 3000; ++k)
        many.push_back(VPoint2D(px(rng), py(rng)));
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const VArray one_w = region->calculate_distance_to_control_points(many, 1.0, max_w, true);
    const VArray one_d = region->inq_metric_calculator()->calculate_minimum_distance(many);
    // At least four threads are requested even where the default is lower, as otherwise the
    // comparison could be one thread against one.
    omp_set_num_threads(std::max(4, threads));
    const VArray all_w = region->calculate_distance_to_control_points(many, 1.0, max_w, true);
    const VArray all_d = region->inq_metric_calculator()->calculate_minimum_distance(many);
    // The thread count is restored before the assertions, since a failed ASSERT leaves the test at
    // once and would pass the changed setting on to later tests.
    omp_set_num_threads(threads);
    for (unsigned int i = 0; i < many.inq_no_points(); ++i) {
        // Bitwise equality is asked, not nearness: a point's result must not depend on how the
        // loop is divided among threads.
        ASSERT_EQ(one_w.inq_data_ptr()[i], all_w.inq_data_ptr()[i]);
        ASSERT_EQ(one_d.inq_data_ptr()[i], all_d.inq_data_ptr()[i]);
    }

    // Control points: the first point of every segment, weighted by half
    // its two segments' lengths times stickiness over spacing.
    region->set_stickiness_factor(0.002);
    VArray cw;
    const VPoint2DVec cps = region->inq_metric_calculator()->inq_contour_control_points_and_weights(&cw);
    const std::vector<VLineSegment2DVec>& lines = region->inq_traced_contour_lines();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(cps.inq_no_points(), lines[0].inq_size());
    ASSERT_EQ(cw.inq_no_elements(), lines[0].inq_size());
    const unsigned int n = lines[0].inq_size();
    for (unsigned int j = 0; j < n; ++j) {
        // Adding n before subtracting 1 keeps the unsigned index from wrapping at j = 0, where the
        // previous segment is the last one. Neighbours of lengths 15 and 5 would give 0.5 * 20 *
        // 0.0004 = 0.004.
        const double expected =
            0.5 * (lines[0][(j + n - 1) % n].inq_length() + lines[0][j].inq_length()) * (0.002 / 5.0);
        EXPECT_DOUBLE_EQ(cw.inq_data_ptr()[j], expected);
        EXPECT_EQ(cps.inq(j), lines[0][j].inq_point_at_prop_along(0.0));
    }

    // Membership of a brushed region, scaled by 1 / 255.
    VArray strengths(1, 4);
    // The weakened pixel still counts as a member; its lower value shows in the strength alone,
    // 254 / 255.
    const VArray inside = region->inq_metric_calculator()->calculate_mesh_indices_within_region(points, &strengths);
    EXPECT_EQ(std::vector<double>(inside.inq_data_ptr(), inside.inq_data_ptr() + 4),
              (std::vector<double>{1, 1, 0, 0}));
    EXPECT_DOUBLE_EQ(strengths.inq_data_ptr()[1], 254.0 / 255.0);

    // Two brushed regions side by side touch; far apart they do not.
    cv::Mat next = cv::Mat::zeros(80, 120, CV_8UC1);
    // This rectangle starts at column 70, directly after the region's last column 69, so the two
    // share an edge without overlapping.
    cv::rectangle(next, cv::Rect(70, 20, 20, 30), 255, cv::FILLED);
    cv::Mat away = cv::Mat::zeros(80, 120, CV_8UC1);
    cv::rectangle(away, cv::Rect(100, 60, 10, 10), 255, cv::FILLED);
    const double near_d = region->inq_metric_calculator()->calculate_distance(brushed_region(next), 1.0, 0.1);
    const double far_d = region->inq_metric_calculator()->calculate_distance(brushed_region(away), 1.0, 0.1);
    EXPECT_LT(near_d, std::sqrt(2.0));
    // The nearest pixels are 31 columns and 11 rows apart, about 33, so the bound of 5 merely
    // separates far from touching.
    EXPECT_GT(far_d, 5.0);
}

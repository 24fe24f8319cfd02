// Contour end intersections: bundles of lip-like contours drawn with OpenCV
// on a blurred crop of scikit-image's astronaut.png meet at corners known
// from the drawing; the estimator, given the contours cut short of their
// ends, finds both corners by either rule. Corner distributions steer the
// result, copies own their distributions, and contours too short for the
// window give the corner estimate back with a warning.
#include "HLXVisionLib/Features/VContourEndIntersectionEstimator.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Features/VContourChainModel.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// The drawing: corners at image (x_left, y_mid) and (x_right, y_mid);
// contour k runs y = y_mid + a_k sin(pi (x - x_left) / (x_right - x_left)).
constexpr int x_left = 40, x_right = 160, y_mid = 60;
// The contours handed over start and stop this far inside the corners (as
// a finder's contours stop short of where the lines really meet), in
// a frame shifted by (-(x_left + cut), -frame_dy) from the image.
constexpr int cut = 1, frame_dy = 10;

double contour_y(double a, double x)
{
    return y_mid + a * std::sin(M_PI * (x - x_left) / (x_right - x_left));
}

struct Bundle {
    VImage image;
    VContourVec contours;  // in the frame
    VTransform2DAff to_frame;
    VPoint2D left, right;  // true corners in the frame
    VPoint2DVec guesses;   // the contours' ends
};

// The regions between neighbouring contours filled with lip, opening and
// lip colours over a blurred 200 x 120 crop of the astronaut.
Bundle make_bundle(const std::vector<double>& amplitudes)
{
    Bundle b;
    const std::string path = visiontest::skimage_sample("astronaut.png");
    if (path.empty())
        return b;
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty())
        return b;
    cv::Mat crop;
    cv::GaussianBlur(bgr(cv::Rect(300, 330, 200, 120)), crop, cv::Size(0, 0), 6.0);
    const cv::Scalar fills[] = {cv::Scalar(70, 60, 160), cv::Scalar(30, 20, 40), cv::Scalar(90, 80, 180)};
    for (size_t k = 0; k + 1 < amplitudes.size(); ++k) {
        std::vector<cv::Point> poly;
        for (int x = x_left; x <= x_right; ++x)
            poly.emplace_back(x, static_cast<int>(std::lround(contour_y(amplitudes[k], x))));
        for (int x = x_right; x >= x_left; --x)
            poly.emplace_back(x, static_cast<int>(std::lround(contour_y(amplitudes[k + 1], x))));
        cv::fillPoly(crop, std::vector<std::vector<cv::Point>>{poly}, fills[k % 3], cv::LINE_8);
    }
    cv::GaussianBlur(crop, crop, cv::Size(0, 0), 0.8);
    cv::Mat rgb;
    cv::cvtColor(crop, rgb, cv::COLOR_BGR2RGB);
    b.image = VImage(rgb, false);
    const double dx = x_left + cut;
    b.to_frame = VTransform2DAff(1.0, 0.0, 0.0, 1.0, -dx, -frame_dy);
    for (double a : amplitudes) {
        std::vector<VPoint2D> pts;
        for (int x = x_left + cut; x <= x_right - cut; ++x)
            pts.emplace_back(x - dx, contour_y(a, x) - frame_dy);
        b.contours.push_back(VContour(pts, false));
    }
    b.left = VPoint2D(x_left - dx, y_mid - frame_dy);
    b.right = VPoint2D(x_right - dx, y_mid - frame_dy);
    double yl = 0.0, yr = 0.0;
    for (const VContour& c : b.contours) {
        yl += c.inq_point(0).y / b.contours.inq_size();
        yr += c.inq_last_point().y / b.contours.inq_size();
    }
    b.guesses = VPoint2DVec(VPoint2D(0.0, yl), VPoint2D(x_right - cut - dx, yr));
    return b;
}

double distance(const VPoint2D& a, const VPoint2D& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

VProbModelMVarGauss gaussian_at(double dx, double dy, double variance)
{
    VArray mean(2, 1), cov = VArray::zeros_array(2, 2);
    mean.inq_data_ptr()[0] = dx;
    mean.inq_data_ptr()[1] = dy;
    *cov.inq_data_ptr(0, 0) = variance;
    *cov.inq_data_ptr(1, 1) = variance;
    return VProbModelMVarGauss(mean, cov);
}

VProbModelMixGauss mixture_at(double dx, double dy, double variance)
{
    VProbModelMixGauss m(2, 1, V_GAUSS_FULL);
    m.set_gaussian(0, gaussian_at(dx, dy, variance));
    return m;
}

}  // namespace

TEST(VContourEndIntersectionEstimator, BundlesMeetAtTheirDrawnCornersByEitherRule)
{
    struct Case {
        const char* name;
        std::vector<double> amplitudes;
        bool use_maximum;
    };
    const Case cases[] = {
        {"two contours, maximum", {-24.0, 26.0}, true},
        {"two contours, variance rule", {-24.0, 26.0}, false},
        {"four contours, maximum", {-30.0, -14.0, 16.0, 32.0}, true},
        {"four contours, variance rule", {-30.0, -14.0, 16.0, 32.0}, false},
    };
    for (const Case& c : cases)
        for (bool open_mouth : {false, true}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(open_mouth ? "the lip finder's open-mouth weights" : "the default weights");
            const Bundle b = make_bundle(c.amplitudes);
            KYTEST_REQUIRE(!b.image.inq_is_empty(), "astronaut.png is not installed");
            VContourEndIntersectionEstimator estimator;
            estimator.set_use_maximum(c.use_maximum);
            if (open_mouth) {
                estimator.set_contour_lambda(-4.9);
                estimator.set_edge_lambda(0.004);
                estimator.set_model_lambda(0.18);
                estimator.set_lambda_pairwise(0.002);
            }
            const VPoint2DVec ends =
                estimator.estimate_end_intersection_points(b.contours, b.image, b.to_frame, b.guesses);
            ASSERT_EQ(ends.inq_no_points(), 2u);
            EXPECT_TRUE(ends[0].inq_is_set() && ends[1].inq_is_set());
            EXPECT_LE(distance(ends[0], b.left), 2.0) << ends[0].x << ", " << ends[0].y;
            EXPECT_LE(distance(ends[1], b.right), 2.0) << ends[1].x << ", " << ends[1].y;
            // Each end alone gives the same point.
            const VPoint2D left = estimator.estimate_endpoint(b.contours, b.image, b.to_frame, b.guesses, true);
            EXPECT_EQ(left.x, ends[0].x);
            EXPECT_EQ(left.y, ends[0].y);
        }
}

TEST(VContourEndIntersectionEstimator, CornerDistributionsPullTheEndAndTheMixtureWins)
{
    const Bundle b = make_bundle({-24.0, 26.0});
    KYTEST_REQUIRE(!b.image.inq_is_empty(), "astronaut.png is not installed");
    VContourEndIntersectionEstimator estimator;
    estimator.set_model_lambda(50.0);
    // A Gaussian pulling the left end 12 px left of and 6 px below its
    // estimate, far from the drawn corner.
    const VPoint2D pulled(b.guesses[0].x - 12.0, b.guesses[0].y + 6.0);
    estimator.set_endpoints_gaussian_error_distributions(gaussian_at(-12.0, 6.0, 1.0), gaussian_at(0.0, 0.0, 1.0));
    const VPoint2D by_gaussian = estimator.estimate_endpoint(b.contours, b.image, b.to_frame, b.guesses, true);
    EXPECT_LE(distance(by_gaussian, pulled), 3.0) << by_gaussian.x << ", " << by_gaussian.y;
    // A mixture towards the drawn corner replaces the Gaussian.
    const VPoint2D towards(b.left.x - b.guesses[0].x, b.left.y - b.guesses[0].y);
    estimator.set_endpoints_gmm_error_distributions(mixture_at(towards.x, towards.y, 1.0), mixture_at(0.0, 0.0, 1.0));
    const VPoint2D by_mixture = estimator.estimate_endpoint(b.contours, b.image, b.to_frame, b.guesses, true);
    EXPECT_LE(distance(by_mixture, b.left), 2.0) << by_mixture.x << ", " << by_mixture.y;
    EXPECT_GT(distance(by_mixture, pulled), 5.0);

    // A Gaussian of a tiny spread pins the prior's cell: the result is the
    // estimate itself, 5 px from the drawn corner.
    VContourEndIntersectionEstimator pinning;
    pinning.set_model_lambda(1.0);
    pinning.set_endpoints_gaussian_error_distributions(gaussian_at(0.0, 0.0, 1e-4), gaussian_at(0.0, 0.0, 1e-4));
    const VPoint2DVec off(VPoint2D(b.left.x + 3.0, b.left.y - 4.0), VPoint2D(b.right.x - 4.0, b.right.y + 3.0));
    const VPoint2DVec pinned = pinning.estimate_end_intersection_points(b.contours, b.image, b.to_frame, off);
    ASSERT_EQ(pinned.inq_no_points(), 2u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(pinned[k].x, off[k].x) << k;
        EXPECT_EQ(pinned[k].y, off[k].y) << k;
    }
}

TEST(VContourEndIntersectionEstimator, VarianceRuleWithoutSharpColumnsGivesThePrior)
{
    const Bundle b = make_bundle({-24.0, 26.0});
    KYTEST_REQUIRE(!b.image.inq_is_empty(), "astronaut.png is not installed");
    VContourEndIntersectionEstimator estimator;
    estimator.set_use_maximum(false);
    // No column's variance is below a negative threshold: the estimate comes
    // back as the window cell of the prior.
    estimator.set_variance_threshold(-1.0);
    const VPoint2DVec guesses(VPoint2D(-3.4, 47.6), VPoint2D(109.2, 52.7));
    const VPoint2DVec ends = estimator.estimate_end_intersection_points(b.contours, b.image, b.to_frame, guesses);
    ASSERT_EQ(ends.inq_no_points(), 2u);
    // Left: column trunc(20 - 3.4) = 16, so x = 16 - 20; right: max_x 112,
    // column trunc(20 + 109.2 - 112) = 17, so x = 112 + 17 - 20.
    EXPECT_EQ(ends[0].x, -4.0);
    EXPECT_EQ(ends[1].x, 109.0);
    EXPECT_EQ(ends[0].y, 47.0);
    EXPECT_EQ(ends[1].y, 52.0);
}

TEST(VContourEndIntersectionEstimator, CopiesOwnTheirDistributions)
{
    VContourEndIntersectionEstimator a;
    a.set_lambda_pairwise(0.5);
    a.set_edge_lambda(0.2);
    a.set_endpoints_gaussian_error_distributions(gaussian_at(1.0, 2.0, 3.0), gaussian_at(4.0, 5.0, 6.0));
    VContourEndIntersectionEstimator copy(a);
    ASSERT_NE(copy.inq_left_gaussian(), nullptr);
    EXPECT_NE(copy.inq_left_gaussian(), a.inq_left_gaussian());
    a.set_endpoints_gaussian_error_distributions(gaussian_at(9.0, 9.0, 1.0), gaussian_at(9.0, 9.0, 1.0));
    EXPECT_EQ(copy.inq_left_gaussian()->inq_mean().inq_data_ptr()[0], 1.0);
    EXPECT_EQ(copy.inq_right_gaussian()->inq_mean().inq_data_ptr()[1], 5.0);
    EXPECT_EQ(copy.inq_lambda_pairwise(), 0.5);
    EXPECT_EQ(copy.inq_edge_lambda(), 0.2);
    EXPECT_EQ(copy.inq_left_mixture(), nullptr);

    // Assignment: a target distribution without a source counterpart stays.
    VContourEndIntersectionEstimator target;
    target.set_endpoints_gmm_error_distributions(mixture_at(7.0, 0.0, 1.0), mixture_at(8.0, 0.0, 1.0));
    target = a;
    ASSERT_NE(target.inq_left_mixture(), nullptr);
    EXPECT_EQ(target.inq_left_mixture()->inq_mean(0).inq_data_ptr()[0], 7.0);
    ASSERT_NE(target.inq_left_gaussian(), nullptr);
    EXPECT_EQ(target.inq_left_gaussian()->inq_mean().inq_data_ptr()[0], 9.0);
    EXPECT_EQ(target.inq_lambda_pairwise(), 0.5);
}

TEST(VContourEndIntersectionEstimator, PairwiseSetUpScalesTheFourChanges)
{
    VContourEndIntersectionEstimator estimator;
    estimator.set_lambda_pairwise(0.25);
    VContourChainModel model(6, 9);
    estimator.set_pairwise_properties(&model);
    ASSERT_EQ(model.pairwise_parameters.inq_no_elements(), 4u);
    const double expected[4] = {0.8000305466385385, 0.8000305466385385, 2.3000305466385385, 6.8000305466385385};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(model.pairwise_parameters.inq_data_ptr()[i], expected[i]);
    EXPECT_EQ(model.far_cost, 10.0);
    EXPECT_EQ(model.lambda_pairwise, 0.25);
    EXPECT_EQ(model.chain.max_state_change, 4);
}

TEST(VContourEndIntersectionEstimator, ShortOrBrokenInputGivesTheCornerEstimate)
{
    VImage image(60, 80, 3);
    const VPoint2DVec guesses(VPoint2D(1.5, 20.0), VPoint2D(30.0, 22.0));
    std::vector<VPoint2D> few;
    for (int x = 0; x < 19; ++x)
        few.emplace_back(x, 20.0);
    std::vector<VPoint2D> enough;
    for (int x = 0; x < 40; ++x)
        enough.emplace_back(x, 20.0);
    std::vector<VPoint2D> broken(enough);
    broken[3].x = std::nan("");
    struct Case {
        const char* name;
        VContourVec contours;
        VImage image;
    };
    const Case cases[] = {
        {"a contour shorter than half the window", VContourVec(VContour(enough, false), VContour(few, false)), image},
        {"no contour", VContourVec(), image},
        {"a point that is not finite", VContourVec(VContour(broken, false)), image},
        {"an empty image", VContourVec(VContour(enough, false)), VImage()},
    };
    VContourEndIntersectionEstimator estimator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        visiontest::Messages m;
        const VPoint2DVec ends = estimator.estimate_end_intersection_points(c.contours, c.image, VTransform2DAff(),
                                                                          guesses);
        ASSERT_EQ(ends.inq_no_points(), 2u);
        for (int k = 0; k < 2; ++k) {
            EXPECT_TRUE(ends[k].inq_is_set());
            EXPECT_EQ(ends[k].x, guesses[k].x);
            EXPECT_EQ(ends[k].y, guesses[k].y);
        }
        EXPECT_GE(m.count(), 2u);
    }
    int lo = 0, hi = 0;
    visiontest::Messages m;
    EXPECT_FALSE(estimator.calculate_min_max_row(VContourVec(VContour(few, false)), true, lo, hi));
    EXPECT_EQ(m.count(), 1u);
    // One corner estimate is too few: two unset points.
    const VPoint2DVec none = estimator.estimate_end_intersection_points(VContourVec(VContour(enough, false)), image,
                                                                        VTransform2DAff(), VPoint2DVec(guesses[0]));
    ASSERT_EQ(none.inq_no_points(), 2u);
    EXPECT_FALSE(none[0].inq_is_set());
    EXPECT_FALSE(none[1].inq_is_set());
}

TEST(VContourEndIntersectionEstimator, WindowRowsSpanTheEndsOfEveryContour)
{
    // y of the first 20 points from 3.7 to 12.2 on the left, the last 20
    // from -5.5 to 100 on the right.
    std::vector<VPoint2D> a, b;
    for (int x = 0; x < 50; ++x) {
        a.emplace_back(x, x < 20 ? 3.7 + 0.1 * x : 100.0);
        b.emplace_back(x, x < 20 ? 12.2 - 0.2 * x : (x >= 30 ? -5.5 + 1.82 * (x - 30) : -50.0));
    }
    const VContourVec contours(VContour(a, false), VContour(b, false));
    VContourEndIntersectionEstimator estimator;
    int lo = 0, hi = 0;
    ASSERT_TRUE(estimator.calculate_min_max_row(contours, true, lo, hi));
    EXPECT_EQ(lo, 3 - 10);
    EXPECT_EQ(hi, 12 + 10);
    ASSERT_TRUE(estimator.calculate_min_max_row(contours, false, lo, hi));
    EXPECT_EQ(lo, -5 - 10);
    EXPECT_EQ(hi, 100 + 10);
}

// The bulge tracer on synthetic photographs: a silhouette drawn with OpenCV
// (sub-pixel fillPoly) over a blurred, enlarged crop of messi5.jpg
// (opencv-doc). A straight body contour runs down the silhouette's edge,
// which bulges 12 pixels out (or in) over a known stretch: the traced
// signed distances are measured against that drawn outline. The persons'
// warp outlines are traced on the standing person drawn from its own body
// polygons; the nearest-bulge query is checked against an exact square
// test written here.
#include "BodySculpting/Model/BulgesEstimator.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/QtLogCapture.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace BodySculpting;
using namespace HLXVisionLib;

constexpr double k_bulge = 12.0;

// The blurred background: messi5.jpg's top left enlarged to w x h.
cv::Mat background(int w, int h)
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    const cv::Mat messi = path.empty() ? cv::Mat() : cv::imread(path);
    if (messi.empty())
        return cv::Mat();
    cv::Mat out;
    cv::Mat crop = messi(cv::Rect(0, 0, std::min(messi.cols, 400), std::min(messi.rows, 340))).clone();
    cv::resize(crop, out, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);
    cv::GaussianBlur(out, out, cv::Size(0, 0), 4.0);
    return out;
}

// A polygon filled with 8 bits of sub-pixel precision.
void fill(cv::Mat* image, const std::vector<VPoint2D>& polygon)
{
    std::vector<cv::Point> p;
    for (const VPoint2D& q : polygon)
        p.emplace_back(static_cast<int>(std::lround(q.x * 256.0)), static_cast<int>(std::lround(q.y * 256.0)));
    if (p.size() >= 3)
        cv::fillPoly(*image, std::vector<std::vector<cv::Point>>{p}, cv::Scalar(120, 160, 215), cv::LINE_8, 8);
}

// 0 outside [200, 400], 1 on [240, 360], cosine ramps between.
double bump(double y)
{
    if (y <= 200.0 || y >= 400.0)
        return 0.0;
    if (y < 240.0)
        return 0.5 - 0.5 * std::cos(M_PI * (y - 200.0) / 40.0);
    if (y > 360.0)
        return 0.5 - 0.5 * std::cos(M_PI * (400.0 - y) / 40.0);
    return 1.0;
}

bool on_ramp(double y)
{
    return (y > 195.0 && y < 245.0) || (y > 355.0 && y < 405.0);
}

// The person fills x < 300 + sign x 12 x bump(y) of a 600 x 640 picture;
// the body contour runs straight down x = 300 from y = 60 to 540.
struct EdgePhoto {
    double sign = 1.0;
    ImageData data{nullptr};
    double edge_x(double y) const { return 300.0 + sign * k_bulge * bump(y); }
};

// sign 1: the bulge out of the body, -1: into it, 0: a straight edge.
std::unique_ptr<EdgePhoto> edge_photo(double sign)
{
    cv::Mat bgr = background(600, 640);
    if (bgr.empty())
        return nullptr;
    auto photo = std::make_unique<EdgePhoto>();
    photo->sign = sign;
    std::vector<VPoint2D> polygon{VPoint2D(-5.0, -5.0)};
    for (double y = -5.0; y <= 645.0; y += 0.5)
        polygon.push_back(VPoint2D(photo->edge_x(y), y));
    polygon.push_back(VPoint2D(-5.0, 645.0));
    fill(&bgr, polygon);
    photo->data.set_original_image(VImage(bgr, true));
    return photo;
}

VContour straight_contour(double step)
{
    VContour c(false);
    for (double y = 60.0; y <= 540.0 + 1e-9; y += step)
        c.add_point(VPoint2D(300.0, y));
    return c;
}

struct Trace {
    VContour markup, estimated;
    VArray distances, positions;
};

Trace trace(const BulgesEstimator& e, const VContour& contour)
{
    Trace t;
    e.trace_contour(contour, &t.markup, &t.estimated, &t.distances, &t.positions);
    return t;
}

TEST(BulgesEstimator, TracedDistancesFollowTheDrawnBulge)
{
    // Out of the body the bulge lies left of the downward contour, so its
    // distances are negative; into the body they are positive.
    for (double sign : {1.0, -1.0}) {
        auto photo = edge_photo(sign);
        KYTEST_REQUIRE(photo, "messi5.jpg missing");
        BulgesEstimator estimator(&photo->data, nullptr, nullptr);
        const VContour contour = straight_contour(30.0);
        const Trace t = trace(estimator, contour);
        const unsigned int n = t.estimated.inq_no_points();
        ASSERT_GE(n, 16u) << sign;
        ASSERT_EQ(t.markup.inq_no_points(), n);
        ASSERT_EQ(t.distances.inq_no_rows(), n);
        ASSERT_EQ(t.positions.inq_no_rows(), n);
        int in_stretch = 0, outside = 0;
        for (unsigned int k = 0; k < n; ++k) {
            const VPoint2D m = t.markup.inq_point(k), e = t.estimated.inq_point(k);
            const double d = t.distances.inq_data_ptr()[k];
            // Every traced point lies on the drawn outline (a little behind
            // it where the outline turns).
            EXPECT_NEAR(e.x, photo->edge_x(e.y), on_ramp(e.y) ? 3.5 : 2.0)
                << sign << " point " << k << " at y " << e.y;
            if (m.y >= 250.0 && m.y <= 350.0) {
                EXPECT_NEAR(d, -sign * k_bulge, 2.0) << sign << " point " << k << " at y " << m.y;
                ++in_stretch;
            } else if (m.y < 190.0 || m.y > 410.0) {
                EXPECT_NEAR(d, 0.0, 2.0) << sign << " point " << k << " at y " << m.y;
                ++outside;
            }
            // Partners: the markup point lies on the contour where its
            // position says, the distance is the gap between the two.
            const double pos = t.positions.inq_data_ptr()[k];
            ASSERT_GE(pos, 0.0);
            ASSERT_LE(pos, contour.inq_no_points() - 1.0);
            EXPECT_NEAR(m.x, 300.0, 1e-9);
            EXPECT_NEAR(m.y, 60.0 + 30.0 * pos, 1e-6);
            EXPECT_NEAR(std::fabs(d), m.inq_dist(e), 1e-9);
            if (k > 0) {
                EXPECT_GT(pos, t.positions.inq_data_ptr()[k - 1]);
            }
        }
        EXPECT_GE(in_stretch, 3) << sign;
        EXPECT_GE(outside, 8) << sign;
    }
}

TEST(BulgesEstimator, PointsCloserThanTheSpacingAreDroppedWithTheirPartners)
{
    auto photo = edge_photo(0.0);
    KYTEST_REQUIRE(photo, "messi5.jpg missing");
    BulgesEstimator estimator(&photo->data, nullptr, nullptr);
    // Segments of 10 pixels: columns 3 apart are 1 pixel apart, so many of
    // the chosen points fall within 1.44 of the one before.
    const Trace t = trace(estimator, straight_contour(10.0));
    const unsigned int n = t.estimated.inq_no_points();
    ASSERT_GT(n, 20u);
    ASSERT_EQ(t.markup.inq_no_points(), n);
    ASSERT_EQ(t.distances.inq_no_rows(), n);
    ASSERT_EQ(t.positions.inq_no_rows(), n);
    for (unsigned int k = 1; k < n; ++k)
        EXPECT_GT(t.estimated.inq_point(k).inq_dist(t.estimated.inq_point(k - 1)), 1.44) << k;
    // The partners stay in step: each markup point is where its position
    // says and its distance is its gap to the estimated point.
    for (unsigned int k = 0; k < n; ++k) {
        EXPECT_NEAR(t.markup.inq_point(k).y, 60.0 + 10.0 * t.positions.inq_data_ptr()[k], 1e-6);
        EXPECT_NEAR(std::fabs(t.distances.inq_data_ptr()[k]),
                    t.markup.inq_point(k).inq_dist(t.estimated.inq_point(k)), 1e-9);
    }

    // The curve form keeps every chosen point, close ones included.
    VContour markup, estimated;
    VArray distances;
    estimator.trace_curve(VCubicSplineCurve2D(straight_contour(10.0).inq_points(), false), &markup, &estimated,
                          &distances);
    ASSERT_EQ(markup.inq_no_points(), estimated.inq_no_points());
    ASSERT_EQ(distances.inq_no_rows(), estimated.inq_no_points());
    EXPECT_GT(estimated.inq_no_points(), n);
    int close = 0;
    for (unsigned int k = 1; k < estimated.inq_no_points(); ++k)
        close += estimated.inq_point(k).inq_dist(estimated.inq_point(k - 1)) <= 1.44 ? 1 : 0;
    EXPECT_GT(close, 0);
    for (unsigned int k = 0; k < estimated.inq_no_points(); ++k)
        EXPECT_NEAR(estimated.inq_point(k).x, photo->edge_x(estimated.inq_point(k).y), 2.0) << k;
}

TEST(BulgesEstimator, TheFirstTracedPointIsMeasuredAgainstTheOrigin)
{
    // A dark band x < 1 beside a light picture; the contour runs down its
    // edge. Started at the origin, the first traced point lies within 1.44
    // of it and is dropped; started lower, the first column's point stays.
    cv::Mat bgr(260, 200, CV_8UC3, cv::Scalar(230, 230, 230));
    bgr.colRange(0, 1).setTo(cv::Scalar(10, 10, 10));
    ImageData data(nullptr);
    data.set_original_image(VImage(bgr, true));
    BulgesEstimator estimator(&data, nullptr, nullptr);
    for (double y0 : {0.0, 40.0}) {
        VContour c(false);
        for (int k = 0; k <= 10; ++k)
            c.add_point(VPoint2D(1.0, y0 + 20.0 * k));
        const Trace t = trace(estimator, c);
        ASSERT_GT(t.estimated.inq_no_points(), 0u) << y0;
        const VPoint2D first = t.markup.inq_point(0);
        if (y0 == 0.0) {
            EXPECT_GT(first.y, 0.5);
            EXPECT_GT(t.estimated.inq_point(0).inq_dist(VPoint2D(0.0, 0.0)), 1.44);
        } else {
            EXPECT_NEAR(first.y, y0, 1e-9);
            EXPECT_NEAR(t.positions.inq_data_ptr()[0], 0.0, 1e-12);
        }
    }
}

// A crop of 30 x 87 with a dark top above row `edge` and light below.
VImage edge_crop(int edge)
{
    cv::Mat m(87, 30, CV_8UC3, cv::Scalar(220, 220, 220));
    m.rowRange(0, edge).setTo(cv::Scalar(30, 30, 30));
    return VImage(m, true);
}

TEST(BulgesEstimator, SegmentTraceFindsTheEdgeAndHonoursTheStartRow)
{
    BulgesEstimator estimator(static_cast<BodySculpting::BodyModelProject*>(nullptr));
    const VImage crop = edge_crop(30);
    const VContour middle(VPoint2D(0.0, 43.5), VPoint2D(30.0, 43.5), false);
    const VArray zero = VArray::zeros_array(87, 30, 1);
    // Start rows: none, inside, beyond the crop (the last row).
    struct Case {
        int start;
        double column0;
    };
    for (const Case& c : {Case{-1, 29.5}, Case{36, 36.0}, Case{200, 86.0}}) {
        VArray variance;
        const VArray mean = estimator.trace_segment(crop, middle, zero, &variance, c.start);
        ASSERT_EQ(mean.inq_no_elements(), 30u) << c.start;
        ASSERT_EQ(variance.inq_no_elements(), 30u);
        EXPECT_NEAR(mean.inq_data_ptr()[0], c.column0, 1.0) << c.start;
        EXPECT_LT(variance.inq_data_ptr()[29], 2.0);
        // From a pin near the edge the trace reaches it; from the last row
        // it cannot climb 56 rows in 29 columns of at most 2.
        if (c.start < 100)
            EXPECT_NEAR(mean.inq_data_ptr()[29], 29.5, 1.0) << c.start;
        else
            EXPECT_GT(mean.inq_data_ptr()[29], 40.0);
    }
    // The spline form gives the same trace for the same straight line.
    VArray v1, v2;
    const VArray a = estimator.trace_segment(crop, middle, zero, &v1, 36);
    const VArray b = estimator.trace_segment(
        crop, VCubicSplineCurve2D(std::vector<VPoint2D>{VPoint2D(0.0, 43.5), VPoint2D(30.0, 43.5)}, false), zero,
        &v2, 36);
    ASSERT_EQ(b.inq_no_elements(), 30u);
    for (unsigned int i = 0; i < 30; ++i)
        EXPECT_NEAR(a.inq_data_ptr()[i], b.inq_data_ptr()[i], 1e-9) << i;
    // Crops of another size are refused.
    spinetest::QtLogCapture log;
    VArray variance;
    EXPECT_TRUE(estimator.trace_segment(edge_crop(30).inq_cut_out_rect(HLXVisionLib::VRect(VPoint2D(0, 0),
                                                                                              VPoint2D(20, 87))),
                                        middle, zero, &variance, -1)
                    .inq_is_empty());
    EXPECT_TRUE(variance.inq_is_empty());
}

// A crop dark above row `edge` and light below it; each side with seeded
// Gaussian noise of the given spread (0: a flat fill).
VImage noisy_edge_crop(int edge, double top_noise, double bottom_noise, int seed)
{
    cv::Mat m(87, 30, CV_8UC3, cv::Scalar(220, 220, 220));
    m.rowRange(0, edge).setTo(cv::Scalar(30, 30, 30));
    cv::Mat noise(87, 30, CV_64FC3);
    cv::RNG rng(static_cast<uint64_t>(seed));
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 1.0);
    noise.rowRange(0, edge) *= top_noise;
    noise.rowRange(edge, 87) *= bottom_noise;
    cv::Mat sum;
    m.convertTo(sum, CV_64FC3);
    sum += noise;
    sum.convertTo(m, CV_8UC3);
    return VImage(m, true);
}

TEST(BulgesEstimator, ColourCostOfTexturedSidesIsLowestAtTheEdge)
{
    BulgesEstimator estimator(static_cast<BodySculpting::BodyModelProject*>(nullptr));
    struct Case {
        const char* what;
        double top_noise, bottom_noise;
        int edges[4];
        bool traced_with_colour;
    };
    // Sides that never change colour have models as narrow as their
    // regulariser: such windows trace without colour (a zero cost). A side
    // holding a few rows of the other, textured side is not flat.
    const Case cases[] = {{"both sides textured", 6.0, 6.0, {38, 41, 45, 48}, true},
                          {"a flat top", 0.0, 6.0, {44, 46, 47, 49}, false},
                          {"a flat bottom", 6.0, 0.0, {37, 39, 40, 42}, false},
                          {"both sides flat", 0.0, 0.0, {38, 41, 45, 48}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int* edges = c.edges;
        std::vector<VImage> crops;
        std::vector<VContour> contours;
        for (int k = 0; k < 4; ++k) {
            crops.push_back(noisy_edge_crop(edges[k], c.top_noise, c.bottom_noise, 11 + k));
            // The body contour runs along the crop's middle row, a few rows
            // off the drawn edge, as a first guess does.
            contours.push_back(VContour(VPoint2D(0.0, 43.0), VPoint2D(30.0, 43.0), false));
        }
        for (unsigned int s = 0; s < 4; ++s) {
            const VArray cost = estimator.inq_color_cost_function_segment(crops, contours, s);
            ASSERT_EQ(cost.inq_no_rows(), 87u) << s;
            ASSERT_EQ(cost.inq_no_cols(), 30u) << s;
            ASSERT_TRUE(cost.inq_is_finite()) << s;
            if (!c.traced_with_colour) {
                EXPECT_EQ(cost.inq_fabs().inq_max_val(), 0.0) << s;
                continue;
            }
            EXPECT_GE(cost.inq_min_val(), 0.0) << s;
            // Commensurate with the edge costs (at most 10 times the edge
            // weight of 2000 after the colour weight of 2), not swamping them.
            EXPECT_GT(cost.inq_max_val(), 100.0) << s;
            EXPECT_LT(2.0 * cost.inq_max_val(), 1e6) << s;
            // Per column, the cheapest row is where the colour changes: the
            // drawn edge between rows edge - 1 and edge.
            int at_edge = 0;
            for (unsigned int col = 0; col < 30; ++col) {
                unsigned int best = 0;
                for (unsigned int r = 1; r < 87; ++r)
                    if (*cost.inq_data_ptr(r, col) < *cost.inq_data_ptr(best, col))
                        best = r;
                at_edge += std::abs(static_cast<int>(best) - edges[s]) <= 1 ||
                           std::abs(static_cast<int>(best) - (edges[s] - 1)) <= 1;
            }
            EXPECT_GE(at_edge, 27) << s;
        }
    }
    // A segment beyond the crops, or lists of different lengths, give nothing.
    std::vector<VImage> crops(2, edge_crop(40));
    std::vector<VContour> contours(2, VContour(VPoint2D(0.0, 40.0), VPoint2D(30.0, 40.0), false));
    EXPECT_TRUE(estimator.inq_color_cost_function_segment(crops, contours, 2).inq_is_empty());
    contours.pop_back();
    EXPECT_TRUE(estimator.inq_color_cost_function_segment(crops, contours, 0).inq_is_empty());
}

TEST(BulgesEstimator, ChosenColumnsAndTheCrossingOfTheMiddleRow)
{
    BulgesEstimator estimator(static_cast<BodySculpting::BodyModelProject*>(nullptr));
    // Mean rows 40 up to column 12, then a straight climb to 52 at column 20,
    // flat after: kinks at 12 and 20, the middle row 43 crossed in between.
    std::vector<double> rows(30);
    for (int c = 0; c < 30; ++c)
        rows[c] = c <= 12 ? 40.0 : (c >= 20 ? 52.0 : 40.0 + 1.5 * (c - 12));
    VArray mean(rows.data(), 1, 30), variance = VArray::zeros_array(1, 30, 1);
    const VPoint2DVec first = estimator.choose_contour_points_segment(mean, variance, 87, true);
    // Columns 0 and 29 always, then the strongest kinks 12 and 20 (their
    // neighbours 11, 13, 19, 21 are too close).
    std::vector<double> xs;
    for (unsigned int i = 0; i < first.inq_no_points(); ++i)
        xs.push_back(first[i].x);
    ASSERT_EQ(first.inq_no_points(), 5u);
    EXPECT_EQ(xs[0], 0.0);
    EXPECT_EQ(xs[1], 12.0);
    // The join from (12, 40) to (20, 52) crosses row 43 at x = 14.
    EXPECT_NEAR(xs[2], 14.0, 1e-9);
    EXPECT_NEAR(first[2].y, 43.0, 1e-9);
    EXPECT_EQ(xs[3], 20.0);
    EXPECT_EQ(xs[4], 29.0);
    // Not the first segment: column 0 is no candidate; a column of high
    // variance is skipped.
    variance.inq_data_ptr()[12] = 2.0;
    const VPoint2DVec later = estimator.choose_contour_points_segment(mean, variance, 87, false);
    for (unsigned int i = 0; i < later.inq_no_points(); ++i) {
        EXPECT_NE(later[i].x, 0.0);
        EXPECT_NE(later[i].x, 12.0);
    }
    EXPECT_EQ(later[later.inq_no_points() - 1].x, 29.0);
}

// --- Persons -------------------------------------------------------------------------

// The standing person drawn from its own body polygons, its warped copy.
struct PersonPhoto {
    BodyModels originals, warped;
    ImageData data{nullptr};
};

std::unique_ptr<PersonPhoto> person_photo()
{
    cv::Mat bgr = background(420, 720);
    if (bgr.empty())
        return nullptr;
    auto photo = std::make_unique<PersonPhoto>();
    photo->originals.push_back(bodytest::standing_model().release());
    for (BodyCurve* c : photo->originals[0]->inq_curves())
        c->reset_visibility_partition();
    photo->warped.push_back(photo->originals[0]->clone_to_new_without_skin_map());
    const VContourVec polygons = photo->originals[0]->inq_body_polygons();
    for (unsigned int i = 0; i < polygons.inq_size(); ++i)
        fill(&bgr, *polygons[i].inq_point_vec().inq_p_points());
    photo->data.set_original_image(VImage(bgr, true));
    return photo;
}

TEST(BulgesEstimator, TracedPersonsAreNotTracedAgain)
{
    auto photo = person_photo();
    KYTEST_REQUIRE(photo, "messi5.jpg missing");
    BulgesEstimator estimator(&photo->data, &photo->originals, &photo->warped);
    const VContourVec contours = photo->originals[0]->inq_body_contours_for_warp();
    ASSERT_GT(contours.inq_size(), 0u);
    estimator.trace_all_contours();
    Bulges* bulges = photo->warped[0]->inq_bulges();
    ASSERT_EQ(bulges->inq_size(), contours.inq_size());
    // Bulge j is contour j's trace; the original models get none.
    EXPECT_FALSE(photo->originals[0]->inq_has_bulges() && photo->originals[0]->inq_bulges()->inq_size() > 0);
    unsigned int traced = 0;
    const unsigned int n = contours.inq_size();
    for (unsigned int j : {0u, n / 2, n - 1}) {
        const Trace t = trace(estimator, contours[j]);
        EXPECT_TRUE(bulges->inq_estimated_contour(j).inq_point_vec() == t.estimated.inq_point_vec())
            << j;
        EXPECT_TRUE(bulges->inq_markup_contour(j).inq_point_vec() == t.markup.inq_point_vec()) << j;
        traced += t.estimated.inq_no_points();
    }
    EXPECT_GT(traced, 5u);

    // Raised proportions survive a second call: the person is skipped.
    VArray ones = VArray::ones_array(bulges->inq_estimated_contour(0).inq_no_points(), 1, 1);
    ASSERT_TRUE(bulges->set_warp_proportion(0, ones));
    estimator.trace_all_contours();
    EXPECT_EQ(*photo->warped[0]->inq_bulges()->inq_wap_proportion(0), ones);
    // Cleared bulges are traced again, with fresh proportions.
    photo->warped[0]->inq_bulges()->clear();
    estimator.trace_all_contours();
    ASSERT_EQ(photo->warped[0]->inq_bulges()->inq_size(), contours.inq_size());
    EXPECT_EQ(photo->warped[0]->inq_bulges()->inq_wap_proportion(0)->inq_sum_all(), 0.0);
}

TEST(BulgesEstimator, ParallelTracingGivesTheSerialResult)
{
    auto photo = person_photo();
    KYTEST_REQUIRE(photo, "messi5.jpg missing");
    BulgesEstimator estimator(&photo->data, &photo->originals, &photo->warped);
    const int before = HLXVisionLib::VInqMaxThreads();
    HLXVisionLib::VSetThreadNumber(1);
    estimator.trace_all_contours();
    const Bulges serial = *photo->warped[0]->inq_bulges();
    photo->warped[0]->inq_bulges()->clear();
    HLXVisionLib::VSetThreadNumber(4);
    estimator.trace_all_contours();
    HLXVisionLib::VSetThreadNumber(static_cast<unsigned int>(before));
    const Bulges parallel = *photo->warped[0]->inq_bulges();
    ASSERT_GT(serial.inq_size(), 0u);
    EXPECT_TRUE(serial == parallel);
}

TEST(BulgesEstimator, AProjectSuppliesThePictureAndThePersons)
{
    auto photo = person_photo();
    KYTEST_REQUIRE(photo, "messi5.jpg missing");
    BodySculpting::BodyModelProject project(photo->data.inq_original_image());
    ASSERT_TRUE(project.inq_image_data()->inq_original_image_exists());
    ASSERT_TRUE(project.add_new_body(photo->originals[0]));
    project.initialise_warped_body_models(false);
    ASSERT_EQ(project.inq_no_warped_body_models(), 1u);

    BulgesEstimator estimator(static_cast<BodySculpting::BodyModelProject*>(nullptr));
    estimator.set_project(&project);
    EXPECT_EQ(estimator.inq_project(), &project);
    estimator.trace_all_contours();
    // The same trace as from the pieces handed over directly, given the
    // visibility the project set for its person when it was added.
    const std::vector<BodyCurve*> added = project.inq_body_model(0)->inq_curves();
    for (BodyModels* models : {&photo->originals, &photo->warped}) {
        const std::vector<BodyCurve*> curves = (*models)[0]->inq_curves();
        ASSERT_EQ(curves.size(), added.size());
        for (size_t i = 0; i < curves.size(); ++i)
            curves[i]->visibility = added[i]->visibility;
    }
    BulgesEstimator direct(&photo->data, &photo->originals, &photo->warped);
    direct.trace_all_contours();
    const Bulges* from_project = project.inq_warped_body_model(0)->inq_bulges();
    ASSERT_GT(from_project->inq_size(), 0u);
    EXPECT_TRUE(*from_project == *photo->warped[0]->inq_bulges());
    EXPECT_FALSE(project.inq_body_model(0)->inq_has_bulges() && project.inq_body_model(0)->inq_bulges()->inq_size() > 0);

    // The nearest bulge is the project's.
    const VContour first = project.inq_body_model(0)->inq_body_contours_for_warp()[0];
    const BulgeInfo info = estimator.inq_nearest_bulge_at_position(first.inq_point(first.inq_no_points() / 2), 3.0);
    ASSERT_TRUE(info.inq_valid());
    EXPECT_EQ(info.body_model_index, 0);
    EXPECT_EQ(info.warp_proportion,
              project.inq_warped_body_model(0)->inq_bulges()->inq_wap_proportion(static_cast<unsigned>(info.bulge_index)));
}

// The outline drawn from the person's own polygons: the traced points of
// every warp contour lie near the model's outline where that outline is
// the silhouette's edge.
TEST(BulgesEstimator, ACleanSilhouetteHasNoBulges)
{
    auto photo = person_photo();
    KYTEST_REQUIRE(photo, "messi5.jpg missing");
    BulgesEstimator estimator(&photo->data, &photo->originals, &photo->warped);
    estimator.trace_all_contours();
    const Bulges* bulges = photo->warped[0]->inq_bulges();
    std::vector<double> all;
    for (unsigned int j = 0; j < bulges->inq_size(); ++j) {
        const VContour markup = bulges->inq_markup_contour(j);
        const VContour estimated = bulges->inq_estimated_contour(j);
        for (unsigned int k = 0; k < estimated.inq_no_points(); ++k)
            all.push_back(markup.inq_point(k).inq_dist(estimated.inq_point(k)));
    }
    ASSERT_GT(all.size(), 20u);
    std::sort(all.begin(), all.end());
    // Most points: on the outline within 2 pixels.
    EXPECT_LE(all[all.size() * 8 / 10], 2.0);
}

TEST(BulgesEstimator, CurveTracesFillOneBulgePerCurve)
{
    auto photo = person_photo();
    KYTEST_REQUIRE(photo, "messi5.jpg missing");
    const std::vector<BodyCurve*> curves = photo->originals[0]->inq_curves();
    ASSERT_GT(curves.size(), 2u);
    curves[1]->curve_valid = false;
    BulgesEstimator estimator(&photo->data, &photo->originals, &photo->warped);
    estimator.trace_all_curves();
    const Bulges* bulges = photo->warped[0]->inq_bulges();
    ASSERT_EQ(bulges->inq_size(), curves.size());
    EXPECT_EQ(bulges->inq_estimated_contour(1).inq_no_points(), 0u);
    unsigned int points = 0;
    for (unsigned int j = 0; j < curves.size(); ++j) {
        const VContour markup = bulges->inq_markup_contour(j);
        const VContour estimated = bulges->inq_estimated_contour(j);
        ASSERT_EQ(markup.inq_no_points(), estimated.inq_no_points());
        points += estimated.inq_no_points();
        // Every markup point lies on its curve's knot polygon.
        const VContour knots(curves[j]->spline.inq_points(), false);
        for (unsigned int k = 0; k < markup.inq_no_points(); ++k)
            EXPECT_LT(knots.inq_dist(markup.inq_point(k), false), 1e-6) << j << " " << k;
    }
    EXPECT_GT(points, 20u);
}

// --- The square test ----------------------------------------------------------------

// Whether the segment meets the axis-aligned square |x - cx| <= r,
// |y - cy| <= r (Liang-Barsky clipping).
bool segment_meets_square(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c, double r)
{
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - (c.x - r), (c.x + r) - a.x, a.y - (c.y - r), (c.y + r) - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    return true;
}

double segment_distance(const VPoint2D& a, const VPoint2D& b, const VPoint2D& p)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

TEST(BulgesEstimator, NearestBulgeFollowsTheSquareTest)
{
    BodyModels originals, warped;
    bodytest::fill_persons(&originals, 2);
    for (unsigned int i = 0; i < 2; ++i)
        for (BodyCurve* c : originals[i]->inq_curves())
            c->reset_visibility_partition();
    for (unsigned int i = 0; i < 2; ++i)
        warped.push_back(originals[i]->clone_to_new_without_skin_map());
    // Bulge records of the warped persons as the tracer leaves them: one
    // per warp contour, here the contours themselves.
    std::vector<VContourVec> contours;
    for (unsigned int i = 0; i < 2; ++i) {
        contours.push_back(originals[i]->inq_body_contours_for_warp());
        std::vector<VArray> d, p;
        for (const VContour& c : contours[i]) {
            d.push_back(VArray::zeros_array(c.inq_no_points(), 1, 1));
            VArray pos(c.inq_no_points(), 1u);
            for (unsigned int k = 0; k < c.inq_no_points(); ++k)
                pos.inq_data_ptr()[k] = k;
            p.push_back(pos);
        }
        ASSERT_TRUE(warped[i]->inq_bulges()->set_bulge_data(contours[i], contours[i], d, p));
    }
    BulgesEstimator estimator(nullptr, &originals, &warped);

    const double r = 12.0;
    int disagreements = 0, valid = 0, invalid = 0;
    for (double y = 80.0; y <= 660.0; y += 15.0)
        for (double x = 60.0; x <= 660.0; x += 15.0) {
            const VPoint2D q(x, y);
            int want_model = -1, want_contour = -1;
            double best = 0.0, nearest_any = 1e300;
            for (int i = 0; i < 2; ++i)
                for (unsigned int j = 0; j < contours[i].inq_size(); ++j) {
                    const VContour& c = contours[i][j];
                    bool meets = false;
                    double d = 1e300;
                    for (unsigned int k = 0; k + 1 < c.inq_no_points(); ++k) {
                        meets = meets || segment_meets_square(c.inq_point(k), c.inq_point(k + 1), q, r);
                        d = std::min(d, segment_distance(c.inq_point(k), c.inq_point(k + 1), q));
                    }
                    nearest_any = std::min(nearest_any, d);
                    if (meets && (want_contour < 0 || d < best)) {
                        want_model = i;
                        want_contour = static_cast<int>(j);
                        best = d;
                    }
                }
            int got_contour = -2, got_model = -2;
            estimator.choose_nearest_body_contour(q, r, &got_contour, &got_model);
            ASSERT_EQ(got_contour, want_contour) << x << ", " << y;
            ASSERT_EQ(got_model, want_model) << x << ", " << y;
            const BulgeInfo info = estimator.inq_nearest_bulge_at_position(q, r);
            if (want_contour < 0) {
                EXPECT_FALSE(info.inq_valid());
                ++invalid;
            } else {
                ASSERT_TRUE(info.inq_valid()) << x << ", " << y;
                EXPECT_EQ(info.body_model_index, want_model);
                EXPECT_EQ(info.bulge_index, want_contour);
                EXPECT_TRUE(info.estimated_contour->inq_point_vec() ==
                            contours[want_model][static_cast<unsigned int>(want_contour)].inq_point_vec());
                EXPECT_EQ(info.warp_proportion,
                          warped[want_model]->inq_bulges()->inq_wap_proportion(static_cast<unsigned int>(want_contour)));
                ++valid;
            }
            // Corners of the square reach farther than the radius.
            if ((want_contour >= 0) != (nearest_any <= r))
                ++disagreements;
        }
    EXPECT_GT(valid, 50);
    EXPECT_GT(invalid, 50);
    EXPECT_GT(disagreements, 0);
}

// --- Circle helpers and the whole-image trace ----------------------------------------

TEST(BulgesEstimator, CircleCrossingsNeedTwoFarApart)
{
    BulgesEstimator estimator(static_cast<BodySculpting::BodyModelProject*>(nullptr));
    const VPoint2D centre(50.0, 50.0);
    VPoint2DVec out;
    // A line through the centre: two crossings 2r apart.
    estimator.find_circle_intersection_points(centre, 10.0, VContour(VPoint2D(20, 50), VPoint2D(80, 50), false), &out);
    ASSERT_EQ(out.inq_no_points(), 2u);
    EXPECT_NEAR(std::fabs(out[0].x - out[1].x), 20.0, 1e-6);
    // A chord 9.5 from the centre: crossings 2 sqrt(100 - 90.25) = 6.2 apart.
    estimator.find_circle_intersection_points(centre, 10.0, VContour(VPoint2D(20, 59.5), VPoint2D(80, 59.5), false),
                                              &out);
    EXPECT_EQ(out.inq_no_points(), 0u);
    // A line that misses.
    estimator.find_circle_intersection_points(centre, 10.0, VContour(VPoint2D(20, 80), VPoint2D(80, 80), false), &out);
    EXPECT_EQ(out.inq_no_points(), 0u);
}

TEST(BulgesEstimator, CircleChoiceWeighsDistanceAgainstWeights)
{
    BulgesEstimator estimator(static_cast<BodySculpting::BodyModelProject*>(nullptr));
    const VPoint2DVec points(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(10, 0), VPoint2D(3, 0)});
    // 2 |p_i - p_j| - (w_i + w_j): (0, 1) 20 - 15 = 5, (1, 2) 14 - 10 = 4,
    // (0, 2) 6 - 5 = 1.
    const double w[3] = {5.0, 10.0, 0.0};
    const VPoint2DVec best = estimator.choose_circle_intersection_points(points, VArray(w, 3u));
    ASSERT_EQ(best.inq_no_points(), 2u);
    EXPECT_EQ(best[0], VPoint2D(0, 0));
    EXPECT_EQ(best[1], VPoint2D(10, 0));
    // Raising p_0's weight by 2 makes (1, 2) the best: 3 against 4.
    const double w2[3] = {7.0, 10.0, 0.0};
    const VPoint2DVec other = estimator.choose_circle_intersection_points(points, VArray(w2, 3u));
    EXPECT_EQ(other[0], VPoint2D(10, 0));
    EXPECT_EQ(other[1], VPoint2D(3, 0));
    // Nothing above 0: two unset points.
    const double heavy[3] = {100.0, 100.0, 100.0};
    const VPoint2DVec none = estimator.choose_circle_intersection_points(points, VArray(heavy, 3u));
    ASSERT_EQ(none.inq_no_points(), 2u);
    EXPECT_FALSE(none[0].inq_is_set());
    EXPECT_FALSE(none[1].inq_is_set());
}

TEST(BulgesEstimator, WholeImageTraceIsPinnedAtBothEnds)
{
    BulgesEstimator estimator(static_cast<BodySculpting::BodyModelProject*>(nullptr));
    // 30 x 87 without edges, the spline along row 55: the first and last
    // columns are pinned to rows 40 .. 45 although the spline lies lower.
    cv::Mat plain(87, 30, CV_8UC3, cv::Scalar(128, 128, 128));
    const VImage image(plain, true);
    const VCubicSplineCurve2D spline(std::vector<VPoint2D>{VPoint2D(0, 55), VPoint2D(30, 55)}, false);
    const VContour contour(VPoint2D(0, 55), VPoint2D(30, 55), false);
    VArray variance;
    const VArray mean = estimator.calculate_mean_traced_contour(image, spline, contour, &variance);
    ASSERT_EQ(mean.inq_no_elements(), 30u);
    ASSERT_EQ(variance.inq_no_elements(), 30u);
    EXPECT_GE(mean.inq_data_ptr()[0], 40.0 - 0.5);
    EXPECT_LE(mean.inq_data_ptr()[0], 45.0 + 0.5);
    EXPECT_GE(mean.inq_data_ptr()[29], 40.0 - 0.5);
    EXPECT_LE(mean.inq_data_ptr()[29], 45.0 + 0.5);
    // Another width is refused.
    spinetest::QtLogCapture log;
    EXPECT_TRUE(estimator.calculate_mean_traced_contour(VImage(87u, 20u, 3u), spline, contour, &variance).inq_is_empty());
}

TEST(BulgesEstimator, NothingToTraceGivesEmptyOutputs)
{
    spinetest::QtLogCapture log;
    ImageData empty(nullptr);
    BulgesEstimator estimator(&empty, nullptr, nullptr);
    Trace t = trace(estimator, straight_contour(30.0));
    EXPECT_EQ(t.estimated.inq_no_points(), 0u);
    EXPECT_EQ(t.distances.inq_no_rows(), 0u);
    // A contour of repeated points has no direction to crop along.
    cv::Mat bgr(100, 100, CV_8UC3, cv::Scalar(100, 100, 100));
    ImageData data(nullptr);
    data.set_original_image(VImage(bgr, true));
    BulgesEstimator on_picture(&data, nullptr, nullptr);
    VContour same(false);
    for (int k = 0; k < 4; ++k)
        same.add_point(VPoint2D(50, 50));
    t = trace(on_picture, same);
    EXPECT_EQ(t.estimated.inq_no_points(), 0u);
    EXPECT_EQ(t.positions.inq_no_rows(), 0u);
    // Points that are not finite are refused; points far beyond the picture
    // trace nothing useful but stay in step and finite.
    VContour bad(false);
    bad.add_point(VPoint2D(10, 10));
    bad.add_point(VPoint2D(std::nan(""), 40));
    t = trace(on_picture, bad);
    EXPECT_EQ(t.estimated.inq_no_points(), 0u);
    const VContour far(VPoint2D(1e12, 1e12), VPoint2D(1e12, 1e12 + 300.0), false);
    t = trace(on_picture, far);
    ASSERT_EQ(t.markup.inq_no_points(), t.estimated.inq_no_points());
    ASSERT_EQ(t.distances.inq_no_rows(), t.estimated.inq_no_points());
    EXPECT_TRUE(t.distances.inq_is_finite());
    // No persons: a warning, nothing else.
    on_picture.trace_all_contours();
    EXPECT_FALSE(on_picture.inq_nearest_bulge_at_position(VPoint2D(50, 50), 10.0).inq_valid());
}

}  // namespace

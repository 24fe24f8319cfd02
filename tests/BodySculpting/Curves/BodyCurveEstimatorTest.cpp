// The curve estimator on synthetic photographs: an arm drawn as a filled
// silhouette from known true curves over a blurred, enlarged crop of
// OpenCV's messi5.jpg (opencv-doc), 1000 x 1000 pixels. The estimated
// knots are measured against the true outline, from hand-made priors and
// from the curve statistics over the synthetic male training bodies of a
// project's person; the matching, constraint and
// missing-point rules are checked on small fixtures, the conditional mean
// and the principal projection against Eigen.
#include "BodySculpting/Curves/BodyCurveEstimator.h"

#include "BodySculpting/Curves/BodyCurveSetComputeStats.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Model/BodyModelVectoriser.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Features/VColourConvert.h"
#include "HLXVisionLib/Features/VContourColorModelGlobal.h"
#include "HLXVisionLib/Features/VContourChainModel.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"
#include "tests/BodySculpting/Curves/BodyCurveSetTestSupport.h"
#include "tests/HLXVisionLib/Base/LoopConcurrency.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using BodySculpting::BodyCurve;
using BodySculpting::BodyCurveEstimator;
using BodySculpting::BodyCurveSet;
using BodySculpting::BodyCurveSetComputeStats;
using BodySculpting::BodyModel;
using BodySculpting::BodyModelProject;
using BodySculpting::Skeleton;
using BodySculpting::SkeletonEdge;
using BodySculpting::SkeletonInitialiser;
using BodySculpting::ImageData;
using bodytest::CurveScene;
using HLXVisionLib::VArray;
using HLXVisionLib::VContour;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VProbModelMVarGauss;
using HLXVisionLib::VString;
using HLXVisionLib::VTransform2DProj;

constexpr int k_side = 1000;

// The standing person enlarged 1.5 times into the 1000-pixel picture.
Skeleton large_skeleton()
{
    std::vector<VPoint2D> p = bodytest::standing_points();
    for (VPoint2D& q : p)
        q = VPoint2D(1.5 * q.x + 200.0, 1.5 * q.y);
    return SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p));
}

std::vector<int> segments_of(const CurveScene& scene)
{
    std::vector<int> s;
    for (BodyCurve* c : scene.set->inq_curves())
        s.push_back(c->inq_no_splines());
    return s;
}

// The true knot values: curve c, knot j of n: 0.42 + 0.03 c + 0.1 sin(pi j / n).
VArray true_values(const std::vector<int>& segments)
{
    std::vector<double> v;
    for (size_t c = 0; c < segments.size(); ++c)
        for (int j = 0; j <= segments[c]; ++j)
            v.push_back(0.42 + 0.03 * c + 0.1 * std::sin(M_PI * j / segments[c]));
    return VArray(v);
}

// A prior whose two leading directions span the true shapes: mean 0.35,
// covariance u1 u1^T + u2 u2^T + 1e-4 I, u1 the unit constant vector and u2
// the unit vector along the true values' deviation from their mean.
VProbModelMVarGauss shape_prior(const std::vector<int>& segments)
{
    const VArray truth = true_values(segments);
    const unsigned int n = truth.inq_no_rows();
    Eigen::VectorXd t(n);
    for (unsigned int i = 0; i < n; ++i)
        t(i) = truth.inq_data_ptr()[i];
    const Eigen::VectorXd u1 = Eigen::VectorXd::Ones(n) / std::sqrt(static_cast<double>(n));
    Eigen::VectorXd u2 = t - Eigen::VectorXd::Constant(n, t.mean());
    u2 -= u1 * u1.dot(u2);
    u2.normalize();
    const Eigen::MatrixXd cov = u1 * u1.transpose() + u2 * u2.transpose() + 1e-4 * Eigen::MatrixXd::Identity(n, n);
    VArray mean(n, 1), c(n, n);
    for (unsigned int a = 0; a < n; ++a) {
        mean.inq_data_ptr()[a] = 0.35;
        for (unsigned int b = 0; b < n; ++b)
            c.inq_data_ptr()[a * n + b] = cov(a, b);
    }
    return VProbModelMVarGauss(mean, c);
}

// The body model's prior without training data: mean 1, identity.
VProbModelMVarGauss unit_prior(unsigned int n)
{
    return VProbModelMVarGauss(VArray::ones_array(n, 1, 1), VArray::eye_array(n));
}

void set_prior(CurveScene* scene, const VProbModelMVarGauss& prior)
{
    scene->positioner()->set_gaussian(prior);
    scene->positioner()->copy_gaussian_to_original();
    scene->positioner()->update_curve_set();
}

// Dense samples of every curve's spline.
std::vector<std::vector<VPoint2D>> sample_curves(const BodyCurveSet& set)
{
    std::vector<std::vector<VPoint2D>> out;
    for (BodyCurve* c : set.inq_curves()) {
        std::vector<VPoint2D> pts;
        const int n = c->inq_no_splines();
        for (int k = 0; k <= 50 * n; ++k)
            pts.push_back(c->inq_curve_posn_in_image(k / 50.0));
        out.push_back(pts);
    }
    return out;
}

double distance_to(const std::vector<VPoint2D>& line, const VPoint2D& p)
{
    double best = 1e300;
    for (const VPoint2D& q : line)
        best = std::min(best, std::hypot(q.x - p.x, q.y - p.y));
    return best;
}

// The arm scene with its curves at the true values, the silhouette of those
// curves drawn over the blurred background, and the true outlines sampled.
struct Photo {
    std::unique_ptr<CurveScene> scene;
    std::vector<std::vector<VPoint2D>> truth;
    cv::Mat bgr;
    ImageData data{nullptr};
};

// The crop of messi5.jpg enlarged to 1000 x 1000 and blurred, or empty
// when the picture is missing.
cv::Mat blurred_background()
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    cv::Mat messi = path.empty() ? cv::Mat() : cv::imread(path);
    if (messi.empty())
        return cv::Mat();
    cv::Mat crop = messi(cv::Rect(0, 0, std::min(messi.cols, 400), std::min(messi.rows, 340))).clone();
    cv::Mat bgr;
    cv::resize(crop, bgr, cv::Size(k_side, k_side), 0, 0, cv::INTER_LINEAR);
    cv::GaussianBlur(bgr, bgr, cv::Size(0, 0), 4.0);
    return bgr;
}

// The silhouette's colour (BGR).
const cv::Vec3b k_skin(120, 160, 215);

// The set's bone and intervening polygons filled in one skin colour: a
// pixel (i, j), which covers [i, i + 1) x [j, j + 1) as the curve images
// read it, is filled where its centre lies inside a polygon, so the drawn
// edge lies on the outline to within half a pixel either way.
void fill_silhouette(const BodyCurveSet& set, cv::Mat* bgr)
{
    const HLXVisionLib::VContourVec polygons = set.inq_bone_and_intervening_polygons();
    for (unsigned int i = 0; i < polygons.size(); ++i) {
        std::vector<cv::Point2f> poly;
        for (unsigned int k = 0; k < polygons[i].inq_no_points(); ++k)
            poly.emplace_back(static_cast<float>(polygons[i].inq_point(k).x),
                              static_cast<float>(polygons[i].inq_point(k).y));
        if (poly.size() < 3)
            continue;
        const cv::Rect box = cv::boundingRect(poly) & cv::Rect(0, 0, bgr->cols, bgr->rows);
        for (int y = box.y; y < box.y + box.height; ++y)
            for (int x = box.x; x < box.x + box.width; ++x)
                if (cv::pointPolygonTest(poly, cv::Point2f(x + 0.5f, y + 0.5f), false) >= 0.0)
                    bgr->at<cv::Vec3b>(y, x) = k_skin;
    }
}

std::unique_ptr<Photo> make_photo()
{
    cv::Mat bgr = blurred_background();
    if (bgr.empty())
        return nullptr;
    auto photo = std::make_unique<Photo>();
    const Skeleton s = large_skeleton();
    photo->scene = bodytest::make_scene(s, bodytest::right_arm_rows(s), false);
    CurveScene* scene = photo->scene.get();
    const std::vector<int> seg = segments_of(*scene);
    set_prior(scene, VProbModelMVarGauss(true_values(seg), VArray::eye_array(true_values(seg).inq_no_rows()) * 0.01));
    photo->truth = sample_curves(*scene->set);
    photo->bgr = bgr;
    fill_silhouette(*scene->set, &photo->bgr);
    photo->data.set_original_image(VImage(photo->bgr, true));
    return photo;
}

// The fraction of the set's valid curves' knots within tolerance of their
// own true outline.
double fraction_near(const BodyCurveSet& set, const std::vector<std::vector<VPoint2D>>& truth, double tolerance,
                     int* counted)
{
    int near = 0, all = 0;
    const std::vector<BodyCurve*> curves = set.inq_curves();
    for (size_t c = 0; c < curves.size() && c < truth.size(); ++c) {
        if (!curves[c]->curve_valid)
            continue;
        const VContour knots = curves[c]->inq_contour();
        for (unsigned int k = 0; k < knots.inq_no_points(); ++k, ++all)
            near += distance_to(truth[c], knots.inq_point(k)) <= tolerance ? 1 : 0;
    }
    *counted = all;
    return all == 0 ? 0.0 : static_cast<double>(near) / all;
}

double fraction_within(const Photo& photo, double tolerance, int* counted)
{
    return fraction_near(*photo.scene->set, photo.truth, tolerance, counted);
}

// The column of the extracted outline nearest to x, or null.
const VPoint2D* at_column(const VContour& c, double x)
{
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        if (std::fabs(c.inq_point(i).x - x) < 0.5)
            return &c.inq_point(i);
    return nullptr;
}

TEST(BodyCurveEstimator, CurveImagesFollowTheBoneFrameOnBothSides)
{
    auto photo = make_photo();
    KYTEST_REQUIRE(photo, "messi5.jpg missing");
    BodyCurveEstimator estimator(&photo->data, 100, 200, 0.8);
    for (BodyCurve* curve : photo->scene->set->inq_curves()) {
        VTransform2DProj t;
        const VImage strip = estimator.inq_curve_image(curve, &t);
        ASSERT_EQ(strip.inq_no_cols(), 200u);
        ASSERT_EQ(strip.inq_no_rows(), 100u);
        const double n = curve->inq_no_splines();
        // The bone coordinates (U, V) land at column U 200 / n, row V 125.
        for (double u : {0.0, 0.3 * n, n})
            for (double v : {0.0, 0.4, 0.8}) {
                const VPoint2D q = t.apply(curve->inq_image_coords(VPoint2D(u, v)));
                // The corners exactly; inside, the bone frame's own projective
                // map and the strip's differ by a fraction of a row.
                const double tol = (v == 0.4) ? 0.5 : 1e-6;
                EXPECT_NEAR(q.x, 200.0 * u / n, 1e-6);
                EXPECT_NEAR(q.y, 125.0 * v, tol);
            }
        // Pixels of the strip are the photograph's under the inverse map, on
        // the left curves after the vertical flip as on the right ones.
        const VTransform2DProj back = t.inq_inverse();
        const cv::Mat strip_bgr = strip.to_cv_mat_uchar(true);
        double worst = 0.0;
        for (int r = 10; r < 100; r += 20)
            for (int c = 10; c < 200; c += 30) {
                const VPoint2D p = back.apply(VPoint2D(c + 0.5, r + 0.5));
                cv::Mat px;
                cv::getRectSubPix(photo->bgr, cv::Size(1, 1), cv::Point2f(p.x - 0.5f, p.y - 0.5f), px);
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::fabs(double(strip_bgr.at<cv::Vec3b>(r, c)[k]) -
                                                      double(px.at<cv::Vec3b>(0, 0)[k])));
            }
        EXPECT_LE(worst, 12.0) << "curve " << curve->inq_curve_index_in_set();
    }
    EXPECT_TRUE(estimator.inq_contour_image(0, 0, 0, nullptr).inq_is_empty());
}

// The drawn arm's edge lies on its true outline: over the middle 80% of
// every curve, walking along the normal of the sampled outline from 3 px
// inside, the first pixel that is not skin lies on average within 0.2 px of
// the outline and nowhere more than 0.8 px (half a pixel's diagonal and the
// walk's step) from it. With the vertices rounded to whole pixels and
// filled by OpenCV's rule, whose pixel centres are the whole numbers, the
// silhouette reached a pixel beyond the outline on the curves that face +x.
TEST(BodyCurveEstimator, TheDrawnSilhouetteEndsOnTheTrueOutline)
{
    auto photo = make_photo();
    KYTEST_REQUIRE(photo, "messi5.jpg missing");
    const std::vector<BodyCurve*> curves = photo->scene->set->inq_curves();
    ASSERT_EQ(curves.size(), photo->truth.size());
    const auto skin = [&photo](double x, double y) {
        const int col = static_cast<int>(std::floor(x)), row = static_cast<int>(std::floor(y));
        return col >= 0 && row >= 0 && col < photo->bgr.cols && row < photo->bgr.rows &&
               photo->bgr.at<cv::Vec3b>(row, col) == k_skin;
    };
    for (size_t c = 0; c < curves.size(); ++c) {
        const std::vector<VPoint2D>& line = photo->truth[c];
        const int n = curves[c]->inq_no_splines();
        double sum = 0.0, worst = 0.0;
        int probes = 0;
        for (int k = 5 * n; k <= 45 * n; ++k, ++probes) {
            const VPoint2D& p = line[static_cast<size_t>(k)];
            double tx = line[static_cast<size_t>(k + 1)].x - line[static_cast<size_t>(k - 1)].x;
            double ty = line[static_cast<size_t>(k + 1)].y - line[static_cast<size_t>(k - 1)].y;
            const double len = std::hypot(tx, ty);
            ASSERT_GT(len, 0.0);
            tx /= len;
            ty /= len;
            // The normal that points away from the bone.
            const VPoint2D bone = curves[c]->inq_image_coords(VPoint2D(k / 50.0, 0.0));
            double nx = -ty, ny = tx;
            if (nx * (p.x - bone.x) + ny * (p.y - bone.y) < 0.0) {
                nx = -nx;
                ny = -ny;
            }
            ASSERT_TRUE(skin(p.x - 3.0 * nx, p.y - 3.0 * ny)) << "curve " << c << " at " << k;
            int step = -150;
            while (step < 150 && skin(p.x + step * 0.02 * nx, p.y + step * 0.02 * ny))
                ++step;
            const double edge = step * 0.02;
            sum += edge;
            worst = std::max(worst, std::fabs(edge));
        }
        EXPECT_NEAR(sum / probes, 0.0, 0.2) << "curve " << c;
        EXPECT_LE(worst, 0.8) << "curve " << c;
    }
}

TEST(BodyCurveEstimator, FitsTheDrawnArmFromAPriorThatSpansItsShapes)
{
    auto photo = make_photo();
    KYTEST_REQUIRE(photo, "messi5.jpg missing");
    CurveScene* scene = photo->scene.get();
    set_prior(scene, shape_prior(segments_of(*scene)));
    int counted = 0;
    const double before = fraction_within(*photo, 3.0, &counted);
    BodyCurveEstimator estimator(&photo->data, 100, 200, 0.8);
    ASSERT_TRUE(estimator.estimate_curve_set(scene->set.get()));
    const double after = fraction_within(*photo, 3.0, &counted);
    EXPECT_EQ(counted, 64);
    EXPECT_LT(before, 0.2);
    EXPECT_GE(after, 0.9) << "before " << before;
    // The positioner's mean now holds the fitted knot values.
    const VArray mean = scene->positioner()->inq_gaussian().inq_mean();
    const VArray truth = true_values(segments_of(*scene));
    double worst = 0.0;
    for (unsigned int i = 0; i < mean.inq_no_rows(); ++i)
        worst = std::max(worst, std::fabs(mean.inq_data_ptr()[i] - truth.inq_data_ptr()[i]));
    EXPECT_LT(worst, 0.08);
}

TEST(BodyCurveEstimator, TracesTheDrawnArmFromTheUnitPrior)
{
    auto photo = make_photo();
    KYTEST_REQUIRE(photo, "messi5.jpg missing");
    CurveScene* scene = photo->scene.get();
    set_prior(scene, unit_prior(static_cast<unsigned int>(scene->set->inq_no_spline_positions())));
    BodyCurveEstimator estimator(&photo->data, 100, 200, 0.8);
    VProbModelMVarGauss g = scene->positioner()->inq_gaussian();
    estimator.transform_gauss_to_image(&g);
    // Each strip traced alone: the outline found in the columns, mapped back
    // into the photograph, lies on the drawn edge.
    int l = 0, near = 0, all = 0;
    const std::vector<BodyCurve*> curves = scene->set->inq_curves();
    for (size_t c = 0; c < curves.size(); ++c) {
        const int n = curves[c]->inq_no_splines();
        VTransform2DProj t;
        const VImage strip = estimator.inq_curve_image(curves[c], &t);
        VContour mean(false);
        VArray mask = VArray::zeros_array(g.inq_no_dims(), 1);
        for (int j = 0; j <= n; ++j) {
            mean.add_point(VPoint2D(200.0 * j / n, g.inq_mean().inq_data_ptr()[l + j]));
            mask.inq_data_ptr()[l + j] = 1.0;
        }
        const VContour traced = estimator.extract_contour(strip, mean, g.inq_marginal_distribution(mask),
                                                          VArray::zeros_array(100, 200));
        const VTransform2DProj back = t.inq_inverse();
        for (unsigned int k = 0; k < traced.inq_no_points(); ++k, ++all)
            near += distance_to(photo->truth[c], back.apply(traced.inq_point(k))) <= 3.0 ? 1 : 0;
        EXPECT_GE(traced.inq_no_points(), 150u) << "curve " << c;
        l += n + 1;
    }
    ASSERT_GT(all, 0);
    EXPECT_GE(static_cast<double>(near) / all, 0.9);
}

// A person of a project, the estimator built on the project as the
// application builds it, and the person's priors from the curve statistics
// over the male training bodies the build writes into the data folder. The
// right arm is drawn from true curves and fitted through the collection's
// curve-set initialisation.
struct TrainedScene {
    std::unique_ptr<BodyCurveSetComputeStats> male;
    std::unique_ptr<BodyModelProject> project;
    std::vector<std::vector<VPoint2D>> truth;
    VArray truth_values;
    double before = 0.0;
};

std::unique_ptr<TrainedScene> trained_scene(const std::function<VArray(const VProbModelMVarGauss&, const BodyModel&, const BodyCurveSetComputeStats&)>& shape)
{
    cv::Mat bgr = blurred_background();
    if (bgr.empty())
        return nullptr;
    auto t = std::make_unique<TrainedScene>();
    t->male = std::make_unique<BodyCurveSetComputeStats>(
        VString((kytest::data_dir() + "/body_models_male_array.bin").c_str()), true);
    if (!t->male->inq_initialised())
        return nullptr;
    const Skeleton s = large_skeleton();

    // The true arm: the person with its trained priors, its knots moved to
    // the shape chosen from the arm's prior.
    BodyModel drawn(s, nullptr);
    if (!drawn.init_curve_sets(t->male.get()))
        return nullptr;
    BodyCurveSet* arm = drawn.inq_curve_set(BodySculpting::right_arm_curve_set);
    const VProbModelMVarGauss prior = arm->inq_curve_positioner()->inq_gaussian();
    arm->inq_curve_positioner()->update_curve_set();
    int counted = 0;
    t->truth_values = shape(prior, drawn, *t->male);
    const unsigned int n = t->truth_values.inq_no_rows();
    arm->inq_curve_positioner()->set_gaussian(VProbModelMVarGauss(t->truth_values, VArray::eye_array(n) * 1e-6));
    arm->inq_curve_positioner()->update_curve_set();
    t->truth = sample_curves(*arm);
    fill_silhouette(*arm, &bgr);

    // The same person laid out from its prior alone, for the starting point.
    BodyModel laid(s, nullptr);
    laid.init_curve_sets(t->male.get());
    laid.inq_curve_set(BodySculpting::right_arm_curve_set)->inq_curve_positioner()->update_curve_set();
    t->before = fraction_near(*laid.inq_curve_set(BodySculpting::right_arm_curve_set), t->truth, 3.0, &counted);

    t->project = std::make_unique<BodyModelProject>();
    t->project->inq_image_data()->set_original_image(VImage(bgr, true));
    t->project->inq_body_models()->push_back(new BodyModel(s, t->project.get()));
    return t;
}

// The right arm of one training body: of the bodies ordered by how far
// their arm's knot values lie from the prior mean, the one at the given
// fraction of the order (a shape the statistics know, away from their mean).
VArray training_body_shape(double fraction, const VProbModelMVarGauss& prior, const BodyModel& model,
                           const BodyCurveSetComputeStats& stats)
{
    const VArray& training = stats.inq_training_vectors();
    const int first = ::BodyModelVectoriser().inq_position_in_vector(&model, 0, 0, false);
    const unsigned int d = prior.inq_no_dims();
    std::vector<std::pair<double, unsigned int>> order;
    for (unsigned int b = 0; b < training.inq_no_cols(); ++b) {
        double sq = 0.0;
        for (unsigned int i = 0; i < d; ++i) {
            const double e = training.inq_new(first + i, b) - prior.inq_mean().inq_data_ptr()[i];
            sq += e * e;
        }
        order.emplace_back(sq, b);
    }
    std::sort(order.begin(), order.end());
    const unsigned int b = order[static_cast<size_t>(fraction * (order.size() - 1))].second;
    VArray out(d, 1);
    for (unsigned int i = 0; i < d; ++i)
        out.inq_data_ptr()[i] = training.inq_new(first + i, b);
    return out;
}

// The person's sets are made, given the trained priors and fitted by the
// estimator on the project, as the application does for a new person. The
// arm is drawn from the training body at the given fraction of the order
// by distance from the prior mean: its layout from the prior alone misses
// most of the outline, the fitted one meets it.
void fit_drawn_arm(double fraction)
{
    auto t = trained_scene([fraction](const VProbModelMVarGauss& prior, const BodyModel& model,
                                      const BodyCurveSetComputeStats& stats) {
        return training_body_shape(fraction, prior, model, stats);
    });
    KYTEST_REQUIRE(t, "messi5.jpg or the male training bodies missing");
    BodyCurveEstimator estimator(t->project.get(), 100, 200, 0.8);
    EXPECT_EQ(estimator.inq_image_data(), t->project->inq_image_data());
    ASSERT_EQ(estimator.inq_body_models().size(), 1u);
    t->project->inq_body_models()->init_curve_sets(&estimator, t->male.get(), t->male.get());
    BodyModel* person = t->project->inq_body_model(0);
    ASSERT_EQ(person->inq_no_curve_sets(), 5u);
    int counted = 0;
    const double after =
        fraction_near(*person->inq_curve_set(BodySculpting::right_arm_curve_set), t->truth, 3.0, &counted);
    EXPECT_EQ(counted, 64) << fraction;
    EXPECT_LT(t->before, 0.5) << fraction;
    EXPECT_GE(after, 0.9) << fraction << ": before " << t->before;
    // The estimator walks the project's persons: inq_contour_image finds
    // the person's strips and nothing beyond them.
    VTransform2DProj tr;
    EXPECT_EQ(estimator.inq_contour_image(0, 0, 0, &tr).inq_no_cols(), 200u);
    EXPECT_TRUE(estimator.inq_contour_image(1, 0, 0, &tr).inq_is_empty());
}

TEST(BodyCurveEstimator, FitsTheDrawnArmFromTheTrainedPriorsOfTheProject)
{
    fit_drawn_arm(0.95);
}

// The body at 0.99 of the order, about 2.4 deviations above the prior
// mean. At the end of the third curve its outline lies about 3 prior
// deviations from the prior's mean row; the trace takes an edge there only
// while 18 z^2 / 2, the weighted prior cost at z deviations, stays below the
// 10 x 10 an edgeless cell pays (z below 3.33), so a picture whose edge lies
// a pixel (3 rows) further out is traced at the prior mean.
TEST(BodyCurveEstimator, FitsTheFarthestDrawnArmFromTheTrainedPriorsOfTheProject)
{
    fit_drawn_arm(0.99);
}

TEST(BodyCurveEstimator, AConstraintPointHoldsTheTrace)
{
    auto photo = make_photo();
    KYTEST_REQUIRE(photo, "messi5.jpg missing");
    CurveScene* scene = photo->scene.get();
    set_prior(scene, shape_prior(segments_of(*scene)));
    BodyCurveEstimator estimator(&photo->data, 100, 200, 0.8);
    BodyCurve* curve = scene->curve(3);
    VTransform2DProj t;
    const VImage strip = estimator.inq_curve_image(curve, &t);
    VProbModelMVarGauss g = scene->positioner()->inq_gaussian();
    estimator.transform_gauss_to_image(&g);
    const int first = scene->positioner()->inq_no_spline_positions_before(3), n = curve->inq_no_splines();
    VContour mean(false);
    VArray mask = VArray::zeros_array(g.inq_no_dims(), 1);
    for (int j = 0; j <= n; ++j) {
        mean.add_point(VPoint2D(200.0 * j / n, g.inq_mean().inq_data_ptr()[first + j]));
        mask.inq_data_ptr()[first + j] = 1.0;
    }
    const VProbModelMVarGauss marginal = g.inq_marginal_distribution(mask);
    const VContour free = estimator.extract_contour(strip, mean, marginal, VArray::zeros_array(100, 200));
    const VPoint2D* edge = at_column(free, 100);
    ASSERT_NE(edge, nullptr);
    // A point 15 rows inside the drawn edge pulls the trace there and its
    // neighbours along; far away the trace keeps the edge.
    const double pinned = std::floor(edge->y) - 15.0;
    const VContour held = estimator.extract_contour(strip, mean, marginal, VArray::zeros_array(100, 200),
                                                    VPoint2DVec(VPoint2D(100.5, pinned + 0.5)));
    const VPoint2D* at = at_column(held, 100);
    ASSERT_NE(at, nullptr);
    EXPECT_NEAR(at->y, pinned, 1e-6);
    const VPoint2D* next = at_column(held, 101);
    ASSERT_NE(next, nullptr);
    EXPECT_LE(std::fabs(next->y - pinned), 2.0 + 1e-6);
    const VPoint2D* far_free = at_column(free, 10);
    const VPoint2D* far_held = at_column(held, 10);
    ASSERT_NE(far_free, nullptr);
    ASSERT_NE(far_held, nullptr);
    EXPECT_NEAR(far_held->y, far_free->y, 1.0);
}

TEST(BodyCurveEstimator, MatchesMeanPointsWithinThreeColumns)
{
    BodyCurveEstimator estimator;
    std::vector<bool> observed;
    // A mean point at x = 200 is matched against column 199.
    VContour mean(VPoint2D(0, 10), VPoint2D(200, 20), false);
    VContour extracted(VPoint2D(1, 11), VPoint2D(196.5, 30), false);
    VContour taken = estimator.match_extracted_points(mean, extracted, &observed);
    ASSERT_EQ(taken.inq_no_points(), 2u);
    EXPECT_EQ(observed, (std::vector<bool>{true, true}));
    EXPECT_EQ(taken.inq_point(1).y, 30.0);
    EXPECT_EQ(taken.inq_point(1).x, 196.5);

    // Three columns away does not count, 2.9 does; x below 0 is column 0.
    struct Case {
        double mean_x, extracted_x;
        bool observed;
    };
    for (const Case& c : {Case{10, 13, false}, Case{10, 12.9, true}, Case{10, 7, false}, Case{10, 7.1, true},
                          Case{-4, 2.9, true}, Case{-4, 3, false}}) {
        taken = estimator.match_extracted_points(VContour(std::vector<VPoint2D>{VPoint2D(c.mean_x, 40)}, false),
                                                 VContour(std::vector<VPoint2D>{VPoint2D(c.extracted_x, 60)}, false),
                                                 &observed);
        ASSERT_EQ(observed.size(), 1u);
        EXPECT_EQ(observed[0], c.observed) << c.mean_x << " against " << c.extracted_x;
        EXPECT_EQ(taken.inq_point(0).y, c.observed ? 60.0 : 40.0);
    }
    // Ties go to the first extracted point; nothing extracted: all missing.
    taken = estimator.match_extracted_points(VContour(std::vector<VPoint2D>{VPoint2D(10, 40)}, false),
                                             VContour(VPoint2D(8, 1), VPoint2D(12, 2), false), &observed);
    EXPECT_EQ(taken.inq_point(0).y, 1.0);
    taken = estimator.match_extracted_points(mean, VContour(false), &observed);
    EXPECT_EQ(observed, (std::vector<bool>{false, false}));
    EXPECT_EQ(taken.inq_point(1).y, 20.0);
    // The same tie among more points in increasing columns.
    taken = estimator.match_extracted_points(
        VContour(std::vector<VPoint2D>{VPoint2D(10, 40)}, false),
        VContour(std::vector<VPoint2D>{VPoint2D(2, 0), VPoint2D(8, 1), VPoint2D(12, 2), VPoint2D(20, 3)}, false),
        &observed);
    EXPECT_EQ(taken.inq_point(0).y, 1.0);

    // A traced outline with gaps, in increasing columns and reversed, the
    // mean points between columns (no ties): the same points taken, the
    // same ones observed.
    std::vector<VPoint2D> columns;
    for (int c = 0; c < 200; ++c)
        if ((c * 7) % 11 < 6 && !(c > 60 && c < 75))
            columns.push_back(VPoint2D(c, 0.5 * c));
    std::vector<VPoint2D> knots;
    for (int j = 0; j <= 15; ++j)
        knots.push_back(VPoint2D(200.0 * j / 15 + 0.3, 30.0));
    std::vector<bool> seen_sorted, seen_reversed;
    const VContour sorted_taken =
        estimator.match_extracted_points(VContour(knots, false), VContour(columns, false), &seen_sorted);
    std::reverse(columns.begin(), columns.end());
    const VContour reversed_taken =
        estimator.match_extracted_points(VContour(knots, false), VContour(columns, false), &seen_reversed);
    EXPECT_EQ(seen_sorted, seen_reversed);
    EXPECT_NE(std::count(seen_sorted.begin(), seen_sorted.end(), false), 0);
    ASSERT_EQ(sorted_taken.inq_no_points(), 16u);
    for (unsigned int j = 0; j < 16; ++j) {
        EXPECT_EQ(sorted_taken.inq_point(j).x, reversed_taken.inq_point(j).x) << j;
        EXPECT_EQ(sorted_taken.inq_point(j).y, reversed_taken.inq_point(j).y) << j;
    }
}

// A flat grey picture: no edges, so only the prior and the constraints shape
// the trace.
struct FlatScene {
    std::unique_ptr<CurveScene> scene;
    ImageData data{nullptr};
};

std::unique_ptr<FlatScene> flat_scene(const VProbModelMVarGauss& prior)
{
    auto f = std::make_unique<FlatScene>();
    const Skeleton s = large_skeleton();
    using namespace BodySculpting;
    f->scene = bodytest::make_scene(s, {bodytest::curve_row("right_upper_arm", false, start_only_perp, 0.0, 0.9, 9,
                                                            0.3, 2.0)},
                                    false);
    set_prior(f->scene.get(), prior);
    f->data.set_original_image(VImage(cv::Mat(k_side, k_side, CV_8UC3, cv::Scalar(128, 128, 128)), true));
    return f;
}

// Ten knots: mean 0.4, 0.04 K + 0.004 I with K squared-exponential of width 3.
VProbModelMVarGauss ten_knot_prior(double scale)
{
    VArray mean(10, 1), cov(10, 10);
    for (unsigned int a = 0; a < 10; ++a) {
        mean.inq_data_ptr()[a] = 0.4 + 0.02 * a;
        for (unsigned int b = 0; b < 10; ++b) {
            const double d = double(a) - double(b);
            cov.inq_data_ptr()[a * 10 + b] = scale * (std::exp(-d * d / 18.0) + (a == b ? 0.1 : 0.0));
        }
    }
    return VProbModelMVarGauss(mean, cov);
}

TEST(BodyCurveEstimator, BorderConstraintPointsAreIgnored)
{
    auto f = flat_scene(ten_knot_prior(0.04));
    BodyCurveEstimator estimator(&f->data, 100, 200, 0.8);
    BodyCurve* curve = f->scene->curve(0);
    VTransform2DProj t;
    const VImage strip = estimator.inq_curve_image(curve, &t);
    VProbModelMVarGauss g = f->scene->positioner()->inq_gaussian();
    estimator.transform_gauss_to_image(&g);
    VContour mean(false);
    for (int j = 0; j <= 9; ++j)
        mean.add_point(VPoint2D(200.0 * j / 9, g.inq_mean().inq_data_ptr()[j]));
    const VArray zero = VArray::zeros_array(100, 200);
    const VContour free = estimator.extract_contour(strip, mean, g, zero);
    for (const VPoint2D& p : {VPoint2D(0, 30), VPoint2D(50, 0), VPoint2D(200, 30), VPoint2D(50, 100),
                              VPoint2D(-5, 30), VPoint2D(50, 140)}) {
        const VContour c = estimator.extract_contour(strip, mean, g, zero, VPoint2DVec(p));
        ASSERT_EQ(c.inq_no_points(), free.inq_no_points()) << p.x << ", " << p.y;
        for (unsigned int i = 0; i < c.inq_no_points(); ++i)
            EXPECT_EQ(c.inq_point(i).y, free.inq_point(i).y);
    }
    // Just inside the border the point holds.
    const VContour inside = estimator.extract_contour(strip, mean, g, zero, VPoint2DVec(VPoint2D(0.5, 0.5)));
    const VPoint2D* first = at_column(inside, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->y, 0.0, 1e-9);
}

// The conditional mean given the observed rows, then the projection onto the
// two leading eigenvectors, computed with Eigen.
Eigen::VectorXd expected_values(const VProbModelMVarGauss& prior_rows, const std::vector<int>& known,
                                const std::vector<double>& values)
{
    const int n = static_cast<int>(prior_rows.inq_no_dims());
    Eigen::MatrixXd s(n, n);
    Eigen::VectorXd m(n);
    const VArray cov = prior_rows.inq_full_covariance();
    double mean_var = 0.0;
    for (int a = 0; a < n; ++a) {
        m(a) = prior_rows.inq_mean().inq_data_ptr()[a];
        for (int b = 0; b < n; ++b)
            s(a, b) = cov.inq_new(a, b);
        mean_var += s(a, a) / n;
    }
    s += 1e-4 * mean_var * Eigen::MatrixXd::Identity(n, n);
    Eigen::VectorXd x = m;
    if (!known.empty()) {
        std::vector<int> unknown;
        for (int i = 0; i < n; ++i)
            if (std::find(known.begin(), known.end(), i) == known.end())
                unknown.push_back(i);
        Eigen::MatrixXd skk(known.size(), known.size()), suk(unknown.size(), known.size());
        Eigen::VectorXd xk(known.size());
        for (size_t a = 0; a < known.size(); ++a) {
            xk(a) = values[a] - m(known[a]);
            for (size_t b = 0; b < known.size(); ++b)
                skk(a, b) = s(known[a], known[b]);
            for (size_t u = 0; u < unknown.size(); ++u)
                suk(u, a) = s(unknown[u], known[a]);
        }
        const Eigen::VectorXd xu = suk * skk.ldlt().solve(xk);
        for (size_t a = 0; a < known.size(); ++a)
            x(known[a]) = values[a];
        for (size_t u = 0; u < unknown.size(); ++u)
            x(unknown[u]) = m(unknown[u]) + xu(u);
    }
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(s);
    const Eigen::MatrixXd b = eig.eigenvectors().rightCols(2).transpose();
    return m + b.transpose() * (b * (x - m));
}

TEST(BodyCurveEstimator, NineOfTenMissingArePredictedTenOfTenTakeThePriorMean)
{
    // A wide prior over a flat picture: no column is confident, unless a
    // constraint point pins one; the one at column 22 is within three
    // columns of knot 1 (x = 22.2) only.
    const VProbModelMVarGauss prior = ten_knot_prior(100.0);
    for (bool pinned : {false, true}) {
        auto f = flat_scene(prior);
        BodyCurveEstimator estimator(&f->data, 100, 200, 0.8);
        BodyCurve* curve = f->scene->curve(0);
        VTransform2DProj t;
        estimator.inq_curve_image(curve, &t);
        if (pinned)
            curve->constrained_points = VPoint2DVec(t.inq_inverse().apply(VPoint2D(22.5, 40.5)));
        {
            // The traces behind the two cases: nothing confident, or only
            // columns near knot 1.
            VProbModelMVarGauss g = prior;
            estimator.transform_gauss_to_image(&g);
            VContour mean(false);
            for (int j = 0; j <= 9; ++j)
                mean.add_point(VPoint2D(200.0 * j / 9, g.inq_mean().inq_data_ptr()[j]));
            VPoint2DVec points;
            if (pinned)
                points.push_back(VPoint2D(22.5, 40.5));
            const VContour traced = estimator.extract_contour(estimator.inq_curve_image(curve, nullptr), mean, g,
                                                              VArray::zeros_array(100, 200), points);
            std::vector<bool> observed;
            estimator.match_extracted_points(mean, traced, &observed);
            EXPECT_EQ(std::count(observed.begin(), observed.end(), true), pinned ? 1 : 0);
            if (pinned) {
                EXPECT_TRUE(observed[1]);
            }
        }
        ASSERT_TRUE(estimator.estimate_curve_set(f->scene->set.get()));
        VProbModelMVarGauss rows = prior;
        estimator.transform_gauss_to_image(&rows);
        const Eigen::VectorXd want = pinned ? expected_values(rows, {1}, {40.0}) : expected_values(rows, {}, {});
        // The knots lie where the strip's inverse map puts the expected rows
        // (within half a pixel: the strip's map and the bone frame differ a little).
        const VTransform2DProj back = t.inq_inverse();
        const VContour knots = curve->inq_contour();
        ASSERT_EQ(knots.inq_no_points(), 10u);
        for (int j = 0; j < 10; ++j) {
            const VPoint2D w = back.apply(VPoint2D(200.0 * j / 9, want(j)));
            const VPoint2D k = knots.inq_point(j);
            EXPECT_LT(std::hypot(k.x - w.x, k.y - w.y), 0.5) << (pinned ? "9" : "10") << " missing, knot " << j;
        }
        if (pinned) {
            // The observed knot moved to the pinned row.
            EXPECT_GT(std::fabs(want(1) - 125.0 * prior.inq_mean().inq_data_ptr()[1]), 10.0);
        }
    }
}

TEST(BodyCurveEstimator, ASetWithoutAValidCurveStaysUnchanged)
{
    auto photo = make_photo();
    KYTEST_REQUIRE(photo, "messi5.jpg missing");
    CurveScene* scene = photo->scene.get();
    for (SkeletonEdge* bone : scene->set->inq_bones())
        bone->valid = false;
    const HLXVisionLib::VPoint2DVec before = scene->set->inq_bezier_curve_points();
    const VArray mean_before = scene->positioner()->inq_gaussian().inq_mean();
    BodyCurveEstimator estimator(&photo->data, 100, 200, 0.8);
    EXPECT_FALSE(estimator.estimate_curve_set(scene->set.get()));
    const HLXVisionLib::VPoint2DVec after = scene->set->inq_bezier_curve_points();
    ASSERT_EQ(after.inq_no_points(), before.inq_no_points());
    for (unsigned int i = 0; i < after.inq_no_points(); ++i) {
        EXPECT_EQ(after[i].x, before[i].x);
        EXPECT_EQ(after[i].y, before[i].y);
    }
    EXPECT_TRUE(scene->positioner()->inq_gaussian().inq_mean() == mean_before);
    for (BodyCurve* c : scene->set->inq_curves())
        EXPECT_FALSE(c->curve_valid);
}

TEST(BodyCurveEstimator, BadInputWarnsAndChangesNothing)
{
    // No picture, a positioner without Gaussians, a null set.
    auto scene = bodytest::make_scene(large_skeleton(), bodytest::right_arm_rows(large_skeleton()), false);
    ImageData empty(nullptr);
    BodyCurveEstimator no_picture(&empty, 100, 200, 0.8);
    EXPECT_FALSE(no_picture.estimate_curve_set(nullptr));
    EXPECT_FALSE(no_picture.estimate_curve_set(scene->set.get()));
    set_prior(scene.get(), unit_prior(64));
    const HLXVisionLib::VPoint2DVec before = scene->set->inq_bezier_curve_points();
    EXPECT_FALSE(no_picture.estimate_curve_set(scene->set.get()));
    EXPECT_TRUE(no_picture.inq_curve_image(scene->curve(0), nullptr).inq_is_empty());
    const HLXVisionLib::VPoint2DVec after = scene->set->inq_bezier_curve_points();
    for (unsigned int i = 0; i < after.inq_no_points(); ++i)
        EXPECT_EQ(after[i].x, before[i].x);
    // Unusable sizes.
    for (double bad : {0.0, -3.0, std::nan(""), 1e9}) {
        BodyCurveEstimator e(&empty, bad, 200, 0.8);
        EXPECT_TRUE(e.calculate_model_unary_cost(unit_prior(3), VContour(false)).inq_is_empty());
    }
    // A curve image of the wrong size.
    BodyCurveEstimator e;
    EXPECT_EQ(e.extract_contour(VImage(50, 50, 3), VContour(VPoint2D(0, 1), VPoint2D(200, 1), false), unit_prior(2),
                                VArray::zeros_array(100, 200))
                  .inq_no_points(),
              0u);
}

TEST(BodyCurveEstimator, GaussianScalingAndProjection)
{
    BodyCurveEstimator e;
    VArray c(2, 2);
    for (int i = 0; i < 4; ++i)
        c.inq_data_ptr()[i] = std::vector<double>{0.01, 0.002, 0.002, 0.04}[i];
    const VProbModelMVarGauss g(VArray(std::vector<double>{0.4, 0.8}), c);
    VProbModelMVarGauss rows = g;
    e.transform_gauss_to_image(&rows);
    EXPECT_NEAR(rows.inq_mean().inq_data_ptr()[0], 50.0, 1e-9);
    EXPECT_NEAR(rows.inq_mean().inq_data_ptr()[1], 100.0, 1e-9);
    EXPECT_NEAR(rows.inq_full_covariance().inq_new(0, 1), 0.002 * 125 * 125, 1e-9);
    e.transform_gauss_from_image(&rows);
    EXPECT_NEAR(rows.inq_full_covariance().inq_new(1, 1), 0.04, 1e-12);

    // Covariance R diag(9, 4, 1) R^T: the projection keeps the parts along the
    // first two columns of R.
    const double a = 0.3, b = 1.1;
    Eigen::Matrix3d r = (Eigen::AngleAxisd(a, Eigen::Vector3d::UnitZ()) * Eigen::AngleAxisd(b, Eigen::Vector3d::UnitX()))
                            .toRotationMatrix();
    const Eigen::Matrix3d s = r * Eigen::Vector3d(9, 4, 1).asDiagonal() * r.transpose();
    VArray cov(3, 3), mean(3, 1), v(3, 1);
    const Eigen::Vector3d m(1, 2, 3), x(4, -1, 0.5);
    for (int i = 0; i < 3; ++i) {
        mean.inq_data_ptr()[i] = m(i);
        v.inq_data_ptr()[i] = x(i);
        for (int j = 0; j < 3; ++j)
            cov.inq_data_ptr()[i * 3 + j] = s(i, j);
    }
    const VProbModelMVarGauss gauss(mean, cov);
    const Eigen::Matrix<double, 3, 2> p = r.leftCols(2);
    const Eigen::Vector3d want = m + p * (p.transpose() * (x - m));
    const VArray got = BodyCurveEstimator::project_points(v, gauss, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got.inq_data_ptr()[i], want(i), 1e-9);
    EXPECT_TRUE(BodyCurveEstimator::project_points(v, gauss, 0) == v);
    const VArray all = BodyCurveEstimator::project_points(v, gauss, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(all.inq_data_ptr()[i], x(i), 1e-9);
}

TEST(BodyCurveEstimator, InterpolatesAcrossTheDomainAndBuildsThePriorCost)
{
    BodyCurveEstimator e;
    const VPoint2DVec pts(VPoint2D(0, 1), VPoint2D(4, 5), VPoint2D(8, -3));
    const VArray y = e.interpolate_y_across_domain(pts, -2, 11);
    const std::vector<double> want{1, 1, 1, 2, 3, 4, 5, 3, 1, -1, -3, -3, -3};
    ASSERT_EQ(y.inq_no_cols(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_DOUBLE_EQ(y.inq_data_ptr()[i], want[i]);

    // A straight mean contour at row 40 with deviations 2 and 6: each column
    // is the negative log of a normal density with its interpolated deviation.
    VArray cov = VArray::zeros_array(2, 2);
    cov.inq_data_ptr()[0] = 4.0;
    cov.inq_data_ptr()[3] = 36.0;
    const VProbModelMVarGauss g(VArray(std::vector<double>{40, 40}), cov);
    const VArray cost = e.calculate_model_unary_cost(g, VContour(VPoint2D(0, 40), VPoint2D(200, 40), false));
    ASSERT_EQ(cost.inq_no_rows(), 100u);
    ASSERT_EQ(cost.inq_no_cols(), 200u);
    for (int c : {0, 50, 199})
        for (int r : {0, 40, 77}) {
            const double sd = 2.0 + 4.0 * c / 200.0;
            const double expect = 0.5 * std::log(2 * M_PI * sd * sd) + (r - 40.0) * (r - 40.0) / (2 * sd * sd);
            EXPECT_NEAR(cost.inq_new(r, c), expect, 1e-9) << r << ", " << c;
        }
}

}  // namespace

namespace {

// The outline of one strip the straightforward way: the chain model's log
// marginals (the log-domain recursion), exponentiated, and each column's
// mean and variance summed row by row.
VContour reference_outline(const BodyCurveEstimator& estimator, const VImage& strip, const VContour& mean,
                           const VProbModelMVarGauss& marginal, const VArray& colour_cost,
                           const VPoint2DVec& constraints)
{
    const int w = 200, h = 100;
    HLXVisionLib::VContourChainModel model(w, h);
    model.external_costs = estimator.calculate_model_unary_cost(marginal, mean) * estimator.prior_weight +
                           colour_cost * estimator.colour_weight;
    EXPECT_TRUE(model.initialise_canny_edge_costs(strip, estimator.edge_parameter, 20.0f, 3));
    EXPECT_TRUE(model.set_contour_pairwise_costs(0.0, 1.5, 3.0, 20.0, 1.0));
    VArray fixed = VArray::zeros_array(h, w);
    for (unsigned int i = 0; i < constraints.inq_no_points(); ++i) {
        const VPoint2D& p = constraints[i];
        // Only points strictly inside the curve image hold the chain.
        if (p.x > 0.0 && p.x < w && p.y > 0.0 && p.y < h)
            *fixed.inq_data_ptr(static_cast<unsigned int>(p.y), static_cast<unsigned int>(p.x)) = -1e10;
    }
    model.fixed_costs = fixed;
    const VArray logs = model.estimate_contour_marginal();
    VContour out(false);
    for (int c = 0; c < w; ++c) {
        double m = 0.0, v = 0.0;
        for (int r = 0; r < h; ++r)
            m += r * std::exp(logs.inq_new(r, c));
        for (int r = 0; r < h; ++r)
            v += (r - m) * (r - m) * std::exp(logs.inq_new(r, c));
        if (v < estimator.variance_limit)
            out.add_point(VPoint2D(c, m));
    }
    return out;
}

std::vector<double> knot_bytes(const BodyCurveSet& set)
{
    std::vector<double> v;
    for (BodyCurve* c : set.inq_curves()) {
        const VContour k = c->inq_contour();
        for (unsigned int i = 0; i < k.inq_no_points(); ++i) {
            v.push_back(k.inq_point(i).x);
            v.push_back(k.inq_point(i).y);
        }
    }
    return v;
}

}  // namespace

// Every strip of the drawn arm, from the unit prior and from the shape
// prior, with a colour cost and with a constraint point far from the edge
// (whose column's linear recursion underflows): the traced outline keeps the
// columns of the log-domain reference and lies within 1e-3 rows of it.
TEST(BodyCurveEstimator, TracedOutlinesMatchTheLogDomainReference)
{
    auto photo = make_photo();
    KYTEST_REQUIRE(photo, "messi5.jpg missing");
    CurveScene* scene = photo->scene.get();
    BodyCurveEstimator estimator(&photo->data, 100, 200, 0.8);
    const unsigned int dims = static_cast<unsigned int>(scene->set->inq_no_spline_positions());
    // A colour cost that varies smoothly over the strip.
    VArray colour(100, 200);
    for (unsigned int r = 0; r < 100; ++r)
        for (unsigned int c = 0; c < 200; ++c)
            *colour.inq_data_ptr(r, c) = 2.0 + std::sin(0.11 * r + 0.05 * c);
    int compared = 0;
    for (const VProbModelMVarGauss& prior : {unit_prior(dims), shape_prior(segments_of(*scene))}) {
        set_prior(scene, prior);
        VProbModelMVarGauss g = scene->positioner()->inq_gaussian();
        estimator.transform_gauss_to_image(&g);
        int l = 0;
        const std::vector<BodyCurve*> curves = scene->set->inq_curves();
        for (size_t c = 0; c < curves.size(); ++c) {
            const int n = curves[c]->inq_no_splines();
            const VImage strip = estimator.inq_curve_image(curves[c], nullptr);
            VContour mean(false);
            VArray mask = VArray::zeros_array(dims, 1);
            for (int j = 0; j <= n; ++j) {
                mean.add_point(VPoint2D(200.0 * j / n, g.inq_mean().inq_data_ptr()[l + j]));
                mask.inq_data_ptr()[l + j] = 1.0;
            }
            l += n + 1;
            const VProbModelMVarGauss marginal = g.inq_marginal_distribution(mask);
            for (const VPoint2DVec& constraints : {VPoint2DVec(), VPoint2DVec(VPoint2D(60.5, 97.5))}) {
                for (const VArray& cost : {VArray::zeros_array(100, 200), colour}) {
                    SCOPED_TRACE(testing::Message() << "curve " << c << " constraints "
                                                    << constraints.inq_no_points());
                    const VContour got = estimator.extract_contour(strip, mean, marginal, cost, constraints);
                    const VContour ref = reference_outline(estimator, strip, mean, marginal, cost, constraints);
                    ASSERT_EQ(got.inq_no_points(), ref.inq_no_points());
                    for (unsigned int k = 0; k < ref.inq_no_points(); ++k) {
                        EXPECT_EQ(got.inq_point(k).x, ref.inq_point(k).x);
                        EXPECT_NEAR(got.inq_point(k).y, ref.inq_point(k).y, 1e-3);
                    }
                    compared += static_cast<int>(ref.inq_no_points());
                }
            }
        }
    }
    EXPECT_GT(compared, 2000);
}

// The fitted set is the same to the byte on one thread and on all, each
// run on a scene made afresh (a fit moves the frames the next one would cut
// its strips along).
TEST(BodyCurveEstimator, FitIsTheSameOnAnyThreadCount)
{
    KYTEST_REQUIRE(make_photo(), "messi5.jpg missing");
    const int omp_threads = omp_get_max_threads(), cv_threads = cv::getNumThreads();
    std::vector<std::vector<double>> runs;
    for (int threads : {omp_threads, 1, omp_threads}) {
        omp_set_num_threads(threads);
        cv::setNumThreads(threads);
        auto photo = make_photo();
        CurveScene* scene = photo->scene.get();
        set_prior(scene, unit_prior(static_cast<unsigned int>(scene->set->inq_no_spline_positions())));
        BodyCurveEstimator estimator(&photo->data, 100, 200, 0.8);
        ASSERT_TRUE(estimator.estimate_curve_set(scene->set.get()));
        runs.push_back(knot_bytes(*scene->set));
    }
    omp_set_num_threads(omp_threads);
    cv::setNumThreads(cv_threads);
    ASSERT_FALSE(runs[0].empty());
    for (size_t i = 1; i < runs.size(); ++i) {
        ASSERT_EQ(runs[i].size(), runs[0].size());
        EXPECT_EQ(0, std::memcmp(runs[i].data(), runs[0].data(), runs[0].size() * sizeof(double))) << "run " << i;
    }
}

// A fit runs its loops on its own thread without taking OpenCV's pool from
// the rest of the process: an OpenCV loop that another thread runs while
// the fit runs gets that thread's whole team, as it does before the fit.
TEST(BodyCurveEstimator, OtherThreadsOpenCVLoopsKeepTheirTeamDuringAFit)
{
    KYTEST_REQUIRE(make_photo(), "messi5.jpg missing");
    const int team = cv::getNumThreads();
    if (team < 2)
        GTEST_SKIP() << "one thread: no team to keep";
    ASSERT_EQ(visiontest::stripes_at_once(team), team);
    std::atomic<bool> stop{false}, in_fit{false}, fitted{true};
    std::atomic<int> fits{0};
    std::thread fitter([&] {
        while (!stop.load()) {
            auto photo = make_photo();
            CurveScene* scene = photo->scene.get();
            set_prior(scene, unit_prior(static_cast<unsigned int>(scene->set->inq_no_spline_positions())));
            BodyCurveEstimator estimator(&photo->data, 100, 200, 0.8);
            in_fit = true;
            const bool done = estimator.estimate_curve_set(scene->set.get());
            in_fit = false;
            ++fits;
            fitted = fitted.load() && done;
        }
    });
    // Only loops that start and end inside one fit count.
    int inside = 0;
    std::vector<int> at_once;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (inside < 12 && std::chrono::steady_clock::now() < until) {
        if (!in_fit.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        const int fit = fits.load();
        const int n = visiontest::stripes_at_once(team);
        if (in_fit.load() && fits.load() == fit) {
            ++inside;
            at_once.push_back(n);
        }
    }
    stop = true;
    fitter.join();
    EXPECT_TRUE(fitted.load());
    ASSERT_GE(inside, 12) << "the fits were too short to hold a loop";
    for (size_t i = 0; i < at_once.size(); ++i)
        EXPECT_EQ(at_once[i], team) << "loop " << i;
}

// The estimator keeps its strip search's storage between calls; a copy
// starts its own. A constraint traced by one leaves no mark on the next
// trace of either: both give the bytes of an estimator that never saw it.
TEST(BodyCurveEstimator, KeptStorageCarriesNothingFromOneTraceToTheNext)
{
    auto photo = make_photo();
    KYTEST_REQUIRE(photo, "messi5.jpg missing");
    CurveScene* scene = photo->scene.get();
    set_prior(scene, unit_prior(static_cast<unsigned int>(scene->set->inq_no_spline_positions())));
    VProbModelMVarGauss g = scene->positioner()->inq_gaussian();
    BodyCurveEstimator estimator(&photo->data, 100, 200, 0.8);
    estimator.transform_gauss_to_image(&g);
    BodyCurve* curve = scene->set->inq_curves()[0];
    const int n = curve->inq_no_splines();
    const VImage strip = estimator.inq_curve_image(curve, nullptr);
    VContour mean(false);
    VArray mask = VArray::zeros_array(g.inq_no_dims(), 1);
    for (int j = 0; j <= n; ++j) {
        mean.add_point(VPoint2D(200.0 * j / n, g.inq_mean().inq_data_ptr()[j]));
        mask.inq_data_ptr()[j] = 1.0;
    }
    const VProbModelMVarGauss marginal = g.inq_marginal_distribution(mask);
    const VArray no_colour = VArray::zeros_array(100, 200);
    const VPoint2DVec pin(VPoint2D(60.5, 97.5));

    auto bytes = [](const VContour& c) {
        std::vector<double> v;
        for (unsigned int i = 0; i < c.inq_no_points(); ++i) {
            v.push_back(c.inq_point(i).x);
            v.push_back(c.inq_point(i).y);
        }
        return v;
    };
    const std::vector<double> fresh = bytes(BodyCurveEstimator(&photo->data, 100, 200, 0.8)
                                                .extract_contour(strip, mean, marginal, no_colour));
    const std::vector<double> pinned = bytes(estimator.extract_contour(strip, mean, marginal, no_colour, pin));
    ASSERT_FALSE(fresh.empty());
    EXPECT_NE(pinned, fresh);
    const BodyCurveEstimator copy(estimator);
    EXPECT_EQ(bytes(estimator.extract_contour(strip, mean, marginal, no_colour)), fresh);
    EXPECT_EQ(bytes(copy.extract_contour(strip, mean, marginal, no_colour, pin)), pinned);
    EXPECT_EQ(bytes(copy.extract_contour(strip, mean, marginal, no_colour)), fresh);
    EXPECT_EQ(bytes(estimator.extract_contour(strip, mean, marginal, no_colour)), fresh);
}

namespace {

// The fit of the set the straightforward way, from the estimator's public
// parts: each valid curve's strip cut with its map, the Gaussians scaled
// into rows by their linear transform, the colour model over all strips,
// each strip's outline by the log-domain reference, matched to the mean
// points, the missing ones predicted under the regularised prior, the values
// projected on the leading directions and mapped back into the curves'
// splines, which the set and its positioner then take up.
void reference_fit(const BodyCurveEstimator& e, BodyCurveSet* set)
{
    const unsigned int total = static_cast<unsigned int>(set->inq_no_spline_positions());
    const double k = e.inq_curve_image_height() / e.inq_distance_range();
    const VArray scale = VArray::eye_array(total) * k;
    VProbModelMVarGauss g = set->inq_curve_positioner()->inq_gaussian();
    g.linear_transform(scale, VArray::zeros_array(total, 1));
    std::vector<BodyCurve*> curves;
    std::vector<VTransform2DProj> maps;
    std::vector<VImage> images;
    std::vector<VContour> means;
    std::vector<VProbModelMVarGauss> marginals;
    std::vector<VPoint2DVec> constraints;
    VArray used = VArray::zeros_array(total, 1);
    int l = 0;
    for (BodyCurve* curve : set->inq_curves()) {
        const int n = curve->inq_no_splines();
        curve->update_curve_validity();
        if (curve->curve_valid) {
            VTransform2DProj t;
            images.push_back(e.inq_curve_image(curve, &t));
            VPoint2DVec fixed;
            for (unsigned int i = 0; i < curve->constrained_points.inq_no_points(); ++i)
                fixed.push_back(t.apply(curve->constrained_points[i]));
            VContour mean(false);
            VArray mask = VArray::zeros_array(total, 1);
            for (int j = 0; j <= n; ++j) {
                mean.add_point(VPoint2D(200.0 * j / n, g.inq_mean().inq_data_ptr()[l + j]));
                mask.inq_data_ptr()[l + j] = 1.0;
                used.inq_data_ptr()[l + j] = 1.0;
            }
            curves.push_back(curve);
            maps.push_back(t);
            means.push_back(mean);
            marginals.push_back(g.inq_marginal_distribution(mask));
            constraints.push_back(fixed);
        }
        l += n + 1;
    }
    HLXVisionLib::VContourColorModelGlobal colours(images, means, 5.0, HLXVisionLib::V_COLOR_CONVERT_RGB2LAB);
    const VArray colour_cost = colours.inq_cost_function(0, 1, true);
    std::vector<VContour> taken;
    std::vector<double> observation, missing;
    for (size_t r = 0; r < curves.size(); ++r) {
        const unsigned int c0 = static_cast<unsigned int>(200 * r);
        const VContour extracted = reference_outline(e, images[r], means[r], marginals[r],
                                                     colour_cost.inq_cols(c0, c0 + 199), constraints[r]);
        std::vector<bool> observed;
        taken.push_back(e.match_extracted_points(means[r], extracted, &observed));
        for (unsigned int j = 0; j < taken.back().inq_no_points(); ++j) {
            observation.push_back(taken.back().inq_point(j).y);
            missing.push_back(observed[j] ? 0.0 : 1.0);
        }
    }
    const unsigned int m = static_cast<unsigned int>(observation.size());
    VProbModelMVarGauss p = set->inq_curve_positioner()->inq_original_gaussian().inq_marginal_distribution(used);
    p.linear_transform(VArray::eye_array(m) * k, VArray::zeros_array(m, 1));
    VArray cov = p.inq_full_covariance();
    double mean_variance = 0.0;
    for (unsigned int i = 0; i < m; ++i)
        mean_variance += cov.inq_new(i, i) / m;
    for (unsigned int i = 0; i < m; ++i)
        *cov.inq_data_ptr(i, i) += e.covariance_regulariser * mean_variance;
    p = VProbModelMVarGauss(p.inq_mean(), cov);
    double no_missing = 0.0;
    for (double x : missing)
        no_missing += x;
    VArray values = VArray(observation);
    if (no_missing > 0.9 * m)
        values = p.inq_mean();
    else if (no_missing > 0)
        values = p.predict_missing(VArray(observation), VArray(missing));
    values = BodyCurveEstimator::project_points(values, p, e.no_principal_components);
    unsigned int i = 0;
    for (size_t r = 0; r < curves.size(); ++r) {
        const VTransform2DProj back = maps[r].inq_inverse();
        VPoint2DVec points;
        for (unsigned int j = 0; j < taken[r].inq_no_points(); ++j, ++i)
            points.push_back(back.apply(VPoint2D(taken[r].inq_point(j).x, values.inq_data_ptr()[i])));
        curves[r]->spline = HLXVisionLib::VCubicSplineCurve2D(points, false);
    }
    set->update_curves_from_splines();
    set->inq_curve_positioner()->update_curve_set();
    set->update_curves_from_splines();
}

}  // namespace

// The whole fit of the drawn arm, from the unit prior and from the shape
// prior, with a constraint point on one curve: every knot within 1e-3 px of
// the straightforward formulation's.
TEST(BodyCurveEstimator, FittedKnotsMatchTheStraightforwardFit)
{
    KYTEST_REQUIRE(make_photo(), "messi5.jpg missing");
    for (int prior = 0; prior < 2; ++prior) {
        SCOPED_TRACE(testing::Message() << "prior " << prior);
        std::vector<std::vector<double>> knots;
        for (int run = 0; run < 2; ++run) {
            auto photo = make_photo();
            CurveScene* scene = photo->scene.get();
            const unsigned int dims = static_cast<unsigned int>(scene->set->inq_no_spline_positions());
            set_prior(scene, prior == 0 ? unit_prior(dims) : shape_prior(segments_of(*scene)));
            BodyCurve* first = scene->set->inq_curves()[1];
            // Half way across the strip, whichever prior placed the curve.
            first->constrained_points =
                VPoint2DVec(first->inq_image_coords(VPoint2D(0.4 * first->inq_no_splines(), 0.4)));
            BodyCurveEstimator estimator(&photo->data, 100, 200, 0.8);
            if (run == 0)
                ASSERT_TRUE(estimator.estimate_curve_set(scene->set.get()));
            else
                reference_fit(estimator, scene->set.get());
            knots.push_back(knot_bytes(*scene->set));
        }
        ASSERT_EQ(knots[0].size(), knots[1].size());
        ASSERT_GE(knots[0].size(), 100u);
        double worst = 0.0;
        for (size_t i = 0; i < knots[0].size(); ++i)
            worst = std::max(worst, std::fabs(knots[0][i] - knots[1][i]));
        EXPECT_LT(worst, 1e-3);
    }
}

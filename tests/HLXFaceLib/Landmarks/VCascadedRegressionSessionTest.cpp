// Landmark sessions with cascades of known offsets: the pass from a
// detection (crop, run, back-mapping), the refiners after a whole cascade
// only, the state of the last face, the robust and confidence-gated means
// against perturbations drawn again from the same seed, and refused input.
#include "HLXFaceLib/Landmarks/VCascadedRegressionSession.h"

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/FaceFinder/VFFInitBase.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFrontal.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelRefiner.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "tests/HLXFaceLib/Landmarks/CascadeModelSupport.h"
#include "tests/HLXFaceLib/Landmarks/FaceShapeFixture.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace HLXFaceLib;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {

// 49 distinct unit points, the image-left eye's outer corners level.
VPoint2DVec unit_shape()
{
    // 7 divides 49, so x takes only seven values, but 11 shares no factor with 49 and y differs
    // for each i of the formula. Point 2, for example, is (0.2 + 0.6 * 14 / 49, 0.25 + 0.5 * 22 /
    // 49), about (0.371, 0.474).
    VPoint2DVec p;
    for (unsigned i = 0; i < 49; ++i)
        p.push_back(VPoint2D(0.2 + 0.6 * ((i * 7) % 49) / 49.0, 0.25 + 0.5 * ((i * 11) % 49) / 49.0));
    // The eye refiner builds its square on points 0 and 1. At equal height they give it the angle
    // 0, so a step in y moves the eye straight down in the picture.
    p[0] = VPoint2D(0.3, 0.4);
    p[1] = VPoint2D(0.45, 0.4);
    return p;
}

// A 49-point frontal cascade of `iterations` steps of (dx, dy), crop 64,
// rectangle scale 1.5 (one regressor object in every slot).
std::shared_ptr<VCascadedRegressionModelFrontal> model49(unsigned iterations, double dx, double dy)
{
    auto m = std::make_shared<VCascadedRegressionModelFrontal>();
    m->set_crop_size(64);
    m->set_rect_scale(1.5);
    m->mean_shape = unit_shape();
    // The regressor holds no state that changes between steps in these tests, so one object can
    // serve each iteration.
    const auto reg = cascadetest::constant_regressor(49 * 128, cascadetest::shifts(49, dx, dy));
    for (unsigned i = 0; i < iterations; ++i) {
        m->feature_sets.push_back(cascadetest::sift());
        m->regressors.push_back(reg);
    }
    return m;
}

// An image-left eye refiner of one step of (0, dy).
std::shared_ptr<VCascadedRegressionModelRefiner> eye_refiner(double dy)
{
    auto r = std::make_shared<VCascadedRegressionModelRefiner>();
    r->set_refiner_type(0);
    r->set_crop_size(32);
    // Asked after the type is set, because the number of points, and with it the size of the
    // regressor, depends on the type.
    const unsigned k = r->inq_feature_indices().inq_no_elements();
    r->feature_sets.push_back(cascadetest::sift());
    r->regressors.push_back(cascadetest::constant_regressor(k * 128, cascadetest::shifts(k, 0.0, dy)));
    return r;
}

std::shared_ptr<const VImage> picture() { return std::make_shared<VImage>(cascadetest::textured(200, 240)); }

// An unrotated square, given by its centre. A side of 0 is allowed and is used below as the
// detection without area.
VFaceResult detection(double cx, double cy, double side)
{
    VFaceResult f;
    f.rect = VRect(VPoint2D(cx, cy), side, side, 0);
    return f;
}

TEST(CascadeSession, DetectionPassMapsBackToThePicture)
{
    // Face of 60 pixels: the crop spans 90, so 10 steps of 0.01 move 9 px.
    VCascadedRegressionSession s(model49(10, 0.01, -0.02), picture());
    // 999 is more than the ten steps the model has, so the cascade runs to its end.
    const auto r = s.inq_face_result(detection(120, 100, 60), 999);
    ASSERT_TRUE(r);
    const VPoint2DVec u = unit_shape();
    for (unsigned i = 0; i < 49; i += 6) {
        // The crop is 60 * 1.5 = 90 wide and starts at 120 - 45 = 75 and 100 - 45 = 55. Ten steps
        // of 0.01 are 0.1 of the crop, or 9 pixels; ten of -0.02 are -18 pixels.
        EXPECT_NEAR(r->features[i].x, 75 + 90 * u[i].x + 9, 1e-6) << i;
        EXPECT_NEAR(r->features[i].y, 55 + 90 * u[i].y - 18, 1e-6) << i;
    }
    ASSERT_TRUE(s.inq_state()->crop_transform);
    EXPECT_TRUE(s.inq_state()->features_state);
    // Without movement the points come back where they started.
    VCascadedRegressionSession still(model49(3, 0, 0), picture());
    // With zero steps only the mapping into the crop and back is left, so the tolerance can be
    // tighter than above.
    const auto z = still.inq_face_result(detection(120, 100, 60), 999);
    for (unsigned i = 0; i < 49; i += 5)
        EXPECT_NEAR(z->features[i].x, 75 + 90 * u[i].x, 1e-9) << i;
}

TEST(CascadeSession, RefinersRunOnlyAfterTheWholeCascade)
{
    // The main cascade moves nothing, so any change in the points is the refiner's work.
    const auto m = model49(10, 0.0, 0.0);
    VCascadedRegressionSession s(m, picture(), nullptr, {eye_refiner(0.05)});
    VCascadedRegressionModelRefiner eye;
    eye.set_refiner_type(0);
    std::set<int> idx;
    const VArrayInt e = eye.inq_feature_indices();
    for (unsigned k = 0; k < e.inq_no_elements(); ++k)
        idx.insert(e.inq_data_ptr()[k]);
    const VPoint2DVec u = unit_shape();
    // The eye's square: 1.2 x the corners' 13.5 px = 16.2 px, level, so one
    // step of 0.05 moves its points 0.81 px down.
    const auto all = s.inq_face_result(detection(120, 100, 60), 999);
    // The main model has ten steps, so its own part is the same under both limits. What differs is
    // the refiner: a limit of 10 leaves it out, 999 lets it run.
    const auto ten = s.inq_face_result(detection(120, 100, 60), 10);
    for (unsigned i = 0; i < 49; ++i) {
        const double y0 = 55 + 90 * u[i].y;
        EXPECT_NEAR(ten->features[i].y, y0, 1e-6) << i;
        // Only the eye's indices may move, by 0.05 * 16.2 = 0.81 pixels. The other points stay at
        // 55 + 90 * y.
        EXPECT_NEAR(all->features[i].y, y0 + (idx.count(int(i)) ? 0.81 : 0.0), 1e-6) << i;
        EXPECT_NEAR(all->features[i].x, 75 + 90 * u[i].x, 1e-6) << i;
    }
}

TEST(CascadeSession, StateDescribesTheLastFace)
{
    VCascadedRegressionSession s(model49(2, 0.01, 0), picture());
    s.inq_face_result(detection(80, 90, 50), 999);
    const auto first = s.inq_state();
    s.inq_face_result(detection(150, 110, 70), 999);
    // The second face must give a new state object; the one taken after the first face is not
    // simply filled again.
    ASSERT_NE(s.inq_state(), first);
    // The last detection's centre has to land in the middle of the crop of 64, at (32, 32). A
    // transform left from the first face, centred at (80, 90), would put it elsewhere.
    const VPoint2D c = s.inq_state()->crop_transform->apply(VPoint2D(150, 110));
    EXPECT_NEAR(c.x, 32, 1e-9);
    EXPECT_NEAR(c.y, 32, 1e-9);
    // The face of 70 is widened by 1.5 to 105 pixels, and these are squeezed into 64.
    EXPECT_NEAR(s.inq_state()->crop_transform->scale, 64 / 105.0, 1e-12);
}

TEST(CascadeSession, StartsFromPointsAndRefusedStarts)
{
    VCascadedRegressionSession s(model49(1, 0.0, 0.0), picture());
    VPoint2DVec pts;
    const VPoint2DVec us = unit_shape();
    // The unit shape laid on a square of 100 pixels with its corner at (70, 40), already in
    // picture coordinates as a start from points needs.
    for (unsigned i = 0; i < us.inq_no_points(); ++i)
        pts.push_back(VPoint2D(70 + 100 * us[i].x, 40 + 100 * us[i].y));
    const auto r = s.inq_face_result(pts, 999);
    ASSERT_TRUE(r);
    // The model does not move the points, so whatever rectangle the session derives from them,
    // mapping in and back must give them again.
    for (unsigned i = 0; i < 49; i += 4)
        EXPECT_NEAR(r->features[i].x, pts[i].x, 1e-9);
    // A refiner as the main model has no initial shape: null.
    facepictures::WarningTexts warnings;
    VCascadedRegressionSession none(eye_refiner(0.1), picture());
    // The null start of the model is passed on as a null result and is not replaced by some
    // default shape.
    EXPECT_FALSE(none.inq_face_result(detection(120, 100, 60), 999));
    // A detection without area: the points are left.
    VCascadedRegressionSession flat(model49(3, 0.1, 0.1), picture());
    // With side 0 the whole start shape falls onto the centre, hence x is exactly 120. The model's
    // steps of 0.1 are not applied, since there is no crop to run on, but the caller still gets a
    // result.
    const auto f = flat.inq_face_result(detection(120, 100, 0), 999);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->features[0].x, 120);
    EXPECT_GE(warnings.count_containing("no crop"), 1);
}

// An initialiser that answers fixed points and an attribute.
class FixedInit : public VFFInitBase
{
public:
    // Spreads the unit shape over 100 pixels about the rectangle's centre, whatever the
    // rectangle's size. The model's own start for the same face covers 90 pixels, so the two can
    // be told apart.
    VFeaturesResultBase init_points(const VImage&, const VRect& rect) const override
    {
        VFeaturesResultBase r;
        const VPoint2DVec us = unit_shape();
        for (unsigned i = 0; i < us.inq_no_points(); ++i)
            r.features.push_back(VPoint2D(rect.center.x - 50 + 100 * us[i].x, rect.center.y - 50 + 100 * us[i].y));
        r.attributes["pred_mouth_open"] = HLXVisionLib::VArray(1, 2);
        return r;
    }
};

TEST(CascadeSession, InitialiserGivesTheStart)
{
    VCascadedRegressionSession s(model49(1, 0.0, 0.0), picture(), std::make_shared<FixedInit>(), {});
    const auto r = s.inq_face_result(detection(120, 100, 60), 999);
    ASSERT_TRUE(r);
    // Point 0 starts at 120 - 50 + 100 * 0.3 = 100. The model's mean shape would have given 75 +
    // 90 * 0.3 = 102.
    EXPECT_NEAR(r->features[0].x, 70 + 30, 1e-9);
    // The initialiser's attributes have to outlive the cascade run, which itself sets none.
    EXPECT_EQ(r->attributes.count("pred_mouth_open"), 1u);
    EXPECT_EQ(r->yaw, 0.0);
}

// Reads the shapes and builds a linear shape model from them for the tests that need perturbed or
// plausible faces. The size check comes first because the model and `face` are both taken from
// `seen`; if it fails, the test body is not run.
class FaceSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shapes = faceshapetest::read_shapes();
        ASSERT_GT(shapes.seen.size(), 20u);
        shape_model = std::make_shared<VFaceShapeModelLinear>(faceshapetest::build_model(shapes.seen));
        face = shapes.seen[0];
    }
    faceshapetest::Shapes shapes;
    std::shared_ptr<VFaceShapeModelLinear> shape_model;
    VPoint2DVec face;
};

TEST_F(FaceSessionTest, RobustMeanOfThePerturbedRunsOnly)
{
    // Zero steps make each run return its own start, so the robust result is the mean of the
    // perturbed starts and can be worked out by hand.
    VCascadedRegressionSession s(model49(2, 0.0, 0.0), std::make_shared<VImage>(cascadetest::textured(400, 400)));
    facepictures::WarningTexts warnings;
    // Refused before the shape model is set, and again below for zero samples. Each refusal has
    // its own warning, counted once.
    EXPECT_FALSE(s.inq_face_result_robust(face, 4, 0));
    s.set_shape_model(shape_model);
    EXPECT_FALSE(s.inq_face_result_robust(face, 0, 0));
    EXPECT_EQ(warnings.count_containing("no shape model"), 1);
    EXPECT_EQ(warnings.count_containing("no samples"), 1);
    // The same seed is set again before the loop below. Both sides must draw the same samples in
    // the same order, so nothing that uses the generator may come in between.
    HLXVisionLib::VSRand(777);
    const auto r = s.inq_face_result_robust(face, 4, 0);
    ASSERT_TRUE(r);
    HLXVisionLib::VSRand(777);
    VPoint2DVec want(49);
    for (int k = 0; k < 4; ++k) {
        // Number and order of the arguments have to match what the session uses, or the two
        // sequences of draws part after the first sample.
        const VPoint2DVec q = shape_model->generate_perturbed_sample(face, 5, 0.15, 0.05, 0.2, 0.05);
        for (unsigned i = 0; i < 49; ++i) {
            want[i].x += q[i].x / 4;
            want[i].y += q[i].y / 4;
        }
    }
    double moved = 0;
    for (unsigned i = 0; i < 49; ++i) {
        EXPECT_NEAR(r->features[i].x, want[i].x, 1e-6) << i;
        EXPECT_NEAR(r->features[i].y, want[i].y, 1e-6) << i;
        moved += std::abs(want[i].x - face[i].x);
    }
    // The unperturbed start would pull the mean towards the face.
    EXPECT_GT(moved / 49, 1e-3);
}

TEST_F(FaceSessionTest, ConfidentMeanOrNull)
{
    // Again a model that moves nothing, so the spread of the runs is the spread of their starts.
    const auto m = model49(1, 0.0, 0.0);
    VCascadedRegressionSession s(m, std::make_shared<VImage>(cascadetest::textured(300, 300)));
    const VRect rect(VPoint2D(150, 140), 80, 80, 0.05);
    // The same eight starts by hand, and their spread.
    HLXVisionLib::VSRand(99);
    std::vector<VPoint2DVec> starts;
    for (int k = 0; k < 8; ++k) {
        // Perturbed first and widened afterwards, from 80 to 120 pixels. In the other order the
        // perturbation would act on the larger rectangle and the starts would differ from the
        // session's.
        const VRect placed = rect.inq_perturb_rect(0.07, 0.07, 0.1).inq_rescale_height_width(1.5);
        const double c = std::cos(placed.angle), sn = std::sin(placed.angle);
        VPoint2DVec p;
        const VPoint2DVec us = unit_shape();
        for (unsigned i = 0; i < us.inq_no_points(); ++i) {
            const VPoint2D& u = us[i];
            // Unit points are taken relative to the middle (0.5, 0.5), scaled to the rectangle,
            // turned by its angle and moved to its centre. The unit point (0.5, 0.5) therefore
            // lands on the centre whatever the angle.
            const double ux = (u.x - 0.5) * placed.width, uy = (u.y - 0.5) * placed.height;
            p.push_back(VPoint2D(placed.center.x + c * ux - sn * uy, placed.center.y + sn * ux + c * uy));
        }
        starts.push_back(p);
    }
    double spread = 0;
    VPoint2DVec mean;
    for (unsigned i = 0; i < 49; ++i) {
        double mx = 0, my = 0;
        for (const auto& p : starts) {
            mx += p[i].x / 8;
            my += p[i].y / 8;
        }
        // Covariance of one point over the eight starts, divided by 8 and not by 7. The logarithm
        // of its determinant is summed over the 49 points; a factor of 8/7 would shift that sum
        // far beyond the 1e-6 margin used below.
        double xx = 0, yy = 0, xy = 0;
        for (const auto& p : starts) {
            xx += (p[i].x - mx) * (p[i].x - mx) / 8;
            yy += (p[i].y - my) * (p[i].y - my) / 8;
            xy += (p[i].x - mx) * (p[i].y - my) / 8;
        }
        spread += std::log(xx * yy - xy * xy);
        mean.push_back(VPoint2D(mx, my));
    }
    // The runs are measured in the crop's units (a unit is the scaled
    // rectangle's 120 pixels): each point's covariance determinant shrinks
    // by 120^4.
    spread -= 49 * 4 * std::log(120.0);
    // The session must draw the eight rectangles that the loop above drew, so the seed is set anew
    // before each of the two compared calls.
    HLXVisionLib::VSRand(99);
    // The limit is placed just above and then just below the spread worked out by hand. Accepting
    // the first and refusing the second pins the session's measure to within 1e-6.
    const auto yes = s.inq_face_parameters_if_confident(rect, spread + 1e-6, 8);
    ASSERT_TRUE(yes);
    for (unsigned i = 0; i < 49; i += 3) {
        // An accepted result is the plain mean of the runs, in picture coordinates.
        EXPECT_NEAR(yes->features[i].x, mean[i].x, 1e-6);
        EXPECT_NEAR(yes->features[i].y, mean[i].y, 1e-6);
    }
    HLXVisionLib::VSRand(99);
    EXPECT_FALSE(s.inq_face_parameters_if_confident(rect, spread - 1e-6, 8));
    // Zero samples give null even under a limit that any spread here would pass: no runs means no
    // confidence.
    EXPECT_FALSE(s.inq_face_parameters_if_confident(rect, 1e9, 0));
}

}  // namespace

// The cascade update of the frontal kind and the base's shared steps, with
// regressors of known offsets: iteration counts, the batch update and its
// empty-list failure, the initial shapes and their perturbation, the crop
// and its map, the rectangle from points, and refused input.
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFrontal.h"

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VFaceRectFromPoints.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Learning/VRegressMultiLinearLeastSquares.h"
#include "HLXVisionLib/Models/VDimRedPCA.h"
#include "tests/HLXFaceLib/Landmarks/CascadeModelSupport.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <random>
#include <stdexcept>

using namespace HLXFaceLib;
using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VTransform2DSim;

namespace {

// A frontal cascade of `iterations` steps on three points, each step moving
// every point by (dx, dy) in crop units.
std::shared_ptr<VCascadedRegressionModelFrontal> moving_model(unsigned iterations, double dx, double dy)
{
    // With iterations 0 the lists stay empty, which lets a test add its own feature set and
    // regressor.
    auto m = std::make_shared<VCascadedRegressionModelFrontal>();
    // The same 64 as the textured crops that the update tests pass in. The points are fractions of
    // the crop, so a move of 0.01 is 0.64 pixels.
    m->set_crop_size(64);
    m->set_rect_scale(1.5);
    m->mean_shape.push_back(VPoint2D(0.3, 0.4));
    m->mean_shape.push_back(VPoint2D(0.7, 0.4));
    m->mean_shape.push_back(VPoint2D(0.5, 0.75));
    for (unsigned i = 0; i < iterations; ++i) {
        // Each step needs a feature set and a regressor at the same index, so the two lists grow
        // together.
        m->feature_sets.push_back(cascadetest::sift());
        // The input length is one 128-value SIFT descriptor for each of the three points, 384 in
        // all. It must match the column the features produce, or the regressor refuses it.
        m->regressors.push_back(cascadetest::constant_regressor(3 * 128, cascadetest::shifts(3, dx, dy)));
    }
    return m;
}

// Starts at the mean shape of moving_model. A new result is made on each call because the updates
// change the points in place.
VCascadedRegressionModelBase::ResultPtr three_points()
{
    VPoint2DVec p;
    p.push_back(VPoint2D(0.3, 0.4));
    p.push_back(VPoint2D(0.7, 0.4));
    p.push_back(VPoint2D(0.5, 0.75));
    return std::make_shared<VCascadedRegressionResult>(p);
}

TEST(CascadeModelFrontal, IterationsAreCappedByTheCascade)
{
    const auto m = moving_model(12, 0.01, -0.005);
    // Stops here if the regressor could not be built, before any update depends on it.
    ASSERT_TRUE(m->regressors[0]);
    const VImage crop = cascadetest::textured(64, 64);
    struct Case {
        unsigned no_itr, expected;
    };
    // Covers none, some, exactly all and far more than all of the steps. For 999 the cap gives 12
    // steps, so x ends at 0.3 + 0.12 = 0.42 and y at 0.75 - 0.06 = 0.69.
    for (const Case c : {Case{0, 0}, Case{5, 5}, Case{12, 12}, Case{999, 12}}) {
        auto r = three_points();
        const auto state = m->update_face_result(r, crop, c.no_itr, nullptr);
        // The returned state is null when no iteration ran, so a caller has to check it before
        // use.
        EXPECT_EQ(bool(state), c.expected > 0);
        EXPECT_NEAR(r->features[0].x, 0.3 + 0.01 * c.expected, 1e-6) << c.no_itr;
        EXPECT_NEAR(r->features[2].y, 0.75 - 0.005 * c.expected, 1e-6) << c.no_itr;
    }
    EXPECT_EQ(m->inq_max_itr(), 12u);
}

TEST(CascadeModelFrontal, BatchUpdateMovesEveryResultAndSharesAFastState)
{
    const auto m = moving_model(4, -0.02, 0.03);
    const VImage crop = cascadetest::textured(64, 64);
    VCascadedRegressionModelBase::Results rs;
    for (int k = 0; k < 7; ++k) {
        auto r = three_points();
        // Each result starts from its own x, so that one result updated from another's points
        // would end in the wrong place.
        r->features[1].x += 0.01 * k;
        rs.push_back(r);
    }
    m->update_face_results(&rs, crop, 999);
    for (int k = 0; k < 7; ++k) {
        // Four steps of -0.02 make -0.08: result 3 goes from 0.73 to 0.65. The 999 asked for is
        // capped as in the single update.
        EXPECT_NEAR(rs[k]->features[1].x, 0.7 + 0.01 * k - 0.08, 1e-6);
        EXPECT_NEAR(rs[k]->features[0].y, 0.4 + 0.12, 1e-6);
    }
    VCascadedRegressionModelBase::Results none;
    // An empty list throws as soon as an iteration has to run. With zero iterations the list is
    // not touched and the call passes; the overload taking a rectangle and an image throws as
    // well.
    EXPECT_THROW(m->update_face_results(&none, crop, 1), std::out_of_range);
    EXPECT_NO_THROW(m->update_face_results(&none, crop, 0));
    EXPECT_THROW(m->update_face_results(&none, VRect(VPoint2D(30, 30), 20, 20, 0), crop), std::out_of_range);
}

TEST(CascadeModelFrontal, BatchOnOneThreadAndManyAgree)
{
    // Weights fitted to random data, so that every result's move depends on
    // its own descriptors.
    std::mt19937 gen(3);
    // One generator feeds all the matrices, and the fixed seed keeps the model the same from run
    // to run.
    std::normal_distribution<double> n(0.0, 1.0);
    auto random = [&](unsigned rows, unsigned cols, double sd) {
        VArray a(rows, cols);
        for (unsigned i = 0; i < rows * cols; ++i)
            a.inq_data_ptr()[i] = sd * n(gen);
        return a;
    };
    auto m = std::make_shared<VCascadedRegressionModelFrontal>();
    m->set_crop_size(64);
    // Three steps, each with its own reduction and regressor, so differences from an early step
    // would carry on into the later ones.
    for (int i = 0; i < 3; ++i) {
        m->feature_sets.push_back(cascadetest::sift());
        auto pca = std::make_shared<HLXVisionLib::VDimRedPCA>();
        // The reduction links the two sizes: 384 descriptor values go down to 16, which is the
        // number of rows the regressor is trained on.
        pca->set_output_dimensions(16);
        pca->train_opencv_pca(random(3 * 128, 40, 0.1));
        auto reg = std::make_shared<HLXVisionLib::VRegressMultiLinearLeastSquares>();
        reg->set_regularisation_value(1e-3);
        // Samples are columns: 60 of them, with 16 inputs and 6 targets, x and y of three points.
        // The small spread of 0.01 keeps the moves small beside the crop's unit width.
        ASSERT_TRUE(reg->train_regressor(random(16, 60, 1.0), random(6, 60, 0.01)));
        m->dim_reds.push_back(pca);
        m->regressors.push_back(reg);
    }
    const VImage crop = cascadetest::textured(64, 64);
    // Builds the same 13 different starts on each call, so both runs begin from equal but separate
    // results. Thirteen does not divide evenly among six threads.
    auto starts = [] {
        VCascadedRegressionModelBase::Results rs;
        for (int k = 0; k < 13; ++k) {
            auto r = three_points();
            r->features[0].x += 0.004 * k;
            r->features[2].y -= 0.003 * k;
            rs.push_back(r);
        }
        return rs;
    };
    // The thread count is a setting that outlasts this test, so it is saved here and put back
    // after the second run.
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    auto one = starts();
    m->update_face_results(&one, crop, 999);
    omp_set_num_threads(6);
    auto many = starts();
    m->update_face_results(&many, crop, 999);
    omp_set_num_threads(before);
    int moved = 0;
    for (size_t k = 0; k < one.size(); ++k)
        for (unsigned i = 0; i < 3; ++i) {
            // Exact equality is intended: the number of threads must not change even the last bit
            // of a result.
            EXPECT_EQ(one[k]->features[i].x, many[k]->features[i].x) << k << " " << i;
            EXPECT_EQ(one[k]->features[i].y, many[k]->features[i].y) << k << " " << i;
            moved += one[k]->features[i].x != starts()[k]->features[i].x;
        }
    // Of 39 x coordinates more than 30 must have moved. Without this the two runs would also agree
    // if the regressors had refused their input and nothing had happened.
    EXPECT_GT(moved, 30);
}

TEST(CascadeModelFrontal, WeightsAreIgnoredWithOneRegressor)
{
    const auto m = moving_model(1, 0.05, 0.0);
    VArray weights(1, 1);
    weights.inq_data_ptr()[0] = 0.2;
    // A single regressor is returned as it is, and the caller's weight of 0.2 is neither applied
    // nor rewritten.
    const auto regs = m->inq_regressors(*three_points(), 0, &weights);
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(weights.inq_data_ptr()[0], 0.2);
    auto r = three_points();
    m->update_face_result(r, cascadetest::textured(64, 64), 1, nullptr);
    // The full step of 0.05 arrives; a step scaled by 0.2 would have ended at 0.31.
    EXPECT_NEAR(r->features[0].x, 0.35, 1e-6);
}

TEST(CascadeModelFrontal, ShapeFeaturesThatDoNotFitLeaveThePoints)
{
    // The regressor takes the descriptors alone; with the shape appended the
    // column is six values longer and the regressor refuses it.
    const auto m = moving_model(2, 0.05, 0.0);
    // The flag changes the length of the feature column, so it has to agree with what the
    // regressors were built for.
    m->set_shape_features_flag(true);
    facepictures::WarningTexts warnings;
    auto r = three_points();
    m->update_face_result(r, cascadetest::textured(64, 64), 999, nullptr);
    // Compared exactly, since a refused step must not write to the points at all.
    EXPECT_EQ(r->features[0].x, 0.3);
    EXPECT_GE(warnings.count_containing(""), 1);
    // A regressor built for the longer column moves the points.
    const auto n = moving_model(0, 0, 0);
    n->set_shape_features_flag(true);
    n->feature_sets.push_back(cascadetest::sift());
    // 384 descriptor values plus x and y of three points give the 390 inputs that the shape flag
    // calls for.
    n->regressors.push_back(cascadetest::constant_regressor(3 * 128 + 6, cascadetest::shifts(3, 0.05, 0)));
    auto s = three_points();
    n->update_face_result(s, cascadetest::textured(64, 64), 999, nullptr);
    EXPECT_NEAR(s->features[0].x, 0.35, 1e-6);
}

TEST(CascadeModelFrontal, MeanShapeInTheScaledRectangle)
{
    const auto m = moving_model(1, 0, 0);
    VFaceResult face;
    face.rect = VRect(VPoint2D(200, 100), 80, 80, 0);
    // A clearly turned face on purpose: the frontal kind starts its result at yaw 0 whatever the
    // detection says.
    face.mean_yaw = 0.9;
    const auto r = m->init_average_face_points_from_face_detection(face);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->yaw, 0.0);
    // Scaled rectangle: 120 wide about (200, 100), so the unit square's
    // (0.3, 0.4) lands at (140 + 36, 40 + 48).
    EXPECT_NEAR(r->features[0].x, 176, 1e-9);
    EXPECT_NEAR(r->features[0].y, 88, 1e-9);
    // Turned by a quarter: unit x runs down the image.
    face.rect = VRect(VPoint2D(200, 100), 80, 80, M_PI / 2);
    const auto t = m->init_average_face_points_from_face_detection(face);
    // From the centre the point is (-24, -12) in the scaled rectangle. The quarter turn makes that
    // (12, -24), so it lands at (212, 76).
    EXPECT_NEAR(t->features[0].x, 200 + (0.4 - 0.5) * -120, 1e-9);
    EXPECT_NEAR(t->features[0].y, 100 + (0.3 - 0.5) * 120, 1e-9);
}

TEST(CascadeModelFrontal, InitialParametersArePerturbedMeanShapes)
{
    const auto m = moving_model(1, 0, 0);
    const VRect rect(VPoint2D(300, 200), 100, 100, 0.1);
    // A count of zero or below gives an empty list, not an error.
    EXPECT_TRUE(m->inq_initial_parameters(rect, 0).empty());
    EXPECT_TRUE(m->inq_initial_parameters(rect, -3).empty());
    // The comparison works because the generator is seeded again with the same number below. It
    // requires the method to draw for its starts in the same order and number as the loop does.
    HLXVisionLib::VSRand(1234);
    const auto starts = m->inq_initial_parameters(rect, 5);
    ASSERT_EQ(starts.size(), 5u);
    // The same draws by hand: each rectangle perturbed in turn, the mean
    // shape placed in it.
    HLXVisionLib::VSRand(1234);
    for (int k = 0; k < 5; ++k) {
        VFaceResult face;
        // Perturbed first and scaled afterwards, so the random shift is relative to the detected
        // rectangle and not to the one enlarged by 1.5.
        face.rect = rect.inq_perturb_rect(0.07, 0.07, 0.1);
        const VRect placed = face.rect.inq_rescale_height_width(1.5);
        const double c = std::cos(placed.angle), s = std::sin(placed.angle);
        // Point 2 of the mean shape is (0.5, 0.75), centred across the width, so only the height
        // matters: at an unperturbed height of 150 it lies 37.5 below the centre before the
        // rotation.
        const double ux = (0.5 - 0.5) * placed.width, uy = (0.75 - 0.5) * placed.height;
        EXPECT_NEAR(starts[k]->features[2].x, placed.center.x + c * ux - s * uy, 1e-9) << k;
        EXPECT_NEAR(starts[k]->features[2].y, placed.center.y + s * ux + c * uy, 1e-9) << k;
    }
}

TEST(CascadeModelFrontal, CropAndItsMap)
{
    const auto m = moving_model(1, 0, 0);
    const VImage colour = cascadetest::textured(200, 240, 3);
    const VRect rect(VPoint2D(120, 90), 60, 60, 0.2);
    VTransform2DSim sim;
    const auto r = three_points();
    // The map is an optional output: filled here, and left out with a null pointer in the calls
    // further down.
    const VImage crop = m->inq_cropped_image(rect, *r, colour, &sim);
    ASSERT_EQ(crop.inq_no_rows(), 64u);
    ASSERT_EQ(crop.inq_no_cols(), 64u);
    // Three layers go in and one comes out, as the crop is converted to grey.
    EXPECT_EQ(crop.inq_no_layers(), 1u);
    // The scaled rectangle's centre lands on the crop's centre, its corner 1
    // on (0, 0); the scale is 64 / 90.
    const VRect scaled = rect.inq_rescale_height_width(1.5);
    EXPECT_NEAR(sim.apply(rect.center).x, 32, 1e-9);
    EXPECT_NEAR(sim.apply(rect.center).y, 32, 1e-9);
    EXPECT_NEAR(sim.apply(scaled.inq_corner1()).x, 0, 1e-9);
    EXPECT_NEAR(sim.apply(scaled.inq_corner1()).y, 0, 1e-9);
    // The map leads from the image to the crop: 60 * 1.5 = 90 image pixels become 64.
    EXPECT_NEAR(sim.scale, 64.0 / 90.0, 1e-12);
    // The grey crop is the colour one converted.
    VImage grey_crop = VCascadedRegressionModelBase::resample_image_for_ff(colour, scaled, 64, 2.355);
    // Resampled in colour first and converted second. The other order rounds at different places
    // and need not match pixel for pixel.
    grey_crop.rgb_to_gray();
    // A step of 97 is no multiple of the 64-pixel row, so the 43 samples fall in changing columns.
    for (unsigned i = 0; i < crop.inq_no_elements(); i += 97)
        EXPECT_EQ(crop.inq(i), grey_crop.inq(i)) << i;
    // With the mean filter: an interior pixel is the rounded-down mean of
    // its 3 x 3 neighbourhood.
    m->set_preprocess_flag(true);
    // The earlier crop was made with the flag off and serves as the unfiltered source for the
    // means below.
    const VImage blurred = m->inq_cropped_image(rect, *r, colour, nullptr);
    // The rows end at 49 and the columns at 55, so the 3 x 3 neighbourhood stays inside the crop
    // and border handling plays no part.
    for (unsigned y = 5; y < 60; y += 11)
        for (unsigned x = 3; x < 60; x += 13) {
            double s = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    s += crop.inq(y + dy, x + dx);
            EXPECT_NEAR(blurred.inq(y, x), s / 9, 1.0) << y << " " << x;
        }
    // No crop of an empty rectangle, an empty image or a zero crop size.
    facepictures::WarningTexts warnings;
    EXPECT_TRUE(m->inq_cropped_image(VRect(), *r, colour, nullptr).inq_is_empty());
    EXPECT_TRUE(m->inq_cropped_image(rect, *r, VImage(), nullptr).inq_is_empty());
    // Comes last because it changes the model, which could make no crop afterwards.
    m->set_crop_size(0);
    EXPECT_TRUE(m->inq_cropped_image(rect, *r, colour, nullptr).inq_is_empty());
    EXPECT_GE(warnings.count_containing("VCascadedRegressionModelBase"), 3);
}

TEST(CascadeModelFrontal, RectangleFromPoints)
{
    const auto m = moving_model(1, 0, 0);
    VPoint2DVec ten;
    const double xy[10][2] = {{100, 100}, {160, 100}, {130, 135}, {110, 160}, {150, 160},
                              {130, 152}, {130, 190}, {105, 175}, {155, 175}, {130, 50}};
    for (const auto& p : xy)
        ten.push_back(VPoint2D(p[0], p[1]));
    // The first six points enter the expected rectangle; the two default points stand for
    // positions that are not given.
    const VRect want = HLXVisionLib::VFaceRectFromPoints::face_rect_from_points(ten[0], ten[1], ten[2], ten[3], ten[4],
                                                                                ten[5], VPoint2D(), VPoint2D());
    const VRect got = m->inq_rect_from_features(VCascadedRegressionResult(ten));
    EXPECT_NEAR(got.width, want.width, 1e-12);
    EXPECT_NEAR(got.center.x, want.center.x, 1e-12);
    // Two empty rectangles would also agree with each other, so the width has to be positive as
    // well.
    EXPECT_GT(got.width, 0);
    facepictures::WarningTexts warnings;
    VPoint2DVec few;
    few.push_back(VPoint2D(1, 1));
    const auto sparse = moving_model(0, 0, 0);
    // Shifts for ten points are 20 outputs, which makes the model sparse. One input is enough, as
    // the regressor is never run.
    sparse->regressors.push_back(cascadetest::constant_regressor(1, cascadetest::shifts(10, 0, 0)));
    EXPECT_TRUE(sparse->inq_is_sparse());
    // One point is too few for the sparse layout, and the answer is a rectangle of zero width that
    // callers can test for.
    EXPECT_EQ(sparse->inq_rect_from_features(VCascadedRegressionResult(few)).width, 0.0);
}

TEST(CascadeModelFrontal, UpdatesOfTheWrongLengthLeaveThePoints)
{
    const auto m = moving_model(1, 0, 0);
    auto r = three_points();
    VArray u(5, 1);
    facepictures::WarningTexts warnings;
    // Called directly, without a regressor. Three points need six values, and with five none of
    // them may be applied, not even those that would fit.
    m->update_face_parameters_from_regression(r, u, 0);
    EXPECT_EQ(r->features[0].x, 0.3);
    EXPECT_EQ(warnings.count_containing("5 values for 3 points"), 1);
    VArray v(6, 1);
    // Values come in pairs of x and y for each point, so index 4 is x of point 2: 0.5 + 0.125 =
    // 0.625, exact in binary.
    v.inq_data_ptr()[4] = 0.125;
    m->update_face_parameters_from_regression(r, v, 0);
    EXPECT_EQ(r->features[2].x, 0.625);
}

}  // namespace

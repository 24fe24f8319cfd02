// The multi-yaw kind: a result turned to the negative side is cropped
// mirrored and mirrored back after its run, one turned to the positive side
// runs the second cascade unmirrored; the initial shape follows the
// detection's mean yaw.
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelMultiYaw.h"

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "tests/HLXFaceLib/Landmarks/CascadeModelSupport.h"

#include <gtest/gtest.h>

using namespace HLXFaceLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {

// Two points, crop 40, two steps in each cascade. The frontal one moves x by 0.01 a step, the yaw
// one moves (0.05, 0.02), so a result's offset tells which cascade ran. The mean shapes start at x
// 0.25 and 0.4 for the same reason. Each regressor takes 2 * 128 inputs, 128 for each of the two
// points, and ignores their values.
std::shared_ptr<VCascadedRegressionModelMultiYaw> model()
{
    auto m = std::make_shared<VCascadedRegressionModelMultiYaw>();
    m->set_crop_size(40);
    m->mean_shape.push_back(VPoint2D(0.25, 0.5));
    m->mean_shape.push_back(VPoint2D(0.75, 0.5));
    m->yaw_mean_shape.push_back(VPoint2D(0.4, 0.5));
    m->yaw_mean_shape.push_back(VPoint2D(0.9, 0.5));
    for (int i = 0; i < 2; ++i) {
        m->feature_sets.push_back(cascadetest::sift());
        m->regressors.push_back(cascadetest::constant_regressor(2 * 128, cascadetest::shifts(2, 0.01, 0.0)));
        m->yaw_feature_sets.push_back(cascadetest::sift());
        m->yaw_regressors.push_back(cascadetest::constant_regressor(2 * 128, cascadetest::shifts(2, 0.05, 0.02)));
    }
    return m;
}

TEST(CascadeModelMultiYaw, NegativeYawIsMirroredAndMirroredBack)
{
    const auto m = model();
    const VImage image = cascadetest::textured(120, 160);
    const VRect rect(VPoint2D(80, 60), 40, 40, 0);
    VCascadedRegressionResult left, right, front;
    left.yaw = -0.4;
    right.yaw = 0.4;
    // Rectangle and picture are the same for the three crops. Only the yaw of the result differs,
    // so a difference between the crops comes from the yaw.
    const VImage plain = m->inq_cropped_image(rect, front, image, nullptr);
    const VImage mirrored = m->inq_cropped_image(rect, left, image, nullptr);
    const VImage turned = m->inq_cropped_image(rect, right, image, nullptr);
    ASSERT_EQ(plain.inq_no_cols(), 40u);
    for (unsigned r = 0; r < 40; r += 3)
        for (unsigned c = 0; c < 40; c += 3) {
            // In a crop 40 wide, column c of the mirrored crop is column 39 - c of the plain one:
            // 0 reads 39, 3 reads 36.
            EXPECT_EQ(mirrored.inq(r, c), plain.inq(r, 39 - c));
            EXPECT_EQ(turned.inq(r, c), plain.inq(r, c));
        }
    // Runs: the second cascade moves by (0.05, 0.02) twice; the negative
    // side ends mirrored about x = 0.5.
    VPoint2DVec p;
    p.push_back(VPoint2D(0.3, 0.4));
    p.push_back(VPoint2D(0.6, 0.45));
    auto l = std::make_shared<VCascadedRegressionResult>(p);
    l->yaw = -0.4;
    auto r = std::make_shared<VCascadedRegressionResult>(p);
    r->yaw = 0.4;
    auto f = std::make_shared<VCascadedRegressionResult>(p);
    m->update_face_result(l, mirrored, 999, nullptr);
    m->update_face_result(r, turned, 999, nullptr);
    m->update_face_result(f, plain, 999, nullptr);
    // The start is not mirrored before the run: 0.3 moves by 2 * 0.05 to 0.4 and is then mirrored
    // to 0.6. The point keeps its index, and y only gets its 2 * 0.02.
    EXPECT_NEAR(l->features[0].x, 1 - (0.3 + 0.1), 1e-6);
    EXPECT_NEAR(l->features[0].y, 0.44, 1e-6);
    EXPECT_NEAR(r->features[0].x, 0.4, 1e-6);
    EXPECT_NEAR(r->features[1].y, 0.49, 1e-6);
    // With yaw 0 the frontal cascade runs: 0.6 + 2 * 0.01 = 0.62.
    EXPECT_NEAR(f->features[1].x, 0.62, 1e-6);
    // No iterations: the mirror alone.
    auto z = std::make_shared<VCascadedRegressionResult>(p);
    z->yaw = -1.0;
    m->update_face_result(z, mirrored, 0, nullptr);
    // A limit of 0 runs no step, yet the mirror still happens: 1 - 0.6 = 0.4.
    EXPECT_NEAR(z->features[1].x, 0.4, 1e-12);
}

TEST(CascadeModelMultiYaw, InitialShapeByMeanYaw)
{
    const auto m = model();
    VFaceResult face;
    face.rect = VRect(VPoint2D(50, 50), 100, 100, 0);
    // 0.35 itself, on either side, still takes the frontal mean shape; 0.36 is the first value
    // here to take the other.
    for (double yaw : {0.0, 0.35, -0.35, 0.36, -0.5}) {
        face.mean_yaw = yaw;
        const auto r = m->init_average_face_points_from_face_detection(face);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->yaw, yaw);
        const bool turned = std::abs(yaw) > 0.35;
        // The rectangle spans 0 to 100, so unit x 0.25 becomes 25 and 0.4 becomes 40. Yaw -0.5
        // gives 40 as well: the start is not mirrored for the negative side, which fits the
        // mirroring after the run.
        EXPECT_NEAR(r->features[0].x, turned ? 40.0 : 25.0, 1e-9) << yaw;
    }
    EXPECT_EQ(m->inq_modelname().to_std_string(), "multi_yaw");
}

}  // namespace

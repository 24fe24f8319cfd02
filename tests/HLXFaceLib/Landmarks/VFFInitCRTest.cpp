// The sparse cascade initialiser: the rectangle form throws; from a face's
// 49 points its ten sparse points run through the cascade and come back
// projected onto the shape model, or alone in an unset 49-point set
// without one; the updater receives the shape model.
#include "HLXFaceLib/Landmarks/VFFInitCR.h"

#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFrontal.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelUpdater.h"
#include "tests/HLXFaceLib/Landmarks/CascadeModelSupport.h"
#include "tests/HLXFaceLib/Landmarks/FaceShapeFixture.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace HLXFaceLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {

// A sparse cascade of two steps of (dx, dy) on ten points.
std::shared_ptr<VCascadedRegressionModelFrontal> sparse_model(double dx, double dy)
{
    auto m = std::make_shared<VCascadedRegressionModelFrontal>();
    m->set_crop_size(48);
    m->set_rect_scale(1.2);
    for (int i = 0; i < 2; ++i) {
        m->feature_sets.push_back(cascadetest::sift());
        m->regressors.push_back(cascadetest::constant_regressor(10 * 128, cascadetest::shifts(10, dx, dy)));
    }
    return m;
}

const unsigned kSparse[10] = {0, 6, 22, 23, 24, 25, 37, 38, 39, 40};

TEST(FFInitCR, RectangleFormThrows)
{
    VFFInitCR init(sparse_model(0, 0), nullptr);
    try {
        init.init_points(VImage(10, 10, 1), VRect(VPoint2D(5, 5), 4, 4, 0));
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "The method or operation is not implemented.");
    }
}

class FFInitCRFaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const faceshapetest::Shapes shapes = faceshapetest::read_shapes();
        ASSERT_GT(shapes.seen.size(), 20u);
        shape_model = std::make_shared<VFaceShapeModelLinear>(faceshapetest::build_model(shapes.seen));
        face = shapes.seen[1];
    }
    std::shared_ptr<const VImage> image = std::make_shared<VImage>(cascadetest::textured(400, 500));
    std::shared_ptr<VFaceShapeModelLinear> shape_model;
    VPoint2DVec face;
};

TEST_F(FFInitCRFaceTest, WithoutAShapeModelTheTenPointsAlone)
{
    VFFInitCR init(sparse_model(0, 0), nullptr);
    facepictures::WarningTexts warnings;
    const VFeaturesResultBase r = init.init_points(image, face);
    EXPECT_EQ(warnings.count_containing("no shape model"), 1);
    ASSERT_EQ(r.features.inq_no_points(), 49u);
    unsigned set = 0;
    for (unsigned i = 0; i < 49; ++i)
        set += r.features[i].inq_is_set();
    EXPECT_EQ(set, 10u);
    for (unsigned k : kSparse) {
        EXPECT_TRUE(r.features[k].inq_is_set()) << k;
        EXPECT_NEAR(r.features[k].x, face[k].x, 1e-6) << k;
        EXPECT_NEAR(r.features[k].y, face[k].y, 1e-6) << k;
    }
}

TEST_F(FFInitCRFaceTest, ProjectedOntoTheShapeModel)
{
    VFFInitCR init(sparse_model(0, 0), shape_model);
    const VFeaturesResultBase r = init.init_points(image, face);
    VPoint2DVec sparse;
    for (unsigned k : kSparse)
        sparse.push_back(face[k]);
    const VPoint2DVec want =
        shape_model->inq_project_to_model(VCascadedRegressionModelBase::convert_sparse_pointset_to_full(sparse), 1, 2.0);
    ASSERT_EQ(r.features.inq_no_points(), want.inq_no_points());
    for (unsigned i = 0; i < want.inq_no_points(); ++i) {
        EXPECT_NEAR(r.features[i].x, want[i].x, 1e-5) << i;
        EXPECT_NEAR(r.features[i].y, want[i].y, 1e-5) << i;
    }
}

TEST_F(FFInitCRFaceTest, MovedSparsePointsAndRefusedSets)
{
    VFFInitCR init(sparse_model(0.01, 0.0), nullptr);
    const VFeaturesResultBase r = init.init_points(image, face);
    // Two steps of 0.01 of the crop, which is the face rectangle of the six
    // points scaled by 1.2: every sparse point moves by the same amount
    // along the rectangle's x axis.
    const double dx = r.features[0].x - face[0].x, dy = r.features[0].y - face[0].y;
    EXPECT_GT(std::hypot(dx, dy), 0.5);
    for (unsigned k : kSparse) {
        EXPECT_NEAR(r.features[k].x - face[k].x, dx, 1e-6);
        EXPECT_NEAR(r.features[k].y - face[k].y, dy, 1e-6);
    }
    facepictures::WarningTexts warnings;
    const VFeaturesResultBase bad = init.init_points(image, face.inq(0, 20));
    EXPECT_EQ(bad.features, face.inq(0, 20));
    EXPECT_EQ(warnings.count_containing("49 points are needed"), 1);
}

TEST(FFInitCR, UpdaterReceivesTheShapeModel)
{
    auto updater = std::make_shared<VCascadedRegressionModelUpdater>();
    VFFInitCR init(updater, nullptr);
    auto sm = std::make_shared<VFaceShapeModelLinear>();
    init.set_shape_model(sm);
    EXPECT_EQ(updater->inq_shape_model(), sm);
}

}  // namespace

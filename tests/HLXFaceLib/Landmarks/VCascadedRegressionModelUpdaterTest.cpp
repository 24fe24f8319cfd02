// The updater kind: stage regressors weighted by the cluster weights (the
// second skipped at 0.04, the weights not renormalised), the first alone
// and unweighted without a shape model, the cluster weights asked of the
// shape model with the arguments of the point count, its queries by stage
// and no initial shape.
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelUpdater.h"

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VFaceShapeModelMultiView.h"
#include "HLXVisionLib/Models/VDimRedPCA.h"
#include "HLXVisionLib/Models/VProbModelCat.h"
#include "tests/HLXFaceLib/Landmarks/CascadeModelSupport.h"
#include "tests/HLXFaceLib/Landmarks/FaceShapeFixture.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"

#include <gtest/gtest.h>

using namespace HLXFaceLib;
using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace {

// An updater whose cluster weights are given.
class WeightedUpdater : public VCascadedRegressionModelUpdater
{
public:
    // Lets the base class pick the stage's regressors and then puts the test's weights in place of
    // its own. This gives the weighting a known input without a shape model.
    RegressorList inq_regressors(const VCascadedRegressionResult& result, unsigned itr, VArray* w) const override
    {
        RegressorList r = VCascadedRegressionModelUpdater::inq_regressors(result, itr, w);
        // Comes after the base call, which is handed the same w and could otherwise overwrite the
        // given weights. A caller may pass null when it wants no weights, and an empty `given`
        // leaves the base class's answer as it is.
        if (w && !given.inq_is_empty())
            *w = given;
        return r;
    }
    VArray given;
};

// A column with one row for each regressor. The updater pairs weight i with regressor i of the
// stage.
VArray weights(std::initializer_list<double> v)
{
    VArray a(unsigned(v.size()), 1);
    unsigned i = 0;
    for (double x : v)
        a.inq_data_ptr()[i++] = x;
    return a;
}

// One stage with one feature set and three regressors that answer in different places: the first
// moves x by 1, the second y by 1, the third y of the first point by 2. With steps this large, the
// weights can be read straight off the moved points. The template serves both the plain updater
// and WeightedUpdater.
template <typename M>
void three_regressor_stage(M* m)
{
    m->set_crop_size(32);
    m->stage_feature_sets = {{cascadetest::sift()}};
    m->stage_regressors = {{cascadetest::constant_regressor(2 * 128, cascadetest::shifts(2, 1.0, 0.0)),
                            cascadetest::constant_regressor(2 * 128, cascadetest::shifts(2, 0.0, 1.0)),
                            cascadetest::constant_regressor(2 * 128, cascadetest::shifts(2, 0.0, 0.0))}};
    // The third moves y by 2 for the first point only.
    std::vector<double> b = cascadetest::shifts(2, 0.0, 0.0);
    // The shifts lie flat as x0, y0, x1, y1, so index 1 is the y of the first point.
    b[1] = 2.0;
    m->stage_regressors[0][2] = cascadetest::constant_regressor(2 * 128, b);
}

// Both points start at y 0.5. Every call makes a new result, which matters because an update
// changes the result it is given.
VCascadedRegressionModelBase::ResultPtr two_points()
{
    VPoint2DVec p;
    p.push_back(VPoint2D(0.4, 0.5));
    p.push_back(VPoint2D(0.6, 0.5));
    return std::make_shared<VCascadedRegressionResult>(p);
}

TEST(CascadeModelUpdater, WeightsAboveTheThresholdAddUp)
{
    WeightedUpdater m;
    three_regressor_stage(&m);
    const VImage crop = cascadetest::textured(32, 32);
    struct Case {
        VArray w;
        double dx0, dy0, dy1;
    };
    // dx0 is the first weight times 1, dy0 the second times 1 plus the third times 2, and dy1 the
    // second alone. In the first case 0.46 * 2 = 0.92; dividing by the remaining sum 0.96 would
    // give 0.958 instead. In the last case the first weight is 0, and a counted 0.05 would raise
    // dy0 from 0.06 to 0.16.
    const Case cases[] = {
        {weights({0.5, 0.04, 0.46}), 0.5, 0.92, 0.0},  // the second skipped
        {weights({0.2, 0.3, 0.5}), 0.2, 0.3 + 1.0, 0.3},
        {weights({0.0, 0.06, 0.05}), 0.0, 0.06, 0.06},  // 0.05 is not above
    };
    for (const Case& c : cases) {
        m.given = c.w;
        // A fresh start for each case, since the offsets are measured from (0.4, 0.5) and would
        // pile up on a reused result.
        auto r = two_points();
        m.update_face_result(r, crop, 999, nullptr);
        EXPECT_NEAR(r->features[0].x, 0.4 + c.dx0, 1e-6);
        EXPECT_NEAR(r->features[0].y, 0.5 + c.dy0, 1e-6);
        EXPECT_NEAR(r->features[1].y, 0.5 + c.dy1, 1e-6);
    }
}

TEST(CascadeModelUpdater, WithoutAShapeModelTheFirstRegressorAnswersAlone)
{
    VCascadedRegressionModelUpdater m;
    three_regressor_stage(&m);
    // No shape model means empty weights, not a single weight of 1; the update has to read empty
    // as "first regressor, unweighted".
    EXPECT_TRUE(m.inq_cluster_weights(two_points()->features).inq_is_empty());
    auto r = two_points();
    m.update_face_result(r, cascadetest::textured(32, 32), 999, nullptr);
    // The first regressor's whole step: 0.4 + 1.0 = 1.4. The y stays at 0.5, which shows that the
    // other two added nothing.
    EXPECT_NEAR(r->features[0].x, 1.4, 1e-6);
    EXPECT_NEAR(r->features[0].y, 0.5, 1e-6);
    // Weights that do not match the regressors: a warning, the first alone.
    WeightedUpdater w;
    three_regressor_stage(&w);
    // Two weights for three regressors cannot be paired up. The update drops both weights, so the
    // first step counts in full and gives 1.4, not 0.4 + 0.5 = 0.9.
    w.given = weights({0.5, 0.5});
    facepictures::WarningTexts warnings;
    auto s = two_points();
    w.update_face_result(s, cascadetest::textured(32, 32), 999, nullptr);
    EXPECT_NEAR(s->features[0].x, 1.4, 1e-6);
    EXPECT_EQ(warnings.count_containing("2 weights for 3 regressors"), 1);
}

TEST(CascadeModelUpdater, ClusterWeightsAskTheShapeModel)
{
    const faceshapetest::Shapes shapes = faceshapetest::read_shapes();
    ASSERT_GT(shapes.seen.size(), 20u);
    auto view0 = faceshapetest::build_model(shapes.seen);
    auto view1 = faceshapetest::build_model(shapes.turned);
    auto multi = std::make_shared<VFaceShapeModelMultiView>();
    // The order of adding fixes the order of the weights: index 0 is the view built from `seen`,
    // index 1 the one built from `turned`.
    multi->add_model(view0);
    multi->add_model(view1);
    VCascadedRegressionModelUpdater m;
    m.set_shape_model(multi);
    const VPoint2DVec& face = shapes.turned[3];
    const VArray w = m.inq_cluster_weights(face);
    // A full set of 49 points is asked with 80 and 0.05. The expected values come from the same
    // call, so the test pins the arguments and not the numbers.
    const VArray want = multi->inq_model_posterior(face, 80, 0.05).inq_probabilities();
    ASSERT_EQ(w.inq_no_elements(), 2u);
    for (unsigned i = 0; i < 2; ++i)
        EXPECT_DOUBLE_EQ(w.inq_data_ptr()[i], want.inq_data_ptr()[i]);
    // A turned face weighs the turned view more.
    EXPECT_GT(w.inq_data_ptr()[1], w.inq_data_ptr()[0]);
    // Ten points: spread over the 49 and asked with (1, 0.25).
    const VPoint2DVec ten = face.inq(VCascadedRegressionModelBase::inq_sparse_pointset_mask());
    // The updater has to expand the ten points by itself before it asks; the expected value does
    // that step by hand with the same conversion.
    const VArray w10 = m.inq_cluster_weights(ten);
    const VArray want10 =
        multi->inq_model_posterior(VCascadedRegressionModelBase::convert_sparse_pointset_to_full(ten), 1, 0.25)
            .inq_probabilities();
    for (unsigned i = 0; i < 2; ++i)
        EXPECT_DOUBLE_EQ(w10.inq_data_ptr()[i], want10.inq_data_ptr()[i]);
    // A linear model: its own posterior (one cluster).
    m.set_shape_model(std::make_shared<VFaceShapeModelLinear>(view0));
    // With one cluster the normalised posterior can only be 1, whatever the face.
    const VArray one = m.inq_cluster_weights(face);
    ASSERT_EQ(one.inq_no_elements(), 1u);
    EXPECT_EQ(one.inq_data_ptr()[0], 1.0);
}

TEST(CascadeModelUpdater, QueriesByStage)
{
    VCascadedRegressionModelUpdater m;
    // A new updater has no stages. The queries must answer that with zero, null or an empty list
    // and not index into the empty vectors.
    EXPECT_FALSE(m.inq_is_sparse());
    EXPECT_EQ(m.inq_max_itr(), 0u);
    const VCascadedRegressionResult r;
    EXPECT_FALSE(m.inq_features(r, 0));
    EXPECT_FALSE(m.inq_dim_red(r, 0));
    EXPECT_TRUE(m.inq_regressors(r, 0, nullptr).empty());
    // Stage 0 has a regressor for ten points but no reduction, stage 1 a reduction but no
    // regressor. The ten-point regressor is what makes the model sparse.
    m.stage_regressors = {{cascadetest::constant_regressor(4, cascadetest::shifts(10, 0, 0))}, {}};
    m.stage_dim_reds = {{}, {std::make_shared<HLXVisionLib::VDimRedPCA>()}};
    EXPECT_TRUE(m.inq_is_sparse());
    // Two stages are counted although the second holds no regressor.
    EXPECT_EQ(m.inq_max_itr(), 2u);
    // Null comes back both for a stage with an empty list (0) and for a stage past the end (2);
    // only stage 1 has a reduction to give.
    EXPECT_FALSE(m.inq_dim_red(r, 0));
    EXPECT_TRUE(m.inq_dim_red(r, 1));
    EXPECT_FALSE(m.inq_dim_red(r, 2));
    facepictures::WarningTexts warnings;
    EXPECT_FALSE(m.init_average_face_points_from_face_detection(VFaceResult()));
    EXPECT_EQ(warnings.count_containing("function not implemented for this model"), 1);
    EXPECT_EQ(m.inq_modelname().to_std_string(), "updater");
}

}  // namespace

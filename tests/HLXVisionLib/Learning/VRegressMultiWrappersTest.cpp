// Multi-output wrappers of single-output regressors: on scikit-learn's
// linnerud set each output equals the single-output regressor trained
// alone with the template's copied settings; the settings each wrapper
// copies; the factory names; and the file round trip to identical
// predictions.
#include "HLXVisionLib/Learning/VRegressMultiBoostArcTan.h"
#include "HLXVisionLib/Learning/VRegressMultiBoostRBFProj.h"
#include "HLXVisionLib/Learning/VRegressMultiKNN.h"
#include "HLXVisionLib/Learning/VRegressMultiLinear.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VRegressBase.h"
#include "HLXVisionLib/Learning/VRegressMultiPredBase.h"
#include "HLXVisionLib/Learning/VRegressBoostArcTan.h"
#include "HLXVisionLib/Learning/VRegressBoostRBFProj.h"
#include "HLXVisionLib/Learning/VRegressKNN.h"
#include "HLXVisionLib/Learning/VRegressLinear.h"
#include "tests/HLXVisionLib/Learning/LearningData.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace HLXVisionLib;

namespace {

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

// The cast result is dereferenced without a null check, so T must be the type the wrapper really
// holds. Settings changed through the returned reference are the ones the wrapper copies into its
// outputs, which is why the tests change them before training or before create_regressors().
template <typename T>
T& template_of(VRegressSingleToMultiBase& w)
{
    return *std::dynamic_pointer_cast<T>(w.inq_opt_object());
}

// Output k of the wrapper against a single-output regressor made by make
// and trained on row k alone (the outputs in order from the same random
// stream): equal predictions on every sample.
void expect_per_output(VRegressSingleToMultiBase& w, const learningtest::DataSet& d,
                       const std::function<std::shared_ptr<VRegressSinglePredBase>()>& make)
{
    // The same seed is set again before the lone regressors are trained. Both runs then draw the
    // same random numbers, provided the lone ones are trained in row order with no other draws in
    // between.
    VSRand(11);
    // A failed ASSERT in this helper returns from the helper alone; the calling test goes on with
    // its next block.
    ASSERT_TRUE(w.train_regressor(d.X, d.Y));
    ASSERT_EQ(w.inq_no_outputs(), d.Y.inq_no_rows());
    VSRand(11);
    std::vector<std::shared_ptr<VRegressSinglePredBase>> singles;
    for (unsigned int k = 0; k < d.Y.inq_no_rows(); ++k) {
        singles.push_back(make());
        ASSERT_TRUE(singles.back()->train_regressor(d.X, d.Y.inq_row(k)));
    }
    // Predicting waits until all the lone regressors are trained, so nothing done while predicting
    // can shift the random stream that training reads.
    for (unsigned int k = 0; k < d.Y.inq_no_rows(); ++k) {
        const std::shared_ptr<VRegressSinglePredBase>& alone = singles[k];
        for (unsigned int i = 0; i < d.X.inq_no_cols(); ++i) {
            const VArray x = d.X.inq_col(i);
            // The comparison is exact, with no tolerance: both sides must have gone through the
            // same arithmetic on the same draws.
            EXPECT_EQ(w.predict(x, nullptr).inq_data_ptr()[k], alone->predict(x, nullptr)) << k << " " << i;
        }
    }
}

}  // namespace

TEST(VRegressMultiWrappers, OutputsEqualRegressorsTrainedAloneOnLinnerud)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    const learningtest::DataSet d = learningtest::linnerud();
    // Targets are stored one output per row and one sample per column, so three rows mean three
    // regressors inside the wrapper.
    ASSERT_EQ(d.Y.inq_no_rows(), 3u);
    {
        SCOPED_TRACE("Linear_Multi");
        VRegressMultiLinear w;
        // The template has to be set up before expect_per_output() trains the wrapper. The lone
        // regressors get the same two values by hand, so a setting lost in the copy can show up as
        // a different prediction.
        template_of<VRegressLinear>(w).set_parameter(VRegressLinearParam_regularisation, 2.0);
        template_of<VRegressLinear>(w).set_parameter(VRegressLinearParam_dual_flag, 3);
        expect_per_output(w, d, [] {
            auto r = std::make_shared<VRegressLinear>();
            r->set_parameter(VRegressLinearParam_regularisation, 2.0);
            r->set_parameter(VRegressLinearParam_dual_flag, 3);
            return r;
        });
    }
    {
        // k and the metric are copied; the weighting and sigma are not.
        SCOPED_TRACE("KNN_Multi");
        VRegressMultiKNN w;
        VRegressKNN& t = template_of<VRegressKNN>(w);
        t.set_parameter(VRegressKNNParam_k, 2);
        t.set_parameter(VRegressKNNParam_distance_metric, 1);
        // These two values go to the template but not to the lone regressors below. If they were
        // copied into the outputs, the outputs would no longer be set up like the regressors they
        // are compared with.
        t.set_parameter(VRegressKNNParam_weighted, 0);
        t.set_parameter(VRegressKNNParam_sigma, 7.0);
        expect_per_output(w, d, [] {
            auto r = std::make_shared<VRegressKNN>();
            r->set_parameter(VRegressKNNParam_k, 2);
            r->set_parameter(VRegressKNNParam_distance_metric, 1);
            return r;
        });
        // Reads the settings directly as well, since equal predictions alone could hide a copied
        // value. The output has weighting 1 and sigma 0.5 although the template was given 0 and 7.
        auto first = std::dynamic_pointer_cast<VRegressKNN>(w.inq_regressors()[0]);
        EXPECT_EQ(first->inq_parameter(VRegressKNNParam_weighted), 1.0);
        EXPECT_EQ(first->inq_parameter(VRegressKNNParam_sigma), 0.5);
    }
    {
        SCOPED_TRACE("BoostArcTan_Multi");
        VRegressMultiBoostArcTan w;
        template_of<VRegressBoostArcTan>(w).set_parameter(VRegressBoostArcTanParam_K, 2);
        template_of<VRegressBoostArcTan>(w).set_parameter(VRegressBoostArcTanParam_max_iterations, 40);
        expect_per_output(w, d, [] {
            auto r = std::make_shared<VRegressBoostArcTan>();
            r->set_parameter(VRegressBoostArcTanParam_K, 2);
            r->set_parameter(VRegressBoostArcTanParam_max_iterations, 40);
            return r;
        });
    }
}

TEST(VRegressMultiWrappers, CopiedSettingsCountsAndFactoryNames)
{
    VRegressMultiBoostRBFProj w;
    VRegressBoostRBFProj& t = template_of<VRegressBoostRBFProj>(w);
    // The nine parameters get the distinct values 3 to 11, so a copy that mixed up two of them
    // would be noticed.
    for (int p = 0; p <= 8; ++p)
        t.set_parameter(static_cast<VRegressBoostRBFProjParam>(p), 3 + p);
    // The regressors are made here without any training, which shows that the settings are copied
    // when they are created.
    ASSERT_TRUE(w.create_regressors(2));
    ASSERT_EQ(w.inq_no_outputs(), 2u);
    auto r = std::dynamic_pointer_cast<VRegressBoostRBFProj>(w.inq_regressors()[1]);
    ASSERT_TRUE(r);
    // The expected value is read back from the template instead of being computed as 3 + p, so the
    // check is about the copy and not about how set_parameter() stores a value.
    for (int p = 0; p <= 8; ++p)
        EXPECT_EQ(r->inq_parameter(static_cast<VRegressBoostRBFProjParam>(p)),
                  t.inq_parameter(static_cast<VRegressBoostRBFProjParam>(p)))
            << p;
    // Zero outputs is a valid request. It replaces the two regressors made above, leaving an empty
    // list.
    ASSERT_TRUE(w.create_regressors(0));
    EXPECT_EQ(w.inq_no_outputs(), 0u);
    EXPECT_TRUE(w.inq_regressors().empty());

    const struct {
        const char* type;
        const char* name;
    } names[] = {{"Linear_Multi", "Linear_Multi"},
                 {"KNN_Multi", "KNN_Multi"},
                 {"BoostArcTan_Multi", "BoostArcTan_Multi"},
                 {"BoostRBFProj_Multi", "BoostRBFProj_Multi"},
                 {"Linear_Least_Squares_Multi", "Linear_Least_Squares_Multi"}};
    for (const auto& n : names) {
        const std::shared_ptr<VRegressBase> made = VRegressBase::new_instance(n.type);
        ASSERT_TRUE(made) << n.type;
        // The name an object reports is the string it was created from, so a name that has been
        // written out can be used to create the same type again.
        EXPECT_EQ(made->inq_sub_component_name().to_std_string(), n.name);
    }
    // The collector has to exist before the refused call, or its message would be missed.
    visiontest::Messages m;
    // The multi-output factory is case-sensitive: "linear_multi" is refused where "Linear_Multi"
    // is a valid type. The single-output names below are accepted in lower case and in mixed case.
    EXPECT_FALSE(VRegressMultiPredBase::new_instance("linear_multi"));
    EXPECT_TRUE(m.has("VRegressMultiPredBase:: new instance -- proposed type is not valid\n"));
    EXPECT_TRUE(std::dynamic_pointer_cast<VRegressLinear>(VRegressBase::new_instance("vregresslinear")));
    EXPECT_TRUE(std::dynamic_pointer_cast<VRegressKNN>(VRegressBase::new_instance("VRegressKNN")));
}

TEST(VRegressMultiWrappers, FilesRoundTripToIdenticalPredictions)
{
    kytest::ScratchDir dir;
    const VArray X = VArray::rand_test_array(3, 40, 6.0);
    // Output 0 is linear in the inputs and output 1 is a product of two of them. For x = (4, 1, 3)
    // the targets are 4 - 2 = 2 and 3 * 4 = 12.
    VArray Y(2, 40);
    for (unsigned int i = 0; i < 40; ++i) {
        *Y.inq_data_ptr(0, i) = X.inq_new(0, i) - 2 * X.inq_new(1, i);
        *Y.inq_data_ptr(1, i) = X.inq_new(2, i) * X.inq_new(0, i);
    }
    VRegressMultiLinear lin;
    VRegressMultiBoostArcTan arctan;
    template_of<VRegressBoostArcTan>(arctan).set_parameter(VRegressBoostArcTanParam_K, 2);
    // The casts give both list entries one common pointer type, without which the braced list
    // would not compile.
    for (VRegressSingleToMultiBase* w : {static_cast<VRegressSingleToMultiBase*>(&lin),
                                         static_cast<VRegressSingleToMultiBase*>(&arctan)}) {
        SCOPED_TRACE(w->inq_sub_component_name().to_std_string());
        ASSERT_TRUE(w->train_regressor(X, Y));
        // The component name is part of the file name, so the second wrapper does not overwrite
        // the first one's file.
        const std::string path = dir.file(w->inq_sub_component_name().to_std_string() + ".xml");
        ASSERT_TRUE(w->save(vs(path)));
        const std::shared_ptr<VRegressBase> back = VRegressBase::load_regressor(vs(path));
        // The file is loaded through the general base class, so this cast shows that the wrapper
        // type itself was restored from the file.
        auto multi = std::dynamic_pointer_cast<VRegressSingleToMultiBase>(back);
        ASSERT_TRUE(multi);
        ASSERT_EQ(multi->inq_no_outputs(), 2u);
        for (unsigned int i = 0; i < 40; ++i) {
            VArray s1, s2;
            const VArray a = multi->predict(X.inq_col(i), &s1), b = w->predict(X.inq_col(i), &s2);
            // Exact equality means that the numbers must survive the file without any rounding.
            EXPECT_EQ(a.inq_data_ptr()[0], b.inq_data_ptr()[0]);
            EXPECT_EQ(a.inq_data_ptr()[1], b.inq_data_ptr()[1]);
            EXPECT_EQ(s1.inq_data_ptr()[1], s2.inq_data_ptr()[1]);
        }
    }
}

// Boosted arctan models: both analytic gradients against central
// differences, held-out accuracy on breast cancer beside scikit-learn's
// logistic regression and held-out error on diabetes beside its Ridge
// regression, their files through the XML frames, and the refusals.
#include "HLXVisionLib/Learning/VClassifyLogBoostArcTan.h"
#include "HLXVisionLib/Learning/VRegressBoostArcTan.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/Learning/LearningData.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace HLXVisionLib;

namespace {

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

// Works on the stage the caller has prepared: it takes that stage's parameters, asks the model for
// the gradient there, then moves one parameter at a time and compares slopes of the cost. The
// model serves as scratch space meanwhile. A failed size check returns from this helper alone; the
// calling test goes on.
template <class Model>
void expect_gradient(Model& m)
{
    const std::vector<double> v = m.inq_stage_params();
    // The gradient call takes no parameters of its own, so a cost call at v has to come directly
    // before it.
    m.compute_stage_cost(v);
    m.compute_cost_function_gradient();
    const std::vector<double> g = m.inq_last_gradient();
    ASSERT_EQ(g.size(), v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // The step grows with the parameter so that it is not lost in rounding: a value of 250
        // moves by 2.5e-4, while values of size 1 or less move by 1e-6.
        const double h = 1e-6 * std::max(1.0, std::fabs(v[i]));
        std::vector<double> up = v, down = v;
        up[i] += h;
        down[i] -= h;
        const double fd = (m.compute_stage_cost(up) - m.compute_stage_cost(down)) / (2 * h);
        // The tolerance is relative for steep slopes and absolute for flat ones: a slope of 200
        // may be off by 2e-3, a slope of 0.1 by 1e-5.
        EXPECT_NEAR(g[i], fd, 1e-5 * std::max(1.0, std::fabs(fd))) << "parameter " << i;
    }
    // The last cost was taken at a shifted point; this call brings the model back to v for
    // whatever the caller does next.
    m.compute_stage_cost(v);
}

}  // namespace

TEST(VBoostArcTan, GradientsMatchCentralDifferences)
{
    // Both generators are seeded before the first draw, so the samples and the training repeat
    // from run to run whatever ran earlier.
    VSRand(3);
    std::srand(3);
    VArray X = VArray::randn_array(3, 40);
    VArray y(1, 40), t(1, 40);
    for (unsigned int i = 0; i < 40; ++i) {
        // The label depends on a product of two features, so it is not linear in them: features
        // 0.5, 1 and -2 give 0.5 - 2 = -1.5 and label 0.
        y.inq_data_ptr()[i] = X.inq_new(0, i) + X.inq_new(1, i) * X.inq_new(2, i) > 0 ? 1 : 0;
        // The targets lie between 4 and 6, so the regressor is checked on data whose mean is far
        // from zero.
        t.inq_data_ptr()[i] = std::tanh(X.inq_new(0, i)) + 5;
    }
    visiontest::Messages quiet;
    VClassifyLogBoostArcTan c;
    c.set_parameter(VClassifyLogBoostArcTanParam_K, 3);
    c.set_parameter(VClassifyLogBoostArcTanParam_max_opt_iterations, 10);
    ASSERT_TRUE(c.train_classifier(X, y, 2));
    // Stage 0 has nothing before it and stage 2 follows two others, so the gradient is checked
    // both with and without earlier stages.
    for (unsigned int stage : {0u, 2u}) {
        // Has to come before expect_gradient, which reads whichever stage is current.
        c.prepare_stage_for_checks(stage);
        expect_gradient(c);
    }
    VRegressBoostArcTan r;
    r.set_parameter(VRegressBoostArcTanParam_K, 3);
    r.set_parameter(VRegressBoostArcTanParam_max_iterations, 10);
    ASSERT_TRUE(r.train_regressor(X, t));
    r.prepare_last_stage_for_checks();
    expect_gradient(r);
}

TEST(VBoostArcTan, HeldOutResultsNearScikitLearn)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    const learningtest::DataSet bc = learningtest::breast_cancer();
    // Only the ones are written below, so both masks rely on a new VArray being filled with zeros.
    // Each sample goes into exactly one mask: 190 are tested (0, 3, ... 567) and 379 are trained
    // on.
    VArray train_mask(1, 569), test_mask(1, 569);
    for (unsigned int i = 0; i < 569; ++i)
        (i % 3 == 0 ? test_mask : train_mask).inq_data_ptr()[i] = 1;
    std::srand(5);
    VClassifyLogBoostArcTan c;
    c.set_parameter(VClassifyLogBoostArcTanParam_K, 20);
    c.set_parameter(VClassifyLogBoostArcTanParam_max_opt_iterations, 40);
    visiontest::Messages quiet;
    const VArray Xte = bc.X.inq_cols(test_mask), yte = bc.Y.inq_cols(test_mask);
    ASSERT_TRUE(c.train_classifier(bc.X.inq_cols(train_mask), bc.Y.inq_cols(train_mask), 2));
    // A sample counts as right when the second output, the probability of label 1, falls on the
    // same side of 0.5 as its label.
    unsigned int right = 0;
    for (unsigned int i = 0; i < Xte.inq_no_cols(); ++i)
        right += (c.classify_one(Xte.inq_col(i)).inq_data_ptr()[1] > 0.5) == (yte.inq_data_ptr()[i] > 0) ? 1 : 0;
    // A holds the arrays in the order of the list after the script: training samples and labels,
    // then test samples and labels. They are transposed because scikit-learn wants one sample per
    // row. The scaler is fitted to the training part alone, so nothing of the test part reaches
    // the reference model.
    const arraytest::NumpyResult lr = arraytest::numpy_run(R"(
from sklearn.linear_model import LogisticRegression
from sklearn.preprocessing import StandardScaler
s = StandardScaler().fit(A[0].T)
m = LogisticRegression(max_iter=10000).fit(s.transform(A[0].T), A[1].ravel())
out([100 * m.score(s.transform(A[2].T), A[3].ravel())])
)",
                                                           {bc.X.inq_cols(train_mask), bc.Y.inq_cols(train_mask), Xte, yte});
    ASSERT_TRUE(lr.ok) << lr.error;
    // The bound is one-sided and in percentage points. With 190 test samples one sample is about
    // 0.53 points, so the model may get five more wrong than the reference (2.6 points) but not
    // six (3.2). The factor 100.0 also keeps the division out of integers.
    EXPECT_GE(100.0 * right / Xte.inq_no_cols(), lr.rows[0][0] - 3.0);

    const learningtest::DataSet db = learningtest::diabetes();
    // Sizes are fixed to the 442 samples of the set: 111 are tested and 331 trained on.
    VArray dtrain(1, 442), dtest(1, 442);
    for (unsigned int i = 0; i < 442; ++i)
        (i % 4 == 0 ? dtest : dtrain).inq_data_ptr()[i] = 1;
    VSRand(9);
    VRegressBoostArcTan r;
    r.set_parameter(VRegressBoostArcTanParam_K, 3);
    r.set_parameter(VRegressBoostArcTanParam_phi, 1.0);
    r.set_parameter(VRegressBoostArcTanParam_alpha, 1.0);
    ASSERT_TRUE(r.train_regressor(db.X.inq_cols(dtrain), db.Y.inq_cols(dtrain)));
    // Has to run before inq_mean_sq_error below, which reports on the set predicted here.
    r.predict_set(db.X.inq_cols(dtest), db.Y.inq_cols(dtest), nullptr);
    const arraytest::NumpyResult ridge = arraytest::numpy_run(R"(
from sklearn.linear_model import Ridge
m = Ridge(alpha=1).fit(A[0].T, A[1].ravel())
out([np.mean((m.predict(A[2].T) - A[3].ravel()) ** 2)])
)",
                                                              {db.X.inq_cols(dtrain), db.Y.inq_cols(dtrain),
                                                               db.X.inq_cols(dtest), db.Y.inq_cols(dtest)});
    ASSERT_TRUE(ridge.ok) << ridge.error;
    // One-sided again: a Ridge error of 3000 would allow up to 3600, and a smaller error than
    // Ridge's passes.
    EXPECT_LE(r.inq_mean_sq_error(), 1.2 * ridge.rows[0][0]);
}

TEST(VBoostArcTan, FilesRoundTripAndRefusals)
{
    kytest::ScratchDir dir;
    VSRand(4);
    std::srand(4);
    VArray X = VArray::randn_array(3, 30);
    VArray y(1, 30);
    // Labels come from row 0, so the exact zero put into row 2 of the first sample afterwards does
    // not change them.
    for (unsigned int i = 0; i < 30; ++i)
        y.inq_data_ptr()[i] = X.inq_new(0, i) > 0 ? 1 : 0;
    *X.inq_data_ptr(2, 0) = 0;
    visiontest::Messages m;
    VClassifyLogBoostArcTan c;
    c.set_parameter(VClassifyLogBoostArcTanParam_K, 2);
    c.set_parameter(VClassifyLogBoostArcTanParam_max_opt_iterations, 10);
    ASSERT_TRUE(c.train_classifier(X, y, 2));
    // Writes c.xml and the side file c.bin next to it; the steps below use both.
    ASSERT_TRUE(c.save(vs(dir.file("c.xml"))));
    VClassifyLogBoostArcTan cb;
    ASSERT_TRUE(cb.load(vs(dir.file("c.xml"))));
    std::unique_ptr<VClassifyBase> old;
    {
        // Both names are 23 characters long, and the first occurrence is replaced. No side file is
        // written for old.xml, so it has to be loaded while c.bin is still whole.
        std::string xml = visiontest::file_bytes(dir.file("c.xml")).toStdString();
        xml.replace(xml.find("VClassifyLogBoostArcTan"), 23, "VBinClassLogBoostArcTan");
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("old.xml"), QByteArray::fromStdString(xml)));
        old.reset(VClassifyBase::load_classifier(vs(dir.file("old.xml"))));
    }
    ASSERT_TRUE(old);
    for (unsigned int i = 0; i < 30; ++i) {
        // Compared without a tolerance: the files and the clone have to carry the numbers exactly.
        EXPECT_EQ(cb.classify_one(X.inq_col(i)), c.classify_one(X.inq_col(i)));
        EXPECT_EQ(old->classify_one(X.inq_col(i)), c.classify_one(X.inq_col(i)));
        EXPECT_EQ(c.clone()->classify_one(X.inq_col(i)), c.classify_one(X.inq_col(i)));
    }
    EXPECT_TRUE(c.classify_one(VArray()).inq_is_empty());
    EXPECT_TRUE(m.has("VClassifyLogBoostArcTan::classify_one - data is empty\n"));
    // A sample of one row, where training had three, gets the undecided answer 0.5 and not an
    // empty result.
    EXPECT_EQ(c.classify_one(VArray(1, 1)).inq_data_ptr()[1], 0.5);
    EXPECT_FALSE(c.train_classifier(X, y, 3));
    EXPECT_TRUE(m.has("VClassifyLogBoostArcTan::train_classifier -- number of classes must be two\n"));
    EXPECT_EQ(c.inq_parameter(static_cast<VClassifyLogBoostArcTanParam>(9)), 0.0);
    // A cut side file leaves the classifier as it was.
    const QByteArray side = visiontest::file_bytes(dir.file("c.bin"));
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("c.bin"), side.left(side.size() - 3)));
    // cb already holds a good model here, so a load that fails halfway must not have replaced part
    // of it.
    EXPECT_FALSE(cb.load(vs(dir.file("c.xml"))));
    EXPECT_EQ(cb.classify_one(X.inq_col(5)), c.classify_one(X.inq_col(5)));

    VArray t(1, 30);
    for (unsigned int i = 0; i < 30; ++i)
        t.inq_data_ptr()[i] = 2 * X.inq_new(1, i) + 1;
    VRegressBoostArcTan r;
    r.set_parameter(VRegressBoostArcTanParam_K, 2);
    r.set_parameter(VRegressBoostArcTanParam_max_iterations, 10);
    ASSERT_TRUE(r.train_regressor(X, t));
    ASSERT_TRUE(r.save(vs(dir.file("r.xml"))));
    const auto back = VRegressBase::load_regressor(vs(dir.file("r.xml")));
    // rb points into the object that back owns, so back has to stay alive while rb is used.
    auto* rb = dynamic_cast<VRegressBoostArcTan*>(back.get());
    ASSERT_TRUE(rb);
    for (unsigned int i = 0; i < 30; ++i)
        EXPECT_EQ(rb->predict(X.inq_col(i), nullptr), r.predict(X.inq_col(i), nullptr));
    // Taken before the flip, which changes the model in place. Flipping about 1 turns a prediction
    // p into 1 - p, for example 3 into -2.
    const double p = r.predict(X.inq_col(2), nullptr);
    r.flip_about(1.0);
    EXPECT_NEAR(r.predict(X.inq_col(2), nullptr), 1.0 - p, 1e-12);
    // Columns 0 to 1 are two samples; the refusal is a plain 0.0, so the message is what tells it
    // from a real prediction.
    EXPECT_EQ(r.predict(X.inq_cols(0, 1), nullptr), 0.0);
    EXPECT_TRUE(m.has("VRegressBoostArcTan::predict_one - expected a single column vector\n"));
    VRegressBoostArcTan untrained;
    untrained.save(vs(dir.file("u.xml")));
    EXPECT_TRUE(m.has("VRegressBoostArcTan::write_params_to_xml - could not write file\n"));
    // The same out-of-range number gives 1.0 here but 0.0 from the classifier above.
    EXPECT_EQ(untrained.inq_parameter(static_cast<VRegressBoostArcTanParam>(9)), 1.0);
}

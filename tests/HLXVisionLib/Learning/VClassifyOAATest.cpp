// One-against-all ensembles: the logistic-regression ensemble on the wine
// set against scikit-learn's OneVsRestClassifier of the same regularised
// fits; balanced training sets, the range check, members that fail or
// throw, all-zero members, the settings and parameter elements, clones,
// loading members from files, and training on one thread and on many.
#include "HLXVisionLib/Learning/VClassifyLogBoostArcTanOAA.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProjOAA.h"
#include "HLXVisionLib/Learning/VClassifyLogRegOAA.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProj.h"
#include "HLXVisionLib/Learning/VClassifyLogReg.h"
#include "HLXVisionLib/Learning/VClassifyMultiClassBase.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/Learning/LearningData.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

using namespace HLXVisionLib;

namespace {

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

// A two-label member that answers p for label 1, and fails (or throws)
// when trained on a set whose first label is 1 and fail_on_positive_first.
class FixedMember : public VClassifyBinaryBase
{
public:
    // With fault 0 training succeeds, 2 throws, and another non-zero value returns false, though
    // the last two happen only when the first label is positive. p is the answer for label 1, so
    // the default member always answers 0.
    explicit FixedMember(double p = 0.0, int fault = 0) : p(p), fault(fault) {}
    VString inq_sub_component_name() const override { return VString("FixedMember"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override { return VXmlNode(doc, "classifier_config"); }
    bool read_config_from_xml(const VXmlNode&) override { return true; }
    bool train_classifier(const VArray&, const VArray& labels, unsigned int) override
    {
        // Counted ahead of the fault check, so a call that fails or throws still counts. The tests
        // read 1 as "was tried" and 0 as "was never reached".
        ++trained;
        // Only the first label is looked at, and only when a fault is set, so the label array must
        // then hold at least one element.
        if (fault != 0 && labels.inq_data_ptr()[0] > 0) {
            if (fault == 2)
                throw std::runtime_error("member fault");
            return false;
        }
        return true;
    }
    VArray classify_one(const VArray&) override
    {
        // Index 0 holds the answer for "not this label" and index 1 the one for label 1; p = 0
        // gives {1, 0}.
        const double v[] = {1 - p, p};
        return VArray(v, 2, 1);
    }
    // The copy takes over p and fault, but its training count starts again at 0.
    std::shared_ptr<VClassifyBase> clone() const override { return std::make_shared<FixedMember>(p, fault); }
    double p;
    int fault;
    int trained = 0;
};

// An ensemble of fixed members answering 0 each, failing or throwing
// where asked.
class FixedOAA : public VClassifyOAABase
{
public:
    // Inside a constructor the virtual call resolves to this class's own initialise(), which is
    // the one wanted here; canonical is set before anyone can ask for it.
    explicit FixedOAA(int fault = 0) : fault(fault) { initialise(); }
    VString inq_sub_component_name() const override { return VString("FixedOAA"); }
    std::shared_ptr<VClassifyBase> clone() const override { return nullptr; }
    bool initialise() override
    {
        // The canonical member carries no fault; the fault goes only to the members made in
        // create_classifiers.
        canonical = std::make_shared<FixedMember>();
        return true;
    }
    bool create_classifiers(unsigned int n) override
    {
        // Old members are dropped first, so a repeated call leaves exactly n new ones with their
        // training counts at 0, not 2n.
        members.clear();
        for (unsigned int i = 0; i < n; ++i)
            members.push_back(std::make_shared<FixedMember>(0.0, fault));
        return true;
    }
    int fault;
};

// Three labels of 10, 4 and 6 samples in mixed order.
void three_labels(VArray* X, VArray* L)
{
    // The counts add up to 20, the number of columns allocated for X and L. A change to one needs
    // the same change to the other, or the loop below writes past the end or leaves columns unset.
    const int counts[] = {10, 4, 6};
    *X = VArray(2, 20);
    *L = VArray(1, 20);
    // The next free column. It moves on only with the label write, after both rows of X are
    // filled, so the three writes of a sample share one index.
    unsigned int c = 0;
    // Rounds 0 to 3 write labels 0, 1, 2; rounds 4 and 5 write 0, 2; rounds 6 to 9 write 0 alone:
    // 12 + 4 + 4 = 20. Column 0 therefore has label 0 and column 4 has label 1. The first row
    // keeps the labels apart, with values 0 to 0.9, 3 to 3.3 and 6 to 6.5.
    for (int round = 0; round < 10; ++round)
        for (int label = 0; label < 3; ++label)
            if (round < counts[label]) {
                *X->inq_data_ptr(0, c) = label * 3 + 0.1 * round;
                *X->inq_data_ptr(1, c) = std::sin(round + label);
                L->inq_data_ptr()[c++] = label;
            }
}

}  // namespace

TEST(VClassifyOAA, LogisticEnsembleMatchesScikitLearnsOneVsRestOnWine)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    const learningtest::DataSet d = learningtest::wine();
    ASSERT_EQ(d.X.inq_no_rows(), 13u);
    // scikit-learn weights the data term by C against half the squared weights, so a factor lambda
    // on the squared weights corresponds to C = 1 / (2 * lambda), here 10.
    const double lambda = 0.05;
    VClassifyLogRegOAA oaa;
    auto canonical = std::dynamic_pointer_cast<VClassifyLogReg>(oaa.inq_canonical());
    ASSERT_TRUE(canonical);
    // Settings go to the canonical member before training, since the ensemble's members take
    // theirs from it.
    canonical->set_parameter(VClassifyLogRegParam_regularisation, lambda);
    // The reference is fitted to a tolerance of 1e-12, so this side also has to come close to the
    // optimum for the 1e-3 comparison below to hold.
    canonical->set_parameter(VClassifyLogRegParam_max_opt_iterations, 5000);
    // Fixes the C library's random sequence, so that draws from it repeat from run to run.
    std::srand(5);
    ASSERT_TRUE(oaa.train_classifier(d.X, d.Y, 3));
    ASSERT_EQ(oaa.inq_members().size(), 3u);
    // The script takes its inputs as arrays, so lambda travels as a 1 by 1 array and is read back
    // as A[2][0, 0].
    VArray l(1, 1);
    l.inq_data_ptr()[0] = lambda;
    // Samples are columns here and rows in scikit-learn, hence the transpose. The script divides
    // by the standard deviation without subtracting the mean; the unpenalised intercept takes up
    // that shift. predict_proba scales the three separate answers to a sum of 1.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from sklearn.linear_model import LogisticRegression
from sklearn.multiclass import OneVsRestClassifier
X, y, lam = A[0].T, A[1].ravel(), A[2][0, 0]
s = X.std(axis=0)
Z = X / s
m = OneVsRestClassifier(LogisticRegression(C=1 / (2 * lam), tol=1e-12, max_iter=100000)).fit(Z, y)
out(m.predict_proba(Z))
)",
                                                            {d.X, d.Y, l});
    ASSERT_TRUE(ref.ok) << ref.error;
    // The probabilities arrive flattened sample by sample: label k of sample i is at 3 * i + k.
    ASSERT_EQ(ref.rows[0].size(), 3 * d.X.inq_no_cols());
    for (unsigned int i = 0; i < d.X.inq_no_cols(); ++i) {
        const VArray p = oaa.classify_one(d.X.inq_col(i));
        ASSERT_EQ(p.inq_no_elements(), 3u);
        EXPECT_NEAR(p.inq_sum_all(), 1.0, 1e-12);
        for (unsigned int k = 0; k < 3; ++k)
            EXPECT_NEAR(p.inq_data_ptr()[k], ref.rows[0][3 * i + k], 1e-3) << i << " " << k;
        // The unnormalised form is the member's own answer.
        EXPECT_EQ(oaa.classify_one(d.X.inq_col(i), 2), oaa.inq_members()[2]->classify_one(d.X.inq_col(i)).inq_data_ptr()[1]);
    }
}

TEST(VClassifyOAA, BalancedSetsRangeAndFailingMembers)
{
    VArray X, L;
    three_labels(&X, &L);
    VClassifyLogRegOAA oaa;
    // The expected counts below follow from c = positives / (labels - 1), with each other label
    // giving at most c samples or all it has. For label 0, c = 10 / 2 = 5: label 1 has only 4,
    // label 2 gives 5 of its 6, and 10 + 4 + 5 = 19.
    oaa.balanced_training = true;
    ASSERT_TRUE(oaa.train_classifier(X, L, 3));
    const auto member = [&](int i) { return std::dynamic_pointer_cast<VClassifyLogReg>(oaa.inq_members()[i]); };
    // Label 0: 10 positives, 4 of label 1 and 5 of label 2 (c = 5).
    EXPECT_EQ(member(0)->inq_n_samples(), 19u);
    // Label 1: 4 positives, 2 of each other (c = 2); label 2: 6 + 3 + 3.
    EXPECT_EQ(member(1)->inq_n_samples(), 8u);
    EXPECT_EQ(member(2)->inq_n_samples(), 12u);

    visiontest::Messages m;
    // Valid labels are 0 to 2, so 3 is the first one too high and -1 the first one too low. The
    // answer -1 cannot be mistaken for a probability.
    EXPECT_EQ(oaa.classify_one(X.inq_col(0), 3), -1.0);
    EXPECT_EQ(oaa.classify_one(X.inq_col(0), -1), -1.0);
    EXPECT_TRUE(m.has("VClassifyOAABase::classify_one -- input label is outside valid range\n"));

    // Members that fail or throw: false, the others still trained.
    for (int fault : {1, 2}) {
        SCOPED_TRACE(fault);
        FixedOAA f(fault);
        // Column 0 has label 0, so a set relabelled in column order starts with 1 for member 0 and
        // with 0 for the other two: a single fault has to make the whole call return false.
        EXPECT_FALSE(f.train_classifier(X, L, 3));
        ASSERT_EQ(f.inq_members().size(), 3u);
        for (const auto& mem : f.inq_members())
            EXPECT_EQ(std::static_pointer_cast<FixedMember>(mem)->trained, 1);
    }
    // All members answer 0: every label 1/n.
    FixedOAA zeros;
    // Four labels are asked for while the data holds three, so label 3 has no positive sample;
    // fixed members accept that.
    ASSERT_TRUE(zeros.train_classifier(X, L, 4));
    const VArray p = zeros.classify_one(X.inq_col(0));
    ASSERT_EQ(p.inq_no_elements(), 4u);
    // The four answers add up to 0 and cannot be scaled to 1, so the weight is shared out evenly.
    // 0.25 is exact in binary, which allows the exact comparison.
    for (unsigned int k = 0; k < 4; ++k)
        EXPECT_EQ(p.inq_data_ptr()[k], 0.25);
    // An ensemble that was never trained has no members and answers with an empty array.
    EXPECT_TRUE(FixedOAA().classify_one(X.inq_col(0)).inq_is_empty());

    // The per-member form stops at the first failure.
    FixedOAA per(1);
    std::vector<VArray> sets(3, X), labels(3, VArray::zeros_array(1, 20));
    // Only set 1 starts with a positive label. With fault 1, member 0 trains, member 1 returns
    // false, and member 2 must keep a count of 0, unlike the single-set form above, which tries
    // every member.
    labels[1].inq_data_ptr()[0] = 1;
    EXPECT_FALSE(per.train_classifier(sets, labels, 3));
    EXPECT_EQ(std::static_pointer_cast<FixedMember>(per.inq_members()[2])->trained, 0);
    // With no labels there is nothing to train, and this counts as success even though three sets
    // are passed.
    EXPECT_TRUE(per.train_classifier(sets, labels, 0));
}

TEST(VClassifyOAA, SettingsParametersClonesAndFiles)
{
    kytest::ScratchDir dir;
    VArray X, L;
    three_labels(&X, &L);
    VClassifyLogRegOAA oaa;
    std::static_pointer_cast<VClassifyLogReg>(oaa.inq_canonical())
        ->set_parameter(VClassifyLogRegParam_regularisation, 0.2);
    ASSERT_TRUE(oaa.train_classifier(X, L, 3));
    // Members received the canonical settings.
    EXPECT_EQ(std::static_pointer_cast<VClassifyLogReg>(oaa.inq_members()[1])
                  ->inq_parameter(VClassifyLogRegParam_regularisation),
              0.2);
    EXPECT_EQ(oaa.inq_opt_object(), oaa.inq_canonical());

    // Component element: settings around the member's, one child per member.
    const std::string path = dir.file("oaa.xml");
    VXmlDoc doc;
    // Writing the element also writes the members' side files, named after the path: oaa.xml gives
    // oaa_0.bin, oaa_1.bin and oaa_2.bin. The path must therefore match the one the document is
    // saved to.
    doc.set_root(oaa.write_component_to_xml(doc, vs(path)));
    ASSERT_TRUE(doc.save(vs(path)));
    for (const char* f : {"oaa_0.bin", "oaa_1.bin", "oaa_2.bin"})
        EXPECT_FALSE(visiontest::file_bytes(dir.file(f)).isEmpty()) << f;
    VXmlDoc read;
    ASSERT_TRUE(read.load(vs(path)));
    const VXmlNode config = read.inq_root().inq_first_child();
    EXPECT_EQ(config.inq_name().to_std_string(), "oaa_classifier_config");
    const VXmlNode params = config.inq_next_sibling();
    EXPECT_EQ(params.inq_name().to_std_string(), "VClassifyLogRegOAA");
    auto back = std::dynamic_pointer_cast<VClassifyLogRegOAA>(
        VPipelineComponentBase::read_component_from_xml(read.inq_root(), true));
    ASSERT_TRUE(back);
    const std::shared_ptr<VClassifyBase> copy = oaa.clone();
    ASSERT_TRUE(std::dynamic_pointer_cast<VClassifyLogRegOAA>(copy));
    // Different addresses show that the clone has members of its own, so retraining one ensemble
    // leaves the other alone.
    EXPECT_NE(std::static_pointer_cast<VClassifyLogRegOAA>(copy)->inq_members()[0], oaa.inq_members()[0]);
    for (unsigned int i = 0; i < 20; ++i) {
        const VArray a = oaa.classify_one(X.inq_col(i));
        const VArray b = back->classify_one(X.inq_col(i));
        const VArray c = copy->classify_one(X.inq_col(i));
        // Compared exactly: neither the side files nor the clone may round a weight.
        for (unsigned int k = 0; k < 3; ++k) {
            EXPECT_EQ(b.inq_data_ptr()[k], a.inq_data_ptr()[k]);
            EXPECT_EQ(c.inq_data_ptr()[k], a.inq_data_ptr()[k]);
        }
    }

    // A member's own settings element: accepted, balanced training off.
    VClassifyLogRegOAA bare;
    // Switched on first, so that finding it off afterwards proves the read changed it.
    bare.balanced_training = true;
    VXmlDoc d2;
    // The element has the name a single member writes, not the oaa_classifier_config seen above.
    VXmlNode member_config(d2, "classifier_config");
    member_config.add_property("regularisation_factor", 0.7);
    d2.set_root(member_config);
    EXPECT_TRUE(bare.read_config_from_xml(d2.inq_root()));
    EXPECT_FALSE(bare.balanced_training);
    EXPECT_EQ(std::static_pointer_cast<VClassifyLogReg>(bare.inq_canonical())
                  ->inq_parameter(VClassifyLogRegParam_regularisation),
              0.7);

    // More labels than children: refused, nothing changed.
    VXmlDoc d3;
    VXmlNode huge(d3, "VClassifyLogRegOAA");
    // The element claims a huge label count but has no children. It has to be refused before
    // members are made for it, and the three members already there must survive.
    huge.add_property("no_labels", 100000000u);
    visiontest::Messages m;
    EXPECT_FALSE(back->read_params_from_xml(huge));
    EXPECT_EQ(back->inq_members().size(), 3u);

    // Loading members from their side files.
    VClassifyLogRegOAA loaded;
    EXPECT_FALSE(loaded.create_load_classifiers(3, {vs(dir.file("oaa_0.bin"))}));
    EXPECT_TRUE(m.has("VClassifyLogRegOAA::load_classifiers -- number of classifiers differs between n_label and "
                      "size of file_names\n"));
    // The label count is taken over even though the call was refused, while no member is made.
    EXPECT_EQ(loaded.inq_n_labels(), 3u);
    EXPECT_TRUE(loaded.inq_members().empty());
    // File i becomes member i, so the order of the names decides which label each model answers
    // for.
    ASSERT_TRUE(loaded.create_load_classifiers(
        3, {vs(dir.file("oaa_0.bin")), vs(dir.file("oaa_1.bin")), vs(dir.file("oaa_2.bin"))}));
    // The scaled answer for one label depends on the sum over all members, so this single value
    // covers all three files.
    EXPECT_EQ(loaded.classify_one(X.inq_col(4)).inq_data_ptr()[1], oaa.classify_one(X.inq_col(4)).inq_data_ptr()[1]);
    EXPECT_FALSE(loaded.create_load_classifiers(
        3, {vs(dir.file("oaa_0.bin")), vs(dir.file("missing.bin")), vs(dir.file("oaa_2.bin"))}));
}

TEST(VClassifyOAA, FactoryNamesAndKinds)
{
    visiontest::Messages m;
    // Names are matched with case, and the name of a plain member classifier is no ensemble; the
    // last two rows check this.
    const struct {
        const char* name;
        bool made;
    } cases[] = {{"VClassifyLogRegOAA", true},
                 {"VClassifyLogBoostArcTanOAA", true},
                 {"VClassifyLogBoostRBFProjOAA", true},
                 {"vclassifylogregoaa", false},
                 {"VClassifyLogReg", false}};
    for (const auto& c : cases) {
        const std::shared_ptr<VClassifyOAABase> o = VClassifyOAABase::new_instance(c.name);
        EXPECT_EQ(static_cast<bool>(o), c.made) << c.name;
        if (o) {
            EXPECT_EQ(o->inq_sub_component_name().to_std_string(), c.name);
            // Every ensemble name must also be known to the more general multi-class factory.
            EXPECT_TRUE(VClassifyMultiClassBase::new_instance(c.name));
        }
    }
    EXPECT_TRUE(m.has("VClassifyOAABase::new_instance -- proposed type is not valid\n"));
    EXPECT_EQ(VClassifyOAABase::inq_object_types().size(), 3u);

    // The RBF-projection kind gives each member its centres.
    VClassifyLogBoostRBFProjOAA rbf;
    auto canonical = std::static_pointer_cast<VClassifyLogBoostRBFProj>(rbf.inq_canonical());
    // Set before create_classifiers, which hands the canonical settings on; no training is needed
    // to see them in a member.
    canonical->set_parameter(VClassifyLogBoostRBFProjParam_R, 5);
    ASSERT_TRUE(rbf.create_classifiers(2));
    auto member = std::static_pointer_cast<VClassifyLogBoostRBFProj>(rbf.inq_members()[1]);
    EXPECT_EQ(member->inq_parameter(VClassifyLogBoostRBFProjParam_R), 5.0);
}

TEST(VClassifyOAA, BalancedTrainingDoesNotDependOnTheThreads)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    const learningtest::DataSet d = learningtest::wine();
    VArray probs[2];
    const int threads[] = {1, 4};
    for (int t = 0; t < 2; ++t) {
        omp_set_num_threads(threads[t]);
        // Reseeded in each pass, so both runs start from the same random state and differ only in
        // the number of threads.
        VSRand(3);
        VClassifyLogRegOAA oaa;
        oaa.balanced_training = true;
        std::static_pointer_cast<VClassifyLogReg>(oaa.inq_canonical())
            ->set_parameter(VClassifyLogRegParam_max_opt_iterations, 3000);
        ASSERT_TRUE(oaa.train_classifier(d.X, d.Y, 3));
        probs[t] = oaa.classify_one(d.X.inq_col(17));
    }
    // The thread count stays in force after the test, so it is put back to the number of
    // processors for the tests that follow.
    omp_set_num_threads(omp_get_num_procs());
    ASSERT_EQ(probs[0].inq_no_elements(), 3u);
    // Sums split over threads can be added in another order and round differently, hence a small
    // tolerance and not equality.
    for (unsigned int k = 0; k < 3; ++k)
        EXPECT_NEAR(probs[0].inq_data_ptr()[k], probs[1].inq_data_ptr()[k], 1e-5);
}

// Bagging ensembles: the run-time folder load of logistic-regression
// members (all present, one missing, none), the mean of the members held,
// training subsets without replacement, the XML files through the component
// scheme, clones that share nothing, and the other two member kinds.
#include "HLXVisionLib/Learning/VClassifyLogBoostArcTanBagging.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProjBagging.h"
#include "HLXVisionLib/Learning/VClassifyLogRegBagging.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostArcTan.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProj.h"
#include "HLXVisionLib/Learning/VClassifyLogReg.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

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

// Replaces both arrays with n samples of four features. The label is the sign of feature 0 minus
// feature 3, so 0.2 and 0.5 give -0.3 and label 0; features 1 and 2 carry no information. The
// samples are random, so callers seed the generators first.
void data_set(VArray* X, VArray* y, unsigned int n)
{
    *X = VArray::randn_array(4, n);
    *y = VArray(1, n);
    for (unsigned int i = 0; i < n; ++i)
        y->inq_data_ptr()[i] = X->inq_new(0, i) - X->inq_new(3, i) > 0 ? 1 : 0;
}

}  // namespace

TEST(VClassifyBagging, FolderLoadAveragesTheMembersItHolds)
{
    kytest::ScratchDir dir;
    VSRand(2);
    std::srand(2);
    VArray X, y;
    data_set(&X, &y, 60);
    visiontest::Messages quiet;
    // Twenty members as the mouth-state model holds them.
    std::vector<std::shared_ptr<VClassifyLogReg>> trained;
    // Member i learns from the 40 samples i to i + 39, the last window ending at 58 of 0 to 59.
    // The windows overlap but differ, so the members differ too and an average that skipped or
    // repeated one would show.
    for (int i = 0; i < 20; ++i) {
        auto lr = std::make_shared<VClassifyLogReg>();
        ASSERT_TRUE(lr->train_classifier(X.inq_cols(i, i + 39), y.inq_cols(i, i + 39), 2));
        ASSERT_TRUE(lr->save(vs(dir.file("mcc_trained_" + std::to_string(i) + ".xml"))));
        trained.push_back(lr);
    }
    auto bag = std::make_shared<VClassifyLogRegBagging>();
    // The folder is given with its closing slash and the files by their common prefix; the names
    // saved above are that prefix, an underscore and the index.
    ASSERT_TRUE(bag->load(vs(dir.path() + "/"), "mcc_trained", 20));
    ASSERT_EQ(bag->inq_members().size(), 20u);
    for (unsigned int c = 0; c < 5; ++c) {
        const VArray x = X.inq_col(c);
        double mean = 0;
        // Sums the second outputs of the originals, each already divided by 20, as the reference
        // for the ensemble read from the files.
        for (const auto& lr : trained)
            mean += lr->classify_one(x).inq_data_ptr()[1] / 20;
        // Classifying through the clone checks in one go that the load filled the ensemble and
        // that cloning carries its members along.
        const auto copy = bag->clone();
        EXPECT_NEAR(copy->classify_one(x).inq_data_ptr()[1], mean, 1e-15);
    }
    // Member file 3 missing: 0 to 2 read, the rest not loaded, 20 held,
    // false; the unloaded members answer 0.5.
    QFile::remove(QString::fromStdString(dir.file("mcc_trained_3.bin")));
    // The XML file of member 3 is still there, so it is the absent side file that ends the load.
    // The ensemble held 20 good members before this call; they are replaced although it fails.
    ASSERT_FALSE(bag->load(vs(dir.path() + "/"), "mcc_trained", 20));
    ASSERT_EQ(bag->inq_members().size(), 20u);
    // Files 4 to 19 are intact, yet their members report 0 dimensions: reading stops at the first
    // fault and does not skip over it.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(std::static_pointer_cast<VClassifyLogReg>(bag->inq_members()[i])->inq_dimensions(), i < 3 ? 4u : 0u);
    const VArray x = X.inq_col(7);
    // The 17 unloaded members add 17 * 0.5 / 20 = 0.425. If the three loaded ones each said 0.9,
    // they would add 0.135 and the ensemble would say 0.56.
    double mean = 17 * 0.5 / 20;
    for (int i = 0; i < 3; ++i)
        mean += trained[i]->classify_one(x).inq_data_ptr()[1] / 20;
    EXPECT_NEAR(bag->classify_one(x).inq_data_ptr()[1], mean, 1e-15);
    // Count 0: true and no members; classifying then gives 0.5.
    ASSERT_TRUE(bag->load(vs(dir.path() + "/"), "mcc_trained", 0));
    EXPECT_TRUE(bag->inq_members().empty());
    // The members of the earlier loads must be gone, or this sample would still get their mean.
    EXPECT_EQ(bag->classify_one(x).inq_data_ptr()[1], 0.5);
}

TEST(VClassifyBagging, TrainsOnSubsetsAndRoundTripsThroughTheComponentScheme)
{
    kytest::ScratchDir dir;
    VSRand(5);
    std::srand(5);
    VArray X, y;
    data_set(&X, &y, 10);
    visiontest::Messages quiet;
    auto bag = std::make_shared<VClassifyLogRegBagging>();
    bag->set_no_classifiers(3);
    // 0.75 of 10 samples is 7.5, which is cut down to 7; the check on inq_n_samples below depends
    // on that.
    bag->set_prop_data_train(0.75);
    // Settings for the members are made on the canonical classifier and have to be in place before
    // training, which hands them on to each member.
    std::static_pointer_cast<VClassifyLogReg>(bag->inq_canonical())
        ->set_parameter(VClassifyLogRegParam_regularisation, 0.3);
    ASSERT_TRUE(bag->train_classifier(X, y, 2));
    ASSERT_EQ(bag->inq_members().size(), 3u);
    for (const auto& m : bag->inq_members()) {
        auto lr = std::static_pointer_cast<VClassifyLogReg>(m);
        EXPECT_EQ(lr->inq_n_samples(), 7u);
        EXPECT_EQ(lr->inq_parameter(VClassifyLogRegParam_regularisation), 0.3);
    }
    // The component element: settings and the three members' side files.
    VXmlDoc doc;
    const std::string path = dir.file("bag.xml");
    // The path is passed so that the members can write their side files next to it. The XML text
    // itself reaches the disk with doc.save below.
    doc.set_root(bag->write_component_to_xml(doc, vs(path)));
    ASSERT_TRUE(doc.save(vs(path)));
    // Each side file is 4 + 8 + 64 = 76 bytes for these members of four features.
    for (const char* f : {"bag_0.bin", "bag_1.bin", "bag_2.bin"})
        EXPECT_EQ(visiontest::file_bytes(dir.file(f)).size(), 4 + 8 + 2 * 8 * 4) << f;
    VXmlDoc in;
    ASSERT_TRUE(in.load(vs(path)));
    // The reader returns a pointer to the base class; the cast gives null when another kind was
    // made, which the assertion below catches.
    const auto back = std::dynamic_pointer_cast<VClassifyLogRegBagging>(
        VPipelineComponentBase::read_component_from_xml(in.inq_root(), true));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->inq_no_classifiers(), 3);
    EXPECT_EQ(back->inq_prop_data_train(), 0.75);
    ASSERT_EQ(back->inq_members().size(), 3u);
    for (unsigned int c = 0; c < 10; ++c)
        EXPECT_EQ(back->classify_one(X.inq_col(c)), bag->classify_one(X.inq_col(c)));
    // A clone shares no member with its source.
    const auto copy = std::static_pointer_cast<VClassifyLogRegBagging>(bag->clone());
    // Addresses are compared, not contents: with a shared member, training or setting one ensemble
    // would change the other.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NE(copy->inq_members()[k].get(), bag->inq_members()[k].get());
    EXPECT_NE(copy->inq_canonical().get(), bag->inq_canonical().get());

    // Fewer parameter children than the configuration names: false, and
    // the ensemble averages the members it read.
    VXmlNode params = in.inq_root().inq_first_child().inq_next_sibling();
    // The element still has three members, so the reader has to stop when the children run out and
    // must not build a million members from the count.
    back->set_no_classifiers(1000000);
    EXPECT_FALSE(back->read_params_from_xml(params));
    EXPECT_EQ(back->inq_members().size(), 3u);
    // Equal to the original because the sum is divided by the three members held and not by the
    // count that was set.
    EXPECT_EQ(back->classify_one(X.inq_col(2)), bag->classify_one(X.inq_col(2)));
}

TEST(VClassifyBagging, BoostedMemberKindsTakeTheCanonicalSettings)
{
    VSRand(6);
    std::srand(6);
    VArray X, y;
    data_set(&X, &y, 40);
    visiontest::Messages quiet;
    // The factory returns the base type; the name asked for fixes the kind, so a static cast is
    // enough, and a null result stays null for the assertion.
    auto rbf = std::static_pointer_cast<VClassifyLogBoostRBFProjBagging>(
        VClassifyBinaryBase::new_instance("VClassifyLogBoostRBFProjBagging"));
    ASSERT_TRUE(rbf);
    rbf->set_no_classifiers(2);
    // canon points to the ensemble's own object, so the settings made through it count in the
    // training below.
    auto canon = std::static_pointer_cast<VClassifyLogBoostRBFProj>(rbf->inq_canonical());
    canon->set_parameter(VClassifyLogBoostRBFProjParam_K, 2);
    canon->set_parameter(VClassifyLogBoostRBFProjParam_max_opt_iterations, 10);
    canon->set_parameter(VClassifyLogBoostRBFProjParam_R, 5);
    ASSERT_TRUE(rbf->train_classifier(X, y, 2));
    // The members are separate objects; finding 2 and 5 in them shows that training passed the
    // settings on.
    for (const auto& m : rbf->inq_members()) {
        auto member = std::static_pointer_cast<VClassifyLogBoostRBFProj>(m);
        EXPECT_EQ(member->inq_K(), 2u);
        EXPECT_EQ(member->inq_R(), 5);
    }
    auto arctan = VClassifyBinaryBase::new_instance("VClassifyLogBoostArcTanBagging");
    // Checked before the cast pointer is used, as an unknown name would give null.
    ASSERT_TRUE(arctan);
    auto at = std::static_pointer_cast<VClassifyLogBoostArcTanBagging>(arctan);
    at->set_no_classifiers(2);
    std::static_pointer_cast<VClassifyLogBoostArcTan>(at->inq_canonical())
        ->set_parameter(VClassifyLogBoostArcTanParam_K, 2);
    ASSERT_TRUE(at->train_classifier(X, y, 2));
    const VArray p = at->classify_one(X.inq_col(0));
    EXPECT_NEAR(p.inq_data_ptr()[0] + p.inq_data_ptr()[1], 1.0, 1e-15);
}

// The landmark model file: records packed by Python's struct (every kind,
// lists of zero and one entry, a 20-output regressor, a descriptor mask)
// load into the right kinds with the right contents, and our writer gives
// the same bytes back; sequences stop at a bad type, cut records and counts
// beyond the file give no model.
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFile.h"

#include "HLXFaceLib/Landmarks/VCascadedRegressionModelMultiYaw.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelRefiner.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelUpdater.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesSIFT.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Learning/VRegressMultiLinearLeastSquares.h"
#include "HLXVisionLib/Models/VDimRedPCA.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace HLXFaceLib;
using HLXVisionLib::VArray;
using HLXVisionLib::VDimRedPCA;
using HLXVisionLib::VFile;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRegressMultiLinearLeastSquares;

namespace {

using ModelPtr = std::shared_ptr<VCascadedRegressionModelBase>;

// Fixture whose state is static because the packed files are made once for the suite and then read
// by several tests. The tests add written.bin and cut.bin beside them and must not overwrite a
// file that another test loads.
class CascadeModelFileTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The directory has to exist before the script runs, since its path is the script's
        // argument.
        dir = new kytest::ScratchDir();
        const visiontest::ProcessResult r = visiontest::run_process(
            visiontest::python_with_numpy(),
            {QString::fromUtf8(KY_FACE_TEST_SOURCE "/Landmarks/landmark_model_fixtures.py"),
             QString::fromStdString(dir->path())});
        // Both checks are needed: a process that never started has no meaningful exit code. The
        // script's error text is kept on failure alone, so error stays null after a good run.
        made = r.started && r.code == 0;
        if (!made)
            error = new std::string(r.err);
    }
    static void TearDownTestSuite()
    {
        // Deleting a null error is harmless. The pointers go back to null so that a repeated run
        // of the suite in one process does not see freed objects.
        delete dir;
        delete error;
        dir = nullptr;
        error = nullptr;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test tries to load files
    // that were not made.
    void SetUp() override { ASSERT_TRUE(made) << (error ? *error : std::string("no Python")); }
    static std::string path(const char* name) { return dir->file(name); }
    static std::vector<ModelPtr> load(const char* name) { return VCascadedRegressionModelFile::load_models(path(name).c_str()); }
    // Our writer's bytes of the models.
    static QByteArray written(const std::vector<ModelPtr>& models)
    {
        // A vector of pointers to non-const models does not convert to a vector of pointers to
        // const ones, though each element does, hence the element-wise copy. The models themselves
        // stay shared.
        std::vector<std::shared_ptr<const VCascadedRegressionModelBase>> c(models.begin(), models.end());
        // The same name serves each call, so the bytes are read back here, before the next call
        // writes over them.
        const std::string p = dir->file("written.bin");
        EXPECT_TRUE(VCascadedRegressionModelFile::write_models(p.c_str(), c));
        return visiontest::file_bytes(p);
    }

    static kytest::ScratchDir* dir;
    static bool made;
    static std::string* error;
};

kytest::ScratchDir* CascadeModelFileTest::dir = nullptr;
bool CascadeModelFileTest::made = false;
std::string* CascadeModelFileTest::error = nullptr;

// Gives null when the regressor is of another kind. The tests assert on that once before they read
// W or b through it.
const VRegressMultiLinearLeastSquares* linear(const std::shared_ptr<HLXVisionLib::VRegressMultiPredBase>& p)
{
    return dynamic_cast<const VRegressMultiLinearLeastSquares*>(p.get());
}

TEST_F(CascadeModelFileTest, EveryKindLoadsAndWritesBackTheSameBytes)
{
    struct Case {
        const char* file;
        const char* name;
        VCascadedRegressionModelBase::ModelType type;
    };
    // The two frontal files differ in the length of their lists, zero and one, which exercises the
    // counts in front of the lists as well as the entries.
    const Case cases[] = {{"frontal_lists0.bin", "frontal", VCascadedRegressionModelBase::FRONTAL},
                          {"frontal_lists1.bin", "frontal", VCascadedRegressionModelBase::FRONTAL},
                          {"refiner.bin", "refiner", VCascadedRegressionModelBase::REFINER},
                          {"multiyaw.bin", "multi_yaw", VCascadedRegressionModelBase::MULTI_YAW},
                          {"updater.bin", "updater", VCascadedRegressionModelBase::UPDATER}};
    for (const Case& c : cases) {
        const auto models = load(c.file);
        // Fatal, because models[0] below would be out of range on an empty list.
        ASSERT_EQ(models.size(), 1u) << c.file;
        EXPECT_EQ(models[0]->inq_model_type(), c.type) << c.file;
        EXPECT_EQ(models[0]->inq_modelname().to_std_string(), c.name) << c.file;
        // The byte comparison also covers stored values that no getter is asked for here; a field
        // read into the wrong place or written with another width shows up as a difference.
        EXPECT_EQ(written(models), visiontest::file_bytes(path(c.file))) << c.file;
    }
}

TEST_F(CascadeModelFileTest, FrontalContents)
{
    const auto empty = load("frontal_lists0.bin");
    ASSERT_EQ(empty.size(), 1u);
    const auto* f0 = dynamic_cast<const VCascadedRegressionModelFrontal*>(empty[0].get());
    ASSERT_NE(f0, nullptr);
    // 1.25 is exact in binary, as are the 1.5, 0.75 and 0.8125 further down, so these are compared
    // for equality without a tolerance.
    EXPECT_EQ(f0->inq_rect_scale(), 1.25);
    EXPECT_EQ(f0->inq_crop_size(), 48u);
    EXPECT_FALSE(f0->inq_shape_features_flag());
    EXPECT_EQ(f0->inq_max_itr(), 0u);
    EXPECT_EQ(f0->mean_shape.inq_no_points(), 0u);
    // No regressors: not sparse (and nothing read out of range).
    EXPECT_FALSE(f0->inq_is_sparse());

    const auto one = load("frontal_lists1.bin");
    ASSERT_EQ(one.size(), 1u);
    const auto* f1 = dynamic_cast<const VCascadedRegressionModelFrontal*>(one[0].get());
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1->inq_rect_scale(), 1.5);
    EXPECT_EQ(f1->inq_crop_size(), 64u);
    EXPECT_TRUE(f1->inq_shape_features_flag());
    EXPECT_TRUE(f1->inq_preprocess_flag());
    ASSERT_EQ(f1->mean_shape.inq_no_points(), 3u);
    EXPECT_EQ(f1->mean_shape[1].x, 0.75);
    EXPECT_EQ(f1->mean_shape[2].y, 0.8125);
    EXPECT_TRUE(f1->mean_shape[0].inq_is_set());
    // Point 2 has a y of 0.8125 and is still unset: the set flag is carried apart from the
    // coordinates and cannot be derived from them.
    EXPECT_FALSE(f1->mean_shape[2].inq_is_set());
    EXPECT_EQ(f1->inq_max_itr(), 1u);
    ASSERT_EQ(f1->dim_reds.size(), 1u);
    const auto* pca = dynamic_cast<const VDimRedPCA*>(f1->dim_reds[0].get());
    ASSERT_NE(pca, nullptr);
    EXPECT_EQ(pca->inq_input_dimensions(), 6);
    EXPECT_EQ(pca->inq_output_dimensions(), 2);
    ASSERT_EQ(f1->regressors.size(), 1u);
    // Checked once here, since the lines below dereference the cast without looking again.
    ASSERT_NE(linear(f1->regressors[0]), nullptr);
    EXPECT_EQ(f1->regressors[0]->inq_no_outputs(), 20u);
    // W row 1, column 0: ((1 * 3 + 0) % 7 - 3) * 0.125 = 0; row 2 column 1:
    // ((6 + 1) % 7 - 3) * 0.125 = -0.375; b row 5: 0.05 as a float.
    EXPECT_EQ(linear(f1->regressors[0])->inq_W().inq_new(1, 0), 0.0);
    // Multiples of 0.125 pass through single precision unchanged, so W is compared exactly.
    EXPECT_EQ(linear(f1->regressors[0])->inq_W().inq_new(2, 1), -0.375);
    // The nearest float to 0.05 is about 7.5e-10 away from the double, well inside the 1e-8
    // allowed, but equality would fail.
    EXPECT_NEAR(linear(f1->regressors[0])->inq_b().inq_data_ptr()[5], 0.05, 1e-8);
    // Twenty outputs: sparse.
    EXPECT_TRUE(f1->inq_is_sparse());
    ASSERT_EQ(f1->feature_sets.size(), 1u);
    const auto* s = dynamic_cast<const VPoseIndexedFeaturesSIFT*>(f1->feature_sets[0].get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->inq_new_image_width(), 32);
    EXPECT_EQ(s->inq_descriptor_region_size(), 12);
    ASSERT_TRUE(s->inq_descriptor_mask());
    EXPECT_EQ(s->inq_descriptor_mask()->inq_no_elements(), 6u);
    EXPECT_EQ(s->inq_descriptor_mask()->inq(3), 7);
    const VCascadedRegressionResult r;
    // With one reduction in the list, iteration 0 finds it and iteration 1 gets a null pointer
    // instead of a read past the end.
    EXPECT_TRUE(f1->inq_dim_red(r, 0));
    EXPECT_FALSE(f1->inq_dim_red(r, 1));
}

TEST_F(CascadeModelFileTest, RefinerMultiYawAndUpdaterContents)
{
    const auto refiner = load("refiner.bin");
    ASSERT_EQ(refiner.size(), 1u);
    const auto* rf = dynamic_cast<const VCascadedRegressionModelRefiner*>(refiner[0].get());
    ASSERT_NE(rf, nullptr);
    EXPECT_EQ(rf->inq_refiner_type(), 9);
    // Type 9 names no region.
    EXPECT_EQ(rf->inq_feature_indices().inq_no_elements(), 0u);
    // 98 outputs are x and y of 49 points, the full set, where the sparse set of ten points has
    // 20. That is why the model is not sparse.
    EXPECT_EQ(rf->regressors[0]->inq_no_outputs(), 98u);
    EXPECT_FALSE(rf->inq_is_sparse());
    const VCascadedRegressionResult r;
    // A frontal body without reductions reduces at no iteration.
    EXPECT_FALSE(rf->inq_dim_red(r, 0));

    const auto yaw = load("multiyaw.bin");
    ASSERT_EQ(yaw.size(), 1u);
    const auto* my = dynamic_cast<const VCascadedRegressionModelMultiYaw*>(yaw[0].get());
    ASSERT_NE(my, nullptr);
    // The yaw cascade below has one regressor, yet the count is 0, so the yaw lists do not add to
    // it.
    EXPECT_EQ(my->inq_max_itr(), 0u);  // the frontal cascade's count
    EXPECT_EQ(my->yaw_mean_shape.inq_no_points(), 1u);
    EXPECT_EQ(my->yaw_dim_reds.size(), 1u);
    EXPECT_EQ(my->yaw_regressors.size(), 1u);
    EXPECT_EQ(my->yaw_feature_sets.size(), 1u);
    // Sparseness is not taken from the yaw regressors either: without a frontal regressor the
    // answer is false.
    EXPECT_FALSE(my->inq_is_sparse());

    const auto up = load("updater.bin");
    ASSERT_EQ(up.size(), 1u);
    const auto* u = dynamic_cast<const VCascadedRegressionModelUpdater*>(up[0].get());
    ASSERT_NE(u, nullptr);
    // 1.3 has no exact binary form; as a float it would be about 1.29999995. Equality therefore
    // requires the scale to be kept in double precision from file to getter.
    EXPECT_EQ(u->inq_rect_scale(), 1.3);
    EXPECT_EQ(u->inq_crop_size(), 72u);
    EXPECT_EQ(u->inq_max_itr(), 2u);
    // The updater holds a list of lists, one inner list per stage, and the outer lists may differ
    // in length: one stage of reductions here against two of regressors.
    ASSERT_EQ(u->stage_dim_reds.size(), 1u);
    EXPECT_TRUE(u->stage_dim_reds[0].empty());
    ASSERT_EQ(u->stage_regressors.size(), 2u);
    EXPECT_EQ(u->stage_regressors[0].size(), 1u);
    // An empty inner list still counts as a stage, so the outer size stays 2 and so does the
    // iteration count above.
    EXPECT_TRUE(u->stage_regressors[1].empty());
    EXPECT_FALSE(u->inq_is_sparse());  // four outputs
    // Stage 0 exists but its list is empty, which has to give null just as a stage beyond the end
    // does.
    EXPECT_FALSE(u->inq_dim_red(r, 0));
    EXPECT_TRUE(u->inq_features(r, 0));
    EXPECT_FALSE(u->inq_features(r, 1));
    EXPECT_FALSE(u->inq_shape_model());
}

TEST_F(CascadeModelFileTest, SequencesStopAtATypeOutsideTheKinds)
{
    // A bad type ends the reading without discarding the records before it: two models come back
    // here and one from the file with type -1, which tests the lower end of the range.
    const auto four = load("sequence_type4.bin");
    ASSERT_EQ(four.size(), 2u);
    EXPECT_EQ(four[0]->inq_model_type(), VCascadedRegressionModelBase::FRONTAL);
    EXPECT_EQ(four[1]->inq_model_type(), VCascadedRegressionModelBase::REFINER);
    const auto minus = load("sequence_type_minus1.bin");
    ASSERT_EQ(minus.size(), 1u);
    // A model without regressors is never sparse, so this also shows that the record's body was
    // read and not just its type.
    EXPECT_TRUE(minus[0]->inq_is_sparse());
}

TEST_F(CascadeModelFileTest, CutRecordsAndCountsBeyondTheFileGiveNoModel)
{
    for (const char* name : {"frontal_lists1.bin", "refiner.bin", "multiyaw.bin", "updater.bin"}) {
        const QByteArray full = visiontest::file_bytes(path(name));
        // Cuts at each of the first 48 bytes, then at every thirteenth: 0, 1, ... 47, 48, 61, 74
        // and so on. The loop ends before the full size, at which the record would be whole.
        for (int cut = 0; cut < full.size(); cut += (cut < 48 ? 1 : 13)) {
            const std::string p = dir->file("cut.bin");
            // Fatal, because after a failed write the load below would test some other content
            // than this cut.
            ASSERT_TRUE(visiontest::put_file_bytes(p, full.left(cut)));
            VFile in(p.c_str(), VFile::READ);
            // A record that ends early must give null and not a partly filled model. Cut 0, the
            // empty file, is included.
            EXPECT_FALSE(VCascadedRegressionModelFile::load_model(&in)) << name << " cut at " << cut;
        }
    }
    // Created after the loop, so that messages about the cut records do not enter the exact count
    // below.
    facepictures::WarningTexts warnings;
    EXPECT_TRUE(load("count_beyond_file.bin").empty());
    EXPECT_EQ(warnings.count_containing("does not fit the file"), 1);
    EXPECT_TRUE(VCascadedRegressionModelFile::load_models(dir->file("missing.bin").c_str()).empty());
}

TEST(CascadeModelSparseSet, MaskAndFullSet)
{
    const VArray m = VCascadedRegressionModelBase::inq_sparse_pointset_mask();
    ASSERT_EQ(m.inq_no_rows(), 49u);
    ASSERT_EQ(m.inq_no_cols(), 1u);
    const std::vector<unsigned> marked = {0, 6, 22, 23, 24, 25, 37, 38, 39, 40};
    for (unsigned i = 0; i < 49; ++i) {
        const bool on = std::find(marked.begin(), marked.end(), i) != marked.end();
        EXPECT_EQ(m.inq_data_ptr()[i], on ? 1.0 : 0.0) << i;
    }
    // Every point has its own coordinates, for example (32, 156) for point 22, so a point put back
    // at the wrong index is noticed.
    VPoint2DVec full;
    for (unsigned i = 0; i < 49; ++i)
        full.push_back(VPoint2D(10.0 + i, 200.0 - 2 * i));
    const VPoint2DVec sparse = full.inq(m);
    ASSERT_EQ(sparse.inq_no_points(), 10u);
    // The way back must use the same indices as the mask: the third sparse point returns to place
    // 22, and the 39 places without a source stay unset.
    const VPoint2DVec back = VCascadedRegressionModelBase::convert_sparse_pointset_to_full(sparse);
    ASSERT_EQ(back.inq_no_points(), 49u);
    for (unsigned i = 0; i < 49; ++i) {
        const bool on = std::find(marked.begin(), marked.end(), i) != marked.end();
        EXPECT_EQ(back[i].inq_is_set(), on) << i;
        // Coordinates are compared for the marked points alone, as an unset point makes no promise
        // about its x and y.
        if (on) {
            EXPECT_EQ(back[i].x, full[i].x);
            EXPECT_EQ(back[i].y, full[i].y);
        }
    }
    EXPECT_EQ(VCascadedRegressionModelBase::inq_no_sparse_points(), 10u);
}

TEST(CascadeModelMultiYaw, ThresholdChoosesTheCascade)
{
    VCascadedRegressionModelMultiYaw m;
    auto f = std::make_shared<VPoseIndexedFeaturesSIFT>();
    auto y = std::make_shared<VPoseIndexedFeaturesSIFT>();
    // The parts are left untrained because nothing is computed with them; the test compares
    // pointers to see which list an answer came from.
    m.feature_sets = {f};
    m.yaw_feature_sets = {y};
    m.dim_reds = {std::make_shared<VDimRedPCA>()};
    m.yaw_dim_reds = {std::make_shared<VDimRedPCA>()};
    m.regressors = {std::make_shared<VRegressMultiLinearLeastSquares>()};
    m.yaw_regressors = {std::make_shared<VRegressMultiLinearLeastSquares>()};
    struct Case {
        double yaw;
        bool second;
    };
    // The limit belongs to the first cascade: a yaw of 0.35 of either sign keeps it, and 0.3500001
    // switches. The sign itself does not matter, so -2.0 switches too.
    for (const Case c : {Case{0.0, false}, Case{0.35, false}, Case{-0.35, false}, Case{0.3500001, true},
                         Case{-0.3500001, true}, Case{-2.0, true}}) {
        VCascadedRegressionResult r;
        r.yaw = c.yaw;
        EXPECT_EQ(m.inq_uses_yaw_cascade(r), c.second) << c.yaw;
        // All three getters must agree with inq_uses_yaw_cascade, otherwise descriptors of one
        // cascade would reach the reduction or regressor of the other.
        EXPECT_EQ(m.inq_features(r, 0), c.second ? y : f) << c.yaw;
        EXPECT_EQ(m.inq_dim_red(r, 0), c.second ? m.yaw_dim_reds[0] : m.dim_reds[0]) << c.yaw;
        EXPECT_EQ(m.inq_regressors(r, 0, nullptr)[0], c.second ? m.yaw_regressors[0] : m.regressors[0]) << c.yaw;
    }
}

}  // namespace

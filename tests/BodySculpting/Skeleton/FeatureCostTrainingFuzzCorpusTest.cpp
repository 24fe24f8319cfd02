// The seeds of the feature cost's training-file harness, and every finding
// kept so far, go through its readers on every test run; an inconsistency
// aborts. The seeds are what our writers produce: body-model collections
// with their pictures and image indices (their curves to single precision),
// and project-folder files of a picture and sixteen joints (byte for byte).
#include "fuzz/fuzz_feature_cost_training.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModels.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// A small picture of a bright band on a dark ground.
VImage picture(unsigned int rows, unsigned int cols, unsigned int layers)
{
    VImage im(rows, cols, layers);
    for (unsigned int l = 0; l < layers; ++l)
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned int c = 0; c < cols; ++c)
                im.set(r, c, l, static_cast<unsigned char>(c > cols / 3 && c < cols / 2 ? 200 + 10 * l : 20 + r));
    return im;
}

// Two people scaled into an 80 x 70 picture, the second one's right lower
// arm hidden over its first half.
std::unique_ptr<BodyModels> full_models(bool hidden)
{
    auto all = std::make_unique<BodyModels>();
    BodyModels& models = *all;
    for (int i = 0; i < 2; ++i) {
        std::vector<VPoint2D> p = bodytest::standing_points();
        for (VPoint2D& q : p)
            q = VPoint2D(q.x / 10.0 + 20.0 * i, q.y / 10.0);
        models.push_back(bodytest::table_model(SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p))).release());
        for (BodyCurveSet* set : models.inq_body_model(i)->inq_curve_sets())
            for (BodyCurve* c : set->inq_curves())
                c->reset_visibility_partition();
    }
    if (hidden) {
        BodyCurve* arm = models.inq_body_model(1)->inq_curve("right_lower_arm", true);
        arm->visibility = VPartition(true);
        arm->visibility.set_negative_region(0.0, 0.5 * arm->inq_no_splines());
    }
    return all;
}

// The collection's file: the models, one picture, both people's picture
// index.
QByteArray full_bytes(const BodyModels& models, const std::string& path)
{
    {
        VFile f(VString(path.c_str()), VFile::WRITE);
        EXPECT_TRUE(models.write_binary(f) && f.write(std::vector<VImage>{picture(70, 80, 3)}) &&
                    f.write(std::vector<unsigned int>{0, 0}) && f.flush());
    }
    return visiontest::file_bytes(path);
}

QByteArray project_bytes(unsigned int layers, const std::string& path)
{
    std::vector<VPoint2D> p = bodytest::standing_points();
    for (VPoint2D& q : p)
        q = VPoint2D(q.x / 10.0, q.y / 10.0);
    {
        VFile f(VString(path.c_str()), VFile::WRITE);
        EXPECT_TRUE(f.write(picture(70, 40, layers)) && f.write(VPoint2DVec(p)) && f.flush());
    }
    return visiontest::file_bytes(path);
}

QByteArray with_selector(char selector, const QByteArray& bytes)
{
    return QByteArray(1, selector) + bytes;
}

std::vector<std::pair<std::string, QByteArray>> seeds(const kytest::ScratchDir& dir)
{
    return {
        {"full_two_people", with_selector(0, full_bytes(*full_models(false), dir.file("full.bin")))},
        {"full_hidden_arm", with_selector(2, full_bytes(*full_models(true), dir.file("hidden.bin")))},
        {"project_grey", with_selector(1, project_bytes(1, dir.file("grey.bin")))},
        {"project_colour", with_selector(3, project_bytes(3, dir.file("colour.bin")))},
    };
}

}  // namespace

TEST(FeatureCostTrainingFuzzCorpus, SeedsAndFindingsReadSafely)
{
    const int files = visiontest::replay_fuzz_inputs_through_file("fuzz_feature_cost_training",
                                                                  fuzz_feature_cost_training_one);
    EXPECT_GE(files, 4);
}

TEST(FeatureCostTrainingFuzzCorpus, SeedsAreOurWritersOutput)
{
    kytest::ScratchDir dir;
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_feature_cost_training/";
    for (const auto& s : seeds(dir)) {
        SCOPED_TRACE(s.first);
        const QByteArray seed = visiontest::file_bytes(corpus + s.first);
        if (s.first.rfind("project_", 0) == 0) {
            EXPECT_EQ(seed, s.second);
            continue;
        }
        // The collections' curves come from spline solves: the seeds hold
        // the writer's records (the same layout, so the same length) and the
        // test people's curves within single precision, not the solver's
        // rounding.
        EXPECT_EQ(seed.size(), s.second.size());
        const std::string file = dir.file("seed_models.bin");
        ASSERT_TRUE(visiontest::put_file_bytes(file, seed.mid(1)));
        BodyModels read;
        {
            visiontest::Messages quiet;
            VFile f(VString(file.c_str()), VFile::READ);
            ASSERT_TRUE(read.read_binary(f, true, 1000000));
        }
        const auto want = full_models(s.first == "full_hidden_arm");
        ASSERT_EQ(read.inq_no_body_models(), want->inq_no_body_models());
        for (unsigned int i = 0; i < want->inq_no_body_models(); ++i)
            bodytest::expect_same_curve_layout(*want->inq_body_model(i), *read.inq_body_model(i));
    }
    // The seeds read back: two people of the collection over one picture,
    // the hidden arm's elbow excluded; the project file's sixteen joints.
    fuzz_feature_cost_training_detail::BrightCost cost{VImage()};
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("f.bin"), visiontest::file_bytes(corpus + "full_hidden_arm").mid(1)));
    ASSERT_TRUE(cost.load_training_data_full(VString(dir.file("f.bin").c_str())));
    ASSERT_EQ(cost.inq_no_training_examples(), 2u);
    EXPECT_EQ(cost.inq_training_exclusion_masks()[1].inq_data_ptr()[7], 1.0);
    EXPECT_EQ(cost.inq_training_exclusion_masks()[0].inq_data_ptr()[7], 0.0);
}

// The seeds of the regressor and classifier model harnesses, and every
// finding kept so far, go through their readers on every test run; an
// inconsistency aborts. The seeds hold what our writers write.
#include "fuzz/fuzz_classifier_models.h"
#include "fuzz/fuzz_regressor_models.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"

#include <gtest/gtest.h>

using namespace HLXVisionLib;

TEST(VLearningFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    // At least three inputs must be replayed; without this bound an empty or misplaced corpus
    // would pass unnoticed.
    EXPECT_GE(visiontest::replay_fuzz_inputs("fuzz_regressor_models",
                                             [&dir](const QByteArray& b) {
                                                 // QByteArray has a signed size and the harness takes
                                                 // a size_t, hence the cast. All inputs share the one
                                                 // scratch directory.
                                                 fuzz_regressor_models_one(visiontest::fuzz_bytes(b),
                                                                           static_cast<size_t>(b.size()), dir.path());
                                             }),
              3);
    EXPECT_GE(visiontest::replay_fuzz_inputs("fuzz_classifier_models",
                                             [&dir](const QByteArray& b) {
                                                 fuzz_classifier_models_one(visiontest::fuzz_bytes(b),
                                                                            static_cast<size_t>(b.size()), dir.path());
                                             }),
              3);
}

TEST(VLearningFuzzCorpus, SeedsAreReadableModels)
{
    kytest::ScratchDir dir;
    // The seeds are read from the source tree, so the test does not depend on the directory it is
    // started in.
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/";
    // A seed packs a model's XML and its side file into one input; the split puts both into the
    // scratch directory and gives back their paths as f.xml and f.side.
    auto files_of = [&dir](const std::string& seed) {
        const QByteArray b = visiontest::file_bytes(seed);
        return fuzz_learning::split_input(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size()), dir.path());
    };
    {
        const auto f = files_of(corpus + "fuzz_regressor_models/ls_double_frame.bin");
        VRegressMultiLinearLeastSquares r;
        ASSERT_TRUE(r.load(VString(f.xml.c_str())));
        EXPECT_EQ(r.inq_no_outputs(), 3u);
        // The side file of the frame is what write_params_to_xml writes.
        kytest::ScratchDir out;
        // The index becomes part of the side file's name, which is why m.xml is expected to
        // produce m_0.bin.
        r.component_index = 0;
        ASSERT_TRUE(r.save(VString(out.file("m.xml").c_str())));
        EXPECT_EQ(visiontest::file_bytes(out.file("m_0.bin")), visiontest::file_bytes(f.side));
    }
    {
        const auto f = files_of(corpus + "fuzz_regressor_models/ls_float.bin");
        VRegressMultiLinearLeastSquares r;
        // This seed is read straight from its side file, without going through the XML frame.
        VFile in(VString(f.side.c_str()), VFile::READ);
        ASSERT_TRUE(r.read(&in));
        kytest::ScratchDir out;
        {
            // The inner block closes the file before it is compared; bytes still waiting in a
            // buffer would otherwise be missing.
            VFile o(VString(out.file("w.bin").c_str()), VFile::WRITE);
            ASSERT_TRUE(r.write(&o));
        }
        EXPECT_EQ(visiontest::file_bytes(out.file("w.bin")), visiontest::file_bytes(f.side));
    }
    for (const char* name : {"lr_frame.bin", "lr_legacy.bin"}) {
        SCOPED_TRACE(name);
        const auto f = files_of(corpus + "fuzz_classifier_models/" + name);
        VClassifyLogReg lr;
        // The classifier loads the side file directly, while saving takes the XML name and puts
        // the model into the .bin of the same stem.
        ASSERT_TRUE(lr.load(VString(f.side.c_str())));
        kytest::ScratchDir out;
        ASSERT_TRUE(lr.save(VString(out.file("lr.xml").c_str())));
        EXPECT_EQ(visiontest::file_bytes(out.file("lr.bin")), visiontest::file_bytes(f.side));
        // The older loader knows the older type name only.
        std::unique_ptr<VClassifyBase> old(VClassifyBase::load_classifier(VString(f.xml.c_str())));
        // The older loader must give an object for lr_legacy.bin and null for lr_frame.bin, even
        // though load above accepts the side files of both.
        EXPECT_EQ(old != nullptr, std::string(name) == "lr_legacy.bin");
    }
}

// The ridge and nearest-neighbour seeds are models our writers write back
// byte for byte; the wrapper seeds read one regressor per parameter child.
TEST(VLearningFuzzCorpus, RidgeAndNeighbourSeedsAreReadableModels)
{
    kytest::ScratchDir dir;
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_regressor_models/";
    auto files_of = [&dir](const std::string& seed) {
        const QByteArray b = visiontest::file_bytes(seed);
        return fuzz_learning::split_input(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size()), dir.path());
    };
    const struct {
        const char* seed;
        const char* type;
        // 0 marks a regressor with a single output, which is written back and compared; another
        // value is the number of outputs a wrapper must report.
        unsigned int outputs;
    } cases[] = {{"linear_frame.bin", "VRegressLinear", 0},
                 {"knn_frame.bin", "VRegressKNN", 0},
                 {"linear_multi_frame.bin", "Linear_Multi", 2},
                 {"knn_multi_frame.bin", "KNN_Multi", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        const auto f = files_of(corpus + c.seed);
        // The loader picks the class from the file alone, so the name check that follows shows the
        // right type was chosen.
        const std::shared_ptr<VRegressBase> r = VRegressBase::load_regressor(VString(f.xml.c_str()));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->inq_sub_component_name().to_std_string(), c.type);
        ASSERT_TRUE(r->inq_trained());
        if (c.outputs > 0) {
            auto w = std::dynamic_pointer_cast<VRegressSingleToMultiBase>(r);
            ASSERT_TRUE(w);
            EXPECT_EQ(w->inq_no_outputs(), c.outputs);
            // Wrappers stop here: only their type, trained state and output count are checked, not
            // a rewritten file.
            continue;
        }
        kytest::ScratchDir out;
        ASSERT_TRUE(r->save(VString(out.file("m.xml").c_str())));
        EXPECT_EQ(visiontest::file_bytes(out.file("m.bin")), visiontest::file_bytes(f.side));
    }
    // The ridge seed's values: c = 0.5, w = (1.25, -2), residual 0.1.
    const auto f = files_of(corpus + "linear_frame.bin");
    auto lin = std::dynamic_pointer_cast<VRegressLinear>(VRegressBase::load_regressor(VString(f.xml.c_str())));
    ASSERT_TRUE(lin);
    const double x[] = {2, 1};
    // Starts at 0, so the 0.1 expected at the end can only have been written by predict.
    double second = 0;
    // 0.5 + 1.25 * 2 - 2 * 1 = 1. All terms are exact in binary, so equality is a fair test.
    EXPECT_EQ(lin->predict(VArray(x, 2, 1), &second), 0.5 + 2.5 - 2.0);
    EXPECT_EQ(second, 0.1);
}

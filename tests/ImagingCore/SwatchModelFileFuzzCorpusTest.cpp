// The seeds of the swatch model file harness, and every finding kept so
// far, go through SwatchModel::load_zd on every test run; an inconsistency
// aborts. good_two_sub_models.zd is the file tests/ImagingCore/
// swatch_model_reference.py writes for the seed 7, good_skin_model.zd the
// skin model tools/swatch_model writes; the other seeds are cut or damaged
// from the first by hand (bad_ ones are refused).
#include "fuzz/fuzz_swatch_model_file.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(SwatchModelFileFuzzCorpus, SeedsAndFindingsReadSafely)
{
    const int files = visiontest::replay_fuzz_inputs_through_file("fuzz_swatch_model_file", fuzz_swatch_model_file_one);
    EXPECT_GE(files, 6);
}

TEST(SwatchModelFileFuzzCorpus, GoodSeedsLoadAndBadSeedsAreRefused)
{
    visiontest::Messages quiet;
    int good = 0, bad = 0;
    for (const std::string& file : kytest::files_in(kytest::source_dir() + "/fuzz/corpus/fuzz_swatch_model_file")) {
        const std::string name = file.substr(file.find_last_of('/') + 1);
        SCOPED_TRACE(name);
        SwatchModel model;
        const bool ok = model.load_zd(ZFileLocation(file.c_str(), false), nullptr);
        if (name.rfind("good_", 0) == 0) {
            EXPECT_TRUE(ok);
            ++good;
        } else if (name.rfind("bad_", 0) == 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(model.inq_no_models(), 0);
            ++bad;
        }
    }
    EXPECT_EQ(good, 3);
    EXPECT_GE(bad, 4);
}

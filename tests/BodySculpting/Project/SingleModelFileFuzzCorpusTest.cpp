// The seeds of the single-model file harness, and every finding kept so
// far, go through BodyModel::read on every test run; an inconsistency
// aborts. The seeds named good_ are BodyModelWrite's files of the test
// models (good_standing: the standing person under the unit prior;
// good_shaped: the shaped person): they read, hold those models' curves
// within single precision (spline solves make them) and what was read
// writes back to the seed's own bytes; the bad_ seeds are refused.
#include "fuzz/fuzz_single_model_file.h"

#include "BodySculpting/Project/BodyModelWrite.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>

using namespace BodySculpting;

namespace {

ZFileLocation location(const std::string& path)
{
    return ZFileLocation(QString::fromStdString(path), false);
}

}  // namespace

TEST(SingleModelFileFuzzCorpus, SeedsAndFindingsReadSafely)
{
    const int files = visiontest::replay_fuzz_inputs_through_file("fuzz_single_model_file", fuzz_single_model_file_one);
    EXPECT_GE(files, 6);
}

TEST(SingleModelFileFuzzCorpus, GoodSeedsHoldTheTestModelsAndWriteBackAndBadSeedsAreRefused)
{
    kytest::ScratchDir dir;
    const std::string scratch = dir.file("written.kym");
    visiontest::Messages quiet;
    int good = 0, bad = 0;
    for (const std::string& file : kytest::files_in(kytest::source_dir() + "/fuzz/corpus/fuzz_single_model_file")) {
        const std::string name = file.substr(file.find_last_of('/') + 1);
        SCOPED_TRACE(name);
        auto target = bodytest::standing_model();
        const bool ok = target->read(location(file));
        if (name.rfind("good_", 0) == 0) {
            EXPECT_TRUE(ok);
            const auto want = name.find("shaped") != std::string::npos ? bodytest::shaped_model()
                                                                       : bodytest::standing_model();
            bodytest::expect_same_curve_layout(*want, *target);
            ASSERT_TRUE(BodyModelWrite(target.get()).write(location(scratch)));
            EXPECT_EQ(visiontest::file_bytes(file), visiontest::file_bytes(scratch));
            ++good;
        } else if (name.rfind("bad_", 0) == 0) {
            EXPECT_FALSE(ok);
            ++bad;
        }
    }
    EXPECT_GE(good, 2);
    EXPECT_GE(bad, 4);
}

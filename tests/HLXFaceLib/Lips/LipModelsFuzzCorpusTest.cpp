// The lip model harness's seeds and findings, and damaged copies of every
// valid lip finder file (cut, byte-flipped, counts raised), go through the
// harness on every test run: init answers without crashing and an engine
// that accepts its files still refines a mouth.
#include "fuzz/fuzz_lip_models.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(LipModelsFuzzCorpus, SeedsAndFindingsReadSafely)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_lip_models", [&dir](const QByteArray& bytes) {
        fuzz_lip_models_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()), dir.path());
    });
    EXPECT_GE(files, 3);
}

TEST(LipModelsFuzzCorpus, DamagedCopiesOfEveryFile)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    const auto& valid = fuzz_lip_models_detail::valid_files(dir.path());
    const std::vector<std::string> names = fuzz_lip_models_detail::file_names();
    ASSERT_EQ(names.size(), 8u);
    auto run = [&](unsigned int which, const std::string& bytes) {
        std::string input(1, static_cast<char>(which));
        input += bytes;
        fuzz_lip_models_one(reinterpret_cast<const uint8_t*>(input.data()), input.size(), dir.path());
    };
    for (unsigned int k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k]);
        const std::string& good = valid.at(names[k]);
        ASSERT_GT(good.size(), 8u);
        // The valid file itself: the engine accepts the set.
        run(k, good);
        HLXFaceLib::VLipFinder finder(100, 80);
        EXPECT_TRUE(finder.init(HLXVisionLib::VString(dir.path())));
        for (const size_t at : {size_t(4), good.size() / 2}) {
            run(k, good.substr(0, at));
            std::string flipped = good;
            flipped[at] = static_cast<char>(flipped[at] ^ 0x5a);
            run(k, flipped);
            std::string counted = good;
            for (size_t i = at; i < at + 4 && i < counted.size(); ++i)
                counted[i] = static_cast<char>(0x7f);
            run(k, counted);
        }
    }
}

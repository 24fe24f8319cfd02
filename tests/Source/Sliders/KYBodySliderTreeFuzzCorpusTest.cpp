// The seeds of the slider-tree fuzz harness, and every finding kept so far,
// go through its checks on every test run; an inconsistency aborts. The
// good_ seeds are the stored golden tree and the whole named set over a
// full-length shape vector, written from the test fixtures: they read, and
// are exactly what those trees write now. The bad_ seeds are refused.
#include "fuzz/fuzz_slider_tree.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/Source/Sliders/SliderTestSupport.h"
#include "tests/Source/Sliders/SliderTreeFixtures.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <memory>
#include <string>

TEST(KYBodySliderTreeFuzzCorpus, SeedsAndFindingsReadSafely)
{
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_slider_tree", [](const QByteArray& bytes) {
        fuzz_slider_tree_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()));
    });
    EXPECT_GE(files, 8);
    // The empty object of a shape mode without a tree, too.
    fuzz_slider_tree_one(nullptr, 0);
}

TEST(KYBodySliderTreeFuzzCorpus, GoodSeedsAreTheFixtureTreesAndBadSeedsAreRefused)
{
    visiontest::Messages quiet;
    int good = 0, bad = 0;
    for (const std::string& file : kytest::files_in(kytest::source_dir() + "/fuzz/corpus/fuzz_slider_tree")) {
        const std::string name = file.substr(file.find_last_of('/') + 1);
        SCOPED_TRACE(name);
        const QByteArray bytes = visiontest::file_bytes(file);
        bool ok = false;
        const std::unique_ptr<KYBodySliderBase> tree = slidertest::read_tree(bytes, &ok);
        if (name.rfind("good_", 0) == 0) {
            ASSERT_NE(tree, nullptr);
            EXPECT_TRUE(ok);
            const std::unique_ptr<KYBodySliderBase> fixture =
                name == "good_full" ? slidertest::full_tree(nullptr) : slidertest::golden_tree(nullptr);
            EXPECT_EQ(bytes, slidertest::tree_bytes(fixture.get()));
            slidertest::expect_same_tree(*fixture, *tree);
            ++good;
        } else if (name.rfind("bad_", 0) == 0) {
            EXPECT_EQ(tree, nullptr);
            EXPECT_FALSE(ok);
            ++bad;
        }
    }
    EXPECT_EQ(good, 2);
    EXPECT_GE(bad, 6);
}

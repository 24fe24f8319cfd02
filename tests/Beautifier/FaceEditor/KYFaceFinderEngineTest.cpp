// The face editor's one face-finder engine: started on a folder it is made
// and initialised there; a second start replaces it; every thread that asks
// gets the same engine once it is initialised.
#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"

#include "HLXFaceLib/FaceFinder/FaceClassifierStep.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "tests/Beautifier/RealFaceEngineSupport.h"
#include "tests/ChildProcessSupport.h"
#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

TEST(KYFaceFinderEngine, StartedOnAFolderAndReplacedByTheNextStart)
{
    kytest::ScratchDir first, second;
    KYFaceFinderEngine::start(HLXVisionLib::VString(first.path()));
    EXPECT_EQ(KYFaceFinderEngine::inq_data_folder().to_std_string(), first.path());
    const auto a = KYFaceFinderEngine::inq_engine();
    ASSERT_TRUE(a);
    // Initialised (on a folder without models: failed), never still pending.
    EXPECT_EQ(a->inq_init_status(), 2);
    EXPECT_EQ(HLXVisionLib::VString(a->inq_data_folder()).to_std_string(), first.path());

    KYFaceFinderEngine::start(HLXVisionLib::VString(second.path()));
    std::vector<std::future<std::shared_ptr<HLXFaceLib::VFaceFinderBase>>> asks;
    for (int i = 0; i < 4; ++i)
        asks.push_back(std::async(std::launch::async, [] { return KYFaceFinderEngine::inq_engine(); }));
    const auto b = KYFaceFinderEngine::inq_engine();
    ASSERT_TRUE(b);
    EXPECT_NE(b.get(), a.get());
    EXPECT_EQ(HLXVisionLib::VString(b->inq_data_folder()).to_std_string(), second.path());
    for (auto& f : asks)
        EXPECT_EQ(f.get().get(), b.get());
    EXPECT_NE(b->inq_init_status(), 1);
    KYFaceFinderEngine::start(HLXVisionLib::VString(kytest::data_dir()));
}

namespace {

using kytest::thread_count;

using Child = kytest::ChildTest;

}  // namespace

// A process that returns while the engine is still being made (the program
// quitting in its first moments) ends cleanly: the initialisation is waited
// for before static destruction, and the engine goes while OpenCV is whole.
// Children end at waits spread over the initialisation, four at a time.
TEST(KYFaceFinderEngine, AProcessEndingWhileTheEngineIsMadeEndsCleanly)
{
    const std::string data = kytest::data_dir();
    const std::string missing = realface::missing_data(data);
    KYTEST_REQUIRE(missing.empty(), missing);
    if (const char* wait_us = std::getenv("KY_FACE_ENGINE_CHILD_WAIT_US")) {
        KYFaceFinderEngine::start(HLXVisionLib::VString(data));
        std::this_thread::sleep_for(std::chrono::microseconds(std::atoi(wait_us)));
        return;
    }
    // How long the making takes here, for the spread of the waits.
    const auto t0 = std::chrono::steady_clock::now();
    KYFaceFinderEngine::start(HLXVisionLib::VString(data));
    ASSERT_TRUE(KYFaceFinderEngine::inq_engine());
    const long long making_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    const int runs = 24;
    std::string failures;
    const char* const self = "KYFaceFinderEngine.AProcessEndingWhileTheEngineIsMadeEndsCleanly";
    const int clean =
        kytest::run_children_at_random_waits(self, "KY_FACE_ENGINE_CHILD_WAIT_US", making_us, 20270103u, runs, 4,
                                             &failures);
    EXPECT_EQ(clean, runs) << "the making took " << making_us << " us here\n" << failures;
    std::printf("the making took %lld us here\n", making_us);
}

// The program's own end (in a child: it holds for the rest of the process).
// It waits for the thread making the engine and lets the engine and the
// classifiers go; a start afterwards starts nothing, and the engine asked
// for is null.
TEST(KYFaceFinderEngine, TheEndWaitsForTheThreadAndNothingStartsAfterIt)
{
    const std::string data = kytest::data_dir();
    const std::string missing = realface::missing_data(data);
    KYTEST_REQUIRE(missing.empty(), missing);
    if (std::getenv("KY_FACE_ENGINE_CHILD_ENDS")) {
        // The engine of an earlier start, with its thread gone.
        kytest::ScratchDir empty;
        KYFaceFinderEngine::start(HLXVisionLib::VString(empty.path()));
        ASSERT_TRUE(KYFaceFinderEngine::inq_engine());
        KYFaceFinderEngine::start(HLXVisionLib::VString(data));
        std::weak_ptr<HLXFaceLib::VFaceFinderBase> engine = KYFaceFinderEngine::inq_engine();
        std::weak_ptr<HLXFaceLib::FaceClassifierStep> classifiers = KYFaceFinderEngine::inq_classifier_step();
        ASSERT_FALSE(engine.expired());
        ASSERT_FALSE(classifiers.expired());
        const int threads_at_start = thread_count();

        // A start ended at once: the end waits for its making.
        KYFaceFinderEngine::start(HLXVisionLib::VString(data));
        EXPECT_GT(thread_count(), threads_at_start);
        KYFaceFinderEngine::end();
        EXPECT_EQ(thread_count(), threads_at_start);
        EXPECT_TRUE(engine.expired()) << "the engine outlives the end";
        EXPECT_TRUE(classifiers.expired()) << "the classifiers outlive the end";

        KYFaceFinderEngine::start(HLXVisionLib::VString(empty.path()));
        EXPECT_EQ(thread_count(), threads_at_start);
        EXPECT_EQ(KYFaceFinderEngine::inq_data_folder().to_std_string(), data);
        EXPECT_FALSE(KYFaceFinderEngine::inq_engine());
        EXPECT_FALSE(KYFaceFinderEngine::inq_classifier_step());
        EXPECT_EQ(KYFaceFinderEngine::inq_classifier_thread(), std::thread::id());
        EXPECT_EQ(thread_count(), threads_at_start);
        KYFaceFinderEngine::end();
        return;
    }
    Child child;
    child.start("KYFaceFinderEngine.TheEndWaitsForTheThreadAndNothingStartsAfterIt",
                {{"KY_FACE_ENGINE_CHILD_ENDS", "1"}});
    std::string output;
    EXPECT_EQ(child.finish(&output), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

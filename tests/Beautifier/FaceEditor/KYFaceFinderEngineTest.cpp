// The face editor's one face-finder engine: started on a folder it is made
// and initialised there; a second start replaces it; every thread that asks
// gets the same engine once it is initialised.
#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"

#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <future>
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

// Every test starts from the same state of the vision library's generator.
// Unseeded, it is seeded from the clock, and a test whose verdict hangs on
// the draws (a clustering's random start, a sampled subset) would pass or
// fail from run to run; seeded at each test's start, a run repeats whether
// the test runs alone, as ctest runs it, or after others in one process.
#include "HLXVisionLib/Base/VRandom.h"

#include <gtest/gtest.h>

namespace {

class SeedEachTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { HLXVisionLib::VSRand(1); }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SeedEachTest);
    return true;
}();

}  // namespace

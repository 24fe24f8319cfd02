// Every test starts from the same state of the vision library's generator.
// Unseeded, it is seeded from the clock, and a test whose verdict hangs on
// the draws (a clustering's random start, a sampled subset) would pass or
// fail from run to run; seeded at each test's start, a run repeats whether
// the test runs alone, as ctest runs it, or after others in one process.
// KY_TEST_SEED=<n> runs the tests from another seed (to see whether a
// verdict holds beyond the one seed).
#include "HLXVisionLib/Base/VRandom.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class SeedEachTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { HLXVisionLib::VSRand(seed); }

    const int seed = std::getenv("KY_TEST_SEED") ? std::atoi(std::getenv("KY_TEST_SEED")) : 1;
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SeedEachTest);
    return true;
}();

}  // namespace

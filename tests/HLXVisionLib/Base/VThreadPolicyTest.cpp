#include "HLXVisionLib/Base/VThreadPolicy.h"

#include <gtest/gtest.h>

#include <omp.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace HLXVisionLib;

namespace {

double process_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec * 1e-6;
}

TEST(VThreadPolicyTest, TeamGrowsWithWorkAndStaysWithinTheProcessThreads)
{
    const int most = omp_get_max_threads();
    for (long long work : {-5LL, 0LL, 1LL, 1000LL, VParallelMinWork - 1})
        EXPECT_EQ(VParallelTeam(work), 1) << work;
    int previous = 1;
    for (long long work = VParallelMinWork; work < (1LL << 40); work *= 3) {
        const int team = VParallelTeam(work);
        EXPECT_GE(team, most > 1 ? 2 : 1) << work;
        EXPECT_LE(team, most) << work;
        EXPECT_GE(team, previous) << work;
        EXPECT_EQ(VParallelWorth(work), team > 1);
        previous = team;
    }
    // Enough work takes every thread of the process.
    EXPECT_EQ(VParallelTeam(1LL << 40), most);
    // A team of t costs about t wakes: 4 threads need 16 wakes' worth of work.
    if (most >= 4) {
        EXPECT_LT(VParallelTeam(16 * VParallelWakeUnits - 1), 4);
        EXPECT_EQ(VParallelTeam(16 * VParallelWakeUnits), 4);
    }
}

TEST(VThreadPolicyTest, NestedRegionsAndOneThreadProcessesRunAlone)
{
    int inner = -1;
#pragma omp parallel num_threads(2)
    {
#pragma omp single
        inner = VParallelTeam(1LL << 40);
    }
    EXPECT_EQ(inner, 1);

    const int most = omp_get_max_threads();
    omp_set_num_threads(1);
    EXPECT_EQ(VParallelTeam(1LL << 40), 1);
    EXPECT_FALSE(VParallelWorth(1LL << 40));
    omp_set_num_threads(most);
}

// The test main enters the thread policy, so idle workers of this process
// sleep: after a region, the process uses almost no processor time while
// its main thread sleeps. Spinning workers would burn milliseconds each.
TEST(VThreadPolicyTest, IdleWorkersDoNotSpin)
{
    ASSERT_TRUE(VPassiveWaitInEffect()) << "the test main did not set the passive wait policy";
    if (omp_get_max_threads() < 2)
        GTEST_SKIP() << "one thread: no workers to wait";
    std::vector<double> values(1 << 16);
    for (int round = 0; round < 3; ++round) {
#pragma omp parallel for schedule(static)
        for (int i = 0; i < static_cast<int>(values.size()); ++i)
            values[i] = std::sqrt(static_cast<double>(i + round));
        const double before = process_cpu_seconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const double idle = process_cpu_seconds() - before;
        EXPECT_LT(idle, 0.01) << "round " << round << ": idle workers used " << idle << " s";
    }
    EXPECT_DOUBLE_EQ(values[4], std::sqrt(6.0));
}

// Started without a wait policy, the test executable starts itself again
// with the passive one: the child's own check above passes.
TEST(VThreadPolicyTest, EntryStartsTheProgramAgainWithPassiveWorkers)
{
    const std::string command = "env -u OMP_WAIT_POLICY /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=VThreadPolicyTest.IdleWorkersDoNotSpin 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child) != nullptr)
        output += buffer;
    const int status = pclose(child);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// A user's own wait policy is kept: the entry returns at once.
TEST(VThreadPolicyTest, UsersPolicyIsKept)
{
    const char* before = std::getenv("OMP_WAIT_POLICY");
    const bool was_set = before != nullptr;
    const std::string saved = was_set ? before : "";
    setenv("OMP_WAIT_POLICY", "ACTIVE", 1);
    char name[] = "not-started";
    char* argv[] = {name, nullptr};
    EXPECT_TRUE(VEnterThreadPolicy(1, argv));
    EXPECT_STREQ(std::getenv("OMP_WAIT_POLICY"), "ACTIVE");
    EXPECT_FALSE(VPassiveWaitInEffect());
    if (was_set)
        setenv("OMP_WAIT_POLICY", saved.c_str(), 1);
    else
        unsetenv("OMP_WAIT_POLICY");
}

}  // namespace

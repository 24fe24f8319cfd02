#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VOpenCVThreadBackend.h"

#include "tests/HLXVisionLib/Base/LoopConcurrency.h"

#include <gtest/gtest.h>

#include <omp.h>
#include <opencv2/core/utility.hpp>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <memory>
#include <thread>
#include <set>
#include <stdexcept>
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

// Small work runs alone; work worth a team gets the process's whole team,
// always the same size, so that OpenMP keeps its workers between regions.
TEST(VThreadPolicyTest, SmallWorkRunsAloneAndLargerWorkTakesTheWholeTeam)
{
    const int most = omp_get_max_threads();
    for (long long work : {-5LL, 0LL, 1LL, 1000LL, VParallelMinWork - 1}) {
        EXPECT_EQ(VParallelTeam(work), 1) << work;
        EXPECT_FALSE(VParallelWorth(work)) << work;
    }
    for (long long work = VParallelMinWork; work < (1LL << 40); work *= 3) {
        EXPECT_EQ(VParallelTeam(work), most) << work;
        EXPECT_EQ(VParallelWorth(work), most > 1) << work;
    }
}

// Regions of changing work reuse the same workers: no thread is started
// after the first region.
TEST(VThreadPolicyTest, RegionsOfChangingWorkKeepTheirWorkers)
{
    if (omp_get_max_threads() < 2)
        GTEST_SKIP() << "one thread: no workers";
    std::vector<double> values(1 << 12);
    auto run = [&](long long work) {
        const int team = VParallelTeam(work);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
        for (int i = 0; i < static_cast<int>(values.size()); ++i)
            values[i] = std::sqrt(static_cast<double>(i) + static_cast<double>(work % 7));
    };
    auto thread_count = [] {
        FILE* status = std::fopen("/proc/self/status", "r");
        int threads = -1;
        char line[256];
        while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
            if (std::sscanf(line, "Threads: %d", &threads) == 1)
                break;
        if (status != nullptr)
            std::fclose(status);
        return threads;
    };
    run(1LL << 30);
    const int after_first = thread_count();
    ASSERT_GT(after_first, 0);
    for (long long work : {VParallelMinWork, 3 * VParallelMinWork, 17 * VParallelMinWork, 1000LL, 1LL << 30,
                           5 * VParallelMinWork}) {
        run(work);
        EXPECT_EQ(thread_count(), after_first) << work;
    }
    EXPECT_DOUBLE_EQ(values[9], std::sqrt(9.0 + static_cast<double>((5 * VParallelMinWork) % 7)));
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

// The vision library installs the product's backend as the program loads:
// OpenCV's loops run on it, and it answers OpenCV's thread queries.
TEST(VThreadPolicyTest, OpenCVLoopsRunOnTheProductsBackend)
{
    ASSERT_TRUE(VOpenCVThreadBackend::s_inq_installed());
    EXPECT_TRUE(VOpenCVThreadBackend::s_install());
    const int most = std::max(1, omp_get_max_threads());
    EXPECT_EQ(cv::getNumThreads(), most);
    int outside = -2;
    cv::parallel_for_(cv::Range(0, 1), [&](const cv::Range&) { outside = cv::getThreadNum(); });
    EXPECT_EQ(outside, 0);
    if (most < 2)
        GTEST_SKIP() << "one thread: no team";
    // The stripes run in OpenMP regions of the caller's team, and OpenCV's
    // thread numbers are OpenMP's.
    std::atomic<int> in_region{0}, numbered{0};
    cv::parallel_for_(cv::Range(0, 64), [&](const cv::Range& r) {
        in_region += omp_in_parallel() ? r.end - r.start : 0;
        numbered += cv::getThreadNum() == omp_get_thread_num() && omp_get_num_threads() == most ? r.end - r.start : 0;
    });
    EXPECT_EQ(in_region.load(), 64);
    EXPECT_EQ(numbered.load(), 64);
}

// A loop worth a team runs on the process's whole team; cv::setNumThreads
// bounds it (0 and 1 run every loop on the caller's thread).
TEST(VThreadPolicyTest, OpenCVLoopsTakeTheTeamAndTheLimitGivenToOpenCV)
{
    const int most = std::max(1, omp_get_max_threads());
    if (most < 3)
        GTEST_SKIP() << "fewer than three threads";
    EXPECT_EQ(visiontest::stripes_at_once(most), most);
    const int saved = cv::getNumThreads();
    struct Case {
        int set, team;
    };
    for (const Case c : {Case{3, 3}, Case{1, 1}, Case{0, 1}, Case{most + 5, most}, Case{-1, most}}) {
        cv::setNumThreads(c.set);
        EXPECT_EQ(cv::getNumThreads(), c.team) << c.set;
        EXPECT_EQ(visiontest::stripes_at_once(c.team), c.team) << c.set;
    }
    cv::setNumThreads(saved);
    EXPECT_EQ(cv::getNumThreads(), saved);
}

// Inside a scope, the calling thread's OpenMP and OpenCV loops run on it;
// another thread keeps its teams meanwhile, and the scope ends with the
// outermost one.
TEST(VThreadPolicyTest, CallingThreadScopeKeepsItsChoiceToItsThread)
{
    const int most = std::max(1, omp_get_max_threads());
    if (most < 2)
        GTEST_SKIP() << "one thread";
    EXPECT_FALSE(VCallingThreadOnly::s_inq_active());
    std::atomic<int> phase{0};
    int other_team = -1, other_at_once = -1, other_opencv = -1;
    bool other_active = true;
    std::thread other([&] {
        while (phase.load() != 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        other_active = VCallingThreadOnly::s_inq_active();
        other_team = VParallelTeam(1LL << 40);
        other_opencv = cv::getNumThreads();
        other_at_once = visiontest::stripes_at_once(most);
        phase = 2;
    });
    {
        const VCallingThreadOnly alone;
        {
            const VCallingThreadOnly inner;
            EXPECT_TRUE(VCallingThreadOnly::s_inq_active());
        }
        EXPECT_TRUE(VCallingThreadOnly::s_inq_active());
        EXPECT_EQ(VParallelTeam(1LL << 40), 1);
        EXPECT_FALSE(VParallelWorth(1LL << 40));
        EXPECT_EQ(cv::getNumThreads(), 1);
        EXPECT_EQ(visiontest::stripes_at_once(most), 1);
        std::set<std::thread::id> ids;
        cv::parallel_for_(cv::Range(0, 64), [&](const cv::Range&) { ids.insert(std::this_thread::get_id()); });
        EXPECT_EQ(ids.size(), 1u);
        EXPECT_EQ(*ids.begin(), std::this_thread::get_id());
        int calls = 0;
        cv::Range whole;
        VOpenCVThreadBackend::s_parallel_for(cv::Range(3, 40), [&](const cv::Range& r) {
            ++calls;
            whole = r;
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(whole, cv::Range(3, 40));
        // The other thread asks while this scope is open.
        phase = 1;
        while (phase.load() != 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    other.join();
    EXPECT_FALSE(other_active);
    EXPECT_EQ(other_team, most);
    EXPECT_EQ(other_opencv, most);
    EXPECT_EQ(other_at_once, most);
    EXPECT_FALSE(VCallingThreadOnly::s_inq_active());
    EXPECT_EQ(VParallelTeam(1LL << 40), most);
    EXPECT_EQ(visiontest::stripes_at_once(most), most);
}

// Inside a OneThreadAsTeam scope the calling thread's OpenCV loops run on it
// while OpenCV reads the scope's team; scopes nest, and another thread
// keeps its own count and team meanwhile.
TEST(VThreadPolicyTest, OneThreadAsTeamRunsLoopsAloneAndReadsTheTeam)
{
    const int most = std::max(1, omp_get_max_threads());
    if (most < 2)
        GTEST_SKIP() << "one thread";
    using AsTeam = VOpenCVThreadBackend::OneThreadAsTeam;
    EXPECT_EQ(AsTeam::s_inq_team(), 0);
    std::atomic<int> phase{0};
    int other_opencv = -1, other_at_once = -1;
    std::thread other([&] {
        while (phase.load() != 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        other_opencv = cv::getNumThreads();
        other_at_once = visiontest::stripes_at_once(most);
        phase = 2;
    });
    {
        const AsTeam as_three(3);
        EXPECT_EQ(cv::getNumThreads(), 3);
        EXPECT_EQ(visiontest::stripes_at_once(2), 1);
        std::set<std::thread::id> ids;
        std::atomic<int> hits{0};
        cv::parallel_for_(cv::Range(0, 64), [&](const cv::Range& r) {
            ids.insert(std::this_thread::get_id());
            hits += r.end - r.start;
        });
        EXPECT_EQ(hits.load(), 64);
        EXPECT_EQ(ids.size(), 1u);
        EXPECT_EQ(*ids.begin(), std::this_thread::get_id());
        int calls = 0;
        VOpenCVThreadBackend::s_parallel_for(cv::Range(5, 30), [&](const cv::Range& r) {
            ++calls;
            EXPECT_EQ(r, cv::Range(5, 30));
        });
        EXPECT_EQ(calls, 1);
        {
            const AsTeam as_seven(7);
            EXPECT_EQ(cv::getNumThreads(), 7);
            const AsTeam as_none(0);
            EXPECT_EQ(cv::getNumThreads(), 1);
        }
        EXPECT_EQ(cv::getNumThreads(), 3);
        // OpenMP regions keep their own rule.
        EXPECT_EQ(VParallelTeam(1LL << 40), most);
        phase = 1;
        while (phase.load() != 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    other.join();
    EXPECT_EQ(other_opencv, most);
    EXPECT_EQ(other_at_once, most);
    EXPECT_EQ(AsTeam::s_inq_team(), 0);
    EXPECT_EQ(cv::getNumThreads(), most);
    EXPECT_EQ(visiontest::stripes_at_once(most), most);
}

// Every stripe runs once, on any team; an exception thrown in a stripe
// comes out of the loop.
TEST(VThreadPolicyTest, OpenCVLoopsRunEveryStripeOnceAndPassOnExceptions)
{
    for (const bool alone : {false, true}) {
        std::unique_ptr<VCallingThreadOnly> scope(alone ? new VCallingThreadOnly : nullptr);
        std::vector<std::atomic<int>> hits(1000);
        cv::parallel_for_(cv::Range(0, 1000), [&](const cv::Range& r) {
            for (int i = r.start; i < r.end; ++i)
                ++hits[i];
        });
        int wrong = 0;
        for (const std::atomic<int>& h : hits)
            wrong += h.load() != 1;
        EXPECT_EQ(wrong, 0) << alone;
        bool thrown = false;
        try {
            cv::parallel_for_(cv::Range(0, 50), [&](const cv::Range& r) {
                if (r.start <= 17 && 17 < r.end)
                    throw std::runtime_error("stripe 17");
            });
        } catch (const std::exception& e) {
            thrown = std::string(e.what()).find("stripe 17") != std::string::npos;
        }
        EXPECT_TRUE(thrown) << alone;
    }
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

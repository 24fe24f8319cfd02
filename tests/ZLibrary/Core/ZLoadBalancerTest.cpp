#include "ZLibrary/Core/ZLoadBalancer.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "tests/ZLibrary/Core/WarnSinkTestSupport.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using kycoretest::SinkGuard;
using kycoretest::WarnSink;

// Works through the band [first, last), sleeping cost_us per index, and
// counts the indices it visited.
class BandThread : public QThread
{
public:
    BandThread(int first, int last, int cost_us, std::atomic<int>* visited)
        : first(first), last(last), cost_us(cost_us), visited(visited)
    {
    }

protected:
    void run() override
    {
        for (int i = first; i < last; ++i) {
            if (cost_us > 0)
                QThread::usleep(static_cast<unsigned long>(cost_us));
            visited->fetch_add(1);
        }
    }

private:
    int first, last, cost_us;
    std::atomic<int>* visited;
};

std::vector<int> parts_of(const ZLoadBalancer& lb)
{
    std::vector<int> p;
    for (int i = 0; i <= lb.inq_n_threads(); ++i)
        p.push_back(lb.inq_part(i));
    return p;
}

double weight_sum(const ZLoadBalancer& lb)
{
    double s = 0.0;
    for (int m = 0; m < lb.inq_n_bins(); ++m)
        s += lb.inq_weights()[m];
    return s;
}

// One run with threads of the given per-index costs; returns the visits.
int run_once(ZLoadBalancer& lb, const std::vector<int>& cost_us)
{
    std::atomic<int> visited{0};
    std::vector<std::unique_ptr<BandThread>> threads;
    std::vector<QThread*> raw;
    for (int i = 0; i < lb.inq_n_threads(); ++i) {
        threads.emplace_back(new BandThread(lb.inq_part(i), lb.inq_part(i + 1), cost_us[static_cast<size_t>(i)],
                                            &visited));
        raw.push_back(threads.back().get());
    }
    lb.run_threads(raw.data());
    for (auto& t : threads)
        EXPECT_TRUE(t->isFinished());
    return visited.load();
}

}  // namespace

TEST(ZLoadBalancer, BinsAreRaisedToEightPerThread)
{
    struct Case {
        int threads, bins, expected_bins;
    };
    const Case cases[] = {{4, 10, 32}, {2, 100, 100}, {1, 0, 8}, {3, 24, 24}, {3, 23, 24}};
    for (const Case& c : cases) {
        ZLoadBalancer lb(c.threads, c.bins);
        EXPECT_EQ(lb.inq_n_threads(), c.threads);
        EXPECT_EQ(lb.inq_n_bins(), c.expected_bins);
        EXPECT_EQ(lb.inq_weights().inq_size(), c.expected_bins);
        EXPECT_EQ(lb.inq_parts().inq_size(), c.threads + 1);
    }
}

TEST(ZLoadBalancer, ResetGivesEqualBandsAndUniformWeights)
{
    ZLoadBalancer lb(4, 10);
    lb.reset(100);
    EXPECT_EQ(parts_of(lb), (std::vector<int>{0, 25, 50, 75, 100}));
    for (int m = 0; m < lb.inq_n_bins(); ++m)
        EXPECT_DOUBLE_EQ(lb.inq_weights()[m], 1.0 / 32);
    lb.reset(103);
    EXPECT_EQ(parts_of(lb), (std::vector<int>{0, 25, 51, 77, 103}));
    lb.reset(3);
    EXPECT_EQ(parts_of(lb), (std::vector<int>{0, 0, 1, 2, 3}));
}

TEST(ZLoadBalancer, ResetOfLargeRangeDoesNotOverflow)
{
    ZLoadBalancer lb(16, 16);
    lb.reset(2000000000);
    EXPECT_EQ(lb.inq_part(8), 1000000000);
    EXPECT_EQ(lb.inq_part(16), 2000000000);
    EXPECT_EQ(lb.inq_part(15), 1875000000);
}

TEST(ZLoadBalancer, EqualCostPerIndexKeepsBoundaries)
{
    ZLoadBalancer lb(4, 10);
    lb.reset(103);
    const int times[4] = {25, 26, 26, 26};
    lb.update_from_times(times);
    EXPECT_EQ(parts_of(lb), (std::vector<int>{0, 25, 51, 77, 103}));
    EXPECT_NEAR(weight_sum(lb), 1.0, 1e-12);
}

TEST(ZLoadBalancer, SlowBandLosesAboutHalfTheCorrection)
{
    // Two threads, 16 bins: the first band costs 2 per index, the second 1.
    ZLoadBalancer two(2, 2);
    two.reset(100);
    const int t2[2] = {100, 50};
    two.update_from_times(t2);
    EXPECT_EQ(parts_of(two), (std::vector<int>{0, 42, 100}));
    EXPECT_NEAR(two.inq_weights()[0], 7.0 / 96, 1e-15);
    EXPECT_NEAR(two.inq_weights()[15], 5.0 / 96, 1e-15);

    ZLoadBalancer lb(4, 10);
    lb.reset(100);
    const int t4[4] = {50, 25, 25, 25};
    lb.update_from_times(t4);
    EXPECT_EQ(parts_of(lb), (std::vector<int>{0, 19, 44, 72, 100}));
    EXPECT_NEAR(weight_sum(lb), 1.0, 1e-12);

    // The same costs again: the boundary moves on towards 100 / 7.
    const int again[4] = {2 * 19, 25, 28, 28};
    lb.update_from_times(again);
    EXPECT_EQ(parts_of(lb), (std::vector<int>{0, 16, 42, 71, 100}));
}

TEST(ZLoadBalancer, RepeatedRunsConvergeToEqualFinishingTimes)
{
    ZLoadBalancer lb(4, 16);
    lb.reset(1000);
    // Cost per index 3 in the first band, 1 elsewhere.
    for (int run = 0; run < 30; ++run) {
        int times[4];
        for (int i = 0; i < 4; ++i) {
            const int width = lb.inq_part(i + 1) - lb.inq_part(i);
            times[i] = (i == 0 ? 3 : 1) * width * 10;
        }
        lb.update_from_times(times);
    }
    // Equal finishing: 3 a = (1000 - a) / 3, a = 100.
    EXPECT_NEAR(lb.inq_part(1), 100, 10);
    EXPECT_NEAR(lb.inq_part(2), 400, 15);
    EXPECT_NEAR(lb.inq_part(3), 700, 15);
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(lb.inq_part(i), lb.inq_part(i + 1));
    EXPECT_EQ(lb.inq_part(4), 1000);
}

TEST(ZLoadBalancer, ZeroWidthBandKeepsOldState)
{
    ZLoadBalancer lb(4, 10);
    lb.reset(2);  // bands 0,0,1,1,2: two of them empty
    const std::vector<int> before = parts_of(lb);
    const int times[4] = {1, 5, 1, 5};
    lb.update_from_times(times);
    EXPECT_EQ(parts_of(lb), before);
    for (int m = 0; m < lb.inq_n_bins(); ++m)
        EXPECT_DOUBLE_EQ(lb.inq_weights()[m], 1.0 / 32);
}

TEST(ZLoadBalancer, NoTimesAtAllKeepsOldState)
{
    ZLoadBalancer lb(2, 8);
    lb.reset(50);
    const int times[2] = {0, 0};
    lb.update_from_times(times);
    EXPECT_EQ(parts_of(lb), (std::vector<int>{0, 25, 50}));
    for (int m = 0; m < lb.inq_n_bins(); ++m)
        EXPECT_FALSE(std::isnan(lb.inq_weights()[m]));
}

TEST(ZLoadBalancer, RunThreadsRunsEveryBandAndRecordsTimes)
{
    ZLoadBalancer lb(3, 0);
    lb.reset(30);
    std::atomic<int> visited{0};
    std::vector<std::unique_ptr<BandThread>> threads;
    std::vector<QThread*> raw;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back(new BandThread(lb.inq_part(i), lb.inq_part(i + 1), 0, &visited));
        raw.push_back(threads.back().get());
    }
    lb.run_threads(raw.data());
    EXPECT_EQ(visited.load(), 30);
    // Threads that finish within a millisecond count as 1 ms.
    for (QThread* t : raw)
        EXPECT_GE(lb.inq_thread_time(t), 1);
    EXPECT_EQ(lb.inq_part(0), 0);
    EXPECT_EQ(lb.inq_part(3), 30);

    // Finished threads can be run again by the same balancer.
    visited = 0;
    lb.run_threads(raw.data());
    EXPECT_EQ(visited.load(), 30);
}

TEST(ZLoadBalancer, RunThreadsMovesWorkAwayFromTheSlowThread)
{
    ZLoadBalancer lb(4, 10);
    lb.reset(100);
    // The first band costs twice as much per index as the others.
    EXPECT_EQ(run_once(lb, {4000, 2000, 2000, 2000}), 100);
    const int first = lb.inq_part(1);
    // Half of the way from 25 towards 100 / 7 is about 19.
    EXPECT_LT(first, 25);
    EXPECT_GE(first, 14);
    EXPECT_EQ(lb.inq_part(4), 100);
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(lb.inq_part(i), lb.inq_part(i + 1));
}

TEST(ZLoadBalancer, BandsSmallerThanThreadsStillRun)
{
    ZLoadBalancer lb(4, 8);
    lb.reset(2);
    EXPECT_EQ(run_once(lb, {0, 0, 0, 0}), 2);
    EXPECT_EQ(parts_of(lb), (std::vector<int>{0, 0, 1, 1, 2}));
}

TEST(ZLoadBalancer, BadThreadListsAreRefusedWithoutBlocking)
{
    WarnSink sink;
    SinkGuard guard(&sink);
    ZLoadBalancer lb(2, 8);
    lb.reset(10);
    lb.run_threads(nullptr);
    EXPECT_EQ(sink.count, 1);

    std::atomic<int> visited{0};
    BandThread a(0, 5, 0, &visited);
    QThread* missing[2] = {&a, nullptr};
    lb.run_threads(missing);
    EXPECT_EQ(sink.count, 2);
    QThread* repeated[2] = {&a, &a};
    lb.run_threads(repeated);
    EXPECT_EQ(sink.count, 3);
    EXPECT_EQ(sink.last_file, "ZLoadBalancer");
    EXPECT_EQ(visited.load(), 0);
    EXPECT_FALSE(a.isRunning());
}

TEST(ZLoadBalancer, InvalidThreadCountIsReported)
{
    WarnSink sink;
    SinkGuard guard(&sink);
    ZLoadBalancer lb(0, 4);
    EXPECT_EQ(sink.count, 1);
    EXPECT_EQ(lb.inq_n_threads(), 1);
    lb.reset(10);
    EXPECT_EQ(parts_of(lb), (std::vector<int>{0, 10}));
    std::atomic<int> visited{0};
    BandThread t(0, 10, 0, &visited);
    QThread* list[1] = {&t};
    lb.run_threads(list);
    EXPECT_EQ(visited.load(), 10);
    EXPECT_EQ(parts_of(lb), (std::vector<int>{0, 10}));
}

TEST(ZLoadBalancer, NegativeRangeIsReportedAndEmpty)
{
    WarnSink sink;
    SinkGuard guard(&sink);
    ZLoadBalancer lb(2, 8);
    lb.reset(-5);
    EXPECT_EQ(sink.count, 1);
    EXPECT_EQ(lb.inq_total(), 0);
    EXPECT_EQ(parts_of(lb), (std::vector<int>{0, 0, 0}));
}

TEST(ZLoadBalancer, RunBeforeResetRunsEmptyBands)
{
    ZLoadBalancer lb(2, 8);
    EXPECT_EQ(run_once(lb, {0, 0}), 0);
    EXPECT_EQ(parts_of(lb), (std::vector<int>{0, 0, 0}));
}

#include "ZLibrary/Core/ZLoadBalancer.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "tests/ZLibrary/Core/WarnSinkTestSupport.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <cmath>
#include <cstdlib>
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

namespace {

// A thread that reports a work time of cost_ms per index of its band and the
// given key, whatever its real running time.
class ReportingThread : public QThread, public ZLoadBalancer::TimedWork
{
public:
    ReportingThread(int width, double cost_ms, int key) : width(width), cost_ms(cost_ms), key(key) {}
    double inq_work_ms() const override { return width * cost_ms; }
    int inq_balance_key() const override { return key; }

protected:
    void run() override {}

private:
    int width;
    double cost_ms;
    int key;
};

// The band times of the present bands for a cost per index of cost[i] on
// [i * total / n, (i + 1) * total / n) of the range (n pieces).
std::vector<double> times_for(const ZLoadBalancer& lb, const std::vector<double>& cost)
{
    const int n = static_cast<int>(cost.size());
    std::vector<double> t;
    for (int b = 0; b < lb.inq_n_threads(); ++b) {
        double s = 0.0;
        for (int x = lb.inq_part(b); x < lb.inq_part(b + 1); ++x)
            s += cost[static_cast<size_t>((static_cast<long long>(x) * n) / lb.inq_total())];
        t.push_back(s);
    }
    return t;
}

bool near_equal_bands(const ZLoadBalancer& lb, int slack)
{
    for (int i = 0; i <= lb.inq_n_threads(); ++i) {
        const int ideal = static_cast<int>((static_cast<long long>(lb.inq_total()) * i) / lb.inq_n_threads());
        if (std::abs(lb.inq_part(i) - ideal) > slack)
            return false;
    }
    return true;
}

}  // namespace

TEST(ZLoadBalancer, EachKeyKeepsItsOwnSplit)
{
    ZLoadBalancer lb(4, 32);
    lb.reset(128);
    const std::vector<double> flat{1.0, 1.0, 1.0, 1.0}, steep{6.0, 1.0, 1.0, 1.0};
    for (int r = 0; r < 3; ++r)
        lb.update_from_times(times_for(lb, flat).data(), 0);
    EXPECT_TRUE(near_equal_bands(lb, 1));
    // Ten runs of a job whose first quarter costs six times as much (288 in
    // all, 72 per band): the first band shrinks towards its fair 12 rows.
    for (int r = 0; r < 10; ++r)
        lb.update_from_times(times_for(lb, steep).data(), 1);
    EXPECT_EQ(1, lb.inq_key());
    EXPECT_LT(lb.inq_part(1), 26);
    // One run of the flat job again: its own uniform history and a uniform
    // measurement give equal bands, not the steep job's split.
    lb.update_from_times(times_for(lb, flat).data(), 0);
    EXPECT_EQ(0, lb.inq_key());
    EXPECT_TRUE(near_equal_bands(lb, 1)) << lb.inq_part(1) << " " << lb.inq_part(2) << " " << lb.inq_part(3);
    // The steep job's history is kept: its first run is split as it left it.
    lb.select_key(1);
    EXPECT_LT(lb.inq_part(1), 26);
    // A reset forgets every key.
    lb.reset(128);
    lb.select_key(0);
    lb.select_key(1);
    EXPECT_TRUE(near_equal_bands(lb, 1));
}

TEST(ZLoadBalancer, RepeatedRunsOfOneKeyFindTheFairSplit)
{
    // Cost 3 per index on the first quarter of 200 rows, 1 elsewhere: 300 in
    // all, 75 per band. Band 0 takes 25 rows of cost 3, band 1 the other 25,
    // bands 2 and 3 75 rows of cost 1 each: boundaries 25, 50, 125.
    ZLoadBalancer lb(4, 64);
    lb.reset(200);
    const std::vector<double> cost{3.0, 1.0, 1.0, 1.0};
    for (int r = 0; r < 20; ++r)
        lb.update_from_times(times_for(lb, cost).data(), 5);
    const std::vector<double> t = times_for(lb, cost);
    const int fair[5] = {0, 25, 50, 125, 200};
    for (int i = 0; i <= 4; ++i)
        EXPECT_NEAR(fair[i], lb.inq_part(i), 4) << i;
    ASSERT_EQ(4u, lb.inq_band_times().size());
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(75.0, t[static_cast<size_t>(i)], 75.0 * 0.2) << i;
}

TEST(ZLoadBalancer, TimedThreadsAreBalancedOnTheirWork)
{
    ZLoadBalancer lb(3, 24);
    lb.reset(90);
    // Each thread finishes at once, but reports band 0 as three times as
    // costly per row: the work times steer the bands and the key is kept.
    std::vector<std::unique_ptr<ReportingThread>> threads;
    std::vector<QThread*> raw;
    const double cost[3] = {3.0, 1.0, 1.0};
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back(new ReportingThread(lb.inq_part(i + 1) - lb.inq_part(i), cost[i], 7));
        raw.push_back(threads.back().get());
    }
    lb.run_threads(raw.data());
    EXPECT_EQ(7, lb.inq_key());
    ASSERT_EQ(3u, lb.inq_band_times().size());
    EXPECT_DOUBLE_EQ(90.0, lb.inq_band_times()[0]);
    EXPECT_DOUBLE_EQ(30.0, lb.inq_band_times()[1]);
    EXPECT_DOUBLE_EQ(30.0, lb.inq_band_times()[2]);
    EXPECT_LT(lb.inq_part(1), 25);
    EXPECT_EQ(90, lb.inq_part(3));

    // One thread that does not report: the finishing times under key 0.
    std::atomic<int> visited{0};
    BandThread plain(lb.inq_part(2), lb.inq_part(3), 0, &visited);
    raw[2] = &plain;
    lb.run_threads(raw.data());
    EXPECT_EQ(0, lb.inq_key());
    for (const double t : lb.inq_band_times())
        EXPECT_GE(t, 1.0);
}

TEST(ZLoadBalancer, EveryBandKeepsARow)
{
    // A band measured as hugely costly shrinks, but never to nothing while
    // there are as many rows as bands (an empty band would never be measured
    // again); the bands stay in order and cover the range.
    for (const int total : {4, 5, 40, 1000}) {
        ZLoadBalancer lb(4, 32);
        lb.reset(total);
        for (int r = 0; r < 30; ++r) {
            const double times[4] = {1e9, 1.0, 1.0, 1e-3};
            lb.update_from_times(times, 2);
        }
        EXPECT_EQ(0, lb.inq_part(0));
        EXPECT_EQ(total, lb.inq_part(4));
        for (int i = 0; i < 4; ++i)
            EXPECT_LT(lb.inq_part(i), lb.inq_part(i + 1)) << "total " << total << " band " << i;
    }
}

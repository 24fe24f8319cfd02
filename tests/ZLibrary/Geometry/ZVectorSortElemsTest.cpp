/*
 * Checks that ZVectorSortElems lists element indices from the largest value to the smallest,
 * including ties, NaN, empty input, copies and concurrent use. The ranks helper turns a sorter
 * into a plain list of indices, which the tests compare with fixed lists or use to look values up
 * in the source vector.
 */
#include "ZLibrary/Geometry/ZVectorSortElems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "ZLibrary/Geometry/ZVector.h"

namespace {

// Entry i is the index of the i-th largest element, not its value: {3, 7, 5} gives {1, 2, 0}.
std::vector<int> ranks(ZVectorSortElems const& s)
{
    std::vector<int> r;
    for (int i = 0; i < s.inq_size(); ++i)
        r.push_back(s.inq_rank(i));
    return r;
}

TEST(ZVectorSortElemsTest, LargestFirst)
{
    ZVectorSortElems s(ZVector{3, 7, 5});
    EXPECT_EQ(ranks(s), std::vector<int>({1, 2, 0}));
    // Braces are needed here, since with parentheses the line would declare a function.
    ZVectorSortElems e{ZVector()};
    EXPECT_EQ(e.inq_size(), 0);
    ZVectorSortElems neg(ZVector{-1, -1e300, 0, 1e300, -0.5});
    EXPECT_EQ(ranks(neg), std::vector<int>({3, 2, 4, 0, 1}));
}

TEST(ZVectorSortElemsTest, RanksArePermutationInDescendingOrder)
{
    ZVector v(200);
    unsigned x = 12345;
    for (int i = 0; i < v.inq_size(); ++i) {
        // The fixed seed and wrapping unsigned arithmetic give the same data on each run.
        x = x * 1103515245u + 12345u;
        v[i] = double(int(x >> 16) % 50) - 25.0;  // many ties
    }
    ZVectorSortElems s(v);
    std::vector<int> r = ranks(s);
    // Sorted ranks must read 0 to 199, which proves that no index is lost or repeated. The order
    // within a tie is left open.
    std::vector<int> sorted = r;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < v.inq_size(); ++i)
        ASSERT_EQ(sorted[size_t(i)], i);
    for (int i = 1; i < v.inq_size(); ++i)
        EXPECT_GE(v[r[size_t(i - 1)]], v[r[size_t(i)]]) << i;
}

TEST(ZVectorSortElemsTest, NaNElementsDoNotBreakTheOrder)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN compares false with everything, so a plain greater-than comparison is no consistent
    // order for a sort.
    ZVector v{1, nan, 3, -inf, nan, 2, inf, 0};
    ZVectorSortElems s(v);
    std::vector<int> r = ranks(s);
    ASSERT_EQ(r.size(), 8u);
    std::vector<int> sorted = r;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sorted[size_t(i)], i);
    // The numbers come in descending order; NaNs after them.
    std::vector<double> order;
    for (int i : r)
        if (!std::isnan(v[i]))
            order.push_back(v[i]);
    EXPECT_EQ(order, std::vector<double>({inf, 3, 2, 1, 0, -inf}));
    EXPECT_TRUE(std::isnan(v[r[6]]));
    EXPECT_TRUE(std::isnan(v[r[7]]));
}

TEST(ZVectorSortElemsTest, CopiesAreIndependent)
{
    ZVectorSortElems a(ZVector{1, 2, 3});
    ZVectorSortElems b(a);
    // Starting with one element makes the assignment change the count as well.
    ZVectorSortElems c(ZVector{5});
    c = a;
    EXPECT_EQ(ranks(b), std::vector<int>({2, 1, 0}));
    EXPECT_EQ(ranks(c), std::vector<int>({2, 1, 0}));
}

TEST(ZVectorSortElemsTest, SortsOnSeveralThreadsAtOnce)
{
    const int kThreads = 4;
    std::vector<ZVector> inputs;
    for (int t = 0; t < kThreads; ++t) {
        ZVector v(500);
        for (int i = 0; i < 500; ++i)
            v[i] = double((i * (t + 3) * 7919) % 1000);
        inputs.push_back(v);
    }
    // Sized before the threads start, so each thread writes its own slot and the outer vector
    // never reallocates.
    std::vector<std::vector<int>> results(kThreads);
    std::vector<std::thread> threads;
    // The index t is captured by value because the loop goes on changing it; the shared vectors
    // outlive the threads.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 20; ++k)
                results[size_t(t)] = ranks(ZVectorSortElems(inputs[size_t(t)]));
        });
    // Results may be read only after the joins.
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(results[size_t(t)], ranks(ZVectorSortElems(inputs[size_t(t)])));
        for (size_t i = 1; i < results[size_t(t)].size(); ++i)
            EXPECT_GE(inputs[size_t(t)][results[size_t(t)][i - 1]], inputs[size_t(t)][results[size_t(t)][i]]);
    }
}

}  // namespace

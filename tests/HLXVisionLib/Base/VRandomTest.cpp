#include "HLXVisionLib/Base/VPseudoRandGen.h"
#include "HLXVisionLib/Base/VRandIntGenerator.h"
#include "HLXVisionLib/Base/VRandom.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <climits>
#include <cmath>
#include <ctime>
#include <cstdint>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace HLXVisionLib;

namespace {

const double m = 2147483647.0;

// The per-thread generator is the minimal standard one of the standard
// library for the same seed.
TEST(VRandomThread, SeededStreamEqualsStdMinstdRand)
{
    VSRand(1);
    EXPECT_EQ(VRandUniform(), 48271 / m);
    EXPECT_EQ(VRandUniform(), 182605794 / m);
    EXPECT_EQ(VRandUniform(), 1291394886 / m);

    for (int seed : {1, 2, 12345, 2147483646, 99999999}) {
        SCOPED_TRACE(seed);
        std::minstd_rand reference(static_cast<std::uint32_t>(seed));
        VSRand(seed);
        for (int i = 0; i < 10000; ++i) {
            const double u = VRandUniform();
            ASSERT_EQ(u, reference() / m) << i;
            ASSERT_GT(u, 0);
            ASSERT_LT(u, 1);
        }
    }
}

TEST(VRandomThread, IntegersAndRangesTakeOneDrawEach)
{
    VSRand(1);
    EXPECT_EQ(VRandInt(9u), 48271u % 10);
    VSRand(1);
    EXPECT_EQ(VRandInt(10, 19), 10 + 48271 % 10);
    EXPECT_EQ(VRandUniform(), 182605794 / m);  // the range draw took one value
    VSRand(1);
    EXPECT_DOUBLE_EQ(VRandUniform(-2, 2), -2 + 4 * (48271 / m));

    // These do not draw: the next value is still the first of the stream.
    VSRand(1);
    EXPECT_EQ(VRandInt(0u), 0u);
    EXPECT_EQ(VRandInt(2147483647u), 0u);
    EXPECT_EQ(VRandInt(4000000000u), 0u);
    EXPECT_EQ(VRandInt(5, 5), 5);
    EXPECT_EQ(VRandInt(5, 4), 5);
    EXPECT_EQ(VRandUniform(), 48271 / m);

    // The full int range: no overflow, the value stays within it.
    VSRand(7);
    for (int i = 0; i < 1000; ++i) {
        const int v = VRandInt(INT_MIN, INT_MAX);
        const int w = VRandInt(-3, 3);
        ASSERT_GE(w, -3);
        ASSERT_LE(w, 3);
        (void)v;
    }
    VSRand(7);
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 7000; ++i)
        ++seen[VRandInt(-3, 3) + 3];
    for (int count : seen)
        EXPECT_GT(count, 800);
}

TEST(VRandomThread, NormalIsTheCosineHalfOfBoxMuller)
{
    VSRand(42);
    std::minstd_rand reference(42);
    for (int i = 0; i < 1000; ++i) {
        const double u1 = reference() / m;
        const double u2 = reference() / m;
        ASSERT_DOUBLE_EQ(VRandNormal(), std::cos(2 * 3.141592653589793 * u2) * std::sqrt(-2 * std::log(u1)));
    }
    VSRand(43);
    double sum = 0, sum2 = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const double v = VRandNormal();
        sum += v;
        sum2 += v * v;
    }
    EXPECT_NEAR(sum / n, 0, 0.01);
    EXPECT_NEAR(sum2 / n, 1, 0.02);
}

// Seeds outside the generator's range are folded into it rather than
// leaving it stuck at the modulus (a stream of ones).
TEST(VRandomThread, SeedsOutsideTheRangeAreFolded)
{
    VSRand(INT_MAX);
    const double a = VRandUniform();
    const double b = VRandUniform();
    EXPECT_LT(a, 1);
    EXPECT_NE(a, b);
    VSRand(-1);
    std::minstd_rand reference(2147483646u);
    EXPECT_EQ(VRandUniform(), reference() / m);
}

TEST(VRandomThread, ThreadsDrawIndependentStreams)
{
    // The same seed on two threads: each gets the whole stream, whatever the
    // other draws meanwhile.
    auto seeded_stream = [](std::vector<double>* out) {
        VSRand(5);
        for (int i = 0; i < 2000; ++i)
            out->push_back(VRandUniform());
    };
    std::vector<double> s1, s2;
    std::thread t1(seeded_stream, &s1);
    std::thread t2(seeded_stream, &s2);
    t1.join();
    t2.join();
    std::minstd_rand reference(5);
    ASSERT_EQ(s1.size(), 2000u);
    for (int i = 0; i < 2000; ++i) {
        const double expected = reference() / m;
        ASSERT_EQ(s1[i], expected);
        ASSERT_EQ(s2[i], expected);
    }

    // Unseeded threads started together seed themselves differently.
    const int n = 4;
    std::vector<std::vector<double>> first(n);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&first, i] {
            for (int k = 0; k < 3; ++k)
                first[i].push_back(VRandUniform());
        });
    for (std::thread& t : threads)
        t.join();
    std::set<std::vector<double>> distinct(first.begin(), first.end());
    EXPECT_EQ(distinct.size(), size_t(n));

    // OpenMP workers too.
    std::vector<double> omp_first(8, 0.0);
#pragma omp parallel for num_threads(4) schedule(static, 2)
    for (int i = 0; i < 8; ++i)
        omp_first[i] = VRandUniform();
    std::set<double> omp_distinct(omp_first.begin(), omp_first.end());
    EXPECT_EQ(omp_distinct.size(), omp_first.size());
}

TEST(VRandomThread, ResetSeedsAValidState)
{
    for (int i = 0; i < 20; ++i) {
        VSRandReset();
        const double u = VRandUniform();
        ASSERT_GT(u, 0);
        ASSERT_LT(u, 1);
    }
    VSRand(0);
    const double u = VRandUniform();
    EXPECT_GT(u, 0);
    EXPECT_LT(u, 1);
}

// The Mersenne Twister of the standard library for the same seeds, each
// output with its top bit cleared.
TEST(VPseudoRandGenTest, EqualsStdMt19937)
{
    std::mt19937 check;
    EXPECT_EQ(check(), 3499211612u);
    check.discard(9998);
    EXPECT_EQ(check(), 4123659995u);

    VPseudoRandGen fresh;
    EXPECT_EQ(fresh.uniform(), 1351727964 / m);

    for (unsigned int seed : {5489u, 0u, 1u, 42u, 4294967295u}) {
        SCOPED_TRACE(seed);
        VPseudoRandGen gen(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 10000; ++i) {
            const double u = gen.uniform();
            ASSERT_EQ(u, (reference() & 0x7fffffffu) / m) << i;
        }
        gen.reset_seed(seed);
        reference.seed(seed);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(gen.randInt(1000), static_cast<int>((reference() & 0x7fffffffu) % 1001));
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(gen.randInt(-5, 5), -5 + static_cast<int>((reference() & 0x7fffffffu) % 11));
    }
}

TEST(VPseudoRandGenTest, RangesAndDegenerateArguments)
{
    VPseudoRandGen gen;
    VPseudoRandGen untouched;
    EXPECT_EQ(gen.randInt(0), 0);
    EXPECT_EQ(gen.randInt(-3), 0);
    EXPECT_EQ(gen.randInt(5, 4), 5);
    EXPECT_EQ(gen.randInt(5, -100), 5);
    EXPECT_EQ(gen.uniform(), untouched.uniform());  // nothing drawn so far
    EXPECT_EQ(gen.randInt(7, 7), 7);
    untouched.uniform();
    EXPECT_EQ(gen.uniform(), untouched.uniform());  // a single value takes a draw
    for (int i = 0; i < 1000; ++i) {
        const int v = gen.randInt(INT_MAX);
        ASSERT_GE(v, 0);
        const int w = gen.randInt(INT_MIN, INT_MAX);
        (void)w;
        const double u = gen.uniform(2, 3);
        ASSERT_GE(u, 2);
        ASSERT_LE(u, 3);
    }
}

TEST(VPseudoRandGenTest, NormalAndGlobalInstance)
{
    VPseudoRandGen gen(9);
    std::mt19937 reference(9);
    for (int i = 0; i < 500; ++i) {
        const double u1 = (reference() & 0x7fffffffu) / m;
        const double u2 = (reference() & 0x7fffffffu) / m;
        ASSERT_EQ(u1 == 0, false);
        ASSERT_DOUBLE_EQ(gen.normal(), std::cos(2 * 3.141592653589793 * u2) * std::sqrt(-2 * std::log(u1)));
    }
    VPseudoRandGen* seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&seen, i] { seen[i] = &VPseudoRandGen::global(); });
    for (std::thread& t : threads)
        t.join();
    for (VPseudoRandGen* p : seen)
        EXPECT_EQ(p, &VPseudoRandGen::global());
    VPseudoRandGen::global().reset_seed(5489);
    EXPECT_EQ(VPseudoRandGen::global().uniform(), 1351727964 / m);

    // Seeded from the clock: one of the seconds around the call.
    const unsigned int before = static_cast<unsigned int>(std::time(nullptr));
    VPseudoRandGen timed;
    timed.set_seed_from_time();
    const unsigned int after = static_cast<unsigned int>(std::time(nullptr));
    const double u = timed.uniform();
    bool found = false;
    for (unsigned int t = before; t <= after; ++t)
        found = found || VPseudoRandGen(t).uniform() == u;
    EXPECT_TRUE(found);
}

// Integers of a range by the standard library's distribution over the
// minimal standard generator started at 1.
TEST(VRandIntGeneratorTest, EqualsUniformIntDistributionOverMinstdRand)
{
    struct Range {
        int lo, hi;
    };
    for (const Range& r : {Range{0, 9}, Range{-5, 5}, Range{100, 100000}, Range{0, 1}, Range{INT_MIN, INT_MAX},
                           Range{-1000000000, 2000000000}}) {
        SCOPED_TRACE(r.lo);
        VRandIntGenerator gen(r.lo, r.hi);
        std::minstd_rand engine(1);
        std::uniform_int_distribution<int> reference(r.lo, r.hi);
        for (int i = 0; i < 5000; ++i) {
            const int v = gen.inq_random();
            ASSERT_EQ(v, reference(engine)) << i;
            ASSERT_GE(v, r.lo);
            ASSERT_LE(v, r.hi);
        }
    }
    // Every new object gives the same sequence.
    VRandIntGenerator a(0, 1000), b(0, 1000);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.inq_random(), b.inq_random());
}

TEST(VRandIntGeneratorTest, DegenerateRangesGiveLo)
{
    VRandIntGenerator same(4, 4);
    VRandIntGenerator reversed(9, 2);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(same.inq_random(), 4);
        EXPECT_EQ(reversed.inq_random(), 9);
    }
}

TEST(VRandIntGeneratorTest, ValuesAreUnbiased)
{
    // A range that does not divide the generator's span: every value about
    // equally often (chi-square of 6 degrees of freedom well below 30).
    VRandIntGenerator gen(1, 7);
    std::vector<int> counts(7, 0);
    const int n = 70000;
    for (int i = 0; i < n; ++i)
        ++counts[gen.inq_random() - 1];
    double chi2 = 0;
    for (int c : counts)
        chi2 += (c - n / 7.0) * (c - n / 7.0) / (n / 7.0);
    EXPECT_LT(chi2, 30);
}

}  // namespace

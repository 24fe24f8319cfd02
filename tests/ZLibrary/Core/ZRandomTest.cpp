/*
 * Checks a generator that steps its state by 16807 modulo 2^31 - 1 against the same recurrence in
 * plain 64-bit arithmetic, then checks the bytes, wider integers, uniform and normal values drawn
 * from it. Comparing inq_state before and after a call shows whether that call made a new draw or
 * used what an earlier one left. Two things outlive a single test: the global generator and
 * zgaussian's spare, which separate generators share. Tests that depend on the spare first bring
 * it to a known state with make_fresh_pair.
 */
#include "ZLibrary/Core/ZRandom.h"
#include "ZLibrary/Core/ZDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <set>
#include <vector>

namespace {

constexpr int64_t k_m = 2147483647;

// Reference recurrence in 64 bits, independent of Schrage's method.
int64_t next_state(int64_t s)
{
    // With s below 2^31 the product stays under 2^46, so 64 bits hold it exactly.
    return (s * 16807) % k_m;
}

// The seed whose first draw is 1: the inverse of 16807 modulo 2^31 - 1.
constexpr int k_seed_before_one = 1407677000;

// Brings zgaussian's shared spare to a known state: after this returns the
// spare is valid (the last call made a fresh pair).
void make_fresh_pair(ZRandom& g)
{
    // Handing out the spare leaves the state alone, while making a pair must draw, so a changed
    // state marks a fresh pair. Two passes are enough: the first may only use up an old spare.
    for (;;) {
        const int before = g.inq_state();
        zgaussian(g);
        if (g.inq_state() != before)
            return;
    }
}

}  // namespace

TEST(ZRandomTest, SeedOneFollowsTheMinimalStandardSequence)
{
    ZRandom r(1);
    // The seed itself is not an output: the first draw is already one step on.
    int64_t expected = 1;
    for (int i = 0; i < 1000; ++i) {
        expected = next_state(expected);
        ASSERT_EQ(r.generate(), expected) << "draw " << i;
    }
    EXPECT_EQ(ZRandom(1).generate(), 16807);
}

TEST(ZRandomTest, TenThousandthDrawMatchesTheCheckValue)
{
    ZRandom r(1);
    int last = 0;
    for (int i = 0; i < 10000; ++i)
        last = r.generate();
    EXPECT_EQ(last, 1043618065);
}

TEST(ZRandomTest, SchrageMatchesReferenceAcrossSeeds)
{
    // 2147483646 is -1 modulo k_m, so its first draw is 2147483647 - 16807 = 2147466840;
    // k_seed_before_one steps to 1, the smallest state.
    const int seeds[] = {2, 12345, 1000000, k_seed_before_one, 2147483646, 0x40000000, 99991};
    for (int seed : seeds) {
        SCOPED_TRACE(seed);
        ZRandom r(seed);
        int64_t s = seed;
        for (int i = 0; i < 200; ++i) {
            s = next_state(s);
            ASSERT_EQ(r.generate(), s);
            // Zero must not occur: 0 * 16807 is 0 again, and the sequence would stay there.
            ASSERT_GE(r.inq_state(), 1);
            ASSERT_LE(r.inq_state(), 2147483646);
        }
    }
}

TEST(ZRandomTest, BitThirtyOneOfTheSeedIsIgnored)
{
    ZRandom a(5);
    ZRandom b(static_cast<int>(0x80000005u));
    // These calls also restart both generators, so the loop compares sequences begun by set_seed,
    // not by the constructors.
    EXPECT_EQ(a.set_seed(5), 5);
    EXPECT_EQ(b.set_seed(static_cast<int>(0x80000005u)), 5);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(a.generate(), b.generate());
}

TEST(ZRandomTest, ThreeBytesPerDraw)
{
    // A new generator holds no bytes, so the first call draws. Bytes leave from the low end, and
    // bits 24 to 30 of a state are not handed out.
    ZRandom r(1);
    EXPECT_EQ(r.get_rand8(), 167);   // 16807 = 0x0041A7
    EXPECT_EQ(r.get_rand8(), 65);
    EXPECT_EQ(r.get_rand8(), 0);
    // The fourth byte comes from a new draw: 282475249 = 0x10D63AF1.
    EXPECT_EQ(r.inq_state(), 16807);
    EXPECT_EQ(r.get_rand8(), 0xF1);
    EXPECT_EQ(r.inq_state(), 282475249);
    EXPECT_EQ(r.get_rand8(), 0x3A);
    EXPECT_EQ(r.get_rand8(), 0xD6);
}

TEST(ZRandomTest, GenerateMakesAllThreeBytesAvailable)
{
    ZRandom r(12345);
    const int s = r.generate();
    EXPECT_EQ(r.get_rand8(), s & 0xff);
    EXPECT_EQ(r.get_rand8(), (s >> 8) & 0xff);
    EXPECT_EQ(r.get_rand8(), (s >> 16) & 0xff);
    EXPECT_EQ(r.inq_state(), s);
    r.get_rand8();
    EXPECT_EQ(r.inq_state(), next_state(s));
}

TEST(ZRandomTest, Rand16LeavesTheThirdByte)
{
    ZRandom r(12345);
    const int v = r.get_rand16();
    const int64_t s = next_state(12345);
    EXPECT_EQ(v, s & 0xffff);
    EXPECT_EQ(r.get_rand8(), (s >> 16) & 0xff);
    EXPECT_EQ(r.inq_state(), s);   // no draw for that byte
    EXPECT_EQ(r.get_rand8(), next_state(s) & 0xff);
}

TEST(ZRandomTest, Rand32CombinesTwoDraws)
{
    ZRandom r(1);
    // s1 = 16807, s2 = 282475249
    EXPECT_EQ(r.get_rand32(), 0x41A73AF1u);
    const int64_t s2 = next_state(next_state(1));
    EXPECT_EQ(r.get_rand8(), (next_state(16807) >> 16) & 0xff);
    EXPECT_EQ(r.inq_state(), s2);

    // s1's high bits beyond bit 15 are shifted out.
    ZRandom q(2147483000);
    const int64_t a = next_state(2147483000);
    const int64_t b = next_state(a);
    EXPECT_EQ(q.get_rand32(), static_cast<uint32_t>((static_cast<uint64_t>(a) << 16) | (b & 0xffff)));
}

TEST(ZRandomTest, UniformRangeEnds)
{
    ZRandom low(k_seed_before_one);
    // The result is (state - 1) / k_m, so state 1 gives exactly 0.0 and the largest state stays
    // below 1.0.
    EXPECT_EQ(low.get_randf(), 0.0);
    EXPECT_EQ(low.inq_state(), 1);

    // The draw giving the largest state 2^31 - 2.
    ZRandom high(static_cast<int>(k_m - k_seed_before_one));
    // This seed is the negative of k_seed_before_one modulo k_m, so its draw is -1, that is
    // 2147483646.
    const double top = high.get_randf();
    EXPECT_EQ(high.inq_state(), 2147483646);
    EXPECT_LT(top, 1.0);
    EXPECT_EQ(top, 2147483645.0 / 2147483647.0);

    // get_randf uses up the state's bytes.
    ZRandom r(7);
    r.get_randf();
    const int s = r.inq_state();
    r.get_rand8();
    EXPECT_NE(r.inq_state(), s);
}

TEST(ZRandomTest, UniformDrawsSpreadOverTheInterval)
{
    ZRandom r(424242);
    int bins[10] = {};
    const int n = 100000;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double u = r.get_randf();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        sum += u;
        // The assertions above keep the index within 0 to 9.
        ++bins[static_cast<int>(u * 10)];
    }
    // The seed is fixed, so the outcome repeats. A bin expects 10000 draws with a standard
    // deviation of about 95, far inside the allowed 1000.
    EXPECT_NEAR(sum / n, 0.5, 0.01);
    for (int b : bins)
        EXPECT_NEAR(b, n / 10, n / 100);
}

TEST(ZRandomTest, ZeroSeedComesFromTheClock)
{
    // The clock mix: ((t >> 16) | (t << 16)) ^ (ms << 8), bit 31 dropped.
    auto expected_for = [](time_t now) {
        const uint32_t t = static_cast<uint32_t>(now);
        // The signed shift copies bit 31 into the upper half, which matters once t reaches
        // 0x80000000. Below that the halves just swap: 0x12345678 becomes 0x56781234.
        const uint32_t hi = static_cast<uint32_t>(static_cast<int32_t>(t) >> 16);
        return static_cast<int>(((hi | (t << 16)) ^ (static_cast<uint32_t>(ZDate().inq_millisecond()) << 8)) &
                                0x7fffffffu);
    };
    // The second may turn while the seeds are made, so the time before and the time after are both
    // accepted.
    const time_t before = ::time(nullptr);
    ZRandom r(0);
    const int seed = r.inq_state();
    // Without bit 31 this seed is 0 too, so it also takes the clock path.
    const int seed2 = r.set_seed(static_cast<int>(0x80000000u));
    const time_t after = ::time(nullptr);
    EXPECT_TRUE(seed == expected_for(before) || seed == expected_for(after)) << seed;
    EXPECT_TRUE(seed2 == expected_for(before) || seed2 == expected_for(after)) << seed2;
    EXPECT_GE(seed, 1);
    EXPECT_LT(seed, 2147483647);
    const int s = ZRandom::find_clock_seed();
    EXPECT_TRUE(s == expected_for(before) || s == expected_for(::time(nullptr)));
}

TEST(ZRandomTest, ModulusSeedDoesNotStallTheGenerator)
{
    // 0x7fffffff (and -1) would be a fixed point of the recurrence.
    ZRandom r(0x7fffffff);
    // -1 is 0xffffffff, which becomes 0x7fffffff once bit 31 is dropped.
    ZRandom minus_one(-1);
    std::set<int> seen;
    for (int i = 0; i < 20; ++i) {
        const int v = r.generate();
        EXPECT_EQ(minus_one.generate(), v);
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 2147483646);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 20u);
    // The modulus is replaced by the largest valid state, one below it.
    EXPECT_EQ(r.set_seed(0x7fffffff), 2147483646);
}

TEST(ZRandomTest, GlobalGeneratorIsOneSeededInstance)
{
    ZRandom& a = ZRandom::inq_global();
    ZRandom& b = ZRandom::inq_global();
    EXPECT_EQ(&a, &b);
    EXPECT_GE(a.inq_state(), 1);
    EXPECT_LE(a.inq_state(), 2147483646);
    // Other tests may have advanced this generator, so the state is read here, not assumed.
    const int before = a.inq_state();
    a.generate();
    EXPECT_EQ(b.inq_state(), next_state(before));
}

TEST(ZGaussianTest, PolarMethodWithSharedSpare)
{
    ZRandom g(2024);
    make_fresh_pair(g);
    // The spare of the last pair is handed out first, without drawing, even
    // to another generator.
    ZRandom other(77);
    const int other_state = other.inq_state();
    zgaussian(other);
    EXPECT_EQ(other.inq_state(), other_state);

    // Now the next call draws a new pair: reproduce it from the same state.
    ZRandom ref = g;
    // ref is a copy, so its draws leave g untouched. u must be drawn before v, as the two results
    // are told apart below.
    double u, v, r;
    // Points outside the unit circle are rejected, and so is r = 0, where log(r) / r has no finite
    // value.
    do {
        u = 2.0 * ref.get_randf() - 1.0;
        v = 2.0 * ref.get_randf() - 1.0;
        r = u * u + v * v;
    } while (!(r > 0.0 && r < 1.0));
    const double f = std::sqrt(-2.0 * std::log(r) / r);
    // The pair's v half is returned first; the u half becomes the spare and goes to whichever
    // generator asks next.
    EXPECT_EQ(zgaussian(g), v * f);
    EXPECT_EQ(zgaussian(other), u * f);
    EXPECT_EQ(g.inq_state(), ref.inq_state());
}

TEST(ZGaussianTest, RepeatsForASeed)
{
    ZRandom warm(1);
    make_fresh_pair(warm);
    zgaussian(warm);   // spare used: the next call starts a pair
    ZRandom a(31337);
    std::vector<double> first;
    for (int i = 0; i < 20; ++i)
        first.push_back(zgaussian(a));
    // 20 calls leave no spare behind.
    ZRandom b(31337);
    // An even count uses up whole pairs; after an odd one, b's first value would be a's leftover.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(zgaussian(b), first[static_cast<size_t>(i)]);
}

TEST(ZGaussianTest, StandardNormalMoments)
{
    // A spare left by an earlier test could alter only the first of the 40000 values, too little
    // to matter here.
    ZRandom g(99);
    const int n = 40000;
    double sum = 0.0, sum2 = 0.0;
    int beyond_two = 0;
    for (int i = 0; i < n; ++i) {
        const double x = zgaussian(g);
        ASSERT_TRUE(std::isfinite(x));
        sum += x;
        sum2 += x * x;
        if (std::fabs(x) > 2.0)
            ++beyond_two;
    }
    const double mean = sum / n;
    // The mean's standard deviation is 1 / sqrt(40000) = 0.005, so the limit is six of them.
    EXPECT_NEAR(mean, 0.0, 0.03);
    EXPECT_NEAR(sum2 / n - mean * mean, 1.0, 0.04);
    // About 4.55% of a standard normal distribution lies more than 2 from zero.
    EXPECT_NEAR(static_cast<double>(beyond_two) / n, 0.0455, 0.008);
}

TEST(ZGaussianTest, GlobalFormDrawsFromTheGlobalGenerator)
{
    ZRandom& global = ZRandom::inq_global();
    make_fresh_pair(global);
    // Read after make_fresh_pair, which itself draws from the global generator.
    const int before = global.inq_state();
    zgaussian();   // the spare
    EXPECT_EQ(global.inq_state(), before);
    zgaussian();   // a new pair
    EXPECT_NE(global.inq_state(), before);
}

/*
 * Checks that the permutations are complete, repeatable and drawn in a known way. The generator
 * belongs to the thread and is seeded by VSRand, so each construction moves it on and the order of
 * calls decides the results. Tests reseed before each sequence they want to replay.
 */
#include "HLXVisionLib/Base/VRandPerm.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

using namespace HLXVisionLib;

namespace {

// Reads through the single-index accessor, so results can be compared without relying on the array
// form.
std::vector<unsigned int> entries(const VRandPerm& p)
{
    std::vector<unsigned int> v;
    for (unsigned int i = 0; i < p.inq_size(); ++i)
        v.push_back(p.inq(i));
    return v;
}

}  // namespace

TEST(VRandPerm, HoldsEveryIndexOnce)
{
    VSRand(12345);
    const VRandPerm p(1000);
    ASSERT_EQ(p.inq_size(), 1000u);
    std::vector<unsigned int> v = entries(p);
    std::vector<unsigned int> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, entry i equals i only if no index is missing or repeated.
    for (unsigned int i = 0; i < 1000; ++i)
        ASSERT_EQ(sorted[i], i);
    // Could fail only if the shuffle returned the identity; the fixed seed makes the outcome
    // repeatable.
    EXPECT_NE(v, sorted);
    const VArray all = p.inq();
    EXPECT_EQ(all.inq_no_rows(), 1u);
    EXPECT_EQ(all.inq_no_cols(), 1000u);
}

TEST(VRandPerm, IsTheDurstenfeldShuffleOfTheThreadGenerator)
{
    // The same shuffle through the standard library's minimal standard
    // generator (multiplier 48271) with the draw lo + s mod (hi - lo + 1).
    VSRand(7);
    const VRandPerm p(50);
    std::minstd_rand g(7);
    std::vector<unsigned int> expect(50);
    for (unsigned int i = 0; i < 50; ++i)
        expect[i] = i;
    // Position 0 needs no draw, so 50 entries take 49 draws. The first is 7 * 48271 = 337897, and
    // modulo 50 that is 47, so entries 49 and 47 are swapped first.
    for (unsigned int j = 49; j >= 1; --j)
        std::swap(expect[j], expect[g() % (j + 1)]);
    EXPECT_EQ(entries(p), expect);
}

TEST(VRandPerm, SeededThreadsRepeat)
{
    VSRand(7);
    const VRandPerm a(10);
    const VRandPerm b(10);
    // Both come from one stream without reseeding, so the second continues where the first
    // stopped.
    EXPECT_NE(entries(a), entries(b));
    VSRand(7);
    VRandPerm c(10);
    const VRandPerm d(10);
    EXPECT_EQ(entries(a), entries(c));
    EXPECT_EQ(entries(b), entries(d));
    // Refills an object that is already built. After the reseed, a default-constructed object that
    // is then initialised must match one sized by its constructor.
    c.initialise(10);
    VSRand(7);
    VRandPerm e;
    e.initialise(10);
    EXPECT_EQ(entries(e), entries(a));

    // Another thread seeded alike builds the same permutation.
    std::vector<unsigned int> other;
    // The new thread has its own generator and must seed it itself. The join has to come before
    // the result is read.
    std::thread t([&other] {
        VSRand(7);
        other = entries(VRandPerm(10));
    });
    t.join();
    EXPECT_EQ(other, entries(a));
}

TEST(VRandPerm, SmallSizesDrawNothing)
{
    VSRand(99);
    // This draw is a probe: if sizes 0 and 1 take nothing from the generator, the same number
    // comes first again after reseeding.
    const int first = VRandInt(0, 1000000);
    VSRand(99);
    const VRandPerm zero(0);
    const VRandPerm one(1);
    EXPECT_EQ(VRandInt(0, 1000000), first);
    EXPECT_EQ(one.inq_size(), 1u);
    EXPECT_EQ(one.inq(0), 0u);
    EXPECT_EQ(zero.inq_size(), 0u);
    EXPECT_TRUE(VRandPerm().inq().inq_is_empty());

    visiontest::Messages m;
    // 0 is also a valid entry, so only the message tells an index out of range from a real result.
    EXPECT_EQ(zero.inq(0), 0u);
    EXPECT_TRUE(m.has("VRandPerm::inq -- index out of range"));
}

TEST(VRandPerm, Ranges)
{
    VSRand(3);
    const VRandPerm p(8);
    const VArray one = p.inq(3, 3);
    ASSERT_EQ(one.inq_no_elements(), 1u);
    EXPECT_EQ(one.inq_data_ptr()[0], p.inq(3));
    // Both ends are included, so 2 to 5 gives four entries.
    const VArray mid = p.inq(2, 5);
    ASSERT_EQ(mid.inq_no_cols(), 4u);
    EXPECT_EQ(mid.inq_no_rows(), 1u);
    for (unsigned int i = 0; i < 4; ++i)
        EXPECT_EQ(mid.inq_data_ptr()[i], p.inq(2 + i));

    visiontest::Messages m;
    // A reversed range, an end at the size and a start at the size each give an empty array. With
    // the single index 8 below, that makes four messages.
    EXPECT_TRUE(p.inq(4, 3).inq_is_empty());
    EXPECT_TRUE(p.inq(0, 8).inq_is_empty());
    EXPECT_TRUE(p.inq(8, 9).inq_is_empty());
    EXPECT_EQ(p.inq(8), 0u);
    EXPECT_EQ(m.count(), 4u);
    EXPECT_TRUE(m.has("VRandPerm::inq(s,f) -- indices not valid"));
}

TEST(VRandPerm, IntRowsOfPermutations)
{
    VSRand(11);
    const HLXVisionLib::VArrayInt r = VRandPerm::randperm(5);
    ASSERT_EQ(r.inq_no_rows(), 1u);
    ASSERT_EQ(r.inq_no_cols(), 5u);
    std::vector<int> seen(r.inq_data_ptr(), r.inq_data_ptr() + 5);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
    // The same draws as the double permutation of a thread seeded alike.
    VSRand(11);
    // Equal entries show that both forms use the generator in the same way, so either can replace
    // the other without changing seeded results.
    const VRandPerm p(5);
    for (unsigned int i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<unsigned int>(r.inq(i)), p.inq(i));
    EXPECT_TRUE(VRandPerm::randperm(0).inq_is_empty());
    visiontest::Messages m;
    // A negative size is reported once and gives an empty row instead of being converted to a huge
    // unsigned size.
    EXPECT_TRUE(VRandPerm::randperm(-3).inq_is_empty());
    EXPECT_EQ(m.count(), 1u);
}

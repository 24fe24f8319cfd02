/*
 * Checks ZRunLengthMask, which stores alternating outside and inside run lengths as shorts,
 * beginning with an outside run, and ZRunLengthMaskArray, which holds several such masks. Most
 * tests compare the runs literally; others expand them with decode() and compare against a plain
 * vector of flags. A stretch longer than 32767 has to be split by zero-length runs of the other
 * kind, so many cases sit near that limit. Masks can also be packed, meaning indexed by the inside
 * positions of another mask, and the data and fixed-point tests use the same packed order.
 */
#include "ZLibrary/Geometry/ZRunLengthMask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZRunLengthMaskArray.h"
#include "ZLibrary/Geometry/ZShortMatrixMN.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "tests/ZLibrary/Geometry/FixedPointTestSupport.h"
#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"

using fixedtest::shorts;
using fixedtest::values;
using V = std::vector<int>;

namespace {

ZRunLengthMask mask(std::initializer_list<int> runs)
{
    return ZRunLengthMask(shorts(runs));
}

V runs_of(ZRunLengthMask const& m)
{
    return values(m.inq_runs());
}

// The positions a run list covers, true where inside.
std::vector<bool> decode(ZRunLengthMask const& m)
{
    std::vector<bool> out;
    ZShortVectorN const& r = m.inq_runs();
    // Runs at even indices are outside and those at odd indices inside. Lengths must not be
    // negative, since the conversion to size_t would make them huge.
    for (int k = 0; k < r.inq_size(); ++k)
        out.insert(out.end(), size_t(r[k]), k % 2 == 1);
    return out;
}

// Runs within 0 .. 32767.
bool runs_in_range(ZRunLengthMask const& m)
{
    ZShortVectorN const& r = m.inq_runs();
    // A short cannot exceed 32767, so an overflowing length would show up as a negative one.
    for (int k = 0; k < r.inq_size(); ++k)
        if (r[k] < 0)
            return false;
    return true;
}

// Builds the mask through get_value_mask, so tests based on it depend on that function as well.
ZRunLengthMask from_bools(std::vector<bool> const& b)
{
    ZShortVectorN v(int(b.size()));
    for (size_t i = 0; i < b.size(); ++i)
        v[int(i)] = b[i] ? 1 : 0;
    return ZRunLengthMask::get_value_mask(v, 1);
}

// Random inside flags in stretches of random length, some of them long.
std::vector<bool> random_bools(std::mt19937& g, int n, int long_every = 0)
{
    // The state flips after two stretches in three on average, so neighbours may join into a
    // longer one. With long_every set, about one stretch in that many gets 30000 to 39999
    // positions, which can exceed what one run holds.
    std::vector<bool> out;
    bool state = g() % 2 == 0;
    while (int(out.size()) < n) {
        int len = 1 + int(g() % 7);
        if (long_every > 0 && g() % long_every == 0)
            len = 30000 + int(g() % 10000);
        // Cuts the last stretch so that exactly n flags come out.
        len = std::min(len, n - int(out.size()));
        out.insert(out.end(), size_t(len), state);
        state = g() % 3 != 0 ? !state : state;
    }
    return out;
}

}  // namespace

// --- construction ---------------------------------------------------------------

TEST(ZRunLengthMask, InitInsideAndOutside)
{
    ZRunLengthMask m;
    // 70000 = 2 * 32767 + 4466, hence three inside runs with a zero-length outside run before
    // each.
    m.init_inside(70000);
    EXPECT_EQ(runs_of(m), (V{0, 32767, 0, 32767, 0, 4466}));
    EXPECT_EQ(m.inq_inside_length(), 70000);
    m.init_outside(70000);
    EXPECT_EQ(runs_of(m), (V{32767, 0, 32767, 0, 4466}));
    EXPECT_EQ(m.inq_outside_length(), 70000);
    EXPECT_EQ(m.inq_inside_length(), 0);
    m.init_inside(0);
    EXPECT_EQ(m.inq_no_runs(), 0);
    m.init_inside(5);
    EXPECT_EQ(runs_of(m), (V{0, 5}));
    // 32767 still fits in one run, while 32768 below needs a second run of length 1. A negative
    // length gives a mask without runs.
    m.init_outside(32767);
    EXPECT_EQ(runs_of(m), (V{32767}));
    m.init_inside(32768);
    EXPECT_EQ(runs_of(m), (V{0, 32767, 0, 1}));
    m.init_outside(-4);
    EXPECT_EQ(m.inq_no_runs(), 0);
}

TEST(ZRunLengthMask, ConstructionAndAssignment)
{
    ZRunLengthMask a(shorts({2, 0, 3}));
    EXPECT_EQ(runs_of(a), (V{2, 0, 3}));
    ZRunLengthMask b(a);
    EXPECT_EQ(runs_of(b), (V{2, 0, 3}));
    // Changing the copy must leave a as it was, so the two may not share their runs.
    b = shorts({1, 1});
    EXPECT_EQ(runs_of(b), (V{1, 1}));
    EXPECT_EQ(runs_of(a), (V{2, 0, 3}));
    ZRunLengthMask& self = b;
    b = self;
    EXPECT_EQ(runs_of(b), (V{1, 1}));
    a = b;
    EXPECT_EQ(runs_of(a), (V{1, 1}));
    // The integer argument is the number of runs, not a length to cover.
    ZRunLengthMask c(4);
    EXPECT_EQ(c.inq_no_runs(), 4);
    EXPECT_EQ(ZRunLengthMask().inq_no_runs(), 0);
}

TEST(ZRunLengthMask, ValueMask)
{
    // The first value already matches, so the list begins with an outside run of 0. The mask
    // covers the whole vector, and a vector without the value gives a single outside run.
    EXPECT_EQ(runs_of(ZRunLengthMask::get_value_mask(shorts({5, 5, 1, 5}), 5)), (V{0, 2, 1, 1}));
    EXPECT_EQ(runs_of(ZRunLengthMask::get_value_mask(shorts({1, 5, 5, 1, 1}), 5)),
              (V{1, 2, 2}));
    EXPECT_EQ(runs_of(ZRunLengthMask::get_value_mask(shorts({1, 1}), 5)), (V{2}));
    EXPECT_EQ(ZRunLengthMask::get_value_mask(ZShortVectorN(), 5).inq_no_runs(), 0);
    ZShortVectorN longv(70000);
    longv.fill(3);
    // Positions 0 .. 69998 hold 3, and 69999 = 2 * 32767 + 4465, followed by one position of the
    // other kind.
    longv[69999] = 4;
    EXPECT_EQ(runs_of(ZRunLengthMask::get_value_mask(longv, 3)),
              (V{0, 32767, 0, 32767, 0, 4465, 1}));
    EXPECT_EQ(runs_of(ZRunLengthMask::get_value_mask(longv, 4)), (V{32767, 0, 32767, 0, 4465, 1}));
    ZShortVectorN exact(32768);
    exact.fill(0);
    exact[32767] = 1;
    // The outside stretch fills one run exactly, so no zero-length pair may be put before the
    // inside run.
    EXPECT_EQ(runs_of(ZRunLengthMask::get_value_mask(exact, 1)), (V{32767, 1}));
}

// --- queries --------------------------------------------------------------------

TEST(ZRunLengthMask, InsideQueries)
{
    ZRunLengthMask m = mask({2, 3, 1});
    EXPECT_EQ(m.inq_total_length(), 6);
    EXPECT_EQ(m.inq_inside_length(), 3);
    EXPECT_EQ(m.inq_outside_length(), 3);
    std::vector<bool> expect = {false, false, true, true, true, false};
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(m.is_inside(p), expect[size_t(p)]) << p;
    // The packed index numbers the inside positions from 0: position 2 is 0 and position 4 is 2.
    // Outside positions and those past the end give -1.
    V packed;
    for (int p = 0; p < 8; ++p)
        packed.push_back(m.inq_packed_idx(p));
    EXPECT_EQ(packed, (V{-1, -1, 0, 1, 2, -1, -1, -1}));
    EXPECT_EQ(m.inq_packed_idx(-1), -1);
    EXPECT_EQ(ZRunLengthMask().inq_packed_idx(0), -1);
    EXPECT_EQ(mask({4}).inq_inside_length(), 0);
    EXPECT_EQ(ZRunLengthMask().inq_outside_length(), 0);
}

TEST(ZRunLengthMask, IsInsideOutsideCoverageIsReported)
{
    GeomWarnCapture w;
    ZRunLengthMask m = mask({2, 3, 1});
    // The runs cover 0 .. 5, so 6 is the first position without an answer. The result is false
    // with a report; -1 and the empty mask behave alike, which makes three reports.
    EXPECT_FALSE(m.is_inside(6));
    EXPECT_EQ(w.count, 1);
    EXPECT_EQ(w.text, "ZRunLengthMask: asked is_inside for a position outside coverage of mask. ");
    EXPECT_EQ(w.file, "ZRunLengthMask");
    EXPECT_EQ(w.line, 192);
    EXPECT_FALSE(m.is_inside(-1));
    EXPECT_FALSE(ZRunLengthMask().is_inside(0));
    EXPECT_EQ(w.count, 3);
}

// --- set_inside, invert, compact -----------------------------------------------

struct RunsCase
{
    V before;
    int p;
    V after;
};

class ZRunLengthMaskSetInside : public ::testing::TestWithParam<RunsCase>
{
};

TEST_P(ZRunLengthMaskSetInside, GivesTheRuns)
{
    RunsCase c = GetParam();
    ZShortVectorN r(int(c.before.size()));
    for (size_t i = 0; i < c.before.size(); ++i)
        r[int(i)] = short(c.before[i]);
    ZRunLengthMask m(r);
    // The model is taken from the mask before the call, so it checks the meaning of the runs apart
    // from their exact layout.
    std::vector<bool> model = decode(m);
    m.set_inside(c.p);
    EXPECT_EQ(runs_of(m), c.after);
    // Positions outside the coverage must change nothing, so the model is left alone too.
    if (c.p >= 0 && c.p < int(model.size()))
        model[size_t(c.p)] = true;
    EXPECT_EQ(decode(m), model);
}

// Marking 0 in {2, 3, 1} splits the outside run into 0, 1, 1. Marking 5 uses up the last run,
// giving {2, 4}, and in {2, 3, 1, 4} it joins both neighbours: 3 + 1 + 4 = 8. Near the limit 32764
// + 1 + 1 = 32766 is joined, but a total of 32767 is expected as 32766, 0, 1. A full run of 32767
// is not extended; a new pair 0, 1 follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZRunLengthMaskSetInside,
    ::testing::Values(RunsCase{{2, 3, 1}, 0, {0, 1, 1, 3, 1}}, RunsCase{{2, 3, 1}, 5, {2, 4}},
                      RunsCase{{2, 3, 1, 4}, 5, {2, 8}}, RunsCase{{2, 3, 1}, 3, {2, 3, 1}},
                      RunsCase{{2, 3, 1}, 6, {2, 3, 1}}, RunsCase{{2, 3, 1}, -1, {2, 3, 1}},
                      RunsCase{{2, 3, 2}, 5, {2, 4, 1}}, RunsCase{{2, 3, 3, 2}, 5, {2, 4, 2, 2}},
                      RunsCase{{2, 3, 1}, 1, {1, 1, 0, 3, 1}},
                      RunsCase{{5}, 2, {2, 1, 2}}, RunsCase{{5}, 4, {4, 1, 0}},
                      RunsCase{{0, 32767, 5}, 32767, {0, 32767, 0, 1, 4}},
                      RunsCase{{0, 32764, 1, 1}, 32764, {0, 32766}},
                      RunsCase{{0, 32765, 1, 1}, 32765, {0, 32766, 0, 1}},
                      RunsCase{{0, 32765, 1, 2}, 32765, {0, 32766, 0, 2}},
                      RunsCase{{32767, 0, 5}, 32767, {32767, 1, 4}},
                      // A zero-length outside run followed by an empty inside run.
                      RunsCase{{1, 2, 0, 0, 3}, 3, {1, 2, 0, 1, 2}}));

TEST(ZRunLengthMask, InvertAndCompact)
{
    ZRunLengthMask a = mask({2, 3, 1});
    // Inverting adds a leading zero run or takes it away, which shifts the meaning of the others
    // by one place; their lengths stay as they are. Two inversions therefore restore the list.
    a.invert();
    EXPECT_EQ(runs_of(a), (V{0, 2, 3, 1}));
    a.invert();
    EXPECT_EQ(runs_of(a), (V{2, 3, 1}));
    ZRunLengthMask b = mask({0, 2, 3});
    b.invert();
    EXPECT_EQ(runs_of(b), (V{2, 3}));
    ZRunLengthMask e;
    e.invert();
    EXPECT_EQ(e.inq_no_runs(), 0);

    // An inner zero run disappears and its neighbours are added: {3, 0, 4, 2} gives {7, 2}. Zeros
    // at the start of {0, 5, 2} and at the end of {3, 0} stay. 32767 + 5 does not fit in a short,
    // so that split stays, while 30000 + 2767 is exactly 32767 and is joined.
    struct
    {
        V before, after;
    } cases[] = {{{3, 0, 4, 2}, {7, 2}},
                 {{32767, 0, 5}, {32767, 0, 5}},
                 {{3, 0}, {3, 0}},
                 {{3, 2, 0}, {3, 2, 0}},
                 {{3, 2, 0, 4}, {3, 6}},
                 {{0, 0, 5}, {5}},
                 {{0, 5, 2}, {0, 5, 2}},
                 {{1, 0, 1, 0, 1, 0, 1}, {4}},
                 {{30000, 0, 2767, 0, 1}, {32767, 0, 1}},
                 {{2, 0, 0, 0, 3, 1}, {5, 1}}};
    for (auto& c : cases) {
        ZShortVectorN r(int(c.before.size()));
        for (size_t i = 0; i < c.before.size(); ++i)
            r[int(i)] = short(c.before[i]);
        ZRunLengthMask m(r);
        std::vector<bool> model = decode(m);
        m.compact();
        EXPECT_EQ(runs_of(m), c.after);
        EXPECT_EQ(decode(m), model);
    }
}

TEST(ZRunLengthMask, SetInsideMatchesAModel)
{
    std::mt19937 g(7);
    for (int round = 0; round < 40; ++round) {
        int n = 1 + int(g() % 60);
        std::vector<bool> model = random_bools(g, n);
        ZRunLengthMask m = from_bools(model);
        for (int step = 0; step < 30; ++step) {
            // Gives -1 .. n, one position beyond the coverage on either side.
            int p = int(g() % unsigned(n + 2)) - 1;
            m.set_inside(p);
            if (p >= 0 && p < n)
                model[size_t(p)] = true;
            ASSERT_EQ(decode(m), model) << "round " << round << " step " << step;
            ASSERT_TRUE(runs_in_range(m));
        }
    }
}

TEST(ZRunLengthMask, SetInsideAcrossLongRuns)
{
    ZRunLengthMask m;
    m.init_outside(70000);
    std::vector<bool> model(70000, false);
    // The first run covers 0 .. 32766 and the third starts at 65534, so these positions lie on
    // both sides of the run borders. 40001 directly after 40000 has to extend an inside run just
    // made.
    for (int p : {32766, 32767, 32768, 0, 65534, 65535, 69999, 40000, 40001}) {
        m.set_inside(p);
        model[size_t(p)] = true;
        ASSERT_EQ(decode(m), model) << p;
        ASSERT_TRUE(runs_in_range(m));
    }
    ZRunLengthMask full;
    full.init_inside(70000);
    // An inverted inside mask reaches the all-outside state with a different run layout than
    // init_outside gives.
    full.invert();
    for (int p = 0; p < 70000; p += 7)
        full.set_inside(p);
    EXPECT_TRUE(runs_in_range(full));
    // Every seventh position from 0 to 69993 is set, 70000 / 7 = 10000 of them.
    EXPECT_EQ(full.inq_inside_length(), 10000);
}

// --- combinations ---------------------------------------------------------------

TEST(ZRunLengthMask, Union)
{
    // Inside positions 2 .. 4 and 4 .. 5 join to 2 .. 5. A mask without runs leaves the other one
    // unchanged, whichever side it stands on.
    EXPECT_EQ(runs_of(mask({2, 3, 1}).inq_union(mask({4, 2}))), (V{2, 4}));
    EXPECT_EQ(runs_of(mask({0, 1, 5}).inq_union(mask({6}))), (V{0, 1, 5}));
    EXPECT_EQ(runs_of(ZRunLengthMask().inq_union(mask({1, 2}))), (V{1, 2}));
    EXPECT_EQ(runs_of(mask({1, 2}).inq_union(ZRunLengthMask())), (V{1, 2}));
    GeomWarnCapture w;
    // o covers only 4 of the 6 positions: the others are reported.
    EXPECT_EQ(runs_of(mask({2, 3, 1}).inq_union(mask({0, 1, 3}))), (V{0, 1, 1, 3, 1}));
    EXPECT_EQ(w.count, 2);
}

TEST(ZRunLengthMask, Intersection)
{
    ZRunLengthMask a = mask({2, 3, 1});
    ZRunLengthMask b = mask({3, 3});
    // The inside positions are 2 .. 4 in a and 3 .. 5 in b, so 3 and 4 are common. Without packing
    // the result covers all 6 positions.
    EXPECT_EQ(runs_of(a.inq_intersection(b, false)), (V{3, 2, 1}));
    // With packing only b's inside positions 3, 4 and 5 are kept, with the flags in, in, out:
    // hence {0, 2, 1}.
    EXPECT_EQ(runs_of(a.inq_intersection(b, true)), (V{0, 2, 1}));
    // The positions where o is outside leave zero-length runs; a final one
    // stays after compaction.
    EXPECT_EQ(runs_of(b.inq_intersection(a, true)), (V{1, 2, 0}));
    ZRunLengthMask c = mask({0, 6});
    EXPECT_EQ(runs_of(a.inq_intersection(c, true)), (V{2, 3, 1}));
    EXPECT_EQ(runs_of(c.inq_intersection(a, true)), (V{0, 3, 0}));
    // Neither has inside positions: the result has none either.
    ZRunLengthMask none = mask({5}).inq_intersection(mask({5}), false);
    EXPECT_EQ(none.inq_inside_length(), 0);
    EXPECT_EQ(none.inq_total_length(), 5);
    // The second mask has no inside positions, so the packed result has nothing to cover.
    EXPECT_EQ(mask({5}).inq_intersection(mask({5}), true).inq_total_length(), 0);
    EXPECT_EQ(ZRunLengthMask().inq_intersection(a, false).inq_no_runs(), 0);
}

TEST(ZRunLengthMask, IntersectionSplitsLongRuns)
{
    ZRunLengthMask a;
    a.init_inside(70000);
    ZRunLengthMask b;
    b.init_inside(70000);
    // Long results must be split again just as init_inside and init_outside split them.
    ZRunLengthMask r = a.inq_intersection(b, false);
    EXPECT_EQ(runs_of(r), (V{0, 32767, 0, 32767, 0, 4466}));
    ZRunLengthMask o;
    o.init_outside(70000);
    EXPECT_EQ(runs_of(a.inq_intersection(o, false)), (V{32767, 0, 32767, 0, 4466}));
}

TEST(ZRunLengthMask, CombineWith)
{
    ZRunLengthMask a = mask({2, 3, 1});
    // The argument is indexed by a's inside positions 2, 3 and 4. The flags out, in, out leave
    // only position 3, which gives {3, 1, 2}. An argument that is inside throughout gives a back.
    EXPECT_EQ(runs_of(a.inq_combine_with(mask({1, 1, 1}))), (V{3, 1, 2}));
    EXPECT_EQ(runs_of(a.inq_combine_with(mask({0, 3}))), (V{2, 3, 1}));
    EXPECT_EQ(runs_of(a.inq_combine_with(mask({3}))), (V{6}));
    EXPECT_EQ(runs_of(a.inq_combine_with(mask({0, 1, 1, 1}))), (V{2, 1, 1, 1, 1}));
    EXPECT_EQ(runs_of(mask({0, 3}).inq_combine_with(mask({0, 1, 2}))), (V{0, 1, 2}));
    GeomWarnCapture w;
    // The argument covers one of the three inside positions. The other two become outside, and the
    // shortfall is reported once, whereas inq_union above reports twice.
    EXPECT_EQ(runs_of(a.inq_combine_with(mask({0, 1}))), (V{2, 1, 3}));
    EXPECT_EQ(w.count, 1);
}

TEST(ZRunLengthMask, CombinationsMatchAModel)
{
    std::mt19937 g(11);
    for (int round = 0; round < 60; ++round) {
        int n = 1 + int(g() % 80);
        std::vector<bool> ma = random_bools(g, n);
        std::vector<bool> mb = random_bools(g, n);
        ZRunLengthMask a = from_bools(ma);
        ZRunLengthMask b = from_bools(mb);
        std::vector<bool> both(static_cast<size_t>(n)), either(static_cast<size_t>(n)), packed_both;
        for (int i = 0; i < n; ++i) {
            both[size_t(i)] = ma[size_t(i)] && mb[size_t(i)];
            either[size_t(i)] = ma[size_t(i)] || mb[size_t(i)];
            // The packed result has one flag per inside position of b, telling whether a is inside
            // there.
            if (mb[size_t(i)])
                packed_both.push_back(ma[size_t(i)]);
        }
        ASSERT_EQ(decode(a.inq_intersection(b, false)), both) << round;
        ASSERT_EQ(decode(a.inq_intersection(b, true)), packed_both) << round;
        ASSERT_EQ(decode(a.inq_union(b)), either) << round;
        // b's packed flags select among b's inside positions.
        ZRunLengthMask packed = a.inq_intersection(b, true);
        // Packing and combining are inverse steps: a's flags packed by b and then spread over b
        // again give the plain intersection.
        ASSERT_EQ(decode(b.inq_combine_with(packed)), both) << round;
    }
}

TEST(ZRunLengthMask, CombinationsOfLongMasksMatchAModel)
{
    std::mt19937 g(5);
    for (int round = 0; round < 4; ++round) {
        int n = 120000;
        // About one stretch in 50 is long, so runs split at 32767 meet short ones in the same
        // mask.
        std::vector<bool> ma = random_bools(g, n, 50);
        std::vector<bool> mb = random_bools(g, n, 50);
        ZRunLengthMask a = from_bools(ma);
        ZRunLengthMask b = from_bools(mb);
        std::vector<bool> both(static_cast<size_t>(n)), packed_both;
        for (int i = 0; i < n; ++i) {
            both[size_t(i)] = ma[size_t(i)] && mb[size_t(i)];
            if (mb[size_t(i)])
                packed_both.push_back(ma[size_t(i)]);
        }
        ZRunLengthMask r = a.inq_intersection(b, false);
        ASSERT_EQ(decode(r), both);
        ZRunLengthMask p = a.inq_intersection(b, true);
        ASSERT_EQ(decode(p), packed_both);
        ASSERT_EQ(decode(b.inq_combine_with(p)), both);
    }
}

// --- data through the mask ------------------------------------------------------

TEST(ZRunLengthMask, PackAndUnpack)
{
    ZRunLengthMask m = mask({2, 3, 1});
    ZShortVectorN packed;
    // The last argument is the number of elements per position. The target starts empty and is
    // sized by the call.
    m.pack(shorts({10, 11, 12, 13, 14, 15}), packed, 1);
    EXPECT_EQ(values(packed), (V{12, 13, 14}));
    ZVector rpacked;
    m.pack(ZVector{10, 11, 12, 13, 14, 15}, rpacked, 1);
    ASSERT_EQ(rpacked.inq_size(), 3);
    EXPECT_DOUBLE_EQ(rpacked[0], 12);
    EXPECT_DOUBLE_EQ(rpacked[2], 14);
    ZVector full(6);
    // Only the inside positions 2 .. 4 are written; the rest of the target keeps its values.
    m.unpack(ZVector{7, 8, 9}, full, 1);
    EXPECT_EQ(full, (ZVector{0, 0, 7, 8, 9, 0}));
    ZShortVectorN twelve(12);
    for (int i = 0; i < 12; ++i)
        twelve[i] = short(i);
    // With two elements per position, positions 2 .. 4 cover elements 4 .. 9.
    m.pack(twelve, packed, 2);
    EXPECT_EQ(values(packed), (V{4, 5, 6, 7, 8, 9}));
    // Source and target are the same vector, so its contents may not be resized away before they
    // are read.
    m.pack(packed, packed, 1);  // the same vector as source and target
    EXPECT_EQ(values(packed), (V{6, 7, 8}));
}

TEST(ZRunLengthMask, AddAndSetData)
{
    ZRunLengthMask m = mask({1, 2, 2, 1});
    ZShortVectorN full = shorts({1, 1, 30000, 1, 1, 1});
    ZShortVectorN packed = shorts({5, 10000, 7});
    // Inside are positions 1, 2 and 5. The sum 30000 + 10000 = 40000 wraps to 40000 - 65536 =
    // -25536; it is not clamped.
    m.add_data(packed, 1, &full);
    EXPECT_EQ(values(full), (V{1, 6, -25536, 1, 1, 8}));
    ZIntVector ifull{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ZIntVector ipacked{1, 2, 3, 4, 5, 6};
    // With two elements per position the inside positions 1, 2 and 5 own elements 2 .. 5 and 10 ..
    // 11.
    m.set_data(ipacked, 2, &ifull);
    std::vector<int> got(ifull.inq_data(), ifull.inq_data() + 12);
    EXPECT_EQ(got, (V{0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 5, 6}));
}

TEST(ZRunLengthMask, DataOperationsRefuseShortArrays)
{
    GeomWarnCapture w;
    ZRunLengthMask m = mask({2, 3, 1});
    // The value 9 shows later that a refused pack neither writes nor resizes its target.
    ZShortVectorN packed = shorts({9});
    m.pack(shorts({1, 2, 3}), packed, 1);
    EXPECT_EQ(values(packed), (V{9}));
    ZVector full(6);
    m.unpack(ZVector{1, 2}, full, 1);
    EXPECT_EQ(full, ZVector(6));
    ZShortVectorN sfull(6);
    sfull.set_zero();
    m.add_data(packed, 1, &sfull);
    // Zero elements per position is refused as well.
    m.add_data(packed, 0, &sfull);
    EXPECT_EQ(values(sfull), V(6, 0));
    ZIntVector ifull(3);
    ZIntVector ipacked{1, 2, 3};
    m.set_data(ipacked, 1, &ifull);
    // These runs add up to 0, so a check of the total alone would not notice the negative length.
    // This is the sixth refused call, and each one reports once.
    ZRunLengthMask bad(shorts({2, -3, 1}));
    bad.pack(shorts({1, 2, 3, 4, 5, 6}), packed, 1);
    EXPECT_EQ(values(packed), (V{9}));
    EXPECT_EQ(w.count, 6);
}

TEST(ZRunLengthMask, PackUnpackMatchAModel)
{
    std::mt19937 g(3);
    for (int round = 0; round < 20; ++round) {
        int n = 1 + int(g() % 100);
        int a = 1 + int(g() % 3);
        std::vector<bool> model = random_bools(g, n);
        ZRunLengthMask m = from_bools(model);
        ZVector full(n * a);
        // The values are distinct, so an element that lands in the wrong place is noticed.
        for (int i = 0; i < n * a; ++i)
            full[i] = i + 0.5;
        ZVector packed;
        m.pack(full, packed, a);
        std::vector<double> expect;
        for (int p = 0; p < n; ++p)
            if (model[size_t(p)])
                for (int e = 0; e < a; ++e)
                    expect.push_back(p * a + e + 0.5);
        ASSERT_EQ(packed.inq_size(), int(expect.size()));
        for (size_t i = 0; i < expect.size(); ++i)
            ASSERT_EQ(packed[int(i)], expect[i]);
        ZVector back(n * a);
        // No packed value is negative, so -1 marks the elements that unpack must not touch.
        back.fill(-1.0);
        m.unpack(packed, back, a);
        for (int p = 0; p < n; ++p)
            for (int e = 0; e < a; ++e)
                ASSERT_EQ(back[p * a + e], model[size_t(p)] ? full[p * a + e] : -1.0);
    }
}

// --- fixed-point model ----------------------------------------------------------

TEST(ZRunLengthMask, ModelNeedsShiftTwelve)
{
    GeomWarnCapture w;
    ZRunLengthMask m = mask({2, 3, 1});
    ZShortMatrixMN model(3, 1);
    // At a shift of 12 the entry 4096 stands for 1, so 4096 * 100 >> 12 adds 100 to each inside
    // element.
    model(0, 0) = model(1, 0) = model(2, 0) = 4096;
    ZShortVectorN full = shorts({1, 2, 3, 4, 5, 6});
    // A shift of 11 is refused: the data stays as it was and one report is made.
    m.fp_multiply_and_add_data(model, shorts({100}), 11, 1, &full);
    EXPECT_EQ(values(full), (V{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(w.count, 1);
    EXPECT_EQ(w.text, "");
    EXPECT_EQ(w.file, "ZRunLengthMask");
    EXPECT_EQ(w.line, 675);
    m.fp_multiply_and_add_data(model, shorts({100}), 12, 1, &full);
    EXPECT_EQ(values(full), (V{1, 2, 103, 104, 105, 6}));
    EXPECT_EQ(w.count, 1);
}

TEST(ZRunLengthMask, ModelRoundsDownAndWraps)
{
    ZRunLengthMask m = mask({0, 2});
    ZShortMatrixMN model(2, 3);
    model(0, 0) = 1;
    model(0, 1) = -1;
    model(1, 0) = model(1, 1) = model(1, 2) = 32767;
    ZShortVectorN full = shorts({0, 0});
    // Row 0: (1 - 2) >> 12 = -1 (floor, not toward zero).
    m.fp_multiply_and_add_data(model, shorts({1, 2, 0}), 12, 1, &full);
    EXPECT_EQ(full[0], -1);
    // Row 1: 3 * 32767 * 32767 exceeds 2^31 and wraps in the 32-bit sum.
    ZShortVectorN big = shorts({0, 0});
    // The sum 3221028867 wraps to -1073938429. Shifted down by 12 bits it is -262192, whose low 16
    // bits read as a short are -48. In row 0 the entries 1 and -1 cancel, so the element stays 0.
    m.fp_multiply_and_add_data(model, shorts({32767, 32767, 32767}), 12, 1, &big);
    int32_t acc = int32_t(uint32_t(3u * 32767u * 32767u));
    ASSERT_LT(acc, 0);
    EXPECT_EQ(big[1], short(uint16_t(uint32_t(acc >> 12))));
    EXPECT_EQ(big[0], 0);
}

TEST(ZRunLengthMask, ModelRefusesShortOperands)
{
    GeomWarnCapture w;
    ZRunLengthMask m = mask({1, 2});
    ZShortMatrixMN model(1, 2);  // one row for two packed elements
    ZShortVectorN full = shorts({0, 0, 0});
    // Three operands are too small in turn: one model row for two inside positions, two vector
    // entries for three columns, and two data elements for three positions. Each call is reported
    // and writes nothing.
    m.fp_multiply_and_add_data(model, shorts({1, 1}), 12, 1, &full);
    ZShortMatrixMN ok(2, 3);
    m.fp_multiply_and_add_data(ok, shorts({1, 1}), 12, 1, &full);
    ZShortVectorN short_full = shorts({0, 0});
    m.fp_multiply_and_add_data(ok, shorts({1, 1, 1}), 12, 1, &short_full);
    EXPECT_EQ(w.count, 3);
    EXPECT_EQ(values(full), (V{0, 0, 0}));
}

class ZRunLengthMaskModelColumns : public ::testing::TestWithParam<int>
{
};

TEST_P(ZRunLengthMaskModelColumns, EveryColumnCountMatchesTheFormula)
{
    int cols = GetParam();
    std::mt19937 g(unsigned(100 + cols));
    std::vector<bool> inside = random_bools(g, 50);
    ZRunLengthMask m = from_bools(inside);
    // The number of elements per position varies from 1 to 3 with the column count.
    int a = 1 + cols % 3;
    int rows = m.inq_inside_length() * a;
    ZShortMatrixMN model(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            model(r, c) = short(int(g() % 65536) - 32768);
    ZShortVectorN v(cols);
    for (int c = 0; c < cols; ++c)
        v[c] = short(int(g() % 65536) - 32768);
    ZShortVectorN full(50 * a);
    for (int i = 0; i < 50 * a; ++i)
        full[i] = short(int(g() % 65536) - 32768);
    // The expectation starts from a copy made before the call, because the call adds to full in
    // place.
    ZShortVectorN expect(full);
    int r = 0;
    for (int p = 0; p < 50; ++p) {
        if (!inside[size_t(p)])
            continue;
        for (int e = 0; e < a; ++e, ++r) {
            // The sum is kept unsigned so that it wraps modulo 2^32; overflow of a signed sum
            // would be undefined behaviour.
            uint32_t acc = 0;
            for (int c = 0; c < cols; ++c)
                acc += uint32_t(int64_t(model(r, c)) * v[c]);
            // The sum has to become signed before the shift, so that negative sums round down.
            int32_t term = int32_t(acc) >> 12;
            expect[p * a + e] = short(uint16_t(uint32_t(int(expect[p * a + e]) + term)));
        }
    }
    m.fp_multiply_and_add_data(model, v, 12, a, &full);
    EXPECT_EQ(values(full), values(expect));
}

// The end of the range is exclusive, so 0 to 20 columns are tried. With 0 columns the sums are 0
// and the data must stay unchanged.
INSTANTIATE_TEST_SUITE_P(Columns, ZRunLengthMaskModelColumns, ::testing::Range(0, 21));

// --- mask arrays ----------------------------------------------------------------

TEST(ZRunLengthMaskArray, CopyAndResize)
{
    ZRunLengthMaskArray e;
    EXPECT_EQ(e.inq_size(), 0);
    ZRunLengthMaskArray a(3);
    EXPECT_EQ(a.inq_size(), 3);
    EXPECT_EQ(a[2].inq_no_runs(), 0);
    a[0] = mask({1, 2});
    a[1] = mask({3});
    // Copies are deep: replacing b[0] may not show in a[0].
    ZRunLengthMaskArray b(a);
    b[0] = mask({9});
    EXPECT_EQ(runs_of(a[0]), (V{1, 2}));
    EXPECT_EQ(runs_of(b[1]), (V{3}));
    ZRunLengthMaskArray c;
    c = a;
    EXPECT_EQ(c.inq_size(), 3);
    EXPECT_EQ(runs_of(c[0]), (V{1, 2}));
    ZRunLengthMaskArray& same = c;
    c = same;
    EXPECT_EQ(runs_of(c[1]), (V{3}));
    // Growing keeps the masks already there and adds masks without runs; shrinking keeps those at
    // the front.
    c.resize(5);
    EXPECT_EQ(c.inq_size(), 5);
    EXPECT_EQ(runs_of(c[0]), (V{1, 2}));
    EXPECT_EQ(runs_of(c[1]), (V{3}));
    EXPECT_EQ(c[4].inq_no_runs(), 0);
    c.resize(1);
    EXPECT_EQ(c.inq_size(), 1);
    EXPECT_EQ(runs_of(c[0]), (V{1, 2}));
    c.resize(0);
    EXPECT_EQ(c.inq_size(), 0);
}

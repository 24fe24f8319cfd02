/*
 * Checks a partition of the real line into stretches that are alternately true and false, held as
 * a start state and an ascending list of change points. Worked cases fix the results of edits,
 * segment queries and the removal of short stretches. Random edits and combinations are then
 * applied both to a partition and to a row of boolean samples, and the two have to agree at every
 * sample. The stream form narrows the change points to floats while the file form keeps doubles,
 * and a reader that refuses its input must leave the target partition unchanged.
 */
#include "HLXVisionLib/Graphs/VPartition.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "ZLibrary/Core/ZRStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <list>
#include <random>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using arraytest::ByteStream;
using arraytest::stream_bytes;

namespace {

VPartition make(bool start, std::vector<double> points)
{
    // Built from the empty partition by flipping each stretch between
    // neighbouring points, so that only the public edits are used.
    VPartition p(start);
    // The points are taken in ascending pairs: {1, 3} on a false start turns [1, 3) true. A last
    // point without a partner would be ignored.
    for (size_t i = 0; i + 1 < points.size(); i += 2)
        p.set_not(points[i], points[i + 1]);
    return p;
}

std::vector<double> points_of(const VPartition& p)
{
    return std::vector<double>(p.inq_change_points().begin(), p.inq_change_points().end());
}

std::string hex_bytes(const std::string& hex)
{
    std::string out;
    // Takes two digits at a time, so the text must hold no spaces; a single digit left at the end
    // is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The boolean model: the state at x_j = lo + j / 4 for j = 0 .. n - 1, with
// every change point on the half-integers strictly inside, so that each
// stretch holds whole samples and the outer samples stand for the
// unbounded stretches.
struct Model {
    // The samples run from -3 to 26.75 in quarter steps. The random tests place change points
    // between 0 and 24, so there are samples beyond them on both sides, and all these values are
    // exact in a double.
    static constexpr double lo = -3.0;
    static constexpr int n = 4 * 30;
    std::vector<bool> s = std::vector<bool>(n, false);

    static double x(int j) { return lo + j / 4.0; }
    explicit Model(const VPartition& p)
    {
        for (int j = 0; j < n; ++j)
            s[j] = p.inq(x(j));
    }
    Model() = default;
    // The region includes a and leaves out b, as in the partition itself. With quarter steps, [1,
    // 1.5) covers the samples at 1 and 1.25.
    void set(double a, double b, bool v)
    {
        for (int j = 0; j < n; ++j)
            if (x(j) >= a && x(j) < b)
                s[j] = v;
    }
    // Finite runs of value v no longer than length take the other value.
    void remove_runs(bool v, double length)
    {
        int j = 0;
        while (j < n) {
            int k = j;
            while (k < n && s[k] == s[j])
                ++k;
            // A run that touches either end of the samples stands for an unbounded stretch and is
            // kept. A run of 2 samples counts as 0.5 long, and one exactly as long as the limit is
            // removed.
            if (s[j] == v && j > 0 && k < n && (k - j) / 4.0 <= length)
                for (int i = j; i < k; ++i)
                    s[i] = !v;
            j = k;
        }
    }
    // Each true sample stands for a quarter of length, which is exact as long as a and b lie on
    // the half-integers.
    double total(double a, double b) const
    {
        double t = 0;
        for (int j = 0; j < n; ++j)
            if (s[j] && x(j) >= a && x(j) < b)
                t += 0.25;
        return t;
    }
};

void expect_matches(const VPartition& p, const Model& m, const std::string& what)
{
    const std::vector<double> pts = points_of(p);
    // An even count means that the state after the last change point equals the start state.
    EXPECT_EQ(pts.size() % 2, 0u) << what;
    // Strictly ascending points rule out stretches of zero length, which the sample comparison
    // below could not see.
    for (size_t i = 1; i < pts.size(); ++i)
        EXPECT_LT(pts[i - 1], pts[i]) << what;
    for (int j = 0; j < Model::n; ++j)
        ASSERT_EQ(p.inq(Model::x(j)), static_cast<bool>(m.s[j])) << what << " at " << Model::x(j);
}

VPartition random_partition(std::mt19937& gen)
{
    std::uniform_int_distribution<int> grid(0, 40), coin(0, 1), count(0, 4);
    VPartition p(coin(gen) == 1);
    const int k = count(gen);
    for (int i = 0; i < k; ++i) {
        // Starts at 0 to 20 and is 0.5 to 3 long, so no change point lies beyond 23, well inside
        // the sampled range.
        const double a = grid(gen) * 0.5, b = a + (1 + grid(gen) % 6) * 0.5;
        if (coin(gen))
            p.set_positive_region(a, b);
        else
            p.set_negative_region(a, b);
    }
    return p;
}

}  // namespace

TEST(VPartitionSegmentTest, ValidatesItsRange)
{
    visiontest::Messages messages;
    // A range that runs backwards is refused and leaves the segment at 0 to 0.
    VPartitionSegment s(2, 1);
    EXPECT_EQ(s.inq_start(), 0.0);
    EXPECT_EQ(s.inq_end(), 0.0);
    s.set(1, 3);
    EXPECT_EQ(s.inq_end(), 3.0);
    // Equal ends are refused as well, and here the earlier range of 1 to 3 stays.
    s.set(5, 5);
    EXPECT_EQ(s.inq_start(), 1.0);
    EXPECT_EQ(s.inq_end(), 3.0);
    EXPECT_EQ(messages.count(), 2u);
    EXPECT_TRUE(messages.has("VPartitionSegment::set -- end value is not greater than start value"));
}

TEST(VPartitionTest, RegionEditsKeepTheChangePointsMinimal)
{
    struct Case {
        bool start;
        std::vector<double> before;
        bool positive;
        double a, b;
        bool start_after;
        std::vector<double> after;
    };
    // Touching or overlapping stretches must merge. In {1, 2, 4, 6}, setting [1.5, 5) meets both
    // true stretches, so 2 and 4 disappear and {1, 6} is left. Setting what already holds changes
    // nothing, and the start state survives each of these finite edits.
    const Case cases[] = {
        {false, {}, true, 0, 1, false, {0, 1}},
        {false, {0, 1}, true, 1, 2, false, {0, 2}},
        {false, {1, 5}, true, 2, 3, false, {1, 5}},
        {false, {5, 7}, true, 2, 3, false, {2, 3, 5, 7}},
        {true, {}, false, 2, 4, true, {2, 4}},
        {false, {1, 2, 4, 6}, true, 1.5, 5, false, {1, 6}},
        {false, {1, 3}, true, 3, 4, false, {1, 4}},
        {false, {1, 3}, false, 0, 1, false, {1, 3}},
        {false, {1, 3}, false, 2, 5, false, {1, 2}},
        {true, {1, 3}, true, 0, 2, true, {2, 3}},
    };
    for (const Case& c : cases) {
        VPartition p = make(c.start, c.before);
        if (c.positive)
            p.set_positive_region(c.a, c.b);
        else
            p.set_negative_region(c.a, c.b);
        EXPECT_EQ(p.inq_start_state(), c.start_after) << c.a << " " << c.b;
        EXPECT_EQ(points_of(p), c.after) << c.a << " " << c.b;
    }

    VPartition p = make(false, {1, 3});
    // A change point belongs to the stretch it opens: 1 is already true and 3 is already false.
    EXPECT_TRUE(p.inq(1));
    EXPECT_FALSE(p.inq(3));
    EXPECT_FALSE(p.inq(0.999));

    visiontest::Messages messages;
    p.set_positive_region(2, 2);
    p.set_negative_region(3, 1);
    p.set_not(4, 4);
    // NaN compares false with everything, so a check that only asked whether the end is at or
    // below the start would let it through.
    p.set_positive_region(std::numeric_limits<double>::quiet_NaN(), 4);
    EXPECT_EQ(points_of(p), (std::vector<double>{1, 3}));
    EXPECT_TRUE(messages.has("VPartition::set_positve_region -- invalid region\n"));
    EXPECT_TRUE(messages.has("VPartition::set_negative_region -- invalid region\n"));
    EXPECT_TRUE(messages.has("VPartition::and -- invalid region\n"));
    EXPECT_EQ(messages.count(), 4u);
}

TEST(VPartitionTest, SegmentQueries)
{
    const VPartition p = make(false, {1, 2, 3, 6});
    // The window lies inside the stretch [3, 6), so the segment is cut to the window at both ends.
    std::vector<VPartitionSegment> s = p.inq_positive_segments(4, 5);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].inq_start(), 4.0);
    EXPECT_EQ(s[0].inq_end(), 5.0);

    s = make(false, {2, 10}).inq_positive_segments(0, 10);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].inq_start(), 2.0);
    EXPECT_EQ(s[0].inq_end(), 10.0);

    // [1, 2) and [5, 8) add up to 1 + 3.
    EXPECT_EQ(make(false, {1, 2, 5, 8}).inq_total_positive(0, 10), 4.0);
    EXPECT_TRUE(p.inq_positive_segments(5, 5).empty());
    EXPECT_TRUE(p.inq_positive_segments(7, 2).empty());
    EXPECT_TRUE(VPartition(false).inq_positive_segments(0, 3).empty());
    // Without change points the whole line is one stretch, and the window cuts it to a single
    // segment.
    EXPECT_EQ(VPartition(true).inq_positive_segments(0, 3).size(), 1u);

    // The unbounded false stretches on either side are cut to the window, which gives [0, 1), [2,
    // 3) and [6, 10).
    s = p.inq_negative_segments(0, 10);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1].inq_start(), 2.0);
    EXPECT_EQ(s[1].inq_end(), 3.0);
    EXPECT_EQ(s[2].inq_start(), 6.0);
    EXPECT_EQ(s[2].inq_end(), 10.0);

    // The first true stretch begins at 1, which the window leaves out. The empty window at 1 gives
    // false, although inq_positive_segments returns an empty list for such a window.
    EXPECT_TRUE(p.inq_no_segments(0, 1));
    EXPECT_FALSE(p.inq_no_segments(1, 1));
}

TEST(VPartitionTest, ShortStretchesAndArrays)
{
    VPartition p = make(false, {0, 1, 3, 4.5, 6, 7.5});
    // The limit itself counts as short: [0, 1) has length exactly 1 and goes, while the two
    // stretches of length 1.5 stay.
    p.remove_positive_segments_smaller_than(1);
    EXPECT_EQ(points_of(p), (std::vector<double>{3, 4.5, 6, 7.5}));
    // The outer stretches are unbounded and stay, however short the
    // finite ones around them.
    const VPartition outer = make(true, {1, 1.25});
    EXPECT_EQ(points_of(outer.inq_remove_positive_segments_smaller_than(100)), (std::vector<double>{1, 1.25}));
    // Removing the only finite false stretch joins its true neighbours, leaving a partition that
    // is true throughout.
    EXPECT_TRUE(outer.inq_remove_negative_segments_smaller_than(0.25).inq_change_points().empty());
    EXPECT_TRUE(outer.inq_remove_negative_segments_smaller_than(0.25).inq_start_state());

    // Element i gives the state on [i, i + 1), and any nonzero value is true. The last element
    // therefore closes at 5, one past its index.
    const double values[] = {0, 1, 1, 0, 2};
    EXPECT_EQ(points_of(VPartition(VArray(values, 1, 5))), (std::vector<double>{1, 3, 4, 5}));
    // NaN is not equal to zero and so counts as true. The array here is a column, which is read
    // like a row.
    const double nan[] = {std::numeric_limits<double>::quiet_NaN(), 0};
    EXPECT_EQ(points_of(VPartition(VArray(nan, 2, 1))), (std::vector<double>{0, 1}));
    EXPECT_TRUE(VPartition(VArray()).inq_change_points().empty());
}

// Every edit and combination against the boolean sample model, over random
// partitions on half-integer change points.
TEST(VPartitionTest, AlgebraMatchesABooleanModel)
{
    std::mt19937 gen(110);
    std::uniform_int_distribution<int> grid(0, 40), op(0, 10), len(0, 8);
    for (int round = 0; round < 300; ++round) {
        VPartition p = random_partition(gen);
        const VPartition q = random_partition(gen);
        Model m(p);
        const Model mq(q);
        const double a = grid(gen) * 0.5, b = a + (1 + grid(gen) % 8) * 0.5;
        // Limits from 0 to 4 in half steps often equal the length of a stretch exactly, which
        // tests the inclusive limit.
        const double length = len(gen) * 0.5;
        const int o = op(gen);
        std::string what = "op " + std::to_string(o);
        switch (o) {
        case 0:
            p.set_positive_region(a, b);
            m.set(a, b, true);
            break;
        case 1:
            p.set_negative_region(a, b);
            m.set(a, b, false);
            break;
        case 2:
            p.set_not(a, b);
            for (int j = 0; j < Model::n; ++j)
                if (Model::x(j) >= a && Model::x(j) < b)
                    m.s[j] = !m.s[j];
            break;
        case 3:
            p = p.inq_not();
            for (int j = 0; j < Model::n; ++j)
                m.s[j] = !m.s[j];
            break;
        case 4:
            p.set_or(q);
            for (int j = 0; j < Model::n; ++j)
                m.s[j] = m.s[j] || mq.s[j];
            break;
        case 5:
            p.set_and(q);
            for (int j = 0; j < Model::n; ++j)
                m.s[j] = m.s[j] && mq.s[j];
            break;
        case 6:
            p.set_nand(q);
            for (int j = 0; j < Model::n; ++j)
                m.s[j] = !(m.s[j] && mq.s[j]);
            break;
        case 7:
            p.set_nor(q);
            for (int j = 0; j < Model::n; ++j)
                m.s[j] = !(m.s[j] || mq.s[j]);
            break;
        case 8:
            p.remove_positive_segments_smaller_than(length);
            m.remove_runs(true, length);
            break;
        case 9:
            p.remove_negative_segments_smaller_than(length);
            m.remove_runs(false, length);
            break;
        default: {
            // This case leaves p alone, so the common check after the switch also shows that
            // combining did not alter it.
            const VPartition r = p.inq_or(q).inq_and(q.inq_not());
            // (p or q) and not q is p and not q.
            Model expected = m;
            for (int j = 0; j < Model::n; ++j)
                expected.s[j] = m.s[j] && !mq.s[j];
            expect_matches(r, expected, "or-and-not");
            break;
        }
        }
        expect_matches(p, m, what);
        // Exact comparison is fine because all lengths here are multiples of a half.
        EXPECT_EQ(p.inq_total_positive(a, b), m.total(a, b)) << what;
        double sum = 0;
        for (const VPartitionSegment& s : p.inq_positive_segments(a, b)) {
            // The segments must have positive length and start on a true point. Their lengths
            // together must give the same total as inq_total_positive.
            EXPECT_LT(s.inq_start(), s.inq_end());
            EXPECT_TRUE(p.inq(s.inq_start()));
            sum += s.inq_end() - s.inq_start();
        }
        EXPECT_EQ(sum, m.total(a, b)) << what;
    }
}

TEST(VPartitionTest, AndOfTwoStretches)
{
    const VPartition a = make(false, {0, 4}), b = make(false, {2, 6});
    const VPartition c = a.inq_and(b);
    EXPECT_FALSE(c.inq_start_state());
    EXPECT_EQ(points_of(c), (std::vector<double>{2, 4}));
    // The stretches overlap on [2, 4), so the points 2 and 4 fall inside the union and vanish.
    EXPECT_EQ(points_of(a.inq_or(b)), (std::vector<double>{0, 6}));
    EXPECT_TRUE(a.inq_or(VPartition(true)).inq_start_state());
    EXPECT_TRUE(a.inq_or(VPartition(true)).inq_change_points().empty());
    EXPECT_EQ(points_of(a.inq_or(VPartition(false))), (std::vector<double>{0, 4}));
}

TEST(VPartitionTest, StreamFormIsByteExact)
{
    // Golden bytes: python3 -c "import struct; print(struct.pack('>?iff', True, 2, 0.1, 2.5).hex())"
    const VPartition p = make(true, {0.1, 2.5});
    const std::string bytes = stream_bytes([&](ZWStream& s) { p.write_to_stream(s); });
    EXPECT_EQ(bytes, hex_bytes("01000000023dcccccd40200000"));
    // Starts with the opposite state, so the start state has to come from the stream.
    VPartition back(false);
    ByteStream in(bytes);
    back.read_from_stream(*in);
    EXPECT_TRUE((*in).is_good());
    EXPECT_TRUE(back.inq_start_state());
    // 0.1 has no exact float form and comes back as the nearest float widened to a double, while
    // 2.5 comes back exactly.
    EXPECT_EQ(points_of(back), (std::vector<double>{static_cast<double>(0.1f), 2.5}));
}

TEST(VPartitionTest, StreamReaderRefusesBadInput)
{
    struct Case {
        const char* hex;
        const char* why;
    };
    // Each row holds one byte for the start state, four for the count and then the change points.
    const Case cases[] = {
        {"00ffffffff", "negative count"},
        {"0040000000", "count beyond the bytes"},
        {"00000000023f800000", "truncated"},
        {"0000000001", "missing change point"},
        {"00000000013f800000", "odd count"},
        {"000000000240000000 3f800000", "descending"},
        {"00000000033f8000003f80000040000000", "odd after dropping a pair"},
        {"00000000027fc000003f800000", "NaN"},
        {"00000000023f8000007f800000", "infinite"},
        {"00", "no count"},
    };
    for (const Case& c : cases) {
        std::string hex = c.hex;
        hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
        // The target holds a start state and points that no row would give, so a reader that
        // stored part of its input before refusing would be noticed.
        VPartition p = make(true, {4, 5});
        ByteStream in(hex_bytes(hex));
        visiontest::Messages messages;
        p.read_from_stream(*in);
        EXPECT_FALSE((*in).is_good()) << c.why;
        EXPECT_GE(messages.count(), 1u) << c.why;
        EXPECT_TRUE(p.inq_start_state()) << c.why;
        EXPECT_EQ(points_of(p), (std::vector<double>{4, 5})) << c.why;
    }
}

TEST(VPartitionTest, NarrowedEqualNeighboursAreDroppedInPairs)
{
    // 1 and 1 + 1e-9 narrow to the same float: the zero-length stretch
    // between them goes, every other state stays.
    const VPartition p = make(false, {0.5, 1.0, 1.0 + 1e-9, 2.0});
    ASSERT_EQ(p.inq_change_points().size(), 4u);
    const std::string bytes = stream_bytes([&](ZWStream& s) { p.write_to_stream(s); });
    VPartition back;
    ByteStream in(bytes);
    back.read_from_stream(*in);
    EXPECT_TRUE((*in).is_good());
    // Both equal points have to go. Dropping only one would leave an odd count and invert each
    // state from there on.
    EXPECT_EQ(points_of(back), (std::vector<double>{0.5, 2.0}));
    // Of these samples only 1.0 lies in the lost gap. It was false before and is true after, and
    // the others must keep their state.
    for (double x : {0.0, 0.5, 0.9, 1.0, 1.5, 2.0, 3.0})
        EXPECT_EQ(back.inq(x), p.inq(x) || (x >= 1.0 && x < 1.0 + 1e-9)) << x;

    // Three equal ones keep one.
    VPartition three;
    // One equal pair is dropped and a single 2 remains, so the count goes from 4 to 2 and stays
    // even.
    ByteStream in3(hex_bytes("0100000004" "3f800000" "40000000" "40000000" "40000000"));
    three.read_from_stream(*in3);
    EXPECT_TRUE((*in3).is_good());
    EXPECT_TRUE(three.inq_start_state());
    EXPECT_EQ(points_of(three), (std::vector<double>{1.0, 2.0}));
}

TEST(VPartitionTest, FileFormKeepsDoublesAndReportsFailures)
{
    kytest::ScratchDir dir;
    const VString path(dir.file("p.bin").c_str());
    // The second value differs from 0.3 only in its last bits and would be lost if the points were
    // narrowed.
    const VPartition p = make(false, {0.1, 0.30000000000000004, 7, 9});
    {
        VFile f(path, VFile::WRITE);
        EXPECT_TRUE(p.write(f));
        // The second partition goes through the file's own write, to show that both ways give a
        // form that the matching reads accept.
        EXPECT_TRUE(f.write(make(true, {1, 2})));
    }
    // Each partition takes four bytes for the state, four for the count and eight for each point:
    // 8 + 32 and 8 + 16, 64 in all.
    EXPECT_EQ(visiontest::file_bytes(path.to_std_string()).size(), 2u * (4 + 4) + 4 * 8 + 2 * 8);
    {
        VFile f(path, VFile::READ);
        VPartition back(true);
        EXPECT_TRUE(back.read(f));
        EXPECT_FALSE(back.inq_start_state());
        EXPECT_EQ(points_of(back), points_of(p));
        VPartition second;
        EXPECT_TRUE(f.read(&second));
        EXPECT_TRUE(second.inq_start_state());
        // Both records have been read, so a third read fails at the end of the file and must leave
        // the earlier result in place.
        EXPECT_FALSE(back.read(f));
        EXPECT_EQ(points_of(back), points_of(p));
    }
    // An odd list and a descending one are refused and change nothing.
    for (const std::list<double>& bad : {std::list<double>{1, 2, 3}, std::list<double>{3, 2}}) {
        {
            // The state and the list are written one after the other by hand, in the layout that
            // read expects, because the partition's own edits do not produce such lists.
            VFile f(path, VFile::WRITE);
            f.write(true);
            f.write(bad);
        }
        VFile f(path, VFile::READ);
        // The file says true and the target starts false, so a state taken over before the list
        // was checked would show.
        VPartition back = make(false, {4, 5});
        visiontest::Messages messages;
        EXPECT_FALSE(back.read(f));
        EXPECT_FALSE(back.inq_start_state());
        EXPECT_EQ(points_of(back), (std::vector<double>{4, 5}));
        EXPECT_EQ(messages.count(), 1u);
    }
}

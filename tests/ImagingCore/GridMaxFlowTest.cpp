/*
 * Checks a max-flow solver on eight-connected grids against independent answers. Capacities are
 * kept in a Problem, loaded into a GridMaxFlow by solve, and the flow is compared with the
 * cheapest cut found by enumeration on up to 12 nodes, or with Boost and a Python reference on
 * 1200. The node sides read back after a solve are priced too, since a minimum cut costs exactly
 * the maximum flow. Several tests keep one solver across problems, so leftovers from an earlier
 * solve would show.
 */
#include "ImagingCore/GridMaxFlow.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/push_relabel_max_flow.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Column and row steps of the eight arcs. Arcs a and 7 - a are opposite, e.g. 0 goes to (-1, -1)
// and 7 to (1, 1); the stored lists and the solver's arc numbers both depend on this order.
const int dx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
const int dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// A grid problem as plain lists: terminal pairs and the eight arcs per node
// (0 where an arc leaves the grid).
struct Problem
{
    int w = 0, h = 0;
    std::vector<std::int64_t> source, sink, arcs;  // arcs: node * 8 + arc

    int neighbour(int node, int arc) const
    {
        // The column is tested by itself: on a grid 3 wide, arc 4 from node 2 gives x = 3, which
        // as a bare index would wrap to node 3 in the next row.
        const int x = node % w + dx[arc], y = node / w + dy[arc];
        return x < 0 || x >= w || y < 0 || y >= h ? -1 : y * w + x;
    }

    // The capacity of the cut whose source side is side[i] != 0.
    std::int64_t cut_capacity(const std::vector<int>& side) const
    {
        std::int64_t c = 0;
        for (int i = 0; i < w * h; ++i) {
            // A node on the source side cuts its sink arc, a node on the sink side its source arc.
            // Grid arcs count only from source side to sink side; those running back are free.
            c += side[i] ? sink[i] : source[i];
            if (side[i])
                for (int a = 0; a < 8; ++a) {
                    const int nb = neighbour(i, a);
                    if (nb >= 0 && !side[nb])
                        c += arcs[i * 8 + a];
                }
        }
        return c;
    }
};

enum class Kind { small, zero, equal, huge, negative };

// Draws terminals from 0 to 60 and arcs from 0 to 30, then bends them to the kind. How the
// distribution maps random bits is up to the standard library, so one seed can give different
// problems on different platforms.
Problem random_problem(int w, int h, Kind kind, std::mt19937* rng)
{
    Problem p;
    p.w = w;
    p.h = h;
    const int n = w * h;
    auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(*rng); };
    for (int i = 0; i < n; ++i) {
        std::int64_t s = draw(0, 60), t = draw(0, 60);
        switch (kind) {
        case Kind::zero:
            if (draw(0, 1))
                s = 0;
            else
                t = 0;
            break;
        case Kind::equal: t = s; break;
        case Kind::huge:
            // About two in three terminals land within 3 of INT_MAX, so the sum of two such values
            // no longer fits an int.
            s = draw(0, 2) ? INT_MAX - draw(0, 3) : s;
            t = draw(0, 2) ? INT_MAX - draw(0, 3) : t;
            break;
        case Kind::negative:
            // Moves the range to -40..20. A negative terminal still has a price in a cut: with
            // source -10 and sink 5 the node costs -10 on the sink side and 5 on the source side,
            // so the expected flow can be below zero.
            s -= 40;
            t -= 40;
            break;
        default: break;
        }
        p.source.push_back(s);
        p.sink.push_back(t);
        for (int a = 0; a < 8; ++a) {
            std::int64_t c = p.neighbour(i, a) < 0 ? 0 : draw(0, 30);
            if (kind == Kind::huge && c && draw(0, 3) == 0)
                c = INT_MAX;
            if (kind == Kind::zero && draw(0, 2) == 0)
                c = 0;
            p.arcs.push_back(c);
        }
    }
    return p;
}

// Loads p into flow and solves it. init comes first because it sets the size and zeroes the
// capacities. The casts need values that fit an int, which the lists here hold even though they
// are 64 bits wide.
std::int64_t solve(const Problem& p, GridMaxFlow* flow)
{
    flow->init(p.w, p.h);
    for (int i = 0; i < p.w * p.h; ++i) {
        flow->set_terminal_arc_cap(i, static_cast<int>(p.source[i]), static_cast<int>(p.sink[i]));
        for (int a = 0; a < 8; ++a)
            flow->set_arc_cap(i, a, static_cast<int>(p.arcs[i * 8 + a]));
    }
    return flow->find_max_flow();
}

std::vector<int> source_side(const GridMaxFlow& flow)
{
    std::vector<int> side;
    for (int i = 0; i < flow.no_nodes(); ++i)
        side.push_back(flow.node_origin(i));
    return side;
}

// Prices each of the 2^n splits of the nodes and keeps the cheapest, 4096 cuts for 12 nodes. The
// work doubles with each node, and n must stay below 32 for the shift.
std::int64_t brute_force_min_cut(const Problem& p)
{
    const int n = p.w * p.h;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    std::vector<int> side(static_cast<size_t>(n));
    for (std::uint32_t bits = 0; bits < (1u << n); ++bits) {
        for (int i = 0; i < n; ++i)
            side[i] = (bits >> i) & 1;
        best = std::min(best, p.cut_capacity(side));
    }
    return best;
}

// Boost's push-relabel on the same lists (terminal capacities must be >= 0).
std::int64_t push_relabel_flow(const Problem& p)
{
    using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
    using G = boost::adjacency_list<
        boost::vecS, boost::vecS, boost::directedS, boost::no_property,
        boost::property<boost::edge_capacity_t, std::int64_t,
                        boost::property<boost::edge_residual_capacity_t, std::int64_t,
                                        boost::property<boost::edge_reverse_t, Traits::edge_descriptor>>>>;
    const int n = p.w * p.h;
    G g(static_cast<size_t>(n) + 2);
    auto cap = boost::get(boost::edge_capacity, g);
    auto rev = boost::get(boost::edge_reverse, g);
    auto add = [&](int u, int v, std::int64_t c) {
        // Push-relabel needs a reverse for each edge, linked both ways through edge_reverse.
        // Neighbours with arcs in both directions get two such pairs, which vecS permits as
        // parallel edges.
        auto e1 = boost::add_edge(u, v, g).first, e2 = boost::add_edge(v, u, g).first;
        cap[e1] = c;
        cap[e2] = 0;
        rev[e1] = e2;
        rev[e2] = e1;
    };
    for (int i = 0; i < n; ++i) {
        add(n, i, p.source[i]);
        add(i, n + 1, p.sink[i]);
        for (int a = 0; a < 8; ++a)
            if (p.neighbour(i, a) >= 0)
                add(i, p.neighbour(i, a), p.arcs[i * 8 + a]);
    }
    return boost::push_relabel_max_flow(g, n, n + 1);
}

TEST(GridMaxFlow, SmallGridsEqualTheBruteForceMinimumCut)
{
    std::mt19937 rng(114);
    struct Size { int w, h; };
    // 3x4 and 2x6 both have 12 nodes but different neighbours, so the shared solver must follow
    // the shape and not just the node count.
    const Size sizes[] = {{3, 4}, {2, 6}, {3, 3}, {4, 3}, {1, 5}};
    const Kind kinds[] = {Kind::small, Kind::zero, Kind::equal, Kind::huge, Kind::negative};
    GridMaxFlow flow;
    for (const Size& s : sizes)
        for (Kind k : kinds)
            for (int trial = 0; trial < 6; ++trial) {
                const Problem p = random_problem(s.w, s.h, k, &rng);
                SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h << " kind " << static_cast<int>(k)
                                                  << " trial " << trial);
                const std::int64_t got = solve(p, &flow);
                EXPECT_EQ(got, brute_force_min_cut(p));
                EXPECT_EQ(p.cut_capacity(source_side(flow)), got);
            }
}

TEST(GridMaxFlow, CapacitiesUpToIntMaxDoNotOverflow)
{
    // Every arc and terminal at INT_MAX but the sinks of the lower row: the
    // cheapest cut takes the upper row's three sink arcs, 3 * INT_MAX.
    Problem p;
    p.w = 3;
    p.h = 2;
    for (int i = 0; i < 6; ++i) {
        p.source.push_back(INT_MAX);
        p.sink.push_back(i < 3 ? INT_MAX : 0);
        for (int a = 0; a < 8; ++a)
            p.arcs.push_back(p.neighbour(i, a) < 0 ? 0 : INT_MAX);
    }
    GridMaxFlow flow;
    const std::int64_t got = solve(p, &flow);
    EXPECT_EQ(got, brute_force_min_cut(p));
    EXPECT_EQ(got, std::int64_t(INT_MAX) * 3);
}

TEST(GridMaxFlow, SecondInitOfTheSameSizeStartsFromZeroCapacities)
{
    std::mt19937 rng(7);
    GridMaxFlow flow;
    const Problem p = random_problem(3, 3, Kind::small, &rng);
    solve(p, &flow);
    // No capacity is set after this init, so any flow found would stem from the previous problem.
    flow.init(3, 3);
    EXPECT_EQ(flow.find_max_flow(), 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(flow.node_origin(i), 0) << i;  // nothing reaches the source side
    const Problem q = random_problem(3, 3, Kind::equal, &rng);
    EXPECT_EQ(solve(q, &flow), brute_force_min_cut(q));
}

TEST(GridMaxFlow, CapacitiesChangedBetweenSolvesTakeEffect)
{
    // Solved again without init: the changed arcs and terminals count, the
    // unchanged ones keep their values.
    std::mt19937 rng(31);
    GridMaxFlow flow;
    Problem p = random_problem(3, 4, Kind::small, &rng);
    ASSERT_EQ(solve(p, &flow), brute_force_min_cut(p));
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const int node = static_cast<int>(rng() % 12u), arc = static_cast<int>(rng() % 8u);
        const int source = static_cast<int>(rng() % 50u), sink = static_cast<int>(rng() % 50u);
        const int cap = static_cast<int>(rng() % 60u);
        // p and the solver change together, so the brute force prices the same problem; an arc off
        // the grid is left alone in both.
        p.source[static_cast<size_t>(node)] = source;
        p.sink[static_cast<size_t>(node)] = sink;
        flow.set_terminal_arc_cap(node, source, sink);
        if (p.neighbour(node, arc) >= 0) {
            p.arcs[static_cast<size_t>(node * 8 + arc)] = cap;
            flow.set_arc_cap(node, arc, cap);
        }
        const std::int64_t got = flow.find_max_flow();
        EXPECT_EQ(got, brute_force_min_cut(p));
        EXPECT_EQ(p.cut_capacity(source_side(flow)), got);
    }
}

TEST(GridMaxFlow, LargeGridsEqualNetworkxAndPushRelabel)
{
    std::mt19937 rng(2027);
    GridMaxFlow flow;
    for (int trial = 0; trial < 3; ++trial) {
        Problem p = random_problem(40, 30, trial == 1 ? Kind::zero : Kind::small, &rng);
        // A disc that prefers the source, so the cut has a shape.
        for (int i = 0; i < 1200; ++i) {
            const int x = i % 40 - 20, y = i / 40 - 15;
            if (x * x + y * y < 64)
                p.source[i] += 40;
        }
        std::vector<unsigned char> in;
        imagingtest::append_i32(&in, p.w);
        imagingtest::append_i32(&in, p.h);
        for (int i = 0; i < 1200; ++i) {
            imagingtest::append_i32(&in, static_cast<std::int32_t>(p.source[i]));
            imagingtest::append_i32(&in, static_cast<std::int32_t>(p.sink[i]));
            for (int a = 0; a < 8; ++a)
                imagingtest::append_i32(&in, static_cast<std::int32_t>(p.arcs[i * 8 + a]));
        }
        std::string error;
        const std::vector<unsigned char> out = imagingtest::run_reference("tests/ImagingCore/max_flow_reference.py", in, &error);
        // The reply is an 8-byte flow and one byte per node; stopping here on a short reply keeps
        // the copy and the loop below within out.
        ASSERT_EQ(out.size(), 8u + 1200u) << error;
        std::int64_t expected;
        std::memcpy(&expected, out.data(), 8);
        const std::int64_t got = solve(p, &flow);
        EXPECT_EQ(got, expected) << trial;
        EXPECT_EQ(got, push_relabel_flow(p)) << trial;
        const std::vector<int> side = source_side(flow);
        EXPECT_EQ(p.cut_capacity(side), got) << trial;
        // Several cuts can share the minimum capacity, so an equal flow does not settle the sides;
        // this asks for the reference's choice in each node. Counting gives one failure instead of
        // up to 1200.
        int differ = 0, on_source = 0;
        for (int i = 0; i < 1200; ++i) {
            differ += side[i] != out[8 + i];
            on_source += side[i];
        }
        EXPECT_EQ(differ, 0) << trial;
        EXPECT_GT(on_source, 0) << trial;
    }
}

TEST(GridMaxFlow, BadIndicesAndSizesAreIgnored)
{
    GridMaxFlow flow;
    flow.init(-3, 4);
    EXPECT_EQ(flow.no_nodes(), 0);
    EXPECT_EQ(flow.find_max_flow(), 0);
    flow.init(2, 2);
    flow.set_terminal_arc_cap(0, 10, 0);
    flow.set_terminal_arc_cap(3, 0, 10);
    flow.set_arc_cap(0, 7, 5);    // diagonal 0 -> 3
    flow.set_arc_cap(0, 0, 99);   // leaves the grid: no arc
    flow.set_arc_cap(0, 8, 99);   // no such arc
    flow.set_arc_cap(4, 0, 99);   // no such node
    flow.set_arc_cap(-1, 4, 99);
    flow.set_terminal_arc_cap(4, 99, 0);
    flow.set_arc_cap(1, 5, -7);   // negative: taken as 0
    // Node 0 offers 10 and node 3 accepts 10, but the one usable arc carries 5. Node 0 keeps 5
    // unsent and so lies on the source side; node 3 does not.
    EXPECT_EQ(flow.find_max_flow(), 5);
    EXPECT_EQ(flow.node_origin(0), 1);
    EXPECT_EQ(flow.node_origin(3), 0);
    EXPECT_EQ(flow.node_origin(4), 0);
    EXPECT_EQ(flow.node_origin(-1), 0);
    EXPECT_EQ(flow.inq_neighbour(0, 7), 3);
    EXPECT_EQ(flow.inq_neighbour(3, 0), 0);
    EXPECT_EQ(flow.inq_neighbour(0, 0), -1);
}

}  // namespace

// The general graph: construction checks, the vertex queries, deep copies,
// the tree test and breadth-first distances (both against Boost.Graph on
// random multigraphs), edge removal and reordering.
#include "HLXVisionLib/Graphs/VGraph.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Graphs/VGraphEdge.h"
#include "HLXVisionLib/Graphs/VGraphVertex.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/connected_components.hpp>
#include <boost/graph/visitors.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace HLXVisionLib;

namespace {

// Keeps order and duplicates, so that a neighbour reached over two edges shows up twice in the
// comparison.
std::vector<unsigned int> indices(const std::vector<VGraphVertex*>& vs)
{
    std::vector<unsigned int> out;
    for (VGraphVertex* v : vs)
        out.push_back(v->index);
    return out;
}

// Copies the elements in storage order and drops the shape; tests that care about rows check them
// separately.
std::vector<double> values(const VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

VArray row(std::vector<double> v)
{
    return VArray(v.data(), 1, static_cast<unsigned int>(v.size()));
}

// Every edge's ends belong to the graph and list the edge; indices match
// positions.
void expect_consistent(const VGraph& g)
{
    // The tests look vertices up by position and by index alike, so an index left stale by a copy
    // or a reordering has to show here.
    for (unsigned int p = 0; p < g.inq_no_vertices(); ++p)
        EXPECT_EQ(g.vertices[p]->index, p);
    for (VGraphEdge* e : g.edges) {
        // The search compares pointers, not indices. An edge of a copy that still pointed at the
        // source graph's vertices would have matching indices and yet fail here.
        EXPECT_NE(std::find(g.vertices.begin(), g.vertices.end(), e->vertex1), g.vertices.end());
        EXPECT_NE(std::find(g.vertices.begin(), g.vertices.end(), e->vertex2), g.vertices.end());
        // A vertex answers -1 for an edge it does not list, so zero or more means that the edge is
        // attached at this end.
        EXPECT_GE(e->vertex1->inq_edge_index(e), 0);
        EXPECT_GE(e->vertex2->inq_edge_index(e), 0);
    }
}

}  // namespace

TEST(VGraph, AddEdgeChecksIndicesAndAttachesInOrder)
{
    VGraph g;
    g.add_vertices(3);
    {
        visiontest::Messages m;
        // Index 2 is valid with three vertices, so the refusal can only come from the two ends
        // being equal.
        EXPECT_FALSE(g.add_edge(2, 2, false));
        EXPECT_TRUE(m.has("VGraph::add_undirected_edge -- vertex indices are the same \n"));
    }
    {
        visiontest::Messages m;
        EXPECT_FALSE(g.add_directed_edge(0, 3));
        EXPECT_TRUE(m.has("VGraph::add_undirected_edge -- vertex indices are out of range\n"));
    }
    EXPECT_EQ(g.inq_no_edges(), 0u);
    EXPECT_TRUE(g.add_directed_edge(0, 1));
    EXPECT_TRUE(g.add_undirected_edge(2, 1));
    EXPECT_TRUE(g.add_undirected_edge(1, 0));  // a second edge between 0 and 1
    VGraphVertex* v1 = g.inq_vertex(1);
    ASSERT_EQ(v1->inq_no_edges(), 3u);
    // All three edges touch vertex 1, and its own list keeps them in the order they were added to
    // the graph.
    EXPECT_EQ(v1->edges[0], g.edges[0]);
    EXPECT_EQ(v1->edges[1], g.edges[1]);
    EXPECT_EQ(v1->edges[2], g.edges[2]);
    // Neighbours are listed edge by edge, so vertex 0 appears once for each of the two edges that
    // join it to vertex 1.
    EXPECT_EQ(indices(v1->inq_neighbours()), (std::vector<unsigned int>{0, 2, 0}));
    // Undirected edge 2-1 has vertex 1 as its second end: 2 is a parent, not
    // counted among the directed parents.
    EXPECT_EQ(indices(v1->inq_parents()), (std::vector<unsigned int>{0, 2}));
    EXPECT_EQ(v1->inq_parent_indices(), (std::vector<unsigned int>{0, 2}));
    // The undirected edge 1-0 has vertex 1 as its first end, which makes 0 a child. Edge 2-1 has
    // it as the second end and adds none.
    EXPECT_EQ(indices(v1->inq_children()), (std::vector<unsigned int>{0}));
    EXPECT_EQ(v1->inq_no_parents(), 1u);
    // The counts look at directed edges only, unlike the lists: inq_children gives vertex 0
    // through an undirected edge, but the count stays 0.
    EXPECT_EQ(v1->inq_no_children(), 0u);
    EXPECT_EQ(g.inq_vertex(0)->inq_no_children(), 1u);
    // An undirected edge is both outgoing and incoming at either end. The directed edge 0 to 1 is
    // only incoming here.
    EXPECT_EQ(v1->inq_outgoing_edges(), (std::vector<VGraphEdge*>{g.edges[1], g.edges[2]}));
    EXPECT_EQ(v1->inq_incoming_edges(), (std::vector<VGraphEdge*>{g.edges[0], g.edges[1], g.edges[2]}));
    g.inq_vertex(0)->visited_flag = true;
    // With 0 visited, the neighbours 0, 2, 0 leave just 2, the parents 0, 2 leave just 2, and the
    // only child is gone.
    EXPECT_EQ(v1->inq_no_unvisited_neighbours(), 1u);
    EXPECT_EQ(v1->inq_no_unvisited_parents(), 1u);
    EXPECT_EQ(v1->inq_no_unvisited_children(), 0u);
    EXPECT_EQ(indices(g.inq_neighbours(1)), (std::vector<unsigned int>{0, 2, 0}));
    // Edge 0 runs into vertex 1, where edges[1] is listed ahead of edges[2]. Edge 1 starts at
    // vertex 2, which has no other edge, so nothing comes before it.
    EXPECT_EQ(g.edges[0]->inq_first_edge_after(), g.edges[1]);
    EXPECT_EQ(g.edges[1]->inq_first_edge_before(), nullptr);
    expect_consistent(g);
}

TEST(VGraph, LookupsOutOfRangeWarnAndGiveNeutralResults)
{
    // Both graphs get an edge between 0 and 1, so a lookup that matched edges by their ends
    // instead of by identity would wrongly find the foreign one.
    VGraph g, other;
    g.add_vertices(2);
    other.add_vertices(2);
    other.add_undirected_edge(0, 1);
    g.add_undirected_edge(0, 1);
    g.add_undirected_edge(0, 1);
    visiontest::Messages m;
    EXPECT_EQ(g.inq_vertex(2), nullptr);
    EXPECT_TRUE(m.has("VGraph::inq_vertex -- index is out of range\n"));
    EXPECT_EQ(g.inq_edge(5), nullptr);
    EXPECT_TRUE(m.has("VGraph::inq_edge -- index is out of range\n"));
    EXPECT_EQ(g.inq_vertex(0)->inq_edge(2), nullptr);
    EXPECT_TRUE(m.has("VGraphVertex::inq_edge -- index is out of range\n"));
    EXPECT_TRUE(g.inq_neighbours(7).empty());
    // An unknown edge gives 0, which is also the index of the first edge, so the result alone does
    // not prove that the edge belongs to the graph. The vertex lookup below gives -1 instead.
    EXPECT_EQ(g.inq_index(other.edges[0]), 0u);
    EXPECT_EQ(g.inq_index(g.edges[1]), 1u);
    EXPECT_EQ(g.inq_vertex(0)->inq_edge_index(other.edges[0]), -1);
}

TEST(VGraph, TreeTestCases)
{
    struct Case {
        const char* name;
        unsigned int n;
        std::vector<std::array<int, 3>> edges;  // i, j, directed
        bool tree;
    };
    // The test accepts a forest: separate paths and the empty graph pass. A double edge counts as
    // a cycle. For directed edges the answer depends on the numbering, as 0 to 1 passes and 1 to 0
    // does not.
    const std::vector<Case> cases = {
        {"empty", 0, {}, true},
        {"undirected triangle", 3, {{0, 1, 0}, {1, 2, 0}, {2, 0, 0}}, false},
        {"two separate paths", 5, {{0, 1, 0}, {1, 2, 0}, {3, 4, 0}}, true},
        {"double edge", 2, {{0, 1, 0}, {1, 0, 0}}, false},
        {"directed 1 to 0", 2, {{1, 0, 1}}, false},
        {"directed 0 to 1", 2, {{0, 1, 1}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VGraph g;
        g.add_vertices(c.n);
        for (const auto& e : c.edges)
            g.add_edge(e[0], e[1], e[2] != 0);
        EXPECT_EQ(g.inq_is_tree(), c.tree);
    }
}

TEST(VGraph, DistancesIgnoreDirectionAndMarkUnreachable)
{
    VGraph g;
    {
        visiontest::Messages m;
        EXPECT_TRUE(g.inq_distance_array(0).inq_is_empty());
        EXPECT_TRUE(m.has("VGraph::inq_distance_array -- index out of range\n"));
    }
    g.add_vertices(4);
    // Both edges point towards vertex 0, so the walk from 0 has to go against them to reach 1 and
    // 2. Vertex 3 has no edge and gets -1.
    g.add_directed_edge(1, 0);
    g.add_directed_edge(2, 1);
    const VArray d = g.inq_distance_array(0);
    EXPECT_EQ(d.inq_no_rows(), 1u);
    EXPECT_EQ(values(d), (std::vector<double>{0, 1, 2, -1}));
}

// Random undirected multigraphs: distances against Boost.Graph's
// breadth_first_search, the tree test against E = V - components.
TEST(VGraph, AgreesWithBoostGraphOnRandomMultigraphs)
{
    using BGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
    // A fixed seed, with plain remainders instead of a library distribution, gives the same graphs
    // on every run.
    std::mt19937 rng(20);
    int trees = 0, non_trees = 0;
    for (int trial = 0; trial < 300; ++trial) {
        // With n from 1 to 14 and at most n + 1 draws, the edge count falls on both sides of n -
        // 1, so forests and graphs with cycles both turn up.
        const unsigned int n = 1 + rng() % 14;
        const unsigned int m = rng() % (n + 2);
        VGraph g;
        g.add_vertices(n);
        BGraph b(n);
        for (unsigned int k = 0; k < m && n > 1; ++k) {
            const unsigned int i = rng() % n;
            const unsigned int j = rng() % n;
            // Our graph refuses an edge from a vertex to itself while Boost would store it, so
            // such draws are skipped to keep the two graphs equal.
            if (i == j)
                continue;
            // Direction is ignored by the distances; the tree test is
            // compared on undirected graphs only.
            ASSERT_TRUE(g.add_edge(i, j, false));
            boost::add_edge(i, j, b);
        }
        std::vector<int> comp(n);
        const int components = boost::connected_components(b, comp.data());
        // A forest has exactly as many edges as vertices less components, and each further edge
        // closes a cycle. Two paths over 5 vertices have 3 = 5 - 2 edges; a triangle has 3, not 3
        // - 1 = 2.
        const bool forest = g.inq_no_edges() == n - static_cast<unsigned int>(components);
        EXPECT_EQ(g.inq_is_tree(), forest);
        (forest ? trees : non_trees)++;

        const unsigned int start = rng() % n;
        // Distances are recorded on tree edges only, so the start and the vertices never reached
        // both stay at 0. The colours are needed to tell them apart.
        std::vector<int> dist(n, 0);
        std::vector<boost::default_color_type> colour(n);
        boost::breadth_first_search(
            b, boost::vertex(start, b),
            boost::visitor(boost::make_bfs_visitor(boost::record_distances(dist.data(), boost::on_tree_edge())))
                .color_map(colour.data()));
        const std::vector<double> ours = values(g.inq_distance_array(start));
        ASSERT_EQ(ours.size(), n);
        for (unsigned int v = 0; v < n; ++v) {
            // White means that the search never discovered the vertex, which our graph reports as
            // -1.
            const bool reached = colour[v] != boost::white_color;
            EXPECT_EQ(ours[v], reached ? dist[v] : -1.0) << "trial " << trial << " vertex " << v;
        }
    }
    // Makes sure that the random draws produced enough of both answers; otherwise the tree
    // comparison could pass while testing one side only.
    EXPECT_GT(trees, 20);
    EXPECT_GT(non_trees, 20);
}

// The const walks write nothing into the graph: two threads walking one
// random graph of 3000 vertices (a long walk each, so the threads overlap)
// give the distances and tree answers Boost.Graph gives, the vertices'
// visited flags untouched.
TEST(VGraph, ConstWalksFromTwoThreadsAgreeWithBoostGraph)
{
    using BGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
    std::mt19937 rng(77);
    const unsigned int n = 3000;
    VGraph g, cyclic;
    g.add_vertices(n);
    cyclic.add_vertices(n);
    BGraph b(n);
    // Each vertex from 1 on is joined to a lower-numbered one, which gives a connected graph with
    // n - 1 edges and so a tree.
    for (unsigned int v = 1; v < n; ++v) {
        // A random tree, and the same tree with a few more edges.
        const unsigned int u = rng() % v;
        ASSERT_TRUE(g.add_edge(u, v, false));
        ASSERT_TRUE(cyclic.add_edge(u, v, false));
        boost::add_edge(u, v, b);
    }
    // The tree already connects all vertices, so a single added edge is enough to close a cycle.
    // Draws with equal ends are passed over because add_edge refuses them.
    for (int k = 0; k < 40; ++k) {
        const unsigned int i = rng() % n, j = rng() % n;
        if (i != j) {
            ASSERT_TRUE(cyclic.add_edge(i, j, false));
        }
    }
    const std::vector<unsigned int> starts{0, 1234, 2999};
    std::vector<std::vector<double>> expected;
    for (const unsigned int start : starts) {
        std::vector<int> dist(n, 0);
        std::vector<boost::default_color_type> colour(n);
        boost::breadth_first_search(
            b, boost::vertex(start, b),
            boost::visitor(boost::make_bfs_visitor(boost::record_distances(dist.data(), boost::on_tree_edge())))
                .color_map(colour.data()));
        // The graph is connected, so no expected distance is -1. The values are whole numbers held
        // as doubles and can be compared exactly.
        expected.emplace_back(dist.begin(), dist.end());
    }
    // A pattern of set flags is laid down before the walks. A walk that relied on the flags would
    // go wrong at the marked vertices, and one that wrote to them would break the pattern checked
    // at the end.
    for (VGraphVertex* v : g.vertices)
        v->visited_flag = (v->index % 3) == 0;

    // Const references limit the threads to the const methods, which are the ones that may run
    // side by side.
    const VGraph& shared = g;
    const VGraph& shared_cyclic = cyclic;
    // Each thread writes only its own element, so the counters need no lock. They are read after
    // both threads have been joined.
    std::vector<int> wrong(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (size_t k = 0; k < starts.size(); ++k)
                    if (values(shared.inq_distance_array(starts[k])) != expected[k])
                        ++wrong[static_cast<size_t>(t)];
                if (!shared.inq_is_tree() || shared_cyclic.inq_is_tree())
                    ++wrong[static_cast<size_t>(t)];
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
    for (VGraphVertex* v : g.vertices)
        ASSERT_EQ(v->visited_flag, (v->index % 3) == 0) << v->index;
}

TEST(VGraph, CloneKeepsEdgeOrderAndPointsIntoTheCopy)
{
    VGraph g;
    g.add_vertices(4);
    // The edges are added in an order that does not follow the vertex numbers. A copy rebuilt
    // vertex by vertex would meet edge 1 first, at vertex 0, and end up with another edge order.
    g.add_undirected_edge(2, 3);
    g.add_directed_edge(0, 2);
    g.add_undirected_edge(2, 1);
    g.add_undirected_edge(3, 0);
    // One flag is set on one edge and one vertex, so that the copy is compared with a mix of set
    // and clear values.
    g.edges[1]->processed_flag = true;
    g.vertices[3]->visited_flag = true;
    // The caller owns the graph that clone returns.
    std::unique_ptr<VGraph> c(g.clone());
    ASSERT_EQ(c->inq_no_vertices(), 4u);
    ASSERT_EQ(c->inq_no_edges(), 4u);
    expect_consistent(*c);
    for (unsigned int p = 0; p < 4; ++p) {
        const VGraphVertex* s = g.vertices[p];
        const VGraphVertex* t = c->vertices[p];
        EXPECT_EQ(t->visited_flag, s->visited_flag);
        ASSERT_EQ(t->edges.size(), s->edges.size());
        // The edge pointers must differ between the graphs, so the lists at the vertices are
        // compared by the position of each edge in its own graph.
        for (size_t k = 0; k < s->edges.size(); ++k)
            EXPECT_EQ(c->inq_index(t->edges[k]), g.inq_index(s->edges[k])) << p << " " << k;
    }
    for (unsigned int k = 0; k < 4; ++k) {
        const VGraphEdge* s = g.edges[k];
        const VGraphEdge* t = c->edges[k];
        EXPECT_NE(t, s);
        EXPECT_EQ(t->directed_flag, s->directed_flag);
        EXPECT_EQ(t->processed_flag, s->processed_flag);
        EXPECT_EQ(t->vertex1, c->vertices[s->vertex1->index]);
        EXPECT_EQ(t->vertex2, c->vertices[s->vertex2->index]);
    }
    // Copying over a filled graph replaces it.
    VGraph target;
    // The target starts with more vertices than the source and an edge beyond the source's last
    // index, so anything left over shows in the counts.
    target.add_vertices(7);
    target.add_undirected_edge(5, 6);
    g.clone_data(&target);
    EXPECT_EQ(target.inq_no_vertices(), 4u);
    EXPECT_EQ(target.inq_no_edges(), 4u);
    expect_consistent(target);
}

TEST(VGraph, EraseEdgeRemovesTheFirstJoiningEdgeOnly)
{
    VGraph g;
    g.add_vertices(3);
    g.add_undirected_edge(0, 1);
    g.add_directed_edge(1, 2);
    g.add_undirected_edge(1, 0);
    VGraphEdge* second = g.edges[2];
    // The ends are given the other way round from edge 0, which still matches. Edge 2 joins the
    // same vertices but comes later and stays.
    g.erase_edge(1, 0);
    ASSERT_EQ(g.inq_no_edges(), 2u);
    // The later edge moves from position 2 to 1 and remains the same object, so pointers to it
    // hold while edge indices do not.
    EXPECT_EQ(g.edges[1], second);
    // The erased edge must leave the lists at its ends as well as the graph's own list.
    EXPECT_EQ(g.vertices[0]->edges, (std::vector<VGraphEdge*>{second}));
    expect_consistent(g);
    g.erase_edge(0, 2);  // no edge joins them
    EXPECT_EQ(g.inq_no_edges(), 2u);
    // Equal or out-of-range indices change nothing.
    visiontest::Messages m;
    g.erase_edge(1, 1);
    EXPECT_TRUE(m.has("VGraph::erase_edge -- vertex indices are the same \n"));
    g.erase_edge(1, 3);
    EXPECT_TRUE(m.has("VGraph::erase_edge -- vertex indices are out of range\n"));
    EXPECT_EQ(g.inq_no_edges(), 2u);
    EXPECT_EQ(g.vertices[1]->inq_no_edges(), 2u);
    expect_consistent(g);
}

TEST(VGraph, PermuteReordersVerticesAndRefusesNonPermutations)
{
    VGraph g;
    g.add_vertices(3);
    g.add_undirected_edge(0, 1);
    g.add_directed_edge(2, 0);
    g.edges[0]->processed_flag = true;
    VGraphVertex* old0 = g.vertices[0];
    VGraphVertex* old1 = g.vertices[1];
    VGraphVertex* old2 = g.vertices[2];
    // Entry p names the old position of the vertex that moves to p: {2, 0, 1} puts old vertex 2
    // first, then 0, then 1.
    ASSERT_TRUE(g.permute(row({2, 0, 1})));
    EXPECT_EQ(g.vertices, (std::vector<VGraphVertex*>{old2, old0, old1}));
    EXPECT_EQ(old2->index, 0u);
    // Edges stay tied to their vertex objects, so edge 0 still joins the same two, whose indices
    // are now 1 and 2.
    EXPECT_EQ(g.edges[0]->vertex1, old0);
    EXPECT_EQ(g.edges[0]->vertex2, old1);
    // Reordering clears the processed flag set above.
    EXPECT_FALSE(g.edges[0]->processed_flag);
    expect_consistent(g);
    // The inverse sends the vertex at position p to entry p: the first goes to 2, the second to 0
    // and the third to 1, which restores the old order.
    ASSERT_TRUE(g.permute_inverse(row({2, 0, 1})));
    EXPECT_EQ(g.vertices, (std::vector<VGraphVertex*>{old0, old1, old2}));

    // All have the right length, so the entries themselves must be rejected: a repeated 0, an
    // index past the end, a negative one and a fraction.
    const std::vector<std::vector<double>> bad = {{0, 0, 1}, {0, 1, 3}, {-1, 0, 1}, {0.5, 1, 1}};
    for (const auto& order : bad) {
        visiontest::Messages m;
        EXPECT_FALSE(g.permute(row(order)));
        EXPECT_FALSE(g.permute_inverse(row(order)));
        // Each refusal gives one message, and the order must be fully checked before any vertex
        // moves.
        EXPECT_EQ(m.count(), 2u);
        EXPECT_EQ(g.vertices, (std::vector<VGraphVertex*>{old0, old1, old2}));
        expect_consistent(g);
    }
    visiontest::Messages m;
    EXPECT_FALSE(g.permute(row({0, 1})));
    EXPECT_TRUE(m.has("VGraph::permute -- input must be vector with length of #vertices\n"));
    EXPECT_FALSE(g.permute_inverse(row({0, 1, 2, 3})));
    EXPECT_TRUE(m.has("VGraph::permute inverse-- input must be vector with length of #vertices\n"));
}

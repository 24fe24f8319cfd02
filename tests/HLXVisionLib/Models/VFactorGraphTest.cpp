/*
 * Checks sum-product and max-product on factor graphs against enumeration and hand-worked values.
 * Random graphs come from random_forest, whose bookkeeping keeps cycles out, and
 * discretetest::brute_force supplies the exact answer for them; a Messages object catches the
 * warnings raised while it is in scope. Vertex indices count variables and functions together in
 * order of insertion, and a function's edges must be added in the order of its table's dimensions.
 * Results are positional, so tests on larger graphs first work out which variable each position
 * stands for. Other tests cover cycles, empty graphs, refused edges and ill-fitting tables.
 */
#include "HLXVisionLib/Models/VFactorGraph.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Graphs/VGraph.h"
#include "HLXVisionLib/Models/VFactorGraphEdge.h"
#include "HLXVisionLib/Models/VFactorGraphVertex.h"
#include "tests/HLXVisionLib/Models/DiscreteModelTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Draws a table of log values in [-2, 2) with one dimension per entry of `dims`, for at most four
// entries. Dimensions not given count as 1, so {3} gives a 3 x 1 table. The generator advances
// once per element, so a change of table size also changes every later draw from the same
// generator.
VArray random_table(const std::vector<unsigned int>& dims, std::mt19937* gen)
{
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    const unsigned int r = dims.size() > 0 ? dims[0] : 1;
    const unsigned int c = dims.size() > 1 ? dims[1] : 1;
    const unsigned int l = dims.size() > 2 ? dims[2] : 1;
    const unsigned int d3 = dims.size() > 3 ? dims[3] : 1;
    // The array is allocated with the third and fourth dimensions folded together and then
    // reshaped, so both shapes must hold the same number of elements. For {2, 3, 2} that is 2 * 3
    // * 2 = 12 before and after.
    VArray t(r, c, l * d3);
    t.reshape(r, c, l, d3, 1);
    for (unsigned int i = 0; i < t.inq_no_elements(); ++i)
        t.inq_data_ptr()[i] = u(*gen);
    return t;
}

// A random factor forest: V variables of 2 to 4 states (sometimes one
// observed variable of one state), functions over one to three variables of
// different components, so that no cycle forms; `components` of them stay
// apart when asked for.
VFactorGraph* random_forest(unsigned int V, unsigned int components, std::mt19937* gen)
{
    // Both bounds are inclusive. V must be at least 1, because V - 1 is used below as an unsigned
    // bound.
    std::uniform_int_distribution<unsigned int> states(2, 4);
    VFactorGraph* g = new VFactorGraph();
    // comp[v] is the label of the component that variable v belongs to. Each variable starts alone
    // under its own index, and labels are merged as functions join variables.
    std::vector<unsigned int> comp(V);
    for (unsigned int v = 0; v < V; ++v) {
        // The modulo draw happens for the last variable only, and an observed variable skips the
        // draw from `states`. If there is a one-state variable, it is therefore the one with index
        // V - 1.
        const bool observed = v == V - 1 && (*gen)() % 3 == 0;
        g->add_variable_vertex(observed ? 1 : states(*gen));
        comp[v] = v;
    }
    // Sorting is needed because std::unique drops only adjacent duplicates, and it works on a copy
    // because comp must stay indexed by variable. Labels {0, 2, 0, 0} sort to {0, 0, 0, 2} and
    // count as 2 components.
    auto count_components = [&]() {
        std::vector<unsigned int> c(comp);
        std::sort(c.begin(), c.end());
        return static_cast<unsigned int>(std::unique(c.begin(), c.end()) - c.begin());
    };
    std::uniform_int_distribution<unsigned int> pick(0, V - 1);
    // Each function added joins two or three components into one, so the count falls by one or two
    // per round. It can end below the goal: from 3 components with a goal of 2, a function over
    // three variables leaves 1. The goal must be at least 1, since a single component offers no
    // second fresh variable and the loop could not end.
    while (count_components() > components) {
        const unsigned int k = 2 + (*gen)() % 2;
        std::vector<unsigned int> members;
        // The number of tries is bounded because k fresh variables may not exist. With two
        // components left and k = 3, the tries run out and the function covers two variables
        // instead.
        for (unsigned int tries = 0; tries < 50 && members.size() < k; ++tries) {
            const unsigned int v = pick(*gen);
            bool fresh = true;
            for (unsigned int m : members)
                fresh = fresh && comp[m] != comp[v];
            if (fresh)
                members.push_back(v);
        }
        // Unlucky draws can leave a single member; the round is then repeated with new draws.
        if (members.size() < 2)
            continue;
        std::vector<unsigned int> dims;
        // The dimensions are collected in the order of `members`, and the edges below are added in
        // the same order, so dimension i of the table belongs to the i-th neighbour. Changing one
        // loop without the other would pair tables with the wrong variables.
        for (unsigned int m : members)
            dims.push_back(g->inq_vertex(m)->no_states);
        const unsigned int f = g->add_function_vertex(random_table(dims, gen));
        for (unsigned int m : members)
            g->add_edge(f, m);
        const unsigned int into = comp[members[0]];
        // Gives every variable of the joined components the label of the first member. `from` is a
        // copy because the inner loop overwrites comp[m] itself; comparing with comp[m] directly
        // would stop matching part of the way through. For the first member the pass changes
        // nothing.
        for (unsigned int m : members) {
            const unsigned int from = comp[m];
            for (unsigned int& c : comp)
                if (c == from)
                    c = into;
        }
    }
    // Unary evidence on some variables, and on every one without a
    // function yet.
    for (unsigned int v = 0; v < V; ++v)
        if ((*gen)() % 2 == 0 || g->inq_vertex(v)->inq_no_edges() == 0) {
            // A function with a single edge is a leaf, so adding it cannot close a cycle. The
            // random draw stands first in the condition and is therefore made for each variable,
            // whether or not it already has a function.
            const unsigned int f = g->add_function_vertex(random_table({g->inq_vertex(v)->no_states}, gen));
            g->add_edge(f, v);
        }
    // The caller owns the graph; the tests put it straight into a unique_ptr.
    return g;
}

}  // namespace

// Tree sum- and max-product against enumeration of every joint state, on
// random trees and forests of up to eight variables.
TEST(VFactorGraphTest, TreeSchedulesEqualEnumerationOnTreesAndForests)
{
    std::mt19937 gen(47);
    int compared = 0;
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        // V runs through 1 to 8 repeatedly, and every third trial may ask for more than one
        // component. Trial 6 has V = 7 and a goal of min(7, 1 + 2) = 3, while trial 3 has V = 4
        // and a goal of 4, so no function joins its variables.
        const unsigned int V = 1 + trial % 8;
        const unsigned int components = trial % 3 == 0 ? std::min(V, 1u + trial % 4) : 1u;
        std::unique_ptr<VFactorGraph> g(random_forest(V, components, &gen));
        const discretetest::BruteForce ref = discretetest::brute_force(*g);

        Messages m;
        ASSERT_TRUE(g->inq_is_tree());
        // Tree results come in elimination order with the variables that are not reported left
        // out. order[k] is the vertex index behind position k, and it is needed to look up the
        // reference, which is indexed by vertex.
        const std::vector<unsigned int> order = discretetest::reported_variables(*g, g->compute_node_order());
        ASSERT_EQ(order.size(), g->inq_no_unobserved_variables());
        const std::vector<VArray> marginals = g->sum_product();
        const VArray map = g->max_product();
        EXPECT_EQ(m.count(), 0u);
        ASSERT_EQ(marginals.size(), order.size());
        ASSERT_EQ(map.inq_no_elements(), order.size());
        // With one variable that happens to be observed nothing is reported, and the array's
        // column count is then left unchecked.
        if (!order.empty()) {
            EXPECT_EQ(map.inq_no_cols(), 1u);
        }
        for (size_t k = 0; k < order.size(); ++k) {
            const VArray& want = ref.marginals[order[k]];
            ASSERT_EQ(marginals[k].inq_no_elements(), want.inq_no_elements());
            for (unsigned int s = 0; s < want.inq_no_elements(); ++s)
                EXPECT_NEAR(marginals[k].inq_data_ptr()[s], want.inq_data_ptr()[s], 1e-12);
            // The MAP states are compared only when the best joint state beats the second by a
            // clear margin. In a near tie rounding could decide between them, and either answer
            // would be right.
            if (ref.best - ref.second > 1e-9) {
                EXPECT_EQ(map.inq_data_ptr()[k], ref.map[order[k]]);
            }
            ++compared;
        }
    }
    // Guards against a loop that compares next to nothing. The 60 trials hold 7 * 36 + 10 = 262
    // variables, and at most one per graph is observed, so 202 or more remain.
    EXPECT_GT(compared, 150);
}

// The loopy schedules settle on a tree at the exact marginals and MAP.
TEST(VFactorGraphTest, LoopySchedulesOnATreeReachTheExactResult)
{
    std::mt19937 gen(3);
    for (int trial = 0; trial < 10; ++trial) {
        std::unique_ptr<VFactorGraph> g(random_forest(6, 1, &gen));
        const discretetest::BruteForce ref = discretetest::brute_force(*g);
        Messages m;
        const std::vector<VArray> marginals = g->sum_product_loopy();
        const VArray map = g->max_product_loopy();
        EXPECT_EQ(m.count(), 0u);
        // The loopy schedules report variables by ascending vertex index, not in elimination
        // order, so the list of all indices takes the place of compute_node_order here.
        std::vector<unsigned int> all(g->inq_no_vertices());
        for (unsigned int v = 0; v < all.size(); ++v)
            all[v] = v;
        const std::vector<unsigned int> vars = discretetest::reported_variables(*g, all);
        ASSERT_EQ(marginals.size(), vars.size());
        for (size_t k = 0; k < vars.size(); ++k) {
            for (unsigned int s = 0; s < marginals[k].inq_no_elements(); ++s)
                EXPECT_NEAR(marginals[k].inq_data_ptr()[s], ref.marginals[vars[k]].inq_data_ptr()[s], 1e-9);
            if (ref.best - ref.second > 1e-9) {
                EXPECT_EQ(map.inq_data_ptr()[k], ref.map[vars[k]]);
            }
        }
    }
}

// A vertex is ready once at most one of its neighbours is still left, and among the ready ones the
// lowest index goes first. Result positions in the tree schedules depend on this order.
TEST(VFactorGraphTest, EliminationOrderTakesTheLowestReadyVertex)
{
    VFactorGraph g;
    g.add_variable_vertex(2);
    // Variable 0 is the centre of a star with functions 1, 2 and 3. It is not ready until 1 and 2
    // have gone; then only 3 is left beside it, and 0 goes before 3 as the lower index.
    for (int f = 0; f < 3; ++f)
        g.add_edge(g.add_function_vertex(VArray(2, 1)), 0);
    EXPECT_EQ(g.compute_node_order(), (std::vector<unsigned int>{1, 2, 0, 3}));

    // A chain v0 - f1 - v2 - f3 - v4 runs from its lowest leaf to the other end.
    VFactorGraph chain;
    // Vertices 0 and 4 are the leaves. Taking 0 makes 1 ready, which is lower than 4, and so on
    // along the chain, so 4 waits until the end although it was ready from the start.
    chain.add_variable_vertex(2);
    chain.add_function_vertex(VArray(2, 2));
    chain.add_variable_vertex(2);
    chain.add_function_vertex(VArray(2, 2));
    chain.add_variable_vertex(2);
    chain.add_edge(1, 0);
    chain.add_edge(1, 2);
    chain.add_edge(3, 2);
    chain.add_edge(3, 4);
    EXPECT_EQ(chain.compute_node_order(), (std::vector<unsigned int>{0, 1, 2, 3, 4}));
}

// The smallest graph with a result: the marginal is the exponentiated table divided by its sum.
// Here z is about 1.649 + 7.389 + 0.368 = 9.406, which gives roughly 0.175, 0.786 and 0.039.
TEST(VFactorGraphTest, SingleVariableWithOneFunction)
{
    VFactorGraph g;
    g.add_variable_vertex(3);
    const double t[3] = {0.5, 2.0, -1.0};
    g.add_function_vertex(VArray(t, 3));
    // The variable took index 0 and the function index 1, since both kinds share one numbering.
    ASSERT_TRUE(g.add_edge(1, 0));
    const std::vector<VArray> marginals = g.sum_product();
    ASSERT_EQ(marginals.size(), 1u);
    const double z = std::exp(0.5) + std::exp(2.0) + std::exp(-1.0);
    for (int s = 0; s < 3; ++s)
        EXPECT_NEAR(marginals[0].inq_data_ptr()[s], std::exp(t[s]) / z, 1e-15);
    // The function's message is its table, unchanged.
    const VArray msg = g.inq_vertex(1)->inq_message_out_to(g.inq_vertex(0));
    // The comparison is exact. The largest entry stays 2.0, so this message is not shifted to a
    // maximum of 0, unlike the sum message of a function with two neighbours tested further down.
    ASSERT_EQ(msg.inq_no_elements(), 3u);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(msg.inq_data_ptr()[s], t[s]);
    const VArray map = g.max_product();
    ASSERT_EQ(map.inq_no_elements(), 1u);
    EXPECT_EQ(map.inq_data_ptr()[0], 1.0);
}

// Equal maxima give the lower state, in the tree and the loopy schedule.
TEST(VFactorGraphTest, TiesGiveTheLowerState)
{
    // In the last case the maxima at states 1 and 3 are not adjacent, so the rule has to hold
    // across a lower value in between.
    const struct {
        std::vector<double> table;
        double state;
    } cases[] = {{{1.0, 1.0}, 0}, {{0.0, 2.0, 2.0}, 1}, {{-1.0, 3.0, 0.0, 3.0}, 1}};
    for (const auto& c : cases) {
        VFactorGraph g;
        g.add_variable_vertex(static_cast<unsigned int>(c.table.size()));
        g.add_function_vertex(VArray(c.table.data(), static_cast<unsigned int>(c.table.size())));
        g.add_edge(1, 0);
        EXPECT_EQ(g.max_product().inq_data_ptr()[0], c.state);
        EXPECT_EQ(g.max_product_loopy().inq_data_ptr()[0], c.state);
        // Asks the vertex directly, which works from the incoming messages that the schedules
        // above left behind.
        EXPECT_EQ(g.inq_vertex(0)->inq_map_state(), c.state);
    }
}

// A triangle of pairwise functions: one warning, then the loopy result,
// which stops at the first sweep that changes nothing; with too few sweeps
// it warns again and still answers.
TEST(VFactorGraphTest, ACycleFallsBackToLoopyPropagation)
{
    std::mt19937 gen(11);
    // Variables are vertices 0 to 2, pairwise functions 3 to 5 and unary functions 6 to 8. The
    // generator is captured by reference, so the draws continue one sequence.
    auto triangle = [&gen]() {
        auto* g = new VFactorGraph();
        for (int v = 0; v < 3; ++v)
            g->add_variable_vertex(2);
        const unsigned int pairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
        for (const auto& p : pairs) {
            // The factor 0.3 narrows the log values from [-2, 2) to [-0.6, 0.6). The closeness to
            // the exact marginals checked below rests on these weak couplings.
            const unsigned int f = g->add_function_vertex(random_table({2, 2}, &gen) * 0.3);
            g->add_edge(f, p[0]);
            g->add_edge(f, p[1]);
        }
        for (int v = 0; v < 3; ++v)
            g->add_edge(g->add_function_vertex(random_table({2}, &gen)), v);
        return std::unique_ptr<VFactorGraph>(g);
    };
    std::unique_ptr<VFactorGraph> g = triangle();
    EXPECT_FALSE(g->inq_is_tree());
    const discretetest::BruteForce ref = discretetest::brute_force(*g);
    std::vector<VArray> marginals;
    {
        // The narrow scope makes the exact comparison possible: only this call's warnings are
        // caught, and a second one about missing convergence would fail the test.
        Messages m;
        marginals = g->sum_product();
        EXPECT_EQ(m.texts(), (std::vector<std::string>{"VFactorGraph::sum_product-- the graph is not a tree\n"}));
    }
    ASSERT_EQ(marginals.size(), 3u);
    // All three variables have two states and are reported in index order by the loopy fallback,
    // so position v is variable v.
    for (int v = 0; v < 3; ++v) {
        EXPECT_NEAR(marginals[v].inq_sum_all(), 1.0, 1e-12);
        // Weak couplings: loopy beliefs lie close to the exact marginals.
        EXPECT_NEAR(marginals[v].inq_data_ptr()[0], ref.marginals[v].inq_data_ptr()[0], 0.02);
    }
    {
        Messages m;
        const VArray map = g->max_product();
        EXPECT_EQ(m.texts(), (std::vector<std::string>{"VFactorGraph::max_product-- the graph is not a tree\n"}));
        ASSERT_EQ(map.inq_no_elements(), 3u);
        for (int v = 0; v < 3; ++v)
            EXPECT_EQ(map.inq_data_ptr()[v], ref.map[v]);
    }

    // The fewest sweeps that settle: from there on more allowed sweeps
    // change nothing at all, since none runs.
    int settled = -1;
    for (int limit = 1; limit <= 100 && settled < 0; ++limit) {
        g->max_iterations = limit;
        // A new object for each limit, so that the count covers this run alone and not the
        // warnings of smaller limits.
        Messages m;
        g->sum_product_loopy();
        if (m.count() == 0)
            settled = limit;
        else
            EXPECT_TRUE(m.has("VFactorGraph::sum_product_loopy -- did not converge\n"));
    }
    // Also fails when no limit up to 100 was enough, since `settled` is then still -1.
    ASSERT_GT(settled, 2);
    g->max_iterations = settled;
    const std::vector<VArray> at_limit = g->sum_product_loopy();
    g->max_iterations = 100;
    const std::vector<VArray> at_100 = g->sum_product_loopy();
    for (int v = 0; v < 3; ++v)
        for (int s = 0; s < 2; ++s)
            EXPECT_EQ(at_limit[v].inq_data_ptr()[s], at_100[v].inq_data_ptr()[s]);

    g->max_iterations = 1;
    Messages m;
    const VArray states = g->max_product_loopy();
    EXPECT_TRUE(m.has("VFactorGraph::max_product_loopy -- did not converge\n"));
    EXPECT_EQ(states.inq_no_elements(), 3u);
}

// inq_is_tree of the general graph answers true for a forest and false
// once a cycle closes.
TEST(VFactorGraphTest, ForestsAreTreesAndCyclesAreNot)
{
    VGraph g;
    // The edges below leave three components: 0-1-2, 3-4-5 and the lone vertex 6. The later edge
    // from 2 to 0 closes a cycle in the first one only, which is enough to make the answer false.
    g.add_vertices(7);
    g.add_undirected_edge(0, 1);
    g.add_undirected_edge(1, 2);
    g.add_undirected_edge(3, 4);
    g.add_undirected_edge(5, 4);
    EXPECT_TRUE(g.inq_is_tree());
    g.add_undirected_edge(2, 0);
    EXPECT_FALSE(g.inq_is_tree());

    // Two factor trees side by side, and an isolated variable, answer
    // without warnings.
    VFactorGraph f;
    f.add_variable_vertex(2);
    f.add_variable_vertex(3);
    f.add_variable_vertex(2);
    // The tables peak at state 1 for variable 0 and at state 2 for variable 1, which are the MAP
    // states expected below. Variable 2 gets no function.
    const double a[2] = {0.0, 1.0};
    const double b[3] = {1.0, 0.0, 2.0};
    f.add_edge(f.add_function_vertex(VArray(a, 2)), 0);
    f.add_edge(f.add_function_vertex(VArray(b, 3)), 1);
    Messages m;
    const VArray map = f.max_product();
    std::vector<VArray> marginals = f.sum_product();
    // The isolated variable warns for its missing messages only.
    for (const std::string& t : m.texts())
        EXPECT_TRUE(t.find("has no incoming messages") != std::string::npos) << t;
    ASSERT_EQ(map.inq_no_elements(), 3u);
    ASSERT_EQ(marginals.size(), 3u);
    const std::vector<unsigned int> order = discretetest::reported_variables(f, f.compute_node_order());
    for (size_t k = 0; k < order.size(); ++k) {
        if (order[k] == 0) {
            EXPECT_EQ(map.inq_data_ptr()[k], 1.0);
        }
        if (order[k] == 1) {
            EXPECT_EQ(map.inq_data_ptr()[k], 2.0);
        }
        // The isolated variable keeps its position in both results, with state 0 and an empty
        // marginal, so positions of other variables do not shift.
        if (order[k] == 2) {
            EXPECT_EQ(map.inq_data_ptr()[k], 0.0);
            EXPECT_TRUE(marginals[k].inq_is_empty());
        }
    }
}

TEST(VFactorGraphTest, VariablesWithoutNeighboursAndEmptyGraphs)
{
    VFactorGraph empty;
    {
        Messages m;
        EXPECT_TRUE(empty.sum_product().empty());
        EXPECT_TRUE(empty.max_product().inq_is_empty());
        EXPECT_TRUE(empty.sum_product_loopy().empty());
        EXPECT_TRUE(empty.max_product_loopy().inq_is_empty());
        EXPECT_EQ(m.count(), 0u);
    }
    // The function is added but no edge joins it to the variable, so neither vertex has a
    // neighbour. Both queries then answer with an empty array and state 0.
    VFactorGraph g;
    g.add_variable_vertex(3);
    g.add_function_vertex(VArray(3, 1));
    {
        Messages m;
        EXPECT_TRUE(g.inq_vertex(0)->inq_marginal().inq_is_empty());
        EXPECT_EQ(g.inq_vertex(0)->inq_map_state(), 0u);
        EXPECT_EQ(m.texts(), (std::vector<std::string>{
                                 "VFactorGraphVertex::inq_marginal -- this variable has no incoming messages\n",
                                 "VFactorGraphVertex::inq_map_state -- this variable has no incoming messages\n"}));
    }
    {
        Messages m;
        EXPECT_TRUE(g.inq_vertex(1)->inq_marginal().inq_is_empty());
        EXPECT_EQ(g.inq_vertex(1)->inq_map_state(), 0u);
        EXPECT_EQ(m.texts(), (std::vector<std::string>{
                                 "VFactorGraphVertex::inq_marginal -- this is not a variable node\n ",
                                 "VFactorGraphVertex::inq_map_state -- this is not a variable node\n "}));
    }
    EXPECT_TRUE(g.inq_posterior_distribution(0).inq_is_empty());
    EXPECT_EQ(g.inq_no_variables(), 1u);
    EXPECT_EQ(g.inq_no_factors(), 1u);
}

TEST(VFactorGraphTest, EdgesAndMessagesRefuseBadVertices)
{
    VFactorGraph g;
    g.add_variable_vertex(2);
    g.add_function_vertex(VArray(2, 1));
    g.add_variable_vertex(2);
    Messages m;
    // Valid indices are 0 to 2, so 3 is the first one out of range.
    EXPECT_FALSE(g.add_edge(0, 3));
    EXPECT_FALSE(g.add_edge(1, 1));
    EXPECT_TRUE(g.add_edge(1, 0));
    EXPECT_FALSE(g.inq_vertex(1)->set_message_out_to(g.inq_vertex(2), VArray(2, 1)));
    EXPECT_TRUE(g.inq_vertex(1)->set_message_out_to(g.inq_vertex(0), VArray(2, 1)));
    EXPECT_EQ(m.texts(), (std::vector<std::string>{
                             "VFactorGraph::add_edge -- vertex indices are out of range\n",
                             "VFactorGraph::add_edge -- vertex indices are the same \n",
                             "VFactorGraphVertex::set_message_out_to -- outgoing edge does not exist\n"}));
    // The two refused calls left no edge behind. The message set at the function's end can be read
    // at the variable's end, while a pair without an edge reads as empty.
    EXPECT_EQ(g.inq_no_edges(), 1u);
    EXPECT_EQ(g.inq_vertex(0)->inq_message_in_from(g.inq_vertex(1)).inq_no_elements(), 2u);
    EXPECT_TRUE(g.inq_vertex(0)->inq_message_in_from(g.inq_vertex(2)).inq_is_empty());
}

// Tables that do not fit their neighbours, and edges between two variables,
// are found before any message is computed: a warning and empty results.
TEST(VFactorGraphTest, MismatchedTablesGiveEmptyResults)
{
    // Entry i of table_dims has to equal entry i of states. In the last case only the third
    // dimension differs, 2 against 3.
    const struct {
        std::vector<unsigned int> table_dims;
        std::vector<unsigned int> states;
    } cases[] = {
        {{3, 2}, {2, 2}},     // rows do not match the first neighbour
        {{2, 2, 2}, {2, 2}},  // a dimension beyond the neighbours
        {{2}, {2, 3}},        // a trailing neighbour of 3 states missing
        {{2, 3}, {2, 0}},     // a variable without states
        {{2, 3, 2}, {2, 3, 3}},
    };
    std::mt19937 gen(5);
    for (const auto& c : cases) {
        VFactorGraph g;
        for (unsigned int s : c.states)
            g.add_variable_vertex(s);
        const unsigned int f = g.add_function_vertex(random_table(c.table_dims, &gen));
        for (unsigned int v = 0; v < c.states.size(); ++v)
            g.add_edge(f, v);
        Messages m;
        EXPECT_TRUE(g.sum_product().empty());
        EXPECT_TRUE(g.max_product().inq_is_empty());
        EXPECT_TRUE(g.sum_product_loopy().empty());
        EXPECT_TRUE(g.max_product_loopy().inq_is_empty());
        // Each of the four calls gives exactly one warning, in call order, so the check runs anew
        // for each schedule.
        EXPECT_EQ(m.texts(), (std::vector<std::string>{
                                 "VFactorGraph::sum_product -- the function tables do not match their variables\n",
                                 "VFactorGraph::max_product -- the function tables do not match their variables\n",
                                 "VFactorGraph::sum_product_loopy -- the function tables do not match their variables\n",
                                 "VFactorGraph::max_product_loopy -- the function tables do not match their variables\n"}));
    }
    // Trailing neighbours of one state need no dimension of their own.
    VFactorGraph ok;
    ok.add_variable_vertex(2);
    ok.add_variable_vertex(1);
    ok.add_edge(ok.add_function_vertex(random_table({2}, &gen)), 0);
    // Replaces the table before the second edge is added. Two entries still cover 2 x 1 joint
    // states, so the check passes, and only the two-state variable is reported.
    ok.inq_vertex(2)->factor_table = random_table({2}, &gen);
    ok.add_edge(2, 1);
    Messages quiet;
    EXPECT_EQ(ok.sum_product().size(), 1u);
    EXPECT_EQ(quiet.count(), 0u);

    // add_edge accepts two variables; it is the check at the start of sum_product that refuses
    // them.
    VFactorGraph pair;
    pair.add_variable_vertex(2);
    pair.add_variable_vertex(2);
    pair.add_edge(0, 1);
    Messages m;
    EXPECT_TRUE(pair.sum_product().empty());
    EXPECT_EQ(m.count(), 1u);
}

// The outgoing-message rules on a function of two neighbours, against the
// definitions written out.
TEST(VFactorGraphTest, FunctionMessagesFollowTheSumAndMaxRules)
{
    std::mt19937 gen(9);
    VFactorGraph g;
    g.add_variable_vertex(2);
    g.add_variable_vertex(3);
    const VArray t = random_table({2, 3}, &gen);
    const unsigned int f = g.add_function_vertex(t);
    g.add_edge(f, 0);
    g.add_edge(f, 1);
    const double in0[2] = {0.3, -0.7};
    // Entry i is the message from neighbour i. The target's own entry is left empty, because a
    // message to a neighbour does not use what that neighbour sent.
    const std::vector<VArray> incoming = {VArray(in0, 2), VArray()};
    const VArray sum = g.inq_vertex(f)->compute_outgoing_message_sum_product(incoming, 1);
    const VArray max = g.inq_vertex(f)->compute_outgoing_message_max_product(incoming, 1);
    ASSERT_EQ(sum.inq_no_elements(), 3u);
    ASSERT_EQ(max.inq_no_elements(), 3u);
    double want[3];
    double top = -1e300;
    for (int j = 0; j < 3; ++j) {
        // Row i, column j lies at i * 3 + j, so j and 3 + j are the two states of variable 0 that
        // are summed out.
        want[j] = std::log(std::exp(t.inq_data_ptr()[j] + in0[0]) + std::exp(t.inq_data_ptr()[3 + j] + in0[1]));
        top = std::max(top, want[j]);
        EXPECT_NEAR(max.inq_data_ptr()[j],
                    std::max(t.inq_data_ptr()[j] + in0[0], t.inq_data_ptr()[3 + j] + in0[1]), 1e-15);
    }
    // The sum message is shifted so that its largest entry is 0, which is why `top` is subtracted
    // here; the max message above is compared without a shift.
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(sum.inq_data_ptr()[j], want[j] - top, 1e-14);
    // An unknown target index sends to the first neighbour.
    const VArray first = g.inq_vertex(f)->compute_outgoing_message_sum_product({VArray(), VArray(3, 1)}, 99);
    // Two elements is the size of variable 0, whereas a message to variable 1 would have three.
    EXPECT_EQ(first.inq_no_elements(), 2u);
}

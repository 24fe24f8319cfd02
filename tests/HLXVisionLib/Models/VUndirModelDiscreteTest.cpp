/*
 * Checks an undirected discrete model against hand-worked sums, brute force, dlib's Viterbi and
 * Boost's max-flow. Costs are lower-is-better, and a free variable gets its unary costs through an
 * edge to an observed variable. Variables are numbered in the order they are added and must exist
 * before an edge names them. MAP results on trees come in elimination order, so labelling_of sorts
 * them by variable before they are compared or priced. The tests go from single edges to a long
 * chain, where the MAP is exact, and then to a grid with loops, where it is only bounded.
 */
#include "HLXVisionLib/Models/VUndirModelDiscrete.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VFactorGraph.h"
#include "HLXVisionLib/Models/VFactorGraphVertex.h"
#include "HLXVisionLib/Models/VUndirModelDiscreteEdge.h"
#include "HLXVisionLib/Models/VUndirModelDiscreteVertex.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Models/DiscreteModelTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/boykov_kolmogorov_max_flow.hpp>
#include <dlib/optimization/find_max_factor_graph_viterbi.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <iostream>
#include <numeric>
#include <random>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Gives n rows and one column, the shape of unary costs when the free variable is the first end of
// the edge.
VArray column(std::initializer_list<double> v)
{
    std::vector<double> x(v);
    return VArray(x.data(), static_cast<unsigned int>(x.size()));
}

// Gives one row of n columns, for an edge whose first end is the observed variable.
VArray row(std::initializer_list<double> v)
{
    std::vector<double> x(v);
    return VArray(x.data(), 1, static_cast<unsigned int>(x.size()));
}

// The states of a result listed in elimination order, put back in
// variable order.
std::vector<unsigned int> labelling_of(const VUndirModelDiscrete& model, const VArray& result)
{
    // The graph is built again from the model only to get its elimination order; the result must
    // come from the same unchanged model, or states land on the wrong variables.
    VFactorGraph g(model);
    const std::vector<unsigned int> vars = discretetest::reported_variables(g, g.compute_node_order());
    std::vector<unsigned int> by_vertex(model.inq_no_vertices(), 0);
    // With order {2, 0} and result {1, 3}, variable 2 gets state 1 and variable 0 gets state 3. If
    // variable 1 is observed, the function returns {3, 1}. A result that is too short leaves state
    // 0 for the rest.
    for (size_t k = 0; k < vars.size() && k < result.inq_no_elements(); ++k)
        by_vertex[vars[k]] = static_cast<unsigned int>(result.inq_data_ptr()[k]);
    std::vector<unsigned int> out;
    // Observed variables are left out, which gives the one entry per free variable that inq_cost
    // expects.
    for (unsigned int v = 0; v < model.inq_no_vertices(); ++v)
        if (!model.inq_vertex(v)->observed_flag)
            out.push_back(by_vertex[v]);
    return out;
}

// A chain of 60 variables of 15 states for dlib's Viterbi, which maximises
// the sum of the factors: the negated costs.
struct DlibChain {
    // Both tables are borrowed and must outlive the chain. The pair table stacks one 15-row block
    // per link: the row for state 4 of node 2, before node 3, is (3 - 1) * 15 + 4 = 34.
    const std::vector<std::vector<double>>* unary;
    const std::vector<std::vector<double>>* pair;
    // Order 1 means that a factor sees a node and the one before it.
    unsigned long order() const { return 1; }
    // The two sizes are fixed here and must match S and N in the test that uses the chain.
    unsigned long num_states() const { return 15; }
    unsigned long number_of_nodes() const { return 60; }
    template <typename EXP>
    double factor_value(unsigned long node, const dlib::matrix_exp<EXP>& states) const
    {
        // states(0) is the state of the node itself and states(1) that of the node before it. Node
        // 0 has none before it, so it adds only its unary cost.
        double c = (*unary)[node][states(0)];
        if (node > 0)
            c += (*pair)[(node - 1) * 15 + states(1)][states(0)];
        return -c;
    }
};

}  // namespace

// One free variable with costs 5, 1 and 3 has its minimum at state 1, whichever end of the edge
// the observed variable takes.
TEST(VUndirModelDiscreteTest, UnaryCostsThroughAnObservedVariable)
{
    VUndirModelDiscrete model(V_UNDIR_GRAPH_TRIANGULATED);
    EXPECT_EQ(model.graph_type, 2);
    model.add_unobserved_variable(3);
    model.add_observed_variable(1);
    ASSERT_TRUE(model.add_edge(0, 1, column({5, 1, 3})));
    const VArray map = model.inq_map_soln();
    ASSERT_EQ(map.inq_no_rows(), 1u);
    ASSERT_EQ(map.inq_no_cols(), 1u);
    EXPECT_EQ(map.inq_data_ptr()[0], 1.0);
    EXPECT_EQ(model.inq_cost(column({2})), 3.0);
    // The score is the cost with its sign changed.
    EXPECT_EQ(model.inq_score(column({2})), -3.0);
    EXPECT_EQ(model.inq_cost(std::vector<unsigned int>{0}), 5.0);
    const VArray max_marginals = model.inq_max_marginals();
    EXPECT_EQ(max_marginals.inq_no_cols(), 1u);
    EXPECT_EQ(max_marginals.inq_data_ptr()[0], 1.0);
    const std::vector<VArray> marginals = model.inq_marginals();
    ASSERT_EQ(marginals.size(), 1u);
    // Each state weighs exp(-cost), divided by the sum of the weights: state 0 gets 0.00674 /
    // 0.42440, about 0.0159.
    const double z = std::exp(-5.0) + std::exp(-1.0) + std::exp(-3.0);
    EXPECT_NEAR(marginals[0].inq_data_ptr()[0], std::exp(-5.0) / z, 1e-15);

    // The same costs as a row with the observed variable first.
    VUndirModelDiscrete flipped(V_UNDIR_GRAPH_TRIANGULATED);
    // Here the free variable is number 1, so its unary costs are read from vertex 1.
    flipped.add_observed_variable(1);
    flipped.add_unobserved_variable(3);
    ASSERT_TRUE(flipped.add_edge(0, 1, row({5, 1, 3})));
    const VArray u = flipped.inq_vertex(1)->inq_unary_costs();
    ASSERT_EQ(u.inq_no_elements(), 3u);
    EXPECT_EQ(u.inq_data_ptr()[0], 5.0);
    EXPECT_EQ(u.inq_data_ptr()[1], 1.0);
    EXPECT_EQ(u.inq_data_ptr()[2], 3.0);
    EXPECT_EQ(flipped.inq_map_soln().inq_data_ptr()[0], 1.0);
}

TEST(VUndirModelDiscreteTest, EdgesRefuseWrongShapes)
{
    VUndirModelDiscrete model(V_UNDIR_GRAPH_TRIANGULATED);
    model.add_unobserved_variable(2);
    model.add_unobserved_variable(3);
    model.add_observed_variable(1);
    // A cost matrix needs one row per state of the first variable and one column per state of the
    // second. So 0-1 takes 2 x 3, 0-2 takes 2 x 1 and 2-1 takes 1 x 3. The last entry has the
    // right rows and columns but a third dimension.
    const struct {
        unsigned int i, j;
        VArray costs;
    } wrong[] = {
        {0, 1, VArray(3, 2)},       // free pair: rows and columns exchanged
        {0, 2, row({1, 2})},        // unary costs given as a row
        {0, 2, column({1, 2, 3})},  // one state too many
        {2, 1, column({1, 2, 3})},  // observed first: a column
        {0, 1, VArray(2, 3, 2)},
    };
    for (const auto& w : wrong) {
        Messages m;
        EXPECT_FALSE(model.add_edge(w.i, w.j, w.costs));
        EXPECT_EQ(m.texts(), (std::vector<std::string>{"VUndirModelDiscrete::add_edge - edge cost are not the right "
                                                        "dimension\n"}));
    }
    {
        Messages m;
        EXPECT_FALSE(model.add_edge(0, 7, VArray(2, 1)));
        // A 3 x 3 matrix would fit the states of variable 1, so it is the edge from a variable to
        // itself that is refused; the call before names a variable that does not exist.
        EXPECT_FALSE(model.add_edge(1, 1, VArray(3, 3)));
        EXPECT_EQ(m.count(), 2u);
    }
    // Refused edges leave nothing behind, so the next edge gets index 0.
    EXPECT_EQ(model.inq_no_edges(), 0u);
    ASSERT_TRUE(model.add_edge(0, 1, VArray(2, 3)));
    VUndirModelDiscreteEdge* e = model.inq_edge(0);
    {
        Messages m;
        EXPECT_FALSE(e->set_costs(VArray(3, 2)));
        // Variable 0 has states 0 and 1, so row 2 is out of range and the query gives 0 with a
        // warning.
        EXPECT_EQ(e->inq_cost(2, 0), 0.0);
        EXPECT_EQ(m.texts(), (std::vector<std::string>{
                                 "VUndirModelDiscreteEdge::set_costs(costs)-- the costs matrix is not the correct size\n",
                                 "VUndirModelDiscreteEdge::inq_cost - indices are out of range\n"}));
    }
    VArray c(2, 3);
    // Element 5 of a 2 x 3 matrix stored by rows is row 1, column 2, as 1 * 3 + 2 = 5.
    c.inq_data_ptr()[5] = 4.0;
    EXPECT_TRUE(e->set_costs(c));
    EXPECT_EQ(e->inq_cost(1, 2), 4.0);
    EXPECT_TRUE(e->inq_between_unobserved());
}

TEST(VUndirModelDiscreteTest, BinaryEdges)
{
    VUndirModelDiscrete model(V_UNDIR_GRAPH_TRIANGULATED);
    model.add_unobserved_variable(2);  // 0
    model.add_unobserved_variable(2);  // 1
    model.add_observed_variable(2);    // 2
    model.add_observed_variable(1);    // 3
    {
        Messages m;
        // The first cost is for both states 0 and the last for both states 1. The pair is
        // submodular if their sum is not above that of the mixed states: 0 + 1 <= 2 + 2 passes,
        // while 3 + 2 > 1 + 1 in the next call is refused.
        EXPECT_TRUE(model.add_binary_edge(0, 1, 0, 2, 2, 1));
        EXPECT_FALSE(model.add_binary_edge(0, 1, 3, 1, 1, 2));
        // An edge to an observed variable takes two costs, one per state of the free variable, and
        // it needs exactly one observed end.
        EXPECT_FALSE(model.add_binary_edge(0, 2, 0, 1, 1, 0));
        EXPECT_FALSE(model.add_binary_edge(2, 3, 4, 7));
        EXPECT_EQ(m.texts(), (std::vector<std::string>{
                                 "VUndirModelDiscrete::add_binary_edge -- the costs are not submodular\n",
                                 "VUndirModelDiscrete::add_binary_edge -- too many costs if one of the variables is "
                                 "observed\n",
                                 "VUndirModelDiscrete::add_binary_edge -- only one of the variables should be "
                                 "observed\n"}));
    }
    EXPECT_TRUE(model.add_binary_edge(0, 2, 4, 7));
    EXPECT_EQ(model.inq_vertex(0)->inq_unary_cost(0), 4.0);
    EXPECT_EQ(model.inq_vertex(0)->inq_unary_cost(1), 7.0);
    // With the observed variable named first, the two costs still go to states 0 and 1 of the free
    // one.
    EXPECT_TRUE(model.add_binary_edge(2, 1, 4, 7));
    EXPECT_EQ(model.inq_vertex(1)->inq_unary_cost(0), 4.0);
    EXPECT_EQ(model.inq_vertex(1)->inq_unary_cost(1), 7.0);
    // An observed variable of one state fails the 2 x 2 size check: the
    // edge is kept with zero costs.
    {
        Messages m;
        EXPECT_TRUE(model.add_binary_edge(1, 3, 10, 20));
        EXPECT_TRUE(m.has("VUndirModelDiscreteEdge::VUndirModelDiscreteEdge -- the cost matrix is not the right size\n"));
    }
    // The four edges are 0-1, 0-2, 2-1 and 1-3; the three refused calls added none.
    EXPECT_EQ(model.inq_no_edges(), 4u);
    // The edge to variable 3 carries zero costs, so the unary cost stays 7 and does not become 27.
    EXPECT_EQ(model.inq_vertex(1)->inq_unary_cost(1), 7.0);
    // Costs of labellings: unary costs of the free variables and the pair
    // entries; an edge between two observed variables counts nowhere.
    model.add_edge(2, 3, row({100}));
    // The terms are the unary cost of variable 0, that of variable 1, and the pair cost. Labelling
    // {1, 0} gives 7 + 4 + 2 = 13, with nothing from the 100 given for the two observed variables.
    const struct {
        std::vector<unsigned int> labelling;
        double cost;
    } cases[] = {{{0, 0}, 4 + 4 + 0}, {{0, 1}, 4 + 7 + 2}, {{1, 0}, 7 + 4 + 2}, {{1, 1}, 7 + 7 + 1}};
    for (const auto& c : cases)
        EXPECT_EQ(model.inq_cost(c.labelling), c.cost);
    // A labelling needs one entry for each of the two free variables. A wrong length gives a huge
    // cost, so it cannot pass for a good solution, and one warning per call.
    for (const std::vector<unsigned int>& bad : {std::vector<unsigned int>{0}, std::vector<unsigned int>{0, 1, 0}}) {
        Messages m;
        EXPECT_EQ(model.inq_cost(bad), 1e30);
        EXPECT_EQ(model.inq_score(bad), -1e30);
        EXPECT_EQ(m.count(), 2u);
        EXPECT_TRUE(m.has("VUndirModelDiscrete::solution size does not match graph size\n"));
    }
    // The array form has the same rule, and 2 x 2 fails with its four elements. Orientation does
    // not matter for a right length, as the row below shows.
    for (const VArray& bad : {column({0}), column({0, 1, 1}), VArray(2, 2)}) {
        Messages m;
        EXPECT_EQ(model.inq_cost(bad), 1e30);
        EXPECT_EQ(model.inq_score(bad), -1e30);
    }
    EXPECT_EQ(model.inq_cost(row({1, 1})), 15.0);
    // MAP and marginals over the two free binary variables, and the two
    // observed variables of two states listed beside them.
    VFactorGraph g(model);
    const discretetest::BruteForce ref = discretetest::brute_force(g);
    // Three entries come back although only two variables are free, so labelling_of is needed to
    // pick out the free ones. Of the costs 8, 13, 13 and 15 above, the lowest belongs to {0, 0}.
    EXPECT_EQ(model.inq_max_marginals().inq_no_rows(), 3u);
    EXPECT_EQ(model.inq_map_soln().inq_no_elements(), 3u);
    EXPECT_EQ(labelling_of(model, model.inq_map_soln()), (std::vector<unsigned int>{ref.map[0], ref.map[1]}));
}

// The MAP labelling of a 60 x 15 chain built as an undirected model equals
// dlib's Viterbi, as does its value.
TEST(VUndirModelDiscreteTest, ChainMapEqualsDlibViterbi)
{
    // These must equal the sizes written into DlibChain.
    const unsigned int N = 60, S = 15;
    // Real-valued random costs make a tie practically impossible. The best labelling is then
    // unique and may be compared state by state.
    std::mt19937 gen(60);
    std::uniform_real_distribution<double> u(0.0, 3.0);
    std::vector<std::vector<double>> unary(N, std::vector<double>(S));
    std::vector<std::vector<double>> pair((N - 1) * S, std::vector<double>(S));
    for (auto& r : unary)
        for (double& x : r)
            x = u(gen);
    for (auto& r : pair)
        for (double& x : r)
            x = u(gen);
    VUndirModelDiscrete model(V_UNDIR_GRAPH_TRIANGULATED);
    // All free variables are added first and take numbers 0 to 59. The observed partner of v,
    // added in the next loop, is therefore N + v, for instance 63 for v = 3.
    for (unsigned int v = 0; v < N; ++v)
        model.add_unobserved_variable(S);
    for (unsigned int v = 0; v < N; ++v) {
        model.add_observed_variable(1);
        ASSERT_TRUE(model.add_edge(v, N + v, VArray(unary[v].data(), S)));
        // The last variable has no successor to link to.
        if (v + 1 < N) {
            VArray c(S, S);
            for (unsigned int a = 0; a < S; ++a)
                for (unsigned int b = 0; b < S; ++b)
                    c.inq_data_ptr()[a * S + b] = pair[v * S + a][b];
            ASSERT_TRUE(model.add_edge(v, v + 1, c));
        }
    }
    Messages m;
    const std::vector<unsigned int> ours = labelling_of(model, model.inq_map_soln());
    // A chain is a tree, so the solver has no reason to warn about loops.
    EXPECT_EQ(m.count(), 0u);

    const DlibChain chain{&unary, &pair};
    std::vector<unsigned long> best;
    dlib::find_max_factor_graph_viterbi(chain, best);
    ASSERT_EQ(best.size(), N);
    ASSERT_EQ(ours.size(), N);
    // The cost of dlib's path is summed from the tables themselves, which also checks how the
    // model prices a labelling.
    double dlib_cost = 0.0;
    for (unsigned int v = 0; v < N; ++v) {
        dlib_cost += unary[v][best[v]];
        if (v > 0)
            dlib_cost += pair[(v - 1) * S + best[v - 1]][best[v]];
        EXPECT_EQ(ours[v], best[v]) << v;
    }
    // The two sums may add their terms in a different order, hence the small tolerance.
    EXPECT_NEAR(model.inq_cost(ours), dlib_cost, 1e-9);
}

// Loopy max-product on a 24 x 24 Ising model of skimage's horse with 10%
// of its pixels flipped: its labelling costs no less than Boost's exact
// Boykov-Kolmogorov minimum and no more than the unary-only labelling.
TEST(VUndirModelDiscreteTest, LoopyIsingMapLiesBetweenGraphCutAndUnaryLabelling)
{
    const std::string path = visiontest::skimage_sample("horse.png");
    KYTEST_REQUIRE(!path.empty(), "python3-skimage is not installed");
    cv::Mat image = cv::imread(path, cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(image.empty());
    cv::Mat small;
    cv::resize(image, small, cv::Size(24, 24), 0, 0, cv::INTER_AREA);
    const int W = 24, H = 24, P = W * H;
    // Dark pixels, below 128, get label 1. Pixel p lies in row p / W and column p % W, so p = 50
    // is row 2, column 2.
    std::vector<unsigned int> noisy(P);
    for (int p = 0; p < P; ++p)
        noisy[p] = small.at<unsigned char>(p / W, p % W) < 128 ? 1u : 0u;
    // Shuffling all indices and taking the first 576 / 10 = 57 gives distinct pixels, so none is
    // flipped twice and restored.
    std::vector<int> idx(P);
    std::iota(idx.begin(), idx.end(), 0);
    std::mt19937 gen(24);
    std::shuffle(idx.begin(), idx.end(), gen);
    for (int k = 0; k < P / 10; ++k)
        noisy[idx[k]] ^= 1u;
    // Leaving the observed label costs 1.0, and each pair of unlike neighbours costs 0.6. A lone
    // pixel among four unlike neighbours costs 4 * 0.6 = 2.4 if kept and 1.0 if changed, so
    // smoothing removes it.
    const double data = 1.0, smooth = 0.6;

    VUndirModelDiscrete model(V_UNDIR_GRAPH_TRIANGULATED);
    for (int p = 0; p < P; ++p)
        model.add_unobserved_variable(2);
    for (int p = 0; p < P; ++p) {
        model.add_observed_variable(1);
        // The observed label is free and the other one costs data: a noisy pixel of 1 gives {1,
        // 0}.
        ASSERT_TRUE(model.add_edge(p, P + p, noisy[p] ? column({data, 0.0}) : column({0.0, data})));
    }
    // Linking only to the right and downward adds each neighbour pair once; the two guards stop at
    // the border.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (x + 1 < W) {
                ASSERT_TRUE(model.add_binary_edge(y * W + x, y * W + x + 1, 0, smooth, smooth, 0));
            }
            if (y + 1 < H) {
                ASSERT_TRUE(model.add_binary_edge(y * W + x, (y + 1) * W + x, 0, smooth, smooth, 0));
            }
        }
    VArray map;
    {
        Messages m;
        map = model.inq_map_soln();
        // The grid has loops, so this warning is expected and the labelling need not be the
        // minimum.
        EXPECT_TRUE(m.has("VFactorGraph::max_product-- the graph is not a tree\n"));
    }
    ASSERT_EQ(map.inq_no_elements(), static_cast<unsigned int>(P));
    std::vector<unsigned int> loopy(P);
    // Entry p of the result is read as the label of pixel p, without the reordering used for the
    // chain.
    for (int p = 0; p < P; ++p)
        loopy[p] = static_cast<unsigned int>(map.inq_data_ptr()[p]);

    // The exact minimum by max-flow: s -> p carries the cost of label 1,
    // p -> t the cost of label 0; source side is label 0.
    using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
    using Graph = boost::adjacency_list<
        boost::vecS, boost::vecS, boost::directedS,
        boost::property<boost::vertex_index_t, long,
                        boost::property<boost::vertex_color_t, boost::default_color_type,
                                        boost::property<boost::vertex_distance_t, long,
                                                        boost::property<boost::vertex_predecessor_t,
                                                                        Traits::edge_descriptor>>>>,
        boost::property<boost::edge_capacity_t, double,
                        boost::property<boost::edge_residual_capacity_t, double,
                                        boost::property<boost::edge_reverse_t, Traits::edge_descriptor>>>>;
    // The two extra nodes are the source and the sink, numbered after the pixels.
    Graph g(P + 2);
    auto capacity = boost::get(boost::edge_capacity, g);
    auto reverse = boost::get(boost::edge_reverse, g);
    // The algorithm needs every edge to have a reverse edge, with the two pointing at each other
    // in the reverse map. The last argument is the capacity of the way back: 0 for links to the
    // source or sink, and the full smoothness cost between neighbours, which may be cut in either
    // direction.
    auto add = [&](int a, int b, double c, double back) {
        const auto e = boost::add_edge(a, b, g).first;
        const auto r = boost::add_edge(b, a, g).first;
        capacity[e] = c;
        capacity[r] = back;
        reverse[e] = r;
        reverse[r] = e;
    };
    const int s = P, t = P + 1;
    // A pixel observed as 1 gets only the link to the sink. That link is cut, at cost 1, when the
    // pixel stays on the source side and takes label 0, which matches the unary costs of the
    // model.
    for (int p = 0; p < P; ++p)
        add(s, p, noisy[p] ? 0.0 : data, 0.0), add(p, t, noisy[p] ? data : 0.0, 0.0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (x + 1 < W)
                add(y * W + x, y * W + x + 1, smooth, smooth);
            if (y + 1 < H)
                add(y * W + x, (y + 1) * W + x, smooth, smooth);
        }
    // The maximum flow equals the cost of the cheapest cut. The call also fills the colour map
    // that is read next.
    const double flow = boost::boykov_kolmogorov_max_flow(g, s, t);
    auto colour = boost::get(boost::vertex_color, g);
    std::vector<unsigned int> cut(P);
    // Black marks the nodes still reached from the source, which take label 0; the others count as
    // the sink side.
    for (int p = 0; p < P; ++p)
        cut[p] = colour[p] == boost::black_color ? 0u : 1u;

    // The model prices all three labellings, so the comparisons below use one measure.
    const double exact = model.inq_cost(cut);
    const double ours = model.inq_cost(loopy);
    const double unary_only = model.inq_cost(noisy);
    // Agreement with the flow shows that the cut graph and the model describe the same costs,
    // which the lower bound relies on.
    EXPECT_NEAR(exact, flow, 1e-9);
    // The slack absorbs rounding in case the loopy result reaches the minimum itself.
    EXPECT_LE(exact, ours + 1e-9);
    EXPECT_LE(ours, unary_only);
    // The strict form makes sure that the smoothness costs improved on the noisy image.
    EXPECT_LT(ours, unary_only);
    // The gap to the minimum is only reported; no check limits its size.
    std::cout << "[ loopy MAP ] graph cut " << exact << ", loopy " << ours << ", unary only " << unary_only
              << ", gap to the minimum " << ours - exact << "\n";
    ::testing::Test::RecordProperty("loopy_gap", std::to_string(ours - exact));
}

/*
 * Checks the discrete directed model against independent answers: dlib's join-tree inference,
 * brute-force enumeration over the factor graph, hand-drawn samples and scikit-learn's naive
 * Bayes. Helpers at the top make seeded random log tables and a six-variable net, which the tests
 * load into a model and, in the first test, into dlib as well. Exact queries report variables in
 * the factor graph's elimination order, so results are mapped back to model indices before
 * comparison. The empirical marginals instead follow the unobserved variables by rising index.
 * Sampler tests call VSRand first so that their draws repeat, and a Messages object declared
 * before a call captures its warnings.
 */
#include "HLXVisionLib/Models/VDirModelDiscrete.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Models/VDirModelDiscreteEdge.h"
#include "HLXVisionLib/Models/VDirModelDiscreteVertex.h"
#include "HLXVisionLib/Models/VFactorGraph.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Models/DiscreteModelTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <dlib/bayes_utils.h>
#include <dlib/graph.h>
#include <dlib/graph_utils.h>
#include <dlib/directed_graph.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// A table of conditional log-probabilities: rows own states, the further
// dimensions the parents' states; each own-state column sums to 1.
VArray random_conditional(unsigned int own, const std::vector<unsigned int>& parents, std::mt19937* gen)
{
    // The lower bound of 0.05 keeps each weight away from zero, so the logarithms taken below stay
    // finite.
    std::uniform_real_distribution<double> u(0.05, 1.0);
    // A parent that is not given counts as one state, so the same loops serve zero to three
    // parents. With no parents the table is a single column of own entries.
    const unsigned int c = parents.size() > 0 ? parents[0] : 1;
    const unsigned int l = parents.size() > 1 ? parents[1] : 1;
    const unsigned int d3 = parents.size() > 2 ? parents[2] : 1;
    VArray t(own, c, l * d3);
    // Splits the folded third dimension into the second and third parents. The element count, own
    // * c * l * d3, is the same before and after, so only the shape changes.
    t.reshape(own, c, l, d3, 1);
    for (unsigned int p3 = 0; p3 < d3; ++p3)
        for (unsigned int p2 = 0; p2 < l; ++p2)
            for (unsigned int p1 = 0; p1 < c; ++p1) {
                // One distribution is drawn per combination of parent states. The sum has to be
                // complete before any entry is stored, since each entry is divided by it: weights
                // 0.2 and 0.6 become 0.25 and 0.75.
                std::vector<double> p(own);
                double sum = 0.0;
                for (double& x : p)
                    sum += (x = u(*gen));
                // The first parent's state runs fastest in memory, then the own state, then the
                // second and third parents. With own = 3 and parents {2, 2, 3}, entry (s 2, p1 1,
                // p2 1, p3 2) is at 1 + 4 + 6 + 24 = 35, the last of 36. The hand-written indices
                // in the tests below rely on this order.
                for (unsigned int s = 0; s < own; ++s)
                    t.inq_data_ptr()[p1 + c * s + c * own * p2 + c * own * l * p3] = std::log(p[s] / sum);
            }
    return t;
}

VArray random_prior(unsigned int n, std::mt19937* gen)
{
    return random_conditional(n, {}, gen);
}

// The results of a query, re-indexed by model variable through the factor
// graph's elimination order.
std::vector<unsigned int> result_variables(const VDirModelDiscrete& model)
{
    // Entry k of the returned list names the variable that entry k of a marginals query describes.
    // The graph is built from the model as it stands, so call this after the last variable has
    // been added.
    VFactorGraph g(model);
    return discretetest::reported_variables(g, g.compute_node_order());
}

// A polytree of six variables: A(2), B(3) -> C(2); C, E(2), F(3) -> D(3).
// With `observe_d`, D is observed at state 2 (a one-row table of its
// likelihood).
struct Net {
    // Log tables of the net. tc holds C given A and B as 2 x 2 x 3, td holds D given C, E and F as
    // 3 x 2 x 2 x 3, with the own state first.
    VArray pa, pb, pe, pf, tc, td;
    explicit Net(unsigned seed)
    {
        // The six tables share one generator, so the order of the draws below is part of what a
        // seed means; reordering them changes the tables.
        std::mt19937 gen(seed);
        pa = random_prior(2, &gen);
        pb = random_prior(3, &gen);
        pe = random_prior(2, &gen);
        pf = random_prior(3, &gen);
        tc = random_conditional(2, {2, 3}, &gen);
        td = random_conditional(3, {2, 2, 3}, &gen);
    }
    // Expects an empty model, because the parent numbers used here are positions in order of
    // insertion: A 0, B 1, C 2, E 3, F 4, D 5.
    void build(VDirModelDiscrete* m, bool observe_d) const
    {
        m->add_variable(2);
        // The table replaces the one the new root came with; the root's number of states was
        // already fixed by add_variable.
        m->inq_vertex(0)->log_prob_table = pa;
        m->add_variable(3);
        m->inq_vertex(1)->log_prob_table = pb;
        EXPECT_TRUE(m->add_variable(0, 1, tc));
        m->add_variable(2);
        m->inq_vertex(3)->log_prob_table = pe;
        m->add_variable(3);
        m->inq_vertex(4)->log_prob_table = pf;
        if (!observe_d) {
            EXPECT_TRUE(m->add_variable(std::vector<unsigned int>{2, 3, 4}, td));
            return;
        }
        // A table with a single row marks its variable as observed. It holds the likelihood of the
        // observed state for the 2 * 2 * 3 = 12 parent combinations.
        VArray row(1, 2, 6);
        row.reshape(1, 2, 2, 3, 1);
        // Copies the entries of td with own state 2, which is the 2 * 2 term. For pc 1, pe2 1, pf2
        // 2 the target is 1 + 2 + 8 = 11 and the source 1 + 4 + 6 + 24 = 35, the last entry of
        // both tables.
        for (unsigned int pc = 0; pc < 2; ++pc)
            for (unsigned int pe2 = 0; pe2 < 2; ++pe2)
                for (unsigned int pf2 = 0; pf2 < 3; ++pf2)
                    row.inq_data_ptr()[pc + 2 * pe2 + 4 * pf2] = td.inq_data_ptr()[pc + 2 * 2 + 2 * 3 * pe2 + 2 * 3 * 2 * pf2];
        EXPECT_TRUE(m->add_variable(2, 3, 4, row));
    }
};

double prob_of(const VArray& log_table, unsigned int index)
{
    return std::exp(log_table.inq_data_ptr()[index]);
}

}  // namespace

// Exact marginals of a polytree with two- and three-parent tables against
// dlib's join-tree inference, without and with evidence on the
// three-parent variable.
TEST(VDirModelDiscreteTest, MarginalsEqualDlibJoinTree)
{
    using namespace dlib;
    using namespace dlib::bayes_node_utils;
    for (const bool observe : {false, true}) {
        SCOPED_TRACE(observe);
        const Net net(17);
        directed_graph<bayes_node>::kernel_1a_c bn;
        // The enumerators follow the insertion order in Net::build, so a model index can be used
        // directly as a dlib node number when the results are compared.
        enum { A, B, C, E, F, D };
        bn.set_number_of_nodes(6);
        bn.add_edge(A, C);
        bn.add_edge(B, C);
        bn.add_edge(C, D);
        bn.add_edge(E, D);
        bn.add_edge(F, D);
        set_node_num_values(bn, A, 2);
        set_node_num_values(bn, B, 3);
        set_node_num_values(bn, C, 2);
        set_node_num_values(bn, E, 2);
        set_node_num_values(bn, F, 3);
        set_node_num_values(bn, D, 3);
        // Roots have no parents, so their probabilities are set under an empty assignment.
        assignment none;
        for (unsigned int s = 0; s < 2; ++s) {
            set_node_probability(bn, A, s, none, prob_of(net.pa, s));
            set_node_probability(bn, E, s, none, prob_of(net.pe, s));
        }
        for (unsigned int s = 0; s < 3; ++s) {
            set_node_probability(bn, B, s, none, prob_of(net.pb, s));
            set_node_probability(bn, F, s, none, prob_of(net.pf, s));
        }
        // dlib wants a probability for each own state under each parent assignment. The index
        // follows the table layout: pa 1, s 1, pb 2 reads 1 + 2 + 8 = 11, the last of the 12
        // entries of tc.
        for (unsigned int pa = 0; pa < 2; ++pa)
            for (unsigned int pb = 0; pb < 3; ++pb) {
                assignment parents;
                parents.add(A, pa);
                parents.add(B, pb);
                for (unsigned int s = 0; s < 2; ++s)
                    set_node_probability(bn, C, s, parents, prob_of(net.tc, pa + 2 * s + 4 * pb));
            }
        for (unsigned int pc = 0; pc < 2; ++pc)
            for (unsigned int pe = 0; pe < 2; ++pe)
                for (unsigned int pf = 0; pf < 3; ++pf) {
                    assignment parents;
                    parents.add(C, pc);
                    parents.add(E, pe);
                    parents.add(F, pf);
                    for (unsigned int s = 0; s < 3; ++s)
                        set_node_probability(bn, D, s, parents, prob_of(net.td, pc + 2 * s + 6 * pe + 12 * pf));
                }
        // The evidence goes in before the join-tree solution is constructed, because the solution
        // computes its probabilities from the network at that point. State 2 matches the row that
        // Net::build takes from td.
        if (observe) {
            set_node_value(bn, D, 2);
            set_node_as_evidence(bn, D);
        }
        typedef dlib::set<unsigned long>::compare_1b_c set_type;
        typedef graph<set_type, set_type>::kernel_1a_c join_tree_type;
        join_tree_type join_tree;
        create_moral_graph(bn, join_tree);
        // The same object is input and output: it enters as the moral graph and leaves as the join
        // tree.
        create_join_tree(join_tree, join_tree);
        bayesian_network_join_tree solution(bn, join_tree);

        VDirModelDiscrete model;
        net.build(&model, observe);
        Messages m;
        const std::vector<VArray> marginals = model.inq_marginals_soln();
        EXPECT_EQ(m.count(), 0u);
        const std::vector<unsigned int> vars = result_variables(model);
        // An observed D has no marginal of its own, which leaves the five hidden variables.
        ASSERT_EQ(marginals.size(), observe ? 5u : 6u);
        ASSERT_EQ(vars.size(), marginals.size());
        // Model index -> dlib node: A 0, B 1, C 2, E 3, F 4, D 5.
        for (size_t k = 0; k < vars.size(); ++k)
            for (unsigned int s = 0; s < marginals[k].inq_no_elements(); ++s)
                EXPECT_NEAR(marginals[k].inq_data_ptr()[s], solution.probability(vars[k])(s), 1e-10)
                    << "variable " << vars[k] << " state " << s;
    }
}

// The chain the chain shape prior builds: hidden variable, its observation,
// the next hidden variable, ... MAP and marginals come in hidden order and
// equal enumeration; log-probabilities equal the sum of the tables.
TEST(VDirModelDiscreteTest, ChainGivesResultsInHiddenOrder)
{
    std::mt19937 gen(21);
    const unsigned int N = 6, S = 3;
    VDirModelDiscrete model;
    model.add_variable(S);
    model.inq_vertex(0)->log_prob_table = random_prior(S, &gen);
    // Indices of the hidden variables. Observations are inserted between them, so with N = 6 the
    // list ends as 0, 2, 4, 6, 8, 10 and the observations take the odd indices.
    std::vector<unsigned int> hidden{0};
    for (unsigned int k = 0; k < N; ++k) {
        // One row with a column per state of the hidden parent. These are likelihoods of a single
        // observed value, so they need not sum to 1 across the columns.
        VArray obs(1, S);
        for (unsigned int s = 0; s < S; ++s)
            obs.inq_data_ptr()[s] = std::log(std::uniform_real_distribution<double>(0.05, 1.0)(gen));
        ASSERT_TRUE(model.add_variable(hidden.back(), obs));
        // The last hidden variable gets its observation but no successor.
        if (k + 1 < N) {
            ASSERT_TRUE(model.add_variable(hidden.back(), random_conditional(S, {S}, &gen)));
            hidden.push_back(model.inq_no_vertices() - 1);
        }
    }
    EXPECT_EQ(model.inq_no_unobserved_vertices(), N);
    // The observations hang below hidden variables, and that alone makes the model
    // non-discriminative; observed roots would not.
    EXPECT_FALSE(model.inq_is_discriminative());
    EXPECT_EQ(model.compute_node_order(), hidden);
    EXPECT_EQ(result_variables(model), hidden);

    VFactorGraph g(model);
    // Enumeration covers 3^6 = 729 labellings. Its results are indexed by graph vertex, while the
    // model's answers are indexed by position k, hence the lookups through hidden[k].
    const discretetest::BruteForce ref = discretetest::brute_force(g);
    const VArray map = model.inq_map_soln();
    const std::vector<VArray> marginals = model.inq_marginals_soln();
    const VArray max_marginals = model.inq_max_marginals_soln();
    ASSERT_EQ(map.inq_no_rows(), N);
    ASSERT_EQ(map.inq_no_cols(), 1u);
    ASSERT_EQ(max_marginals.inq_no_rows(), 1u);
    ASSERT_EQ(max_marginals.inq_no_cols(), N);
    ASSERT_EQ(marginals.size(), N);
    for (unsigned int k = 0; k < N; ++k) {
        EXPECT_EQ(map.inq_data_ptr()[k], ref.map[hidden[k]]);
        for (unsigned int s = 0; s < S; ++s)
            EXPECT_NEAR(marginals[k].inq_data_ptr()[s], ref.marginals[hidden[k]].inq_data_ptr()[s], 1e-12);
        // The max-marginal of a variable is the state where its own marginal peaks, which need not
        // agree with the joint MAP state checked above.
        EXPECT_EQ(max_marginals.inq_data_ptr()[k], marginals[k].inq_arg_max_index());
    }

    // Log-probabilities of random labellings: the sum of the entries every
    // table selects, observations at state 0.
    std::vector<const VFactorGraphVertex*> functions;
    for (unsigned int v = 0; v < g.inq_no_vertices(); ++v)
        if (!g.inq_vertex(v)->variable_flag)
            functions.push_back(g.inq_vertex(v));
    for (int trial = 0; trial < 10; ++trial) {
        VArray labelling(1, N);
        // One slot per graph vertex, functions included. Slots that are not hidden variables stay
        // 0, and 0 is the only row an observation's table has.
        std::vector<unsigned int> full(g.inq_no_vertices(), 0);
        for (unsigned int k = 0; k < N; ++k) {
            const unsigned int s = gen() % S;
            labelling.inq_data_ptr()[k] = s;
            full[hidden[k]] = s;
        }
        double want = 0.0;
        for (const VFactorGraphVertex* f : functions)
            want += discretetest::table_entry(*f, full);
        EXPECT_NEAR(model.inq_log_prob(labelling), want, 1e-12);
        // A row and a column of states must score alike.
        EXPECT_NEAR(model.inq_log_prob(labelling.inq_transpose()), want, 1e-12);
    }
}

TEST(VDirModelDiscreteTest, TableLookupAndNodeOrder)
{
    VDirModelDiscrete model;
    model.add_variable(2);
    model.add_variable(3);
    VArray t(2, 2, 3);
    // Each entry holds its own offset, so a looked-up value shows directly which element was read.
    for (unsigned int i = 0; i < 12; ++i)
        t.inq_data_ptr()[i] = i;
    ASSERT_TRUE(model.add_variable(0, 1, t));
    const VDirModelDiscreteVertex* v = model.inq_vertex(2);
    EXPECT_EQ(v->no_states, 2u);
    // Arguments are the own state, then the parents' states: 1 + 2 * 1 + 4 * 2 = 11.
    EXPECT_EQ(v->inq_log_probability(1, 1, 2), 11.0);
    // Fixing the parents at 1 and 2 leaves one entry per own state, at 1 + 8 = 9 and 1 + 2 + 8 =
    // 11.
    const VArray col = v->inq_conditional_log_probabilities({1, 2});
    ASSERT_EQ(col.inq_no_elements(), 2u);
    EXPECT_EQ(col.inq_data_ptr()[0], 9.0);
    EXPECT_EQ(col.inq_data_ptr()[1], 11.0);
    // A root reads its prior column.
    EXPECT_EQ(model.inq_vertex(1)->inq_conditional_log_probabilities({}).inq_no_elements(), 3u);
    // Parent states outside the table.
    {
        // The first lookup exceeds the two states of parent 0, the second the three states of
        // parent 1. Each yields the floor value -1e30 and one message.
        Messages m;
        EXPECT_EQ(v->inq_log_probability(0, 2, 0), -1e30);
        EXPECT_EQ(v->inq_conditional_log_probabilities({0, 3}).inq_data_ptr()[1], -1e30);
        EXPECT_EQ(m.count(), 2u);
    }
    EXPECT_EQ(v->inq_edges_from_parents().size(), 2u);
    EXPECT_EQ(model.inq_vertex(0)->inq_edges_to_children().size(), 1u);
    // Edges are numbered in the order the parents were listed, so edge 1 joins the second parent
    // to the child.
    EXPECT_EQ(model.inq_edge(1)->inq_parent_index(), 1u);
    EXPECT_EQ(model.inq_edge(1)->inq_child_index(), 2u);

    // 0 root, 1 root, 2 observed child of 0, 3 child of 1, 4 child of 3
    // and 0, 5 an observed root: the unobserved variables, each after its
    // parents, lowest index first.
    VDirModelDiscrete order;
    order.add_variable(2);
    order.add_variable(2);
    order.add_variable(0, VArray(1, 2));
    order.add_variable(1, VArray(2, 2));
    order.add_variable(3, 0, VArray(2, 2, 2));
    order.add_variable(1);
    EXPECT_TRUE(order.inq_vertex(5)->observed_flag);
    EXPECT_EQ(order.inq_no_unobserved_vertices(), 4u);
    EXPECT_EQ(order.compute_node_order(), (std::vector<unsigned int>{0, 1, 3, 4}));
}

TEST(VDirModelDiscreteTest, BuildingRefusesWhatItCannotHold)
{
    VDirModelDiscrete model;
    model.add_variable(3);
    {
        Messages m;
        EXPECT_FALSE(model.add_variable(std::vector<unsigned int>{0, 0, 0, 0}, VArray(2, 3)));
        EXPECT_TRUE(m.has("VDirModelDiscrete::add_variable -- only implemented for up to three parents at the moment\n"));
        // An empty parent list is accepted but adds nothing: the vertex count checked below is
        // still 1. A true result therefore does not prove that a vertex was created.
        EXPECT_TRUE(model.add_variable(std::vector<unsigned int>{}, VArray(2, 3)));
        // Parent 4 does not exist, so the call fails and the model stays as it was.
        EXPECT_FALSE(model.add_variable(4, VArray(2, 3)));
        EXPECT_EQ(model.inq_no_vertices(), 1u);
    }
    // A 3 x 2 table under a parent of 3 states: refused, yet added with 0
    // states and linked.
    {
        Messages m;
        EXPECT_TRUE(model.add_variable(0, VArray(3, 2)));
        EXPECT_TRUE(m.has("VDirModelDiscreteVertex::VDirModelDiscreteVertex(parent, log_prob -- probability table is "
                          "wrong size\n"));
    }
    ASSERT_EQ(model.inq_no_vertices(), 2u);
    EXPECT_EQ(model.inq_vertex(1)->no_states, 0u);
    EXPECT_EQ(model.inq_no_edges(), 1u);
    // Both tables have too few entries for parents of 3 states: 2 x 3 x 2 lacks a third state for
    // the second parent, and 2 x 3 x 3 holds 18 entries where three parents need 2 * 27 = 54.
    // Vertex 0 is repeated as a parent, which add_variable accepts.
    const struct {
        std::vector<unsigned int> parents;
        VArray table;
        const char* warning;
    } wrong[] = {
        {{0, 0}, VArray(2, 3, 2), "VDirModelDiscreteVertex::VDirModelDiscreteVertex(parent, parent, log_prob -- "
                                  "probability table is wrong size\n"},
        {{0, 0, 0}, VArray(2, 3, 3), "VDirModelDiscreteVertex::VDirModelDiscreteVertex(parent, parent, parent, "
                                     "log_prob -- probability table is wrong size\n"},
    };
    for (const auto& w : wrong) {
        Messages m;
        EXPECT_TRUE(model.add_variable(w.parents, w.table));
        EXPECT_TRUE(m.has(w.warning));
        EXPECT_EQ(model.inq_vertex(model.inq_no_vertices() - 1)->no_states, 0u);
    }
    VArray square(2, 2);
    {
        Messages m;
        // A prior has to be a single row or column, so a 2 x 2 table is refused with one warning.
        VDirModelDiscreteVertex prior(square);
        EXPECT_EQ(prior.no_states, 0u);
        EXPECT_EQ(m.count(), 1u);
    }
    const double p[3] = {-1.0, -2.0, -0.5};
    VArray row(p, 1, 3);
    // Without a parent, a row is read as a prior and turned into a 3 x 1 column. The same shape
    // passed together with a parent would mean an observation.
    VDirModelDiscreteVertex from_row(row);
    EXPECT_EQ(from_row.no_states, 3u);
    EXPECT_EQ(from_row.log_prob_table.inq_no_rows(), 3u);
    EXPECT_EQ(from_row.inq_conditional_log_probabilities({}).inq_data_ptr()[2], -0.5);
}

// A variable refused for its table: exact queries warn and give nothing,
// the samplers give it state 0, and nothing reads out of range.
TEST(VDirModelDiscreteTest, RefusedTablesNeverReachInference)
{
    std::mt19937 gen(2);
    VDirModelDiscrete model;
    model.add_variable(3);
    model.add_variable(0, VArray(3, 2));                          // refused: 0 states
    model.add_variable(1, random_conditional(2, {2}, &gen));      // child of the refused one
    model.add_variable(0, VArray(1, 3));                          // observation below the root
    Messages m;
    EXPECT_TRUE(model.inq_map_soln().inq_is_empty());
    EXPECT_TRUE(model.inq_marginals_soln().empty());
    EXPECT_TRUE(m.has("VFactorGraph::max_product -- the function tables do not match their variables\n"));
    EXPECT_TRUE(m.has("VFactorGraph::sum_product -- the function tables do not match their variables\n"));
    VSRand(4);
    for (int k = 0; k < 20; ++k) {
        const VArray a = model.inq_sample_ancestral();
        // A sample has one entry per model variable, observed and refused ones included, and can
        // be passed straight back as the starting state of a Gibbs sweep.
        const VArray b = model.inq_sample_gibbs(a);
        ASSERT_EQ(a.inq_no_elements(), 4u);
        EXPECT_EQ(a.inq_data_ptr()[1], 0.0);
        EXPECT_EQ(b.inq_data_ptr()[1], 0.0);
        EXPECT_LT(a.inq_data_ptr()[0], 3.0);
        EXPECT_LT(b.inq_data_ptr()[2], 2.0);
    }
    const std::vector<VArray> empirical = model.inq_empirical_marginals_soln(5);
    // Variables 0, 1 and 2 are unobserved. The refused one keeps its place with an empty table, so
    // later positions do not shift.
    ASSERT_EQ(empirical.size(), 3u);
    EXPECT_TRUE(empirical[1].inq_is_empty());
}

TEST(VDirModelDiscreteTest, LogProbabilityCountsObservationsAndRefusesOtherLengths)
{
    VDirModelDiscrete model;
    model.add_variable(2);
    const double lik[2] = {-0.25, -3.0};
    model.add_variable(0, VArray(lik, 1, 2));
    EXPECT_TRUE(model.inq_vertex(1)->observed_flag);
    EXPECT_EQ(model.inq_no_unobserved_vertices(), 1u);
    const double one[1] = {1.0};
    // The score is the prior entry plus the observation's entry at state 1. The prior was left as
    // add_variable made it and contributes 0, which leaves -3.0.
    EXPECT_EQ(model.inq_log_prob(VArray(one, 1)), -3.0);
    // One variable is hidden, so a labelling must have exactly one element; none, two and four are
    // refused with -1e30 and one message each.
    const struct {
        VArray states;
    } wrong[] = {{VArray()}, {VArray(1, 2)}, {VArray(2, 2)}};
    for (const auto& w : wrong) {
        Messages m;
        EXPECT_EQ(model.inq_log_prob(w.states), -1e30);
        EXPECT_EQ(m.count(), 1u);
    }
    // An observed root counts nothing; one state is observed.
    VDirModelDiscrete roots;
    roots.add_variable(1);
    roots.add_variable(2);
    EXPECT_TRUE(roots.inq_vertex(0)->observed_flag);
    EXPECT_FALSE(roots.inq_vertex(1)->observed_flag);
    EXPECT_TRUE(roots.inq_is_discriminative());
    EXPECT_EQ(roots.inq_log_prob(VArray(one, 1)), 0.0);
}

// An observation with two or three parents adds its likelihood at all its
// parents' states: the posterior over the parents then equals dlib's.
TEST(VDirModelDiscreteTest, MultiParentObservationsCountTheirFullLikelihood)
{
    const Net net(5);
    VDirModelDiscrete model;
    net.build(&model, true);
    // p(A..F, D = 2) summed by enumeration of the hidden five.
    const std::vector<VArray> marginals = model.inq_marginals_soln();
    double z = 0.0;
    std::vector<double> weights;
    // Runs over the 2 * 3 * 2 * 2 * 3 = 72 labellings in the order A, B, C, E, F, the order of the
    // hidden variables in the model. Observed D is not part of the labelling, but its likelihood
    // is in the score.
    discretetest::for_each_assignment({2, 3, 2, 2, 3}, [&](const std::vector<unsigned int>& a) {
        const double states[5] = {double(a[0]), double(a[1]), double(a[2]), double(a[3]), double(a[4])};
        const double w = std::exp(model.inq_log_prob(VArray(states, 1, 5)));
        weights.push_back(w);
        z += w;
    });
    // Marginal of A (first hidden variable) from the scores.
    double pa0 = 0.0;
    size_t k = 0;
    // The second pass must visit the assignments in the same order as the first, since k pairs
    // each one with its stored weight.
    discretetest::for_each_assignment({2, 3, 2, 2, 3}, [&](const std::vector<unsigned int>& a) {
        if (a[0] == 0)
            pa0 += weights[k];
        ++k;
    });
    const std::vector<unsigned int> vars = result_variables(model);
    // The marginals come in elimination order, so A is searched for by index rather than taken
    // from position 0.
    for (size_t i = 0; i < vars.size(); ++i)
        if (vars[i] == 0) {
            EXPECT_NEAR(marginals[i].inq_data_ptr()[0], pa0 / z, 1e-12);
        }
}

// Ancestral samples while observations sit on roots only, Gibbs sweeps
// (burn-in 100, thinning 10) once an observation has a parent; 20,000
// seeded samples lie within four standard errors of the exact marginals.
TEST(VDirModelDiscreteTest, SamplersMatchExactMarginals)
{
    for (const bool observe : {false, true}) {
        SCOPED_TRACE(observe);
        const Net net(29);
        VDirModelDiscrete model;
        net.build(&model, observe);
        if (!observe)
            model.add_variable(1);  // an observed root leaves ancestral sampling in place
        // This flag separates the two sampling regimes: true when observations sit on roots only,
        // false once observed D has parents.
        EXPECT_EQ(model.inq_is_discriminative(), !observe);
        VFactorGraph g(model);
        const discretetest::BruteForce ref = discretetest::brute_force(g);
        VSRand(12345);
        const unsigned int n = 20000;
        const std::vector<VArray> empirical = model.inq_empirical_marginals_soln(n);
        // Empirical marginals follow rising model index, unlike the exact query, so this list
        // takes the place of result_variables here.
        std::vector<unsigned int> unobserved;
        for (unsigned int v = 0; v < model.inq_no_vertices(); ++v)
            if (!model.inq_vertex(v)->observed_flag)
                unobserved.push_back(v);
        ASSERT_EQ(empirical.size(), unobserved.size());
        for (size_t k = 0; k < unobserved.size(); ++k) {
            const VArray& want = ref.marginals[unobserved[k]];
            ASSERT_EQ(empirical[k].inq_no_elements(), want.inq_no_elements());
            EXPECT_NEAR(empirical[k].inq_sum_all(), 1.0, 1e-12);
            for (unsigned int s = 0; s < want.inq_no_elements(); ++s) {
                const double p = want.inq_data_ptr()[s];
                // The tolerance is four binomial standard errors: for p = 0.5 and n = 20000 it is
                // 4 * sqrt(0.25 / 20000), about 0.014.
                EXPECT_NEAR(empirical[k].inq_data_ptr()[s], p, 4.0 * std::sqrt(p * (1 - p) / n))
                    << "variable " << unobserved[k] << " state " << s;
            }
        }

        // The same stream drawn by hand: Gibbs from an empty assignment
        // counting every tenth sweep after 100, or plain ancestral draws.
        const unsigned int few = 30;
        VSRand(99);
        const std::vector<VArray> counted = model.inq_empirical_marginals_soln(few);
        // Reseeding with the same value makes the hand-written loop consume the same random
        // numbers as the query above. An extra draw in between would break the match.
        VSRand(99);
        std::vector<VArray> hand(model.inq_no_vertices());
        for (unsigned int v = 0; v < hand.size(); ++v)
            hand[v] = VArray(model.inq_vertex(v)->no_states, 1);
        VArray sample;
        const unsigned int burn = observe ? 100 : 0, thin = observe ? 10 : 1;
        // With evidence this makes 30 * 10 + 100 = 400 sweeps and counts steps 100, 110, ... 390,
        // which is 30 samples. Without evidence it makes 30 draws and counts them all.
        for (unsigned int step = 0; step < few * thin + burn; ++step) {
            // Each Gibbs sweep starts from the previous sample, so skipped sweeps still advance
            // the chain. Ancestral draws are independent and need no burn-in.
            sample = observe ? model.inq_sample_gibbs(sample) : model.inq_sample_ancestral();
            if (step >= burn && (step - burn) % thin == 0)
                for (unsigned int v = 0; v < hand.size(); ++v)
                    if (!hand[v].inq_is_empty())
                        hand[v].inq_data_ptr()[static_cast<unsigned int>(sample.inq_data_ptr()[v])] += 1.0 / few;
        }
        for (size_t k = 0; k < unobserved.size(); ++k)
            for (unsigned int s = 0; s < counted[k].inq_no_elements(); ++s)
                EXPECT_NEAR(counted[k].inq_data_ptr()[s], hand[unobserved[k]].inq_data_ptr()[s], 1e-12);
        EXPECT_EQ(model.inq_empirical_max_marginals_soln(few).inq_no_cols(), unobserved.size());
    }
    VDirModelDiscrete model;
    model.add_variable(2);
    Messages m;
    // Zero samples give no frequencies to report, so the result is empty and one message is
    // raised.
    EXPECT_TRUE(model.inq_empirical_marginals_soln(0).empty());
    EXPECT_EQ(m.count(), 1u);
}

// Naive Bayes on sklearn's breast-cancer data: the class as root with the
// class frequencies, one observed child per quantile-binned feature with
// Laplace-smoothed tables; the class posterior equals
// sklearn.naive_bayes.CategoricalNB(alpha=1).predict_proba.
TEST(VDirModelDiscreteTest, NaiveBayesEqualsSklearnCategoricalNB)
{
#ifdef KY_SKLEARN_DATA
    const std::string csv = std::string(KY_SKLEARN_DATA) + "/breast_cancer.csv";
#else
    const std::string csv;
#endif
    const QString python = visiontest::python_with_numpy();
    // The data path is empty when KY_SKLEARN_DATA is undefined and only the file name when it is
    // defined as an empty string; the condition rejects both, along with a missing Python.
    KYTEST_REQUIRE(!(python.isEmpty() || csv == "/breast_cancer.csv" || csv.empty()), "python3-sklearn is not installed");
    // Prints the data size, then the label and bins of each row, then 50 posteriors. Three
    // quartile cuts give bins 0 to 3. The classifier is fitted on the full data and predicts the
    // first 50 rows. Seventeen significant digits let a double survive the trip through text
    // unchanged.
    const char* script = R"(
import sys, numpy as np
from sklearn.naive_bayes import CategoricalNB
d = np.loadtxt(sys.argv[1], delimiter=',', skiprows=1)
X, y = d[:, :-1], d[:, -1].astype(int)
B = np.zeros(X.shape, dtype=int)
for j in range(X.shape[1]):
    B[:, j] = np.digitize(X[:, j], np.quantile(X[:, j], [0.25, 0.5, 0.75]))
P = CategoricalNB(alpha=1).fit(B, y).predict_proba(B[:50])
print(B.shape[0], B.shape[1])
for i in range(B.shape[0]):
    print(y[i], *B[i])
for i in range(50):
    print(*['%.17g' % p for p in P[i]])
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", script, QString::fromStdString(csv)});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream in(r.out);
    unsigned int rows = 0, cols = 0;
    in >> rows >> cols;
    ASSERT_EQ(rows, 569u);
    ASSERT_EQ(cols, 30u);
    std::vector<unsigned int> y(rows);
    std::vector<std::vector<unsigned int>> bins(rows, std::vector<unsigned int>(cols));
    for (unsigned int i = 0; i < rows; ++i) {
        in >> y[i];
        for (unsigned int j = 0; j < cols; ++j)
            in >> bins[i][j];
    }
    std::vector<std::vector<double>> proba(50, std::vector<double>(2));
    for (auto& p : proba)
        in >> p[0] >> p[1];
    // A stream that has failed stays failed, so one check covers the reads above. It comes before
    // the labels and bins are used as indices.
    ASSERT_FALSE(in.fail());

    // Counts and the smoothed tables.
    double class_count[2] = {0, 0};
    for (unsigned int c : y)
        class_count[c] += 1;
    // The number of categories of a feature is its highest bin plus one, taken over both classes,
    // as CategoricalNB counts them. It enters the denominator of the smoothing.
    std::vector<unsigned int> categories(cols, 0);
    for (unsigned int j = 0; j < cols; ++j)
        for (unsigned int i = 0; i < rows; ++i)
            categories[j] = std::max(categories[j], bins[i][j] + 1);
    // Indexed by feature, class and bin; the width of 4 matches the four possible bins.
    std::vector<std::vector<std::vector<double>>> count(
        cols, std::vector<std::vector<double>>(2, std::vector<double>(4, 0.0)));
    for (unsigned int i = 0; i < rows; ++i)
        for (unsigned int j = 0; j < cols; ++j)
            count[j][y[i]][bins[i][j]] += 1;

    for (unsigned int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        // The evidence is stored in the observation tables themselves, so each data row needs a
        // fresh model.
        VDirModelDiscrete model;
        model.add_variable(2);
        for (unsigned int c = 0; c < 2; ++c)
            model.inq_vertex(0)->log_prob_table.inq_data_ptr()[c] = std::log(class_count[c] / rows);
        for (unsigned int j = 0; j < cols; ++j) {
            // Holds the smoothed probability of this row's bin under each class. The added 1 keeps
            // the logarithm finite for a bin unseen in a class: 0 hits among 200 rows with 4
            // categories give 1 / 204.
            VArray row(1, 2);
            for (unsigned int c = 0; c < 2; ++c)
                row.inq_data_ptr()[c] =
                    std::log((count[j][c][bins[i][j]] + 1.0) / (class_count[c] + categories[j]));
            ASSERT_TRUE(model.add_variable(0, row));
        }
        const std::vector<VArray> marginals = model.inq_marginals_soln();
        ASSERT_EQ(marginals.size(), 1u);
        EXPECT_NEAR(marginals[0].inq_data_ptr()[0], proba[i][0], 1e-10);
        EXPECT_NEAR(marginals[0].inq_data_ptr()[1], proba[i][1], 1e-10);
        // The joint scores of the two classes, normalised, give it too.
        const double c0[1] = {0.0}, c1[1] = {1.0};
        const double l0 = model.inq_log_prob(VArray(c0, 1)), l1 = model.inq_log_prob(VArray(c1, 1));
        // Works on the difference of the two log scores, so neither small joint probability has to
        // be formed: l0 = -40 and l1 = -42 give 1 / (1 + e^2), about 0.119.
        EXPECT_NEAR(1.0 / (1.0 + std::exp(l0 - l1)), proba[i][1], 1e-10);
    }
}

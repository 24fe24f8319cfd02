/*
 * Checks MAP labelling and marginals on chains of discrete variables against enumeration, dlib's
 * Viterbi and a scipy forward-backward script. Unary costs are stored with states as rows and
 * variables as columns, and references read pairwise costs through inq_pairwise, so tables and
 * derived rules are tested by the same code. The window max_state_change does not mean the same
 * for both results: the MAP recursion may leave state 0 for any state, the marginals may not. A
 * chain needs its sizes, unary costs and pairwise table before inference; otherwise it warns and
 * returns nothing.
 */
#include "HLXVisionLib/Models/VInferChain.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <dlib/optimization/find_max_factor_graph_viterbi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Fills the array in storage order with draws from [lo, hi), one per element, so the size of each
// array affects what later calls draw from the same generator.
VArray random_array(unsigned int rows, unsigned int cols, std::mt19937* gen, double lo = 0.0, double hi = 3.0)
{
    std::uniform_real_distribution<double> u(lo, hi);
    VArray a(rows, cols);
    for (unsigned int i = 0; i < rows * cols; ++i)
        a.inq_data_ptr()[i] = u(*gen);
    return a;
}

// The pairwise costs of an engine as a function, read through inq_pairwise.
using Pairwise = std::function<double(unsigned int v, unsigned int s1, unsigned int s2)>;

// The returned function holds a reference, so the chain must outlive it. The call is virtual,
// which lets the enumeration use a derived class's rule without knowing about it.
Pairwise pairwise_of(const VInferChain& chain)
{
    return [&chain](unsigned int v, unsigned int s1, unsigned int s2) { return chain.inq_pairwise(v, v + 1, s1, s2); };
}

// Every labelling of N variables with S states, in turn.
void for_each_labelling(unsigned int N, unsigned int S, const std::function<void(const std::vector<unsigned int>&)>& f)
{
    // Counts like an odometer whose first digit turns fastest: for N = 2 and S = 2 the order is
    // {0,0}, {1,0}, {0,1}, {1,1}. When the last digit wraps, i reaches N and the loop ends. S must
    // be at least 1, and f is called S^N times, so this suits small chains only.
    std::vector<unsigned int> l(N, 0);
    for (;;) {
        f(l);
        unsigned int i = 0;
        while (i < N && ++l[i] == S)
            l[i++] = 0;
        if (i == N)
            return;
    }
}

// Adds N unary costs and N - 1 pairwise costs for one labelling. Row s, column v lies at s * N +
// v. The window is not looked at, so callers filter labellings themselves.
double energy(const VArray& unary, const Pairwise& P, const std::vector<unsigned int>& l)
{
    const unsigned int N = unary.inq_no_cols();
    double e = 0.0;
    for (unsigned int v = 0; v < N; ++v) {
        e += unary.inq_data_ptr()[l[v] * N + v];
        if (v + 1 < N)
            e += P(v, l[v], l[v + 1]);
    }
    return e;
}

// The transitions the MAP recursion may take: within the window, or from
// state 0.
bool map_allowed(const std::vector<unsigned int>& l, int w)
{
    // The labels are cast to int because an unsigned difference such as 1 - 2 would wrap. The
    // exception goes one way: with w = 1, {0, 3} is allowed, but {3, 0} is not.
    for (size_t v = 1; v < l.size(); ++v)
        if (l[v - 1] != 0 && std::abs(int(l[v - 1]) - int(l[v])) > w)
            return false;
    return true;
}

// Like map_allowed but without the exception for state 0, so with w = 1 the labelling {0, 3}
// counts for the MAP cost and not for the marginals. Merging the two would break the reference for
// one of the recursions.
bool marginal_allowed(const std::vector<unsigned int>& l, int w)
{
    for (size_t v = 1; v < l.size(); ++v)
        if (std::abs(int(l[v - 1]) - int(l[v])) > w)
            return false;
    return true;
}

// Exact results for one chain. The map cost starts at infinity so that the first allowed labelling
// replaces it.
struct BruteForce {
    double map_cost = std::numeric_limits<double>::infinity();
    std::vector<std::vector<double>> log_marginals;  // [v][s]
};

BruteForce brute_force(const VArray& unary, const Pairwise& P, int w)
{
    const unsigned int N = unary.inq_no_cols();
    const unsigned int S = unary.inq_no_rows();
    BruteForce r;
    std::vector<std::vector<double>> mass(N, std::vector<double>(S, 0.0));
    double z = 0.0;
    // Shift the energies by the least one so the exponentials stay in range.
    double shift = std::numeric_limits<double>::infinity();
    // The first pass only finds the least energy among the labellings that count for the
    // marginals. Subtracting it leaves the result unchanged, since it cancels in mass / z:
    // energies 1000 and 1001 become weights exp(0) and exp(-1) instead of two zeros. For w of 0 or
    // more a constant labelling is always allowed, so the shift is finite and z is at least 1.
    for_each_labelling(N, S, [&](const std::vector<unsigned int>& l) {
        if (marginal_allowed(l, w))
            shift = std::min(shift, energy(unary, P, l));
    });
    // The second pass applies the two window rules separately, because a labelling can count for
    // the MAP cost and not for the marginals. Each weight is added once per variable, to the state
    // the labelling gives it.
    for_each_labelling(N, S, [&](const std::vector<unsigned int>& l) {
        const double e = energy(unary, P, l);
        if (map_allowed(l, w))
            r.map_cost = std::min(r.map_cost, e);
        if (marginal_allowed(l, w)) {
            const double p = std::exp(-(e - shift));
            z += p;
            for (unsigned int v = 0; v < N; ++v)
                mass[v][l[v]] += p;
        }
    });
    r.log_marginals.assign(N, std::vector<double>(S));
    // A state whose weights all underflowed has mass 0 and a log marginal of minus infinity, which
    // the comparison has to treat separately.
    for (unsigned int v = 0; v < N; ++v)
        for (unsigned int s = 0; s < S; ++s)
            r.log_marginals[v][s] = std::log(mass[v][s] / z);
    return r;
}

std::vector<unsigned int> labels_of(const VArrayInt& a)
{
    std::vector<unsigned int> l;
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        l.push_back(static_cast<unsigned int>(a.inq(i)));
    return l;
}

// The first three forms share one matrix between all transitions; the last two give each
// transition its own.
enum class TableForm { shared_four, shared_five, shared_entries, per_edge_entries, profile };

// Some forms draw from the generator and others do not, so the form also decides which random
// numbers later calls receive.
void fill_pairwise(VInferChain* chain, TableForm form, std::mt19937* gen)
{
    const unsigned int N = chain->inq_no_variables();
    const unsigned int S = chain->inq_no_states();
    std::uniform_real_distribution<double> u(0.0, 2.0);
    switch (form) {
    case TableForm::shared_four:
        // The costs stand for label changes of 0, 1, 2 and of 3 or more. The five-value form below
        // goes one step further, with its last value for changes of 4 or more.
        chain->set_pairwise_costs(0.0, 0.5, 1.25, 2.0);
        break;
    case TableForm::shared_five:
        chain->set_pairwise_costs(0.1, 0.4, 0.9, 1.6, 2.5);
        break;
    case TableForm::shared_entries:
        for (unsigned int a = 0; a < S; ++a)
            for (unsigned int b = 0; b < S; ++b)
                chain->set_pairwise_cost(a, b, u(*gen));
        break;
    case TableForm::per_edge_entries:
        // Written as v + 1 < N because N - 1 would wrap for N = 0. One variable has no transition,
        // so nothing would be set and the chain would be left without a table.
        for (unsigned int v = 0; v + 1 < N; ++v)
            for (unsigned int a = 0; a < S; ++a)
                for (unsigned int b = 0; b < S; ++b)
                    chain->set_pairwise_cost(v, v + 1, a, b, u(*gen));
        break;
    case TableForm::profile:
        // One row per transition, with columns for a label change of -1, 0 and +1; larger changes
        // cost 4.0. A single variable has no transition but still gets one row, so that the array
        // is not empty.
        chain->set_pairwise_costs(random_array(N > 1 ? N - 1 : 1, 3, gen, 0.0, 1.5), 4.0);
        break;
    }
}

}  // namespace

// MAP cost and log marginals against enumeration of every labelling, for
// every table form and window.
TEST(VInferChainTest, MatchesBruteForceForEveryTableFormAndWindow)
{
    std::mt19937 gen(7);
    const TableForm forms[] = {TableForm::shared_four, TableForm::shared_five, TableForm::shared_entries,
                               TableForm::per_edge_entries, TableForm::profile};
    struct Size {
        unsigned int N, S;
    };
    // The largest case has 4^6 = 4096 labellings, which keeps enumeration quick. The list includes
    // a single variable and a single state, where there is no transition or no choice.
    const Size sizes[] = {{1, 3}, {2, 2}, {3, 4}, {5, 3}, {6, 4}, {6, 2}, {4, 1}};
    for (const Size& size : sizes)
        for (TableForm form : forms)
            for (int w : {0, 1, 2, 3, -1}) {
                if (size.N == 1 && form == TableForm::per_edge_entries)
                    continue;  // no transition to set an entry of
                SCOPED_TRACE(testing::Message() << "N " << size.N << " S " << size.S << " form " << int(form)
                                                << " w " << w);
                const VArray unary = random_array(size.S, size.N, &gen);
                VInferChain chain(unary);
                fill_pairwise(&chain, form, &gen);
                // For w = -1 the chain keeps its default window, while the reference uses S, which
                // no label change can exceed. The comparison therefore needs a default that
                // excludes nothing at these sizes.
                if (w >= 0)
                    chain.max_state_change = w;
                const int window = w >= 0 ? w : static_cast<int>(size.S);
                const BruteForce ref = brute_force(unary, pairwise_of(chain), window);

                const VArrayInt labels = chain.get_map();
                ASSERT_EQ(labels.inq_no_rows(), 1u);
                ASSERT_EQ(labels.inq_no_cols(), size.N);
                const std::vector<unsigned int> l = labels_of(labels);
                EXPECT_TRUE(map_allowed(l, window));
                // Compares energies and not labels, because several labellings may share the least
                // cost. The labels were already checked against the window, so a cheap but
                // forbidden path cannot pass.
                EXPECT_NEAR(energy(unary, pairwise_of(chain), l), ref.map_cost, 1e-12);

                const VArray m = chain.infer_marginals();
                ASSERT_EQ(m.inq_no_rows(), size.S);
                ASSERT_EQ(m.inq_no_cols(), size.N);
                for (unsigned int v = 0; v < size.N; ++v) {
                    double sum = 0.0;
                    for (unsigned int s = 0; s < size.S; ++s) {
                        const double got = m.inq_data_ptr()[s * size.N + v];
                        // The difference of two infinities is NaN, so EXPECT_NEAR would fail even
                        // when both sides agree.
                        if (std::isinf(ref.log_marginals[v][s]))
                            EXPECT_TRUE(std::isinf(got) && got < 0);
                        else
                            EXPECT_NEAR(got, ref.log_marginals[v][s], 1e-12);
                        sum += std::exp(got);
                    }
                    EXPECT_NEAR(sum, 1.0, 1e-12);
                }
            }
}

namespace {

// A chain for dlib's Viterbi, which maximises the sum of the factors.
struct DlibChain {
    // Both pointers are borrowed, so the array and the chain must stay alive while dlib runs.
    const VArray* unary;
    const VInferChain* chain;
    // Order 1 means that a factor sees its node and the one before it, which matches the pairwise
    // costs of a chain.
    unsigned long order() const { return 1; }
    unsigned long num_states() const { return unary->inq_no_rows(); }
    unsigned long number_of_nodes() const { return unary->inq_no_cols(); }
    template <typename EXP>
    double factor_value(unsigned long node, const dlib::matrix_exp<EXP>& states) const
    {
        // states(0) is the label of this node and states(1) that of the one before. The transition
        // cost is charged to the later node, so node 0 has its unary cost only and each transition
        // is counted once.
        const unsigned int N = unary->inq_no_cols();
        double c = unary->inq_data_ptr()[states(0) * N + node];
        if (node > 0)
            c += chain->inq_pairwise(static_cast<unsigned int>(node - 1), static_cast<unsigned int>(node),
                                     static_cast<unsigned int>(states(1)), static_cast<unsigned int>(states(0)));
        // The sign is turned because dlib maximises, so its largest sum is the least total cost.
        return -c;
    }
};

}  // namespace

TEST(VInferChainTest, MapCostEqualsDlibViterbi)
{
    std::mt19937 gen(11);
    const unsigned int N = 50, S = 20;
    for (TableForm form : {TableForm::per_edge_entries, TableForm::shared_four, TableForm::profile}) {
        const VArray unary = random_array(S, N, &gen, 0.0, 10.0);
        // max_state_change stays at its default here. The dlib model has no window, so equal costs
        // also show that the default does not cut off the best path with 20 states.
        VInferChain chain(unary);
        fill_pairwise(&chain, form, &gen);
        const std::vector<unsigned int> ours = labels_of(chain.get_map());
        ASSERT_EQ(ours.size(), N);
        std::vector<unsigned long> theirs;
        dlib::find_max_factor_graph_viterbi(DlibChain{&unary, &chain}, theirs);
        const std::vector<unsigned int> theirs_u(theirs.begin(), theirs.end());
        // Both labellings are priced by the same function. Different labellings of equal cost
        // pass, and nothing depends on how dlib breaks ties.
        EXPECT_NEAR(energy(unary, pairwise_of(chain), ours), energy(unary, pairwise_of(chain), theirs_u), 1e-9);
    }
}

TEST(VInferChainTest, SingleVariableTakesLowestLeastCostState)
{
    // States 1 and 2 tie at 0.5, so the label must be 1.
    VArray unary(4, 1);
    const double u[] = {2.0, 0.5, 0.5, 3.0};
    for (int i = 0; i < 4; ++i)
        unary.inq_data_ptr()[i] = u[i];
    VInferChain chain(unary);
    chain.set_pairwise_costs(0.0, 1.0, 2.0, 3.0);
    const VArrayInt labels = chain.get_map();
    ASSERT_EQ(labels.inq_no_elements(), 1u);
    EXPECT_EQ(labels.inq(0), 1);
    // With no transitions the log marginal is -u[s] - log z. Here z is about 0.135 + 2 * 0.607 +
    // 0.050 = 1.398, so states 1 and 2 each come out near -0.835.
    const VArray m = chain.infer_marginals();
    double z = 0.0;
    for (double x : u)
        z += std::exp(-x);
    for (int s = 0; s < 4; ++s)
        EXPECT_NEAR(m.inq_data_ptr()[s], -u[s] - std::log(z), 1e-14);
}

TEST(VInferChainTest, EqualCostsGoToTheLowerState)
{
    // Everything costs the same: every back-pointer and the last label pick
    // state 0.
    VInferChain flat(VArray(3, 5));
    flat.set_pairwise_costs(1.0, 1.0, 1.0, 1.0);
    EXPECT_EQ(labels_of(flat.get_map()), std::vector<unsigned int>(5, 0u));

    // Unary costs row s, column v; pairwise costs all 0.
    const auto labels_for = [](std::vector<double> first, std::vector<double> second) {
        VArray unary(3, 2);
        for (int s = 0; s < 3; ++s) {
            unary.inq_data_ptr()[s * 2 + 0] = first[s];
            unary.inq_data_ptr()[s * 2 + 1] = second[s];
        }
        VInferChain chain(unary);
        chain.set_pairwise_costs(0.0, 0.0, 0.0, 0.0);
        return labels_of(chain.get_map());
    };
    // States 1 and 2 tie at the last variable.
    EXPECT_EQ(labels_for({0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}), (std::vector<unsigned int>{0, 1}));
    // States 1 and 2 of the first variable tie as the way into state 0.
    EXPECT_EQ(labels_for({5.0, 1.0, 1.0}, {0.0, 0.0, 0.0}), (std::vector<unsigned int>{1, 0}));
}

TEST(VInferChainTest, ZeroWindowStaysOrComesFromStateZero)
{
    // State 3 at the first variable is cheap, but with w = 0 the second
    // variable can only stay in 3 (expensive) or come from state 0.
    VArray unary(4, 2);
    double* p = unary.inq_data_ptr();
    const double first[] = {1.0, 5.0, 5.0, 0.0};
    const double second[] = {9.0, 0.0, 9.0, 9.0};
    for (int s = 0; s < 4; ++s) {
        p[s * 2 + 0] = first[s];
        p[s * 2 + 1] = second[s];
    }
    VInferChain chain(unary);
    chain.set_pairwise_costs(0.0, 0.0, 0.0, 0.0);
    // Without a window restriction the path from 3 to 1 costs 0 + 0, the least possible.
    EXPECT_EQ(labels_of(chain.get_map()), (std::vector<unsigned int>{3, 1}));
    chain.max_state_change = 0;
    // The same engine is used again, so the window is read when inference runs. Staying costs 10,
    // 5, 14 and 9 for states 0 to 3, while leaving state 0 for state 1 costs 1 + 0 = 1 and wins.
    EXPECT_EQ(labels_of(chain.get_map()), (std::vector<unsigned int>{0, 1}));
    // The marginals allow staying only: the second variable follows the
    // first exactly.
    const VArray m = chain.infer_marginals();
    // Only constant labellings count for the marginals, so both columns must agree. If the move
    // out of state 0 were let in here, state 1 would gain weight at the second variable only.
    for (int s = 0; s < 4; ++s)
        EXPECT_NEAR(m.inq_data_ptr()[s * 2 + 0], m.inq_data_ptr()[s * 2 + 1], 1e-12);
}

TEST(VInferChainTest, TableFormsFillTheExpectedEntries)
{
    // Six states give label changes of 0 to 5, enough to reach the open-ended last value of both
    // forms.
    VInferChain chain(3, 6);
    chain.set_pairwise_costs(1.0, 2.0, 3.0, 4.0);
    EXPECT_FALSE(chain.inq_per_edge_pairwise());
    for (unsigned int a = 0; a < 6; ++a)
        for (unsigned int b = 0; b < 6; ++b) {
            // Takes the larger label first, since an unsigned difference would wrap.
            const unsigned int d = a > b ? a - b : b - a;
            EXPECT_EQ(chain.inq_pairwise(0, 1, a, b), d == 0 ? 1.0 : d == 1 ? 2.0 : d == 2 ? 3.0 : 4.0);
        }
    chain.set_pairwise_costs(1.0, 2.0, 3.0, 4.0, 5.0);
    for (unsigned int a = 0; a < 6; ++a)
        for (unsigned int b = 0; b < 6; ++b) {
            const unsigned int d = a > b ? a - b : b - a;
            // The second call replaces the first table: a change of 3 now costs 4.0, and changes
            // of 4 and 5 cost 5.0.
            EXPECT_EQ(chain.inq_pairwise(1, 2, a, b), d < 4 ? 1.0 + d : 5.0);
        }

    // Profiles of 3 and 4 columns both reach one state either way.
    for (unsigned int W : {3u, 4u}) {
        // Two rows for the two transitions of three variables. The values encode row and column,
        // so a mix-up shows: row 1, column 2 holds 22.
        VArray profile(2, W);
        for (unsigned int v = 0; v < 2; ++v)
            for (unsigned int c = 0; c < W; ++c)
                profile.inq_data_ptr()[v * W + c] = 10.0 * (v + 1) + c;
        chain.set_pairwise_costs(profile, -7.0);
        EXPECT_TRUE(chain.inq_per_edge_pairwise());
        for (unsigned int v = 0; v < 2; ++v)
            for (unsigned int s1 = 0; s1 < 6; ++s1)
                for (unsigned int s2 = 0; s2 < 6; ++s2) {
                    // The sign matters, because the profile is read by s2 - s1. Column 1 is the
                    // centre for both widths, so a change of -1 reads column 0 and +1 reads column
                    // 2. With four columns the last one is not used.
                    const int d = int(s2) - int(s1);
                    const double expected = std::abs(d) <= 1 ? 10.0 * (v + 1) + 1 + d : -7.0;
                    EXPECT_EQ(chain.inq_pairwise(v, v + 1, s1, s2), expected);
                }
    }
    // The shared-entry setter goes back to one zeroed matrix.
    chain.set_pairwise_cost(2u, 3u, 0.5);
    EXPECT_FALSE(chain.inq_per_edge_pairwise());
    EXPECT_EQ(chain.inq_pairwise(0, 1, 2, 3), 0.5);
    // Entries are directed: setting the cost from 2 to 3 leaves the way back at 0, and nothing of
    // the profile remains.
    EXPECT_EQ(chain.inq_pairwise(0, 1, 3, 2), 0.0);
}

TEST(VInferChainTest, ThreeValueStaticFormUsesC2BeyondTwo)
{
    std::mt19937 gen(3);
    // Six states allow label changes up to 5, so the choice of cost for changes of 3 or more can
    // affect the labels.
    const VArray unary = random_array(6, 8, &gen, 0.0, 4.0);
    EXPECT_EQ(labels_of(VInferChain::infer_map(unary, 0.0, 0.7, 1.9)),
              labels_of(VInferChain::infer_map(unary, 0.0, 0.7, 1.9, 1.9)));
    // The engine built by size with the costs set afterwards agrees.
    VInferChain chain(8, 6);
    chain.set_unary_costs(unary);
    chain.set_pairwise_costs(0.0, 0.7, 1.9, 1.9);
    EXPECT_EQ(labels_of(chain.get_map()), labels_of(VInferChain::infer_map(unary, 0.0, 0.7, 1.9)));

    // Eight variables have seven transitions, hence seven rows. The static call has to give the
    // same labels as an engine filled by hand.
    VArray profile = random_array(7, 5, &gen);
    VInferChain profiled(unary);
    profiled.set_pairwise_costs(profile, 3.0);
    EXPECT_EQ(labels_of(profiled.get_map()), labels_of(VInferChain::infer_map(unary, profile, 3.0)));
}

TEST(VInferChainTest, ZeroPairwiseCostsGiveEachVariablesOwnSoftmax)
{
    std::mt19937 gen(5);
    const VArray unary = random_array(5, 4, &gen);
    VInferChain chain(unary);
    // With free transitions the sums over the other variables are common factors and cancel,
    // leaving -u - log z for each variable. This needs the default window to allow all changes
    // between five states.
    chain.set_pairwise_costs(0.0, 0.0, 0.0, 0.0);
    const VArray m = chain.infer_marginals();
    for (unsigned int v = 0; v < 4; ++v) {
        double z = 0.0;
        for (unsigned int s = 0; s < 5; ++s)
            z += std::exp(-unary.inq_data_ptr()[s * 4 + v]);
        for (unsigned int s = 0; s < 5; ++s)
            EXPECT_NEAR(m.inq_data_ptr()[s * 4 + v], -unary.inq_data_ptr()[s * 4 + v] - std::log(z), 1e-13);
    }
}

TEST(VInferChainTest, CopiesKeepPairwiseCostsAndStartWithZeroUnaries)
{
    std::mt19937 gen(13);
    const VArray unary = random_array(5, 7, &gen);
    VInferChain source(unary);
    // Per-transition costs are used so that a copy keeping only one shared matrix would be
    // noticed.
    fill_pairwise(&source, TableForm::per_edge_entries, &gen);
    source.max_state_change = 2;

    VInferChain copy(source);
    EXPECT_EQ(copy.max_state_change, 2);
    // A copy takes over sizes, window and pairwise costs, but its unary costs are 0. They have to
    // be set again before its labels can match those of the source.
    for (unsigned int v = 0; v < 7; ++v)
        for (unsigned int s = 0; s < 5; ++s)
            EXPECT_EQ(copy.inq_unary_cost(v, s), 0.0);
    copy.set_unary_costs(unary);
    EXPECT_EQ(labels_of(copy.get_map()), labels_of(source.get_map()));

    // The target starts with other sizes and a shared table, so assignment has to replace all of
    // it. The unary cost read below, for variable 6 and state 4, exists only in the new size.
    VInferChain assigned(2, 2);
    assigned.set_pairwise_costs(0.0, 1.0, 1.0, 1.0);
    assigned = source;
    EXPECT_EQ(assigned.inq_no_variables(), 7u);
    EXPECT_EQ(assigned.inq_unary_cost(6, 4), 0.0);
    assigned.set_unary_costs(unary);
    EXPECT_EQ(labels_of(assigned.get_map()), labels_of(source.get_map()));
    // A tolerance of 0 asks for equal values, which is reasonable since both engines run the same
    // steps on the same costs.
    EXPECT_TRUE(assigned.infer_marginals().inq_is_close(source.infer_marginals(), 0.0));
}

namespace {

// A chain whose pairwise costs come from a rule rather than a table.
class RuleChain : public VInferChain
{
public:
    RuleChain(unsigned int n, unsigned int s) : VInferChain(n, s) {}
    // The second index is ignored because transitions run from i to i + 1. Labels are turned into
    // doubles before subtracting, since unsigned values would wrap. Going from 0 to 2 at i = 1
    // costs 0.3 * 2 * 4 = 2.4.
    double inq_pairwise(unsigned int i, unsigned int, unsigned int s1, unsigned int s2) const override
    {
        return 0.3 * (i + 1) * (double(s1) - double(s2)) * (double(s1) - double(s2));
    }
};

}  // namespace

TEST(VInferChainTest, DerivedPairwiseRuleIsUsedByBothRecursions)
{
    std::mt19937 gen(17);
    const VArray unary = random_array(4, 5, &gen, 0.0, 2.0);
    RuleChain chain(5, 4);
    // The zero table set below gives the engine the pairwise table it expects. If a recursion read
    // it instead of the rule, transitions would be free and the results would drift from the
    // reference.
    chain.set_unary_costs(unary);
    chain.set_pairwise_costs(0.0, 0.0, 0.0, 0.0);  // a table, never read
    chain.max_state_change = 2;
    // The reference must be given the same window as the chain, because the enumeration takes it
    // as an argument and does not read it from the engine.
    const BruteForce ref = brute_force(unary, pairwise_of(chain), 2);
    EXPECT_NEAR(energy(unary, pairwise_of(chain), labels_of(chain.get_map())), ref.map_cost, 1e-12);
    const VArray m = chain.infer_marginals();
    for (unsigned int v = 0; v < 5; ++v)
        for (unsigned int s = 0; s < 4; ++s)
            EXPECT_NEAR(m.inq_data_ptr()[s * 5 + v], ref.log_marginals[v][s], 1e-12);
}

TEST(VInferChainTest, MissingTablesWarnAndGiveNoLabels)
{
    // The same text serves the marginal routes too, although it names infer_map.
    const char* warning = "VInferChain::infer_map - unary and pairwise costs are not set up correctly";
    {
        Messages m;
        VInferChain chain(4, 3);
        EXPECT_EQ(chain.infer_map(), nullptr);
        EXPECT_TRUE(m.has(warning));
        EXPECT_TRUE(chain.get_map().inq_is_empty());
        EXPECT_TRUE(chain.infer_marginals().inq_is_empty());
    }
    {
        // No variables: nothing to allocate back-pointers for.
        Messages m;
        VInferChain chain(0, 3);
        chain.set_pairwise_costs(0.0, 1.0, 2.0, 3.0);
        EXPECT_EQ(chain.infer_map(), nullptr);
        EXPECT_TRUE(m.has(warning));
        EXPECT_TRUE(VInferChain::infer_map(VArray(), 0.0, 1.0, 2.0).inq_is_empty());
    }
    {
        // A per-transition table made for another chain length.
        Messages m;
        // Four variables have three transitions, which the profile's three rows fit. After
        // initialise the chain has nine variables and needs eight, so the old table no longer
        // matches and inference refuses it.
        VInferChain chain(4, 3);
        chain.set_pairwise_costs(VArray(3, 3), 1.0);
        chain.initialise(9, 3);
        EXPECT_EQ(chain.infer_map(), nullptr);
        EXPECT_TRUE(m.has(warning));
        chain.clear();
        // clear drops the table but keeps the per-transition setting, so the two queries answer
        // independently.
        EXPECT_FALSE(chain.inq_has_pairwise_table());
        EXPECT_TRUE(chain.inq_per_edge_pairwise());
    }
}

TEST(VInferChainTest, RangeErrorsWarnInOrderAndStoreNothing)
{
    // Valid variables are 0 to 2 and valid states 0 and 1. The checks run in a fixed order,
    // variable range, then state range, then adjacency, and only the first failure is reported.
    Messages m;
    VInferChain chain(3, 2);
    chain.set_unary_cost(3, 0, 1.0);
    EXPECT_TRUE(m.has("VInferBase::set_unary_cost -- variable exceeds possible range"));
    chain.set_unary_cost(0, 2, 1.0);
    EXPECT_TRUE(m.has("VInferBase::set_unary_cost -- state exceeds possible range"));

    const size_t before = m.count();
    chain.set_pairwise_cost(0, 3, 5, 5, 1.0);  // variable and state both bad
    ASSERT_EQ(m.count(), before + 1);
    EXPECT_EQ(m.texts().back(),
              "VInferChain::set_pairwise_cost -- the variable is out of range.  Ensure that base class has been "
              "initialized");
    // Variables 0 and 2 are in range but not adjacent, and state 5 is out of range; the state
    // warning comes first. The next call has valid states, so adjacency is what remains.
    chain.set_pairwise_cost(0, 2, 5, 0, 1.0);
    EXPECT_EQ(m.texts().back(),
              "VInferChain::set_pairwise_cost -- the state is out of range.  Ensure that base class has been "
              "initialized");
    chain.set_pairwise_cost(0, 2, 1, 0, 1.0);
    EXPECT_EQ(m.texts().back(), "VInferChain::set_pairwise_cost - variable 2 must be adjacent and after variable 1");
    chain.set_pairwise_cost(2u, 0u, 1.0);
    EXPECT_EQ(m.texts().back(),
              "VInferChain::set_pairwise_cost -- the state is out of range.  Ensure that base class has been "
              "initialized");
    // A refused call must not even create a table, since an empty one would let inference run on
    // costs that were never set.
    EXPECT_FALSE(chain.inq_has_pairwise_table());

    // A unary array larger than the engine: the extra elements are refused.
    VArray big(3, 4);
    // The array has three states and four variables, the engine two and three. Element (0, 0) fits
    // and must still arrive although others are refused.
    big.inq_data_ptr()[0] = 6.0;
    chain.set_unary_costs(big);
    EXPECT_EQ(chain.inq_unary_cost(0, 0), 6.0);
    EXPECT_TRUE(m.has("VInferBase::set_unary_cost -- state exceeds possible range"));

    double cost = 1.0;
    // The overload taking a pointer and the max-marginals are not provided by the chain, so the
    // base class answers with a warning and, for the latter, a null pointer.
    chain.set_pairwise_cost(0, 1, 0, 0, &cost);
    EXPECT_EQ(m.texts().back(), "VInferBase::set_pairwise_cost -- this routine not implemented for the current class");
    EXPECT_EQ(chain.infer_max_marginals(), nullptr);
    EXPECT_EQ(m.texts().back(), "VInferBase::max_marginals -- this routine not implemented for the current class");
    VInferBase base;
    EXPECT_EQ(base.infer_map(), nullptr);
    EXPECT_EQ(m.texts().back(), "VInferBase::infer_map -- this routine not implemented for the current class");
}

TEST(VInferChainTest, ShortProfileWarnsAndUsesTheDefaultCost)
{
    // Four variables have three transitions, but the profile has one row. Transition 0 reads its
    // centre value 2.0, while transition 2 has no row and costs the default 9.0.
    Messages m;
    VInferChain chain(4, 3);
    VArray profile(1, 3);
    for (int i = 0; i < 3; ++i)
        profile.inq_data_ptr()[i] = i + 1.0;
    chain.set_pairwise_costs(profile, 9.0);
    EXPECT_TRUE(m.has("VInferChain::set_pairwise_costs -- the profile has fewer rows than the chain has transitions\n"));
    EXPECT_EQ(chain.inq_pairwise(0, 1, 1, 1), 2.0);
    EXPECT_EQ(chain.inq_pairwise(2, 3, 1, 1), 9.0);
    // No columns at all: every pair takes the default.
    chain.set_pairwise_costs(VArray(3, 0), 4.0);
    EXPECT_EQ(chain.inq_pairwise(1, 2, 0, 0), 4.0);
}

TEST(VInferChainTest, ExpSumLogFastIsStableAndEmptyIsMinusInfinity)
{
    // The function returns log(sum of exp(x)). exp(1000) overflows a double, so adding the
    // exponentials directly would give infinity instead of about 1000.693.
    double big[] = {1000.0, 1000.0};
    EXPECT_NEAR(VInferChain::exp_sum_log_fast(big, 2), 1000.0 + std::log(2.0), 1e-12);
    // exp(-2000) underflows to 0, so a direct sum would give log 0. The exact sum is exp(-2000) *
    // (1 + 3), hence -2000 + log 4.
    double small[] = {-2000.0, -2000.0 + std::log(3.0)};
    EXPECT_NEAR(VInferChain::exp_sum_log_fast(small, 2), -2000.0 + std::log(4.0), 1e-9);
    EXPECT_EQ(VInferChain::exp_sum_log_fast(big, 0), -std::numeric_limits<double>::infinity());
    // Taking out the largest term first would compute infinity minus infinity here and give NaN,
    // so this value needs its own treatment.
    double impossible[] = {-std::numeric_limits<double>::infinity()};
    EXPECT_EQ(VInferChain::exp_sum_log_fast(impossible, 1), -std::numeric_limits<double>::infinity());
}

namespace {

// Seventeen significant digits let a double survive the trip through text unchanged. The script
// skips empty lines and reads three per case, so a missing tag on an empty cost list would shift
// all the cases after it.
std::string numbers_line(const std::vector<double>& v)
{
    // Each line starts with a tag, so that an empty list still has its line.
    std::string s = "L ";
    char buffer[32];
    for (double x : v) {
        std::snprintf(buffer, sizeof buffer, "%.17g ", x);
        s += buffer;
    }
    return s + "\n";
}

// One chain for the reference: its sizes, window, unary costs (row s,
// column v) and every transition's costs read through inq_pairwise.
struct ReferenceCase {
    // These are copies, so the reference can be computed after the chain has been changed or is
    // gone.
    VArray unary;
    int window = 0;
    std::vector<double> costs;  // [v][k][s], k at v, s at v + 1
};

ReferenceCase reference_case(const VInferChain& chain, const VArray& unary)
{
    ReferenceCase c;
    c.unary = unary;
    const unsigned int N = chain.inq_no_variables(), S = chain.inq_no_states();
    // Clamps the window to the range 0 to S: a negative value acts as 0, and anything above S
    // allows no more than S does.
    c.window = std::min<int>(std::max(chain.max_state_change, 0), static_cast<int>(S));
    // The nesting order, transition, then state before, then state after, is what the script's
    // reshape to (N - 1, S, S) expects.
    for (unsigned int v = 0; v + 1 < N; ++v)
        for (unsigned int k = 0; k < S; ++k)
            for (unsigned int s = 0; s < S; ++s)
                c.costs.push_back(chain.inq_pairwise(v, v + 1, k, s));
    return c;
}

// Log marginals by forward-backward over log potentials with
// scipy.special.logsumexp, one S x N block per case (row s, column v).
std::vector<std::vector<double>> scipy_log_marginals(const std::vector<ReferenceCase>& cases)
{
    std::string input;
    for (const ReferenceCase& c : cases) {
        // Each case takes three lines: the sizes with the window, the unary costs in storage
        // order, and the transition costs. The script steps through its input by threes, so the
        // order and number of lines must match it.
        input += numbers_line({double(c.unary.inq_no_cols()), double(c.unary.inq_no_rows()), double(c.window)});
        input += numbers_line(std::vector<double>(c.unary.inq_data_ptr(),
                                                  c.unary.inq_data_ptr() + c.unary.inq_no_elements()));
        input += numbers_line(c.costs);
    }
    // The forward table `la` includes the unary cost of its own variable and the backward table
    // `lb` does not, so their sum counts each unary cost once. `band` keeps transitions within the
    // window, with no exception for state 0, as the marginals require. Each case prints one line,
    // transposed to states by variables like the engine's output.
    const char* script = R"(
import sys, numpy as np
from scipy.special import logsumexp
lines = [l.split()[1:] for l in sys.stdin.read().split('\n') if l]
for i in range(0, len(lines), 3):
    N, S, w = (int(float(x)) for x in lines[i])
    U = np.array(lines[i + 1], float).reshape(S, N)
    C = np.array(lines[i + 2], float).reshape(max(N - 1, 0), S, S)
    k, s = np.meshgrid(np.arange(S), np.arange(S), indexing='ij')
    band = np.abs(k - s) <= w
    la = np.zeros((N, S)); lb = np.zeros((N, S))
    la[0] = -U[:, 0]
    for v in range(1, N):
        T = np.where(band, la[v - 1][:, None] - C[v - 1], -np.inf)
        la[v] = logsumexp(T, axis=0) - U[:, v]
    for v in range(N - 2, -1, -1):
        T = np.where(band, -C[v] + (lb[v + 1] - U[:, v + 1])[None, :], -np.inf)
        lb[v] = logsumexp(T, axis=1)
    M = la + lb
    M = M - logsumexp(M, axis=1)[:, None]
    print(' '.join('%.17g' % x for x in M.T.reshape(-1)))
)";
    // One process serves all the cases, which saves starting Python and importing scipy for each.
    const visiontest::ProcessResult r =
        visiontest::run_process(visiontest::python_with_numpy(), {"-c", script}, QByteArray::fromStdString(input));
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one. If the script fails, too few lines come back and the caller's size check stops
    // the test.
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::vector<double>> out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream values(line);
        std::vector<double> m;
        double x = 0.0;
        while (values >> x)
            m.push_back(x);
        out.push_back(m);
    }
    return out;
}

}  // namespace

// Both marginal routes against scipy's logsumexp recursion on random chains,
// from costs of a few units to spreads of thousands, where most states lie
// far below double precision's range and are summed term by term (log
// marginals) or count as 0 (probabilities).
TEST(VInferChainTest, MarginalsMatchScipyLogsumexpAcrossCostScales)
{
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no Python with scipy");
    std::mt19937 gen(23);
    struct Case {
        unsigned int N, S;
        int w;
        TableForm form;
        double scale;
    };
    // The last number is the upper end of the unary costs; the pairwise costs stay at a few units.
    // The cases with 900 and more make exponentials underflow, {2, 1} has a single state and {1,
    // 6} a single variable.
    const Case cases[] = {
        {30, 12, 2, TableForm::shared_four, 3.0},     {30, 12, 1, TableForm::per_edge_entries, 3.0},
        {25, 9, -1, TableForm::shared_entries, 3.0},  {40, 15, 3, TableForm::profile, 3.0},
        {30, 12, 2, TableForm::shared_four, 900.0},   {30, 12, 1, TableForm::per_edge_entries, 2000.0},
        {20, 10, 0, TableForm::shared_five, 2000.0},  {2, 1, 2, TableForm::shared_four, 5.0},
        {1, 6, 2, TableForm::shared_four, 5.0},      {30, 20, 5, TableForm::shared_entries, 3.0},
        {30, 20, 4, TableForm::per_edge_entries, 1500.0},
    };
    // Held by pointer: a copied chain does not keep its unary costs.
    std::vector<std::unique_ptr<VInferChain>> chains;
    std::vector<ReferenceCase> references;
    for (const Case& c : cases) {
        const VArray unary = random_array(c.S, c.N, &gen, 0.0, c.scale);
        chains.push_back(std::make_unique<VInferChain>(unary));
        // The reference stays valid while the vector grows, because the chain sits behind a
        // pointer and does not move.
        VInferChain& chain = *chains.back();
        fill_pairwise(&chain, c.form, &gen);
        if (c.w >= 0)
            chain.max_state_change = c.w;
        // Taken after the window and the costs have been set, since it copies both.
        references.push_back(reference_case(chain, unary));
    }
    const std::vector<std::vector<double>> expected = scipy_log_marginals(references);
    ASSERT_EQ(expected.size(), chains.size());
    // One buffer for every case's probabilities: it takes each shape in turn.
    VArray buffer(3, 3);
    // The shared buffer starts as 3 x 3, which fits none of the cases, so each call has to give it
    // the right shape and overwrite what the previous case left.
    for (size_t i = 0; i < chains.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        const VArray logs = chains[i]->infer_marginals();
        const VArray probabilities = chains[i]->infer_marginal_probabilities();
        ASSERT_EQ(logs.inq_no_elements(), expected[i].size());
        ASSERT_EQ(probabilities.inq_no_elements(), expected[i].size());
        ASSERT_TRUE(chains[i]->infer_marginal_probabilities(&buffer));
        ASSERT_EQ(buffer.inq_no_rows(), probabilities.inq_no_rows());
        ASSERT_EQ(buffer.inq_no_cols(), probabilities.inq_no_cols());
        // Compares bytes, because filling the caller's array and returning a new one must give
        // identical values and not just close ones.
        EXPECT_EQ(0, std::memcmp(buffer.inq_data_ptr(), probabilities.inq_data_ptr(),
                                 expected[i].size() * sizeof(double)));
        for (size_t j = 0; j < expected[i].size(); ++j) {
            const double ref = expected[i][j];
            // Staying in one state is always within the window and the reference works on logs, so
            // each state has a finite log marginal, however small.
            ASSERT_TRUE(std::isfinite(ref));
            // The tolerance is absolute for values up to 1 in size and relative above that: a log
            // marginal of -2000 may be off by 2e-6.
            EXPECT_NEAR(logs.inq_data_ptr()[j], ref, 1e-9 * std::max(1.0, std::fabs(ref))) << j;
            const double p = std::exp(ref);
            // The fixed 1e-15 lets a tiny probability come back as 0. The log marginal of the same
            // state was still compared in full above.
            EXPECT_NEAR(probabilities.inq_data_ptr()[j], p, 1e-9 * p + 1e-15) << j;
        }
        // Each variable's mean state and variance, summed here from scipy's
        // marginals (S x N, row s, column v).
        const unsigned int S = chains[i]->inq_no_states(), N = chains[i]->inq_no_variables();
        std::vector<double> means, variances;
        ASSERT_TRUE(chains[i]->infer_marginal_moments(&means, &variances));
        ASSERT_EQ(means.size(), N);
        ASSERT_EQ(variances.size(), N);
        for (unsigned int v = 0; v < N; ++v) {
            // The mean has to be complete before the variance loop, which measures distances from
            // it.
            double m = 0.0, q = 0.0;
            for (unsigned int st = 0; st < S; ++st)
                m += st * std::exp(expected[i][st * N + v]);
            for (unsigned int st = 0; st < S; ++st)
                q += (st - m) * (st - m) * std::exp(expected[i][st * N + v]);
            // The tolerances grow with the range of the labels, S for the mean and S * S for the
            // variance: with 20 states they are 2e-8 and 4e-7.
            EXPECT_NEAR(means[v], m, 1e-9 * std::max<double>(1.0, S)) << "variable " << v;
            EXPECT_NEAR(variances[v], q, 1e-9 * std::max<double>(1.0, S * S)) << "variable " << v;
        }
    }
}

// The linear recursion flushes subnormal numbers while it runs: afterwards
// the thread computes with them again, whichever route the chain took.
TEST(VInferChainTest, SubnormalArithmeticIsRestoredAfterTheRecursion)
{
    std::mt19937 gen(31);
    // Unary costs up to 800 make many weights tiny, and both the moments and the probabilities run
    // before the arithmetic is tested.
    VInferChain chain(random_array(20, 30, &gen, 0.0, 800.0));
    chain.set_pairwise_costs(0.0, 1.5, 3.0, 20.0);
    chain.max_state_change = 2;
    std::vector<double> means, variances;
    ASSERT_TRUE(chain.infer_marginal_moments(&means, &variances));
    ASSERT_FALSE(chain.infer_marginal_probabilities().inq_is_empty());
    // volatile keeps the compiler from working out the results in advance. 1e-310 is below the
    // smallest normal double, about 2.2e-308, so with flushing still switched on the half would
    // come out as 0, and the sum would not exceed `tiny`.
    volatile double tiny = 1e-310;
    volatile double half = tiny * 0.5;
    EXPECT_GT(half, 0.0);
    EXPECT_GT(tiny + half, tiny);
}

// A step whose whole mass underflows in linear space: the start favours
// state 0, the next variable state 3, reachable only from states that lie
// 1500 below. The probabilities still come out (through the log domain), equal to
// enumeration, and repeated calls give the same bytes.
TEST(VInferChainTest, UnderflowingStepFallsBackToTheLogDomain)
{
    // Rows are states and columns variables, so variable 0 costs 0, 2000, 1500, 1500 and variable
    // 1 costs 2000, 2000, 2000, 0. Staying in state 3 costs 1500 + 0 + 3 = 1503, while starting in
    // state 0 costs over 2000 in all. The best path thus begins in a state whose weight,
    // exp(-1500) relative to state 0, is 0 in a double.
    VArray unary(4, 3);
    const double u[] = {0, 2000, 1000, 2000, 2000, 5, 1500, 2000, 7, 1500, 0, 3};
    std::copy(u, u + 12, unary.inq_data_ptr());
    VInferChain chain(unary);
    chain.set_pairwise_costs(0.0, 0.5, 1.0, 1.5);
    chain.max_state_change = 1;
    const BruteForce ref = brute_force(unary, pairwise_of(chain), 1);
    const VArray p = chain.infer_marginal_probabilities();
    ASSERT_EQ(p.inq_no_rows(), 4u);
    ASSERT_EQ(p.inq_no_cols(), 3u);
    for (unsigned int v = 0; v < 3; ++v) {
        double sum = 0.0;
        for (unsigned int s = 0; s < 4; ++s) {
            EXPECT_NEAR(p.inq_data_ptr()[s * 3 + v], std::exp(ref.log_marginals[v][s]), 1e-12) << v << " " << s;
            sum += p.inq_data_ptr()[s * 3 + v];
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
    // State 3 of variable 1 needs state 2 or 3 before it.
    EXPECT_GT(p.inq_data_ptr()[3 * 3 + 1], 0.99);
    // A second call must not be influenced by what the fallback in the first one left behind.
    const VArray again = chain.infer_marginal_probabilities();
    EXPECT_EQ(0, std::memcmp(p.inq_data_ptr(), again.inq_data_ptr(), 12 * sizeof(double)));
    const VArray logs = chain.infer_marginals();
    EXPECT_NEAR(logs.inq_data_ptr()[3 * 3 + 1], ref.log_marginals[1][3], 1e-9);
}

// The probability route against enumeration for every table form and
// window, and a derived rule (which takes the log domain) likewise; a chain
// without tables warns and gives nothing.
TEST(VInferChainTest, MarginalProbabilitiesMatchBruteForce)
{
    std::mt19937 gen(29);
    const TableForm forms[] = {TableForm::shared_four, TableForm::shared_five, TableForm::shared_entries,
                               TableForm::per_edge_entries, TableForm::profile};
    for (TableForm form : forms)
        for (int w : {0, 1, 2, -1}) {
            SCOPED_TRACE(testing::Message() << "form " << int(form) << " w " << w);
            const VArray unary = random_array(4, 5, &gen);
            VInferChain chain(unary);
            fill_pairwise(&chain, form, &gen);
            if (w >= 0)
                chain.max_state_change = w;
            // With w = -1 the reference gets a window of 4, the number of states, which allows
            // each change; the chain keeps its default.
            const BruteForce ref = brute_force(unary, pairwise_of(chain), w >= 0 ? w : 4);
            const VArray p = chain.infer_marginal_probabilities();
            ASSERT_EQ(p.inq_no_elements(), 20u);
            for (unsigned int v = 0; v < 5; ++v)
                for (unsigned int s = 0; s < 4; ++s)
                    EXPECT_NEAR(p.inq_data_ptr()[s * 5 + v], std::exp(ref.log_marginals[v][s]), 1e-12);
        }
    // The zero table is set only so that the engine has one; the costs come from RuleChain, and
    // the reference reads them through the same virtual call.
    const VArray unary = random_array(4, 5, &gen, 0.0, 2.0);
    RuleChain rule(5, 4);
    rule.set_unary_costs(unary);
    rule.set_pairwise_costs(0.0, 0.0, 0.0, 0.0);
    rule.max_state_change = 2;
    const BruteForce ref = brute_force(unary, pairwise_of(rule), 2);
    const VArray p = rule.infer_marginal_probabilities();
    ASSERT_EQ(p.inq_no_elements(), 20u);
    for (unsigned int v = 0; v < 5; ++v)
        for (unsigned int s = 0; s < 4; ++s)
            EXPECT_NEAR(p.inq_data_ptr()[s * 5 + v], std::exp(ref.log_marginals[v][s]), 1e-12);
    // The derived rule's moments (through the log domain) from enumeration.
    std::vector<double> means, variances;
    ASSERT_TRUE(rule.infer_marginal_moments(&means, &variances));
    ASSERT_EQ(means.size(), 5u);
    for (unsigned int v = 0; v < 5; ++v) {
        // The exact mean and variance are sums over the enumerated marginals, and the mean must be
        // finished first.
        double mean = 0.0, var = 0.0;
        for (unsigned int s = 0; s < 4; ++s)
            mean += s * std::exp(ref.log_marginals[v][s]);
        for (unsigned int s = 0; s < 4; ++s)
            var += (s - mean) * (s - mean) * std::exp(ref.log_marginals[v][s]);
        EXPECT_NEAR(means[v], mean, 1e-12);
        EXPECT_NEAR(variances[v], var, 1e-12);
    }
    Messages m;
    // This chain has sizes but neither unary nor pairwise costs.
    VInferChain bare(4, 3);
    EXPECT_TRUE(bare.infer_marginal_probabilities().inq_is_empty());
    EXPECT_TRUE(m.has("VInferChain::infer_map - unary and pairwise costs are not set up correctly"));
    // A failed call must leave the caller's array alone: it keeps its four elements and the 7.0 in
    // the first one, where a successful call would have reshaped it to 3 x 4.
    VArray kept(2, 2);
    kept.inq_data_ptr()[0] = 7.0;
    EXPECT_FALSE(bare.infer_marginal_probabilities(&kept));
    EXPECT_EQ(kept.inq_no_elements(), 4u);
    EXPECT_EQ(kept.inq_data_ptr()[0], 7.0);
    EXPECT_FALSE(bare.infer_marginal_moments(&means, &variances));
}

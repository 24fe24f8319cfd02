// The contour chain model: labellings against a plain Viterbi and marginals
// against forward-backward, both written in numpy over the full transition
// matrices, on random 60 x 40 grids with every cost array in use; the cost
// initialisers against numpy (prior cumulation, Sobel edges through
// scipy.ndimage.convolve), OpenCV's Canny and the Gaussian densities; the
// edge cases and degenerate strips.
#include "HLXVisionLib/Features/VContourChainModel.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Models/VProbModelCat.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Values are drawn in storage order from the caller's generator, so successive calls carry on one
// sequence. A test with a fixed seed therefore depends on the order of its calls: adding or moving
// one changes every grid after it.
VArray random_grid(unsigned rows, unsigned cols, std::mt19937* gen, double lo, double hi)
{
    std::uniform_real_distribution<double> u(lo, hi);
    VArray a(rows, cols);
    for (unsigned i = 0; i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = u(*gen);
    return a;
}

VArray row_of(std::initializer_list<double> v)
{
    std::vector<double> values(v);
    return VArray(values.data(), 1u, static_cast<unsigned>(values.size()));
}

// The reference: the unary cost from the arrays, then a Viterbi over the
// full S x S transition matrix of every edge and forward-backward in log
// space over the same matrices. A[0..4]: external, feature, prior, edge,
// fixed; A[5]: model, prior and edge weights; A[6]: the per-edge transition
// costs as an (N - 1) x (S * S) array, entry h * S + j for h -> j.
const char* const kChainReference = R"(
ext, feat, prior, edge, fixed, w, P = A
S, N = ext.shape
U = ext + w[0, 0] * feat + w[0, 1] * prior + w[0, 2] * edge
U = np.where(fixed != 0, fixed, U)
T = P.reshape(N - 1, S, S)
D = U[:, 0].copy()
back = np.zeros((N, S), dtype=int)
for v in range(1, N):
    tot = D[:, None] + T[v - 1]
    back[v] = np.argmin(tot, axis=0)
    D = U[:, v] + tot[back[v], np.arange(S)]
lab = np.zeros(N, dtype=int)
lab[-1] = np.argmin(D)
for v in range(N - 1, 0, -1):
    lab[v - 1] = back[v, lab[v]]
def lse(x, axis):
    m = np.max(x, axis=axis, keepdims=True)
    return np.squeeze(m, axis) + np.log(np.sum(np.exp(x - m), axis=axis))
alpha = np.zeros((N, S))
beta = np.zeros((N, S))
alpha[0] = -U[:, 0]
for v in range(1, N):
    alpha[v] = lse(alpha[v - 1][:, None] - T[v - 1], 0) - U[:, v]
for v in range(N - 1, 0, -1):
    beta[v - 1] = lse(beta[v][None, :] - U[:, v][None, :] - T[v - 1], 1)
g = alpha + beta
g = g - lse(g, 1)[:, None]
out(lab, g.T)
)";

// Both members stay empty when the numpy run fails. expect_matches relies on that: its check of
// the label count against the node count stops the comparison before the marginals are read.
struct Reference {
    std::vector<int> labels;
    VArray marginals;  // S x N
};

// Runs the script on the model's own arrays and splits its two output rows into labels and log
// marginals. The marginals arrive flattened state by state, one value per node, which is the
// storage order of an S x N array. The model's lambda_pairwise is not passed on, so the
// transitions must already carry that factor.
Reference chain_reference(const VContourChainModel& m, const VArray& transitions)
{
    Reference r;
    // The script reads these by position: w[0, 0] scales the feature costs, w[0, 1] the prior and
    // w[0, 2] the edges. The external costs have no weight.
    const VArray weights = row_of({m.model_lambda, m.prior_lambda, m.edge_lambda});
    const arraytest::NumpyResult res = arraytest::numpy_run(
        kChainReference,
        {m.external_costs, m.feature_costs, m.prior_costs, m.edge_costs, m.fixed_costs, weights, transitions});
    EXPECT_TRUE(res.ok) << res.error;
    if (!res.ok || res.rows.size() != 2)
        return r;
    for (double v : res.rows[0])
        r.labels.push_back(static_cast<int>(v));
    const unsigned S = m.no_states, N = m.no_nodes;
    EXPECT_EQ(res.rows[1].size(), size_t(S) * N);
    r.marginals = VArray(S, N);
    // The second bound keeps a short reply from being read past its end; the size expectation
    // above records the mismatch but does not stop the function.
    for (unsigned i = 0; i < S * N && i < res.rows[1].size(); ++i)
        r.marginals.inq_data_ptr()[i] = res.rows[1][i];
    return r;
}

// Transition costs by state change for every edge, (N - 1) x (S * S).
template <typename F>
VArray transitions_of(unsigned N, unsigned S, F cost)
{
    // Needs at least one node, since N - 1 is unsigned and would wrap for N = 0. A single node
    // gives no rows.
    VArray t(N - 1, S * S);
    for (unsigned v = 0; v + 1 < N; ++v)
        for (unsigned h = 0; h < S; ++h)
            for (unsigned j = 0; j < S; ++j)
                *t.inq_data_ptr(v, h * S + j) = cost(v, int(j) - int(h));
    // The casts to int matter because a downward change is negative. With S = 40, h = 5 and j = 2
    // the entry is column 5 * 40 + 2 = 202 and the cost function receives -3; unsigned subtraction
    // would hand it a huge positive number.
    return t;
}

// A model of the given size with every cost array random and a few fixed
// cells.
VContourChainModel random_model(unsigned N, unsigned S, std::mt19937* gen)
{
    VContourChainModel m(N, S);
    m.external_costs = random_grid(S, N, gen, 0.0, 2.0);
    m.feature_costs = random_grid(S, N, gen, 0.0, 2.0);
    m.prior_costs = random_grid(S, N, gen, 0.0, 2.0);
    m.edge_costs = random_grid(S, N, gen, 0.0, 2.0);
    m.model_lambda = 0.7;
    m.prior_lambda = 1.3;
    m.edge_lambda = 0.4;
    // The value written to the drawn cells must not be 0, because a zero entry means no override.
    // The other terms are not negative and add up to at most 2 + 1.4 + 2.6 + 0.8 = 6.8, so a cell
    // at -3 is the cheapest choice at its node and pulls the path towards it. Draws may repeat, so
    // a model has between one and five fixed cells.
    std::uniform_int_distribution<unsigned> col(0, N - 1), row(0, S - 1);
    for (int k = 0; k < 5; ++k)
        *m.fixed_costs.inq_data_ptr(row(*gen), col(*gen)) = -3.0;
    return m;
}

// The transitions must describe the same pairwise costs that the caller has set on the model;
// nothing here derives one from the other. A failed ASSERT leaves this helper but not the test
// that called it.
void expect_matches(VContourChainModel* m, const VArray& transitions)
{
    const Reference ref = chain_reference(*m, transitions);
    ASSERT_EQ(ref.labels.size(), size_t(m->no_nodes));
    const VArrayInt labels = m->estimate_contour();
    ASSERT_EQ(labels.inq_no_rows(), 1u);
    ASSERT_EQ(labels.inq_no_cols(), unsigned(m->no_nodes));
    // Labels are compared exactly. The costs are continuous random values, so a tie between two
    // best paths, which the two implementations could break differently, is not to be expected.
    for (int c = 0; c < m->no_nodes; ++c)
        EXPECT_EQ(labels.inq(c), ref.labels[c]) << "node " << c;
    const VArray marg = m->estimate_contour_marginal();
    ASSERT_EQ(marg.inq_no_rows(), unsigned(m->no_states));
    ASSERT_EQ(marg.inq_no_cols(), unsigned(m->no_nodes));
    // The largest deviation is collected first so that a wrong result gives one failure instead of
    // one for each of the 2400 cells of a 60 x 40 grid.
    double worst = 0.0;
    for (unsigned i = 0; i < marg.inq_no_elements(); ++i)
        worst = std::max(worst, std::fabs(marg.inq_data_ptr()[i] - ref.marginals.inq_data_ptr()[i]));
    EXPECT_LT(worst, 1e-9);
}

}  // namespace

TEST(VContourChainModelTest, ConstructionDefaults)
{
    // Nodes come first in the constructor but are the columns of the cost arrays, and states are
    // the rows: 7 nodes and 5 states give 5 x 7 arrays.
    const VContourChainModel m(7, 5);
    EXPECT_EQ(m.no_nodes, 7);
    EXPECT_EQ(m.no_states, 5);
    EXPECT_EQ(m.chain.inq_no_variables(), 7u);
    EXPECT_EQ(m.chain.inq_no_states(), 5u);
    // A band of 2 fits the three-value pairwise form, which prices changes of 0, 1 and 2. Forms
    // that price larger changes need it widened by the caller.
    EXPECT_EQ(m.chain.max_state_change, 2);
    // The default pairwise parameters below are merely stored at this point. The chain gets its
    // table when one of the pairwise setters is called.
    EXPECT_FALSE(m.chain.inq_has_pairwise_table());
    EXPECT_EQ(m.far_cost, 1000.0);
    EXPECT_EQ(m.prior_lambda, 1.0);
    EXPECT_EQ(m.model_lambda, 1.0);
    EXPECT_EQ(m.lambda_pairwise, 1.0);
    EXPECT_EQ(m.edge_lambda, 1.0);
    ASSERT_EQ(m.pairwise_parameters.inq_no_elements(), 3u);
    EXPECT_EQ(m.pairwise_parameters.inq_data_ptr()[0], 0.0);
    EXPECT_EQ(m.pairwise_parameters.inq_data_ptr()[1], 1.0);
    EXPECT_EQ(m.pairwise_parameters.inq_data_ptr()[2], 1.0);
    for (const VArray* a : {&m.prior_costs, &m.external_costs, &m.feature_costs, &m.edge_costs, &m.fixed_costs}) {
        EXPECT_EQ(a->inq_no_rows(), 5u);
        EXPECT_EQ(a->inq_no_cols(), 7u);
        EXPECT_TRUE(a->inq_is_zeros());
    }
}

TEST(VContourChainModelTest, ThreeAndFourValueCostsMatchNumpyViterbiAndForwardBackward)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    std::mt19937 gen(33);
    // One grid size and one pairwise form, four values or three. All cases share the generator, so
    // the last one repeats the size of the first with different costs.
    struct Case {
        unsigned N, S;
        bool four;
    };
    for (const Case& k : {Case{60, 40, false}, Case{40, 60, false}, Case{60, 40, true}, Case{60, 40, false}}) {
        SCOPED_TRACE(testing::Message() << k.N << " nodes, " << k.S << " states, four " << k.four);
        VContourChainModel m = random_model(k.N, k.S, &gen);
        const double lambda = 0.8, far = 1000.0;
        VArray t;
        if (k.four) {
            ASSERT_TRUE(m.set_contour_pairwise_costs(0.0, 0.5, 1.5, 2.5, far, lambda));
            // The four-value form gives a change of 3 its own cost, so the band, 2 after
            // construction, has to grow to 3 to match the reference.
            m.chain.max_state_change = 3;
            t = transitions_of(k.N, k.S, [&](unsigned, int d) {
                const double c[4] = {0.0, 0.5, 1.5, 2.5};
                return (std::abs(d) <= 3 ? c[std::abs(d)] : far) * lambda;
            });
        } else {
            ASSERT_TRUE(m.set_contour_pairwise_costs(0.0, 1.5, 3.0, far, lambda));
            t = transitions_of(k.N, k.S, [&](unsigned, int d) {
                const double c[3] = {0.0, 1.5, 3.0};
                // The factor applies to the far cost as well: a change of 2 costs 3.0 * 0.8 = 2.4
                // and a change of 3 costs 1000 * 0.8 = 800.
                return (std::abs(d) <= 2 ? c[std::abs(d)] : far) * lambda;
            });
        }
        expect_matches(&m, t);
    }
}

TEST(VContourChainModelTest, KernelCostsMatchNumpyViterbiAndForwardBackward)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    std::mt19937 gen(7);
    const unsigned N = 60, S = 40;
    // The random kernels are not symmetric and differ from edge to edge, so a swapped direction of
    // change or an edge off by one would show up in the labels or the marginals.
    VContourChainModel m = random_model(N, S, &gen);
    // One kernel per edge, half-width 3, far cost 1e10 as the lip finder
    // sets them; the band is widened to the half-width.
    VArray kernels = random_grid(N - 1, 7, &gen, 0.0, 4.0);
    const double lambda = 0.6, far = 1e10;
    ASSERT_TRUE(m.set_contour_pairwise_costs(kernels, far, lambda));
    m.chain.max_state_change = 3;
    EXPECT_TRUE(m.chain.inq_per_edge_pairwise());
    const VArray t = transitions_of(N, S, [&](unsigned v, int d) {
        // Column 3 of a kernel row is no change. A change of -3 reads column 0 and a change of +3
        // reads column 6; row v belongs to the edge from node v to node v + 1.
        return (std::abs(d) <= 3 ? kernels.inq_new(v, 3 + d) : far) * lambda;
    });
    expect_matches(&m, t);
}

TEST(VContourChainModelTest, UnaryCostAndFixedOverrides)
{
    VContourChainModel m(4, 3);
    m.external_costs.inq_data_ptr()[0] = 1.0;
    m.feature_costs.inq_data_ptr()[0] = 2.0;
    m.prior_costs.inq_data_ptr()[0] = 3.0;
    m.edge_costs.inq_data_ptr()[0] = 4.0;
    // Weights a power of ten apart keep the four terms readable in the sum: 1 + 2 * 10 + 3 * 100 +
    // 4 * 1000 = 4321, so a mixed-up weight shows in the digits.
    m.model_lambda = 10.0;
    m.prior_lambda = 100.0;
    m.edge_lambda = 1000.0;
    *m.fixed_costs.inq_data_ptr(1, 2) = -7.0;
    *m.external_costs.inq_data_ptr(1, 2) = 5.0;
    // A fixed entry of exactly 0 overrides nothing.
    *m.external_costs.inq_data_ptr(2, 3) = 6.0;
    const VArray u = m.inq_unary_cost();
    EXPECT_DOUBLE_EQ(u.inq_new(0, 0), 1.0 + 20.0 + 300.0 + 4000.0);
    // The fixed value replaces the sum and is not added to it; with the external cost of 5
    // included the result would be -2.
    EXPECT_EQ(u.inq_new(1, 2), -7.0);
    EXPECT_EQ(u.inq_new(2, 3), 6.0);
    EXPECT_EQ(u.inq_new(1, 1), 0.0);
    // The same sum straight into the chain's table, entry v * S + s.
    ASSERT_TRUE(m.set_chain_unary_costs());
    for (unsigned int r = 0; r < 3; ++r)
        for (unsigned int c = 0; c < 4; ++c)
            EXPECT_EQ(m.chain.inq_unary_cost(c, r), u.inq_new(r, c)) << r << ", " << c;
    {
        Messages log;
        // Element 5 is row 1, column 1 of the 3 x 4 array. It has no fixed entry, so the NaN
        // reaches the sum instead of being overridden.
        m.edge_costs.inq_data_ptr()[5] = std::numeric_limits<double>::quiet_NaN();
        EXPECT_FALSE(m.set_chain_unary_costs());
        EXPECT_TRUE(log.has("VContourChainModel::set_chain_unary_costs -- the unary costs are not all finite\n"));
        // Replacing the array also removes the NaN, so the second message comes from the wrong
        // size alone.
        m.edge_costs = VArray(2, 2);
        EXPECT_FALSE(m.set_chain_unary_costs());
        EXPECT_TRUE(log.has("VContourChainModel::set_chain_unary_costs -- the model has no usable costs\n"));
    }

    // A strongly negative fixed cost attracts the labelling to its cell.
    VContourChainModel pin(30, 20);
    // Leaving out the fixed cell, no path can cost more than 30 * 5 + 29 * 20 = 730. The -1e10 put
    // on row 15 of the last node outweighs any detour needed to reach it.
    ASSERT_TRUE(pin.set_contour_pairwise_costs(0.0, 1.5, 3.0, 20.0, 1.0));
    pin.external_costs = VArray::ones_array(20, 30) * 5.0;
    for (unsigned c = 0; c < 30; ++c)
        *pin.external_costs.inq_data_ptr(3, c) = 0.0;
    *pin.fixed_costs.inq_data_ptr(15, 29) = -1e10;
    const VArrayInt labels = pin.estimate_contour();
    ASSERT_EQ(labels.inq_no_elements(), 30u);
    EXPECT_EQ(labels.inq(29), 15);
    // The pull of the last node does not reach back to the first: each node spent away from row 3
    // costs 5, so the path stays on it for as long as it can.
    EXPECT_EQ(labels.inq(0), 3);
    // Estimating leaves the arrays as they were.
    EXPECT_EQ(pin.fixed_costs.inq_new(15, 29), -1e10);
    EXPECT_EQ(pin.external_costs.inq_new(15, 29), 5.0);
}

TEST(VContourChainModelTest, LambdaPairwiseReappliesTheStoredForm)
{
    // Two nodes: a kernel table of 1 x 3 has three elements and comes back
    // as the three-value homogeneous form.
    VContourChainModel m(2, 6);
    // The parameters are stored without a record of their form, and set_lambda_pairwise picks the
    // form from the number of elements. The same three numbers thus change meaning below: 0.25 is
    // the cost of no change in the kernel but the cost of a change of 1 afterwards.
    ASSERT_TRUE(m.set_contour_pairwise_costs(row_of({0.5, 0.25, 0.75}), 9.0, 1.0));
    EXPECT_TRUE(m.chain.inq_per_edge_pairwise());
    // The kernel form: change -1 costs 0.5, 0 costs 0.25, +1 costs 0.75.
    EXPECT_DOUBLE_EQ(m.chain.inq_pairwise(0, 1, 2, 1), 0.5);
    EXPECT_DOUBLE_EQ(m.chain.inq_pairwise(0, 1, 2, 3), 0.75);
    // The new factor is applied to the stored values, the far cost included: 2 * 0.5, 2 * 0.25, 2
    // * 0.75 and 2 * 9.
    ASSERT_TRUE(m.set_lambda_pairwise(2.0));
    EXPECT_FALSE(m.chain.inq_per_edge_pairwise());
    EXPECT_EQ(m.lambda_pairwise, 2.0);
    EXPECT_DOUBLE_EQ(m.chain.inq_pairwise(0, 1, 2, 2), 1.0);   // c0 = 0.5
    EXPECT_DOUBLE_EQ(m.chain.inq_pairwise(0, 1, 2, 1), 0.5);   // c1 = 0.25
    EXPECT_DOUBLE_EQ(m.chain.inq_pairwise(0, 1, 2, 3), 0.5);   // symmetric
    EXPECT_DOUBLE_EQ(m.chain.inq_pairwise(0, 1, 2, 4), 1.5);   // c2 = 0.75
    EXPECT_DOUBLE_EQ(m.chain.inq_pairwise(0, 1, 0, 5), 18.0);  // far

    // Four values: changes of 0 .. 3, far beyond.
    VContourChainModel f(5, 8);
    // A change from state 1 to 4 is the last priced one, 3.0 * 0.5 = 1.5. State 5 is one further
    // and gets the far cost, 50 * 0.5 = 25.
    ASSERT_TRUE(f.set_contour_pairwise_costs(0.0, 1.0, 2.0, 3.0, 50.0, 1.0));
    ASSERT_TRUE(f.set_lambda_pairwise(0.5));
    EXPECT_DOUBLE_EQ(f.chain.inq_pairwise(0, 1, 1, 4), 1.5);
    EXPECT_DOUBLE_EQ(f.chain.inq_pairwise(0, 1, 1, 5), 25.0);

    // Straight after construction the default 0, 1, 1 is applied.
    VContourChainModel d(3, 4);
    ASSERT_TRUE(d.set_lambda_pairwise(3.0));
    EXPECT_TRUE(d.chain.inq_has_pairwise_table());
    EXPECT_DOUBLE_EQ(d.chain.inq_pairwise(0, 1, 0, 1), 3.0);
    // A change of 3 lies beyond the three stored values, so it takes the default far cost: 1000 *
    // 3.
    EXPECT_DOUBLE_EQ(d.chain.inq_pairwise(0, 1, 0, 3), 3000.0);

    // Kernels of the wrong shape are refused and change nothing.
    Messages log;
    // Five nodes have four edges, so three kernel rows are too few. The 4 x 4 table in the next
    // call has the right number of rows, but an even width has no centre column for a change of 0.
    EXPECT_FALSE(f.set_contour_pairwise_costs(VArray(3, 3), 10.0, 1.0));
    EXPECT_FALSE(f.set_contour_pairwise_costs(VArray(4, 4), 10.0, 1.0));
    EXPECT_FALSE(f.set_contour_pairwise_costs(0.0, 1.0, std::nan(""), 10.0, 1.0));
    EXPECT_EQ(log.count(), 3u);
    // Four elements and the old cost of 1.5 show that a refused call touches neither the stored
    // parameters nor the chain's table.
    EXPECT_EQ(f.pairwise_parameters.inq_no_elements(), 4u);
    EXPECT_DOUBLE_EQ(f.chain.inq_pairwise(0, 1, 1, 4), 1.5);
}

TEST(VContourChainModelTest, PriorCostsFromAProbabilityMapMatchNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    std::mt19937 gen(4);
    // Values beyond [0.001, 0.999] are clipped.
    const VArray map = random_grid(25, 9, &gen, -0.2, 1.2);
    VContourChainModel m(9, 25);
    ASSERT_TRUE(m.initialise_prior_costs(map, 2.5));
    EXPECT_EQ(m.prior_lambda, 2.5);
    // The cost of state s is minus the sum of log p over rows 0 to s and of log(1 - p) over rows s
    // to the last, so row s counts in both. For a column 0.9, 0.5, 0.1, state 1 costs about 1.60
    // and state 0 about 3.21: the cheapest state is where the map falls from likely to unlikely.
    // Clipping keeps both logarithms finite.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
p = np.clip(A[0], 0.001, 0.999)
a = np.cumsum(np.log(p), axis=0)
b = np.flipud(np.cumsum(np.flipud(np.log(1 - p)), axis=0))
out(-(a + b))
)",
                                                          {map});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows[0].size(), 225u);
    for (unsigned i = 0; i < 225; ++i)
        EXPECT_NEAR(m.prior_costs.inq_data_ptr()[i], r.rows[0][i], 1e-10);
}

TEST(VContourChainModelTest, MixtureCostsInsideTheSearchBox)
{
    // One point, one component at (5, 7) with variances 1 and 0.5: the box
    // is columns 3 .. 7 and rows 6 .. 8.
    VProbModelMixGauss mix(2, 1, V_GAUSS_FULL);
    // The box spans two standard deviations to each side of the mean, rounded inwards to whole
    // cells: 5 - 2 to 5 + 2 in columns, and 7 - 1.41 to 7 + 1.41 in rows, which leaves 6 to 8.
    VArray cov(2, 2);
    *cov.inq_data_ptr(0, 0) = 1.0;
    *cov.inq_data_ptr(1, 1) = 0.5;
    mix.set_gaussian(0, VProbModelMVarGauss(row_of({5.0, 7.0}).inq_transpose(), cov));
    VContourChainModel m(12, 10);
    m.model_lambda = 1.0;
    ASSERT_TRUE(m.initialise_model_feature_costs(mix, 4.0, -99.0));
    EXPECT_EQ(m.model_lambda, 4.0);
    double largest = 0.0;
    for (int x = 3; x <= 7; ++x)
        for (int y = 6; y <= 8; ++y) {
            const double dx = x - 5.0, dy = y - 7.0;
            // The negative log of a two-dimensional Gaussian density, where 0.5 is the determinant
            // of the covariance. The largest value is at the corners of the box: for x = 3, y = 6
            // it is 1.838 - 0.347 + 0.5 * (4 + 2) = 4.491.
            const double expected =
                std::log(2.0 * M_PI) + 0.5 * std::log(0.5) + 0.5 * (dx * dx / 1.0 + dy * dy / 0.5);
            EXPECT_NEAR(m.feature_costs.inq_new(y, x), expected, 1e-12) << x << " " << y;
            largest = std::max(largest, expected);
        }
    // Every other cell ends at the largest stored cost.
    EXPECT_NEAR(m.feature_costs.inq_new(0, 0), largest, 1e-12);
    EXPECT_NEAR(m.feature_costs.inq_new(9, 11), largest, 1e-12);
    EXPECT_NEAR(m.feature_costs.inq_new(5, 5), largest, 1e-12);
    // The pinned cost has no effect in this form; the prior form leaves the
    // prior weight alone.
    const VArray first = m.feature_costs;
    ASSERT_TRUE(m.initialise_model_feature_costs(mix, 4.0, 12345.0));
    EXPECT_TRUE(m.feature_costs == first);
    m.prior_lambda = 0.3;
    ASSERT_TRUE(m.initialise_mixture_model_prior_costs(mix, 17.0));
    EXPECT_EQ(m.prior_lambda, 0.3);
    // The prior form fills a different array with exactly the same values, so the two share the
    // cost but not the weight they set.
    EXPECT_TRUE(m.prior_costs == first);

    // A mixture of one dimension leaves 100 clipped at 0: all zeros.
    VProbModelMixGauss one(1, 1, V_GAUSS_FULL);
    // Cells outside a box are cut down to the largest stored cost. Here nothing is stored, so that
    // limit is 0, and the costs left by the calls above are replaced too.
    ASSERT_TRUE(m.initialise_model_feature_costs(one, 1.0, 0.0));
    EXPECT_TRUE(m.feature_costs.inq_is_zeros());
    EXPECT_EQ(m.feature_costs.inq_max_val(), 0.0);
}

TEST(VContourChainModelTest, GaussianDisplacementCostsAndPinning)
{
    // Two points at (2, 3) and (8, 5); displacements with variances 1 for
    // the first point and 1e-4 for the second.
    VContour contour(VPoint2D(2.0, 3.0), VPoint2D(8.0, 5.0), false);
    // The coordinates are ordered x1, y1, x2, y2, so the first two diagonal entries belong to the
    // first point and the last two to the second.
    VArray cov(4, 4);
    *cov.inq_data_ptr(0, 0) = 1.0;
    *cov.inq_data_ptr(1, 1) = 1.0;
    *cov.inq_data_ptr(2, 2) = 1e-4;
    *cov.inq_data_ptr(3, 3) = 1e-4;
    // The Gaussian describes displacements from the contour, so its mean is zero and each box is
    // centred on the contour point itself.
    const VProbModelMVarGauss g(VArray(4, 1), cov);
    VContourChainModel m(12, 9);
    ASSERT_TRUE(m.initialise_model_feature_costs(contour, g, 2.0, -50.0));
    EXPECT_EQ(m.model_lambda, 2.0);
    // Around the first point: columns 0 .. 4, rows 1 .. 5.
    for (int c = 0; c <= 4; ++c)
        for (int r = 1; r <= 5; ++r) {
            const double dx = c - 2.0, dy = r - 3.0;
            // Unit variances make the determinant 1, so its logarithm drops out of the expected
            // cost.
            EXPECT_NEAR(m.feature_costs.inq_new(r, c), std::log(2.0 * M_PI) + 0.5 * (dx * dx + dy * dy), 1e-12);
        }
    // Unlike the mixture form, this one leaves cells outside the boxes at a fixed 200. Row 0 lies
    // just above the first point's box although column 0 is inside it.
    EXPECT_EQ(m.feature_costs.inq_new(0, 0), 200.0);
    EXPECT_EQ(m.feature_costs.inq_new(8, 11), 200.0);
    // The second point is pinned.
    EXPECT_EQ(m.feature_costs.inq_new(5, 8), -50.0);

    Messages log;
    // Six dimensions describe three points, but the contour has two. The call is refused before
    // any cost changes, as the pinned cell checked below shows.
    const VProbModelMVarGauss wrong(VArray(6, 1), VArray::eye_array(6));
    EXPECT_FALSE(m.initialise_model_feature_costs(contour, wrong, 1.0, 0.0));
    EXPECT_EQ(log.count(), 1u);
    EXPECT_EQ(m.feature_costs.inq_new(5, 8), -50.0);
}

TEST(VContourChainModelTest, DistanceCostsFromContourSplineAndArray)
{
    VContourChainModel m(20, 15);
    m.model_lambda = 0.25;
    // A straight contour at y = 6.5.
    const VContour line(VPoint2D(0.0, 6.5), VPoint2D(19.0, 6.5), false);
    // The weight of 3 is multiplied into the costs themselves, which is why model_lambda keeps its
    // 0.25, unlike in the other feature initialisers.
    ASSERT_TRUE(m.initialise_feature_costs(line, 3.0, 4, 2.0));
    EXPECT_EQ(m.model_lambda, 0.25);
    for (int r = 0; r < 15; ++r) {
        const double d = 6.5 - r;
        // The cost is d * d / (2 * 2.0 * 2.0) times the weight, and beyond a distance of 4 it is
        // the model's far cost of 1000 times the weight. Rows 3 to 10 are near: row 3 has d = 3.5
        // and costs 3 * 12.25 / 8 = 4.59375, while row 2 has d = 4.5 and costs 3000.
        const double expected = std::fabs(d) <= 4 ? 3.0 * d * d / 8.0 : 3000.0;
        EXPECT_DOUBLE_EQ(m.feature_costs.inq_new(r, 10), expected) << r;
    }
    const VCubicSplineCurve2D spline(VPoint2D(0.0, 9.0), VPoint2D(10.0, 9.0), VPoint2D(19.0, 9.0), false);
    ASSERT_TRUE(m.initialise_feature_costs(spline, 1.0, 2, 1.0));
    EXPECT_NEAR(m.feature_costs.inq_new(9, 5), 0.0, 1e-9);
    EXPECT_NEAR(m.feature_costs.inq_new(8, 5), 0.5, 1e-9);
    EXPECT_NEAR(m.feature_costs.inq_new(12, 5), 1000.0, 1e-9);

    Messages log;
    EXPECT_FALSE(m.initialise_feature_costs_from_signed_vertical_distance(VArray(14, 20), 1.0, 2, 1.0));
    // The last argument is the spread that the squared distance is divided by, so 0 is refused.
    // The call before it fails on the row count, 14 instead of 15.
    EXPECT_FALSE(m.initialise_feature_costs_from_signed_vertical_distance(VArray(15, 20), 1.0, 2, 0.0));
    EXPECT_EQ(log.count(), 2u);
    EXPECT_NEAR(m.feature_costs.inq_new(8, 5), 0.5, 1e-9);
}

TEST(VContourChainModelTest, CannyEdgeCostsAgainstOpenCV)
{
    // A grey strip with a bright band from row 12 down, plus a ramp.
    const unsigned S = 30, N = 40;
    VImage strip(S, N, 1);
    cv::Mat grey(S, N, CV_8UC1);
    for (unsigned r = 0; r < S; ++r)
        for (unsigned c = 0; c < N; ++c) {
            // The largest value is 180 + 39 = 219, so the cast to a byte loses nothing. The step
            // of 140 at row 12 is far stronger than the ramp of 1 per column.
            const unsigned char v = static_cast<unsigned char>((r >= 12 ? 180 : 40) + c);
            grey.at<unsigned char>(r, c) = v;
        }
    strip.from_cv_mat(grey);
    ASSERT_EQ(strip.inq_no_rows(), S);
    VContourChainModel m(N, S);
    // The threshold is cut to a whole number: 20.9 has to give the same edges as the 20 used in
    // the comparison below.
    ASSERT_TRUE(m.initialise_canny_edge_costs(strip, 0.5, 20.9f, 3));
    EXPECT_EQ(m.edge_lambda, 0.5);
    cv::Mat edges;
    // The model's costs against OpenCV's edges of a grey picture: 0 on
    // them, 10 elsewhere; the count of edge cells.
    auto edge_cells_match = [&](const cv::Mat& picture) {
        // The upper threshold is three times the lower one. The result goes into the edges
        // variable outside the lambda, which the last check of this test reads again.
        cv::Canny(picture, edges, 20, 60, 3, false);
        int on_edges = 0;
        for (unsigned r = 0; r < S; ++r)
            for (unsigned c = 0; c < N; ++c) {
                const double expected = edges.at<unsigned char>(r, c) ? 0.0 : 10.0;
                on_edges += expected == 0.0;
                EXPECT_DOUBLE_EQ(m.edge_costs.inq_new(r, c), expected) << r << ", " << c;
            }
        return on_edges;
    };
    // Without a minimum count of edge cells, the comparison would also pass on two pictures that
    // have no edges at all.
    EXPECT_GT(edge_cells_match(grey), int(N) / 2);

    // The same model again on a colour strip: its edges are those of the
    // vision arrays' grey of it, every cell written afresh.
    VImage colour(S, N, 3);
    cv::Mat bgr(S, N, CV_8UC3);
    for (unsigned r = 0; r < S; ++r)
        for (unsigned c = 0; c < N; ++c)
            bgr.at<cv::Vec3b>(r, c) = cv::Vec3b(static_cast<unsigned char>(3 * c), static_cast<unsigned char>(7 * r),
                                                static_cast<unsigned char>(c >= 25 ? 220 : 30));
    colour.from_cv_mat(bgr);
    ASSERT_EQ(colour.inq_no_layers(), 3u);
    ASSERT_TRUE(m.initialise_canny_edge_costs(colour, 2.0, 20.0f, 3));
    VArray colour_values;
    colour_values.from_vimage(colour, 1.0);
    // The jump at column 25 runs down the whole strip, so more than half of the rows must
    // contribute an edge cell.
    EXPECT_GT(edge_cells_match(colour_values.inq_rgb_to_gray().to_cv_mat_uchar()), int(S) / 2);
    EXPECT_EQ(m.edge_lambda, 2.0);

    Messages log;
    EXPECT_FALSE(m.initialise_canny_edge_costs(VImage(S, N + 1, 1), 1.0, 20.0f, 3));
    EXPECT_EQ(log.count(), 1u);
    EXPECT_FALSE(m.initialise_canny_edge_costs(VImage(S, N, 2), 1.0, 20.0f, 3));
    EXPECT_TRUE(log.has("VContourChainModel::initialise_canny_edge_costs -- the strip image must have one or three "
                        "layers\n"));
    // A refused strip leaves the costs of the last one.
    EXPECT_EQ(m.edge_lambda, 2.0);
    EXPECT_DOUBLE_EQ(m.edge_costs.inq_new(0, 0), edges.at<unsigned char>(0, 0) ? 0.0 : 10.0);
}

TEST(VContourChainModelTest, SobelEdgeCostsMatchScipy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    std::mt19937 gen(12);
    const unsigned S = 24, N = 18;
    // Three layers with a step at row 10 and noise.
    VArray strip(S, N, 3);
    std::normal_distribution<double> noise(0.0, 6.0);
    for (unsigned l = 0; l < 3; ++l)
        for (unsigned r = 0; r < S; ++r)
            for (unsigned c = 0; c < N; ++c)
                *strip.inq_data_ptr(r, c, l) = (r >= 10 ? 150.0 + 20 * l : 60.0) + 2.0 * c + noise(gen);
    // Gradients are averaged over the layers before the magnitude is taken. The two outer rows and
    // columns are zeroed because two 3 x 3 filters in turn carry the zero padding that far
    // inwards. The peak search changes g in place from the top down, and the order matters: on a
    // slope 0.9, 0.7, 0.6, 0.4 below a peak of 0.9, 0.7 is cleared first, so 0.6 then beats both
    // neighbours and stays. A strength of 0.6 costs 10 - 6 = 4.
    const std::string script = R"(
from scipy.ndimage import convolve
def conv(x, k):
    return convolve(x, np.array(k, dtype=float), mode='constant', cval=0.0)
S, N = A[0].shape[0] // 3, A[0].shape[1]
layers = [A[0][i * S:(i + 1) * S] for i in range(3)]
res = []
for vertical_only in (True, False):
    gy = np.zeros((S, N)); gx = np.zeros((S, N))
    for x in layers:
        b = conv(x, np.ones((3, 3)) / 9.0)
        gy += conv(b, [[1, 2, 1], [0, 0, 0], [-1, -2, -1]])
        gx += conv(b, [[1, 0, -1], [2, 0, -2], [1, 0, -1]])
    gy /= 3; gx /= 3
    g = np.abs(gy) if vertical_only else np.sqrt(gx ** 2 + gy ** 2)
    g[:2, :] = 0; g[-2:, :] = 0; g[:, :2] = 0; g[:, -2:] = 0
    g = (g - g.min()) / (g.max() - g.min())
    for r in range(1, S - 1):
        for c in range(1, N - 1):
            if not (g[r, c] > g[r - 1, c] and g[r, c] > g[r + 1, c]):
                g[r, c] = 0
    g[g <= 0.1] = 0
    res.append(10 - 10 * g)
out(res[0], res[1])
)";
    // The layers go to numpy stacked as rows.
    VArray stacked(3 * S, N);
    // A flat copy is enough because the strip stores its layers one after another, each row by
    // row, which is also the order of the stacked rows.
    for (unsigned i = 0; i < 3 * S * N; ++i)
        stacked.inq_data_ptr()[i] = strip.inq_data_ptr()[i];
    const arraytest::NumpyResult ref = arraytest::numpy_run(script, {stacked});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 2u);
    VContourChainModel m(N, S);
    VArray vertical;
    // The first pass asks for the vertical gradient alone and the second for the full magnitude,
    // in the order in which the script appends its two results.
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(m.initialise_sobel_edge_costs(strip, 1.5, 0.1, k == 0));
        EXPECT_EQ(m.edge_lambda, 1.5);
        ASSERT_EQ(ref.rows[k].size(), size_t(S) * N);
        for (unsigned i = 0; i < S * N; ++i)
            EXPECT_NEAR(m.edge_costs.inq_data_ptr()[i], ref.rows[k][i], 1e-9) << k << " " << i;
        if (k == 0)
            vertical = m.edge_costs;
    }
    // The two forms differ.
    EXPECT_FALSE(vertical == m.edge_costs);
    // A flat strip has no edges at all, though its blurred sums differ in
    // the last bits.
    for (double level : {7.0, 0.1, 255.0}) {
        // Normalising divides by the range of the gradients, which is zero or mere rounding
        // residue here and would otherwise give NaN or stretch the residue into edges. The
        // threshold of 0 makes sure that it is not the threshold that removes them.
        ASSERT_TRUE(m.initialise_sobel_edge_costs(VArray::ones_array(S, N) * level, 1.0, 0.0, false));
        EXPECT_EQ(m.edge_costs.inq_min_val(), 10.0) << level;
        EXPECT_EQ(m.edge_costs.inq_max_val(), 10.0) << level;
    }
}

TEST(VContourChainModelTest, MeanAndVarianceFromMarginals)
{
    // Column 0: all on state 2; column 1: half on 0 and half on 3.
    const double ninf = -std::numeric_limits<double>::infinity();
    VArray marg(4, 2);
    const double v[8] = {ninf, std::log(0.5), ninf, ninf, 0.0, ninf, ninf, std::log(0.5)};
    std::copy(v, v + 8, marg.inq_data_ptr());
    // The wrong initial size shows that the function resizes the output to one row with a column
    // per node.
    VArray variance = VArray::ones_array(3, 3);
    const VArray mean = VContourChainModel::extract_contour_mean_variance_from_marginal(marg, &variance);
    ASSERT_EQ(mean.inq_no_rows(), 1u);
    ASSERT_EQ(mean.inq_no_cols(), 2u);
    ASSERT_EQ(variance.inq_no_rows(), 1u);
    ASSERT_EQ(variance.inq_no_cols(), 2u);
    EXPECT_DOUBLE_EQ(mean.inq_data_ptr()[0], 2.0);
    EXPECT_DOUBLE_EQ(variance.inq_data_ptr()[0], 0.0);
    EXPECT_DOUBLE_EQ(mean.inq_data_ptr()[1], 1.5);
    // The mean is 0.5 * 0 + 0.5 * 3 = 1.5 and the variance 0.5 * 0 + 0.5 * 9 - 1.5 * 1.5 = 2.25.
    // States of probability 0 enter as minus infinity and must add nothing, not NaN.
    EXPECT_DOUBLE_EQ(variance.inq_data_ptr()[1], 2.25);
    // A single column gives a 1 x 1 mean; no variance array is fine.
    VArray col(3, 1);
    col.inq_data_ptr()[0] = std::log(0.2);
    col.inq_data_ptr()[1] = std::log(0.3);
    col.inq_data_ptr()[2] = std::log(0.5);
    const VArray m1 = VContourChainModel::extract_contour_mean_variance_from_marginal(col, nullptr);
    ASSERT_EQ(m1.inq_no_elements(), 1u);
    // 0.2 * 0 + 0.3 * 1 + 0.5 * 2 = 1.3.
    EXPECT_NEAR(m1.inq_data_ptr()[0], 1.3, 1e-12);
    // Not renormalised: log marginals summing to 2 double the mean.
    col += std::log(2.0);
    EXPECT_NEAR(VContourChainModel::extract_contour_mean_variance_from_marginal(col, nullptr).inq_data_ptr()[0], 2.6,
                1e-12);
    // NaN in the marginals: a warning and nothing.
    Messages log;
    col.inq_data_ptr()[1] = std::nan("");
    EXPECT_TRUE(VContourChainModel::extract_contour_mean_variance_from_marginal(col, &variance).inq_is_empty());
    // The variance still held the 1 x 2 result from above, so on failure it is cleared and does
    // not keep old values.
    EXPECT_TRUE(variance.inq_is_empty());
    EXPECT_EQ(log.count(), 1u);
}

TEST(VContourChainModelTest, CopiesAreDeep)
{
    std::mt19937 gen(5);
    VContourChainModel a = random_model(20, 12, &gen);
    ASSERT_TRUE(a.set_contour_pairwise_costs(0.0, 1.5, 3.0, 20.0, 1.0));
    const VArrayInt before = a.estimate_contour();
    const VArray marg_before = a.estimate_contour_marginal();
    VContourChainModel b(a);
    b.external_costs = random_grid(12, 20, &gen, 0.0, 50.0);
    // Every change is now free and the external costs range up to 50, so b solves a clearly
    // different problem. Any storage shared with a would alter a's second result.
    ASSERT_TRUE(b.set_contour_pairwise_costs(0.0, 0.0, 0.0, 0.0, 1.0));
    const VArrayInt other = b.estimate_contour();
    ASSERT_EQ(other.inq_no_elements(), 20u);
    const VArrayInt after = a.estimate_contour();
    ASSERT_EQ(after.inq_no_elements(), 20u);
    bool differs = false;
    for (unsigned c = 0; c < 20; ++c) {
        EXPECT_EQ(after.inq(c), before.inq(c));
        differs = differs || other.inq(c) != before.inq(c);
    }
    // Guards the test itself: if b gave the same labels as a, the comparison in the loop would
    // prove nothing.
    EXPECT_TRUE(differs);
    EXPECT_TRUE(a.estimate_contour_marginal().inq_is_close(marg_before, 0.0));
}

TEST(VContourChainModelTest, DegenerateStripsWarnAndGiveEmptyOrNeutralResults)
{
    // No rows, no columns, negative counts.
    for (const std::pair<int, int>& size : {std::make_pair(5, 0), std::make_pair(0, 5), std::make_pair(-3, 4)}) {
        Messages log;
        VContourChainModel m(size.first, size.second);
        EXPECT_GE(log.count(), 1u);
        // A negative count must not survive in the model, or the product for -3 and 4 would be
        // -12.
        EXPECT_EQ(m.no_nodes * m.no_states, 0);
        EXPECT_FALSE(m.set_contour_pairwise_costs(0.0, 1.0, 2.0, 10.0, 1.0));
        EXPECT_TRUE(m.estimate_contour().inq_is_empty());
        EXPECT_TRUE(m.estimate_contour_marginal().inq_is_empty());
        EXPECT_GE(log.count(), 3u);
    }
    // One state: every node takes state 0 with log marginal 0.
    {
        Messages log;
        VContourChainModel m(6, 1);
        // One state draws a warning at construction, but the model stays usable, unlike the empty
        // sizes above.
        EXPECT_EQ(log.count(), 1u);
        ASSERT_TRUE(m.set_contour_pairwise_costs(0.0, 1.0, 2.0, 10.0, 1.0));
        m.external_costs = VArray::ones_array(1, 6) * 3.0;
        const VArrayInt labels = m.estimate_contour();
        ASSERT_EQ(labels.inq_no_elements(), 6u);
        for (unsigned c = 0; c < 6; ++c)
            EXPECT_EQ(labels.inq(c), 0);
        const VArray marg = m.estimate_contour_marginal();
        ASSERT_EQ(marg.inq_no_elements(), 6u);
        for (unsigned c = 0; c < 6; ++c)
            EXPECT_NEAR(marg.inq_data_ptr()[c], 0.0, 1e-12);
    }
    // Costs that are not finite, arrays of the wrong size, no pairwise set-up.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        VContourChainModel m(8, 5);
        ASSERT_TRUE(m.set_contour_pairwise_costs(0.0, 1.0, 2.0, 10.0, 1.0));
        *m.edge_costs.inq_data_ptr(2, 3) = bad;
        Messages log;
        EXPECT_TRUE(m.estimate_contour().inq_is_empty());
        EXPECT_TRUE(m.estimate_contour_marginal().inq_is_empty());
        // Each of the two estimates reports once. Minus infinity is refused like the others,
        // although as a cost it would look like the most attractive cell.
        EXPECT_EQ(log.count(), 2u);
    }
    {
        VContourChainModel m(8, 5);
        ASSERT_TRUE(m.set_contour_pairwise_costs(0.0, 1.0, 2.0, 10.0, 1.0));
        // One column short of the 8 nodes. The unary cost is the first step of an estimate, so
        // both calls come back empty.
        m.external_costs = VArray(5, 7);
        Messages log;
        EXPECT_TRUE(m.inq_unary_cost().inq_is_empty());
        EXPECT_TRUE(m.estimate_contour().inq_is_empty());
        EXPECT_GE(log.count(), 2u);
    }
    {
        VContourChainModel m(8, 5);
        Messages log;
        // The unary costs are all zero and valid here; what is lacking is the pairwise table, and
        // the message comes from the chain, not from the model.
        EXPECT_TRUE(m.estimate_contour().inq_is_empty());
        EXPECT_TRUE(m.estimate_contour_marginal().inq_is_empty());
        EXPECT_TRUE(log.has("VInferChain::infer_map - unary and pairwise costs are not set up correctly"));
    }
    // A single node: the cheapest state, its column normalised.
    {
        VContourChainModel m(1, 4);
        // The pairwise costs are set even though a single node has no edge to use them.
        ASSERT_TRUE(m.set_contour_pairwise_costs(0.0, 1.0, 2.0, 10.0, 1.0));
        const double u[4] = {3.0, 1.0, 2.0, 5.0};
        std::copy(u, u + 4, m.external_costs.inq_data_ptr());
        const VArrayInt labels = m.estimate_contour();
        ASSERT_EQ(labels.inq_no_elements(), 1u);
        EXPECT_EQ(labels.inq(0), 1);
        const VArray marg = m.estimate_contour_marginal();
        ASSERT_EQ(marg.inq_no_elements(), 4u);
        double z = 0.0;
        for (double x : u)
            z += std::exp(-x);
        // With one node the log marginal is -u[s] - log z, where z sums exp(-u) over the states.
        // Here z is about 0.5597, so state 1 gets -1 + 0.580 = -0.420, the largest of the four.
        for (unsigned s = 0; s < 4; ++s)
            EXPECT_NEAR(marg.inq_data_ptr()[s], -u[s] - std::log(z), 1e-12);
    }
}

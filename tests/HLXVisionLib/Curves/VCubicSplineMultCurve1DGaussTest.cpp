/*
 * Tests a set of natural cubic splines whose knots are fitted jointly under a Gaussian prior, with
 * optional constraints that force a curve through a value at a parameter. The curves share one
 * global parameter line: a curve of n segments takes n + 1 positions, and the unit step to the
 * next curve's start belongs to neither. Edits to the constraints or the prior make the fit stale;
 * calculate_splines, or a value query given false as its flag, then solves again. Fits are checked
 * against scipy's splines, numpy's conditional mean and freshly built sets.
 */
#include "HLXVisionLib/Curves/VCubicSplineMultCurve1DGauss.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "tests/HLXVisionLib/Curves/CurveTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using curvetest::derivs;

namespace {

const char* const clipping_message =
    "VCubicSplineMultCurve1DGauss::inq_position -- the curve parameter is out of range -- clipping\n";
const char* const out_of_range_message =
    "VCubicSplineMultCurve1DGauss::set_constraint -- constraint out of valid range\n";

// Size of the prior that a set with these segment counts needs. A curve of c segments has c + 1
// knots, so {3, 4} gives 4 + 5 = 9.
int positions_of(const std::vector<int>& counts)
{
    int n = 0;
    for (int c : counts)
        n += c + 1;
    return n;
}

// A joint prior over n knots: a wavy mean around 20 and the smooth
// covariance 4 (0.1 I + K), K_jk = exp(-(j - k)^2 / 8), which also ties
// neighbouring curves together.
VProbModelMVarGauss smooth_prior(int n, unsigned int seed)
{
    // The seed fixes the mean, so two calls with equal arguments give the same prior. Tests rely
    // on this when they build a second set to compare with, or call again for the expected mean.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-3, 3);
    VArray mean(static_cast<unsigned int>(n), 1);
    VArray cov(static_cast<unsigned int>(n), static_cast<unsigned int>(n));
    // The diagonal comes to 4 * 1.1 = 4.4 and direct neighbours to about 3.53. The added 0.1 on
    // the diagonal keeps the matrix well away from singular, although nearby rows are much alike.
    for (int j = 0; j < n; ++j) {
        mean.inq_data_ptr()[j] = 20 + 5 * std::sin(0.7 * j) + u(rng);
        for (int k = 0; k < n; ++k)
            cov.inq_data_ptr()[j * n + k] = 4 * ((j == k ? 0.1 : 0.0) + std::exp(-(j - k) * (j - k) / 8.0));
    }
    return VProbModelMVarGauss(mean, cov);
}

// Sets made with equal counts and the same seed share the same prior, so differences between them
// come from their constraints alone.
VCubicSplineMultCurve1DGauss make_set(const std::vector<int>& counts, unsigned int seed = 7)
{
    return VCubicSplineMultCurve1DGauss(counts, smooth_prior(positions_of(counts), seed));
}

// Copies the elements in storage order and drops the shape, so row and column arrays can be
// compared alike.
std::vector<double> row_values(const VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

// Every curve of the set against scipy's natural CubicSpline through the
// set's own fitted knots: values, slopes and curvatures at the half steps.
void expect_natural_splines_through_knots(VCubicSplineMultCurve1DGauss& set, double tol)
{
    // Passing false lets the set fit itself first if it is stale. The later calls in this helper
    // can then pass true and read that fit.
    const std::vector<double> knots = row_values(set.inq_curve_values_regular(false));
    int s = 0;
    for (int k = 0; k < set.inq_no_curves(); ++k) {
        const int n = set.inq_no_segments(k);
        // s is the global position of the curve's first knot and the end of the range is
        // exclusive, so this takes n + 1 knots. For {3, 4} the second curve starts at s = 4 and
        // takes knots 4 to 8.
        const std::vector<double> y(knots.begin() + s, knots.begin() + s + n + 1);
        const VCubicSplineCurve1D curve = set.inq_spline_curve(static_cast<unsigned int>(k));
        // A failed ASSERT leaves only this helper, not the test that called it; its purpose here
        // is to protect the indexing below.
        ASSERT_EQ(curve.inq_no_segments(), static_cast<unsigned int>(n));
        EXPECT_FALSE(curve.inq_closed());
        const arraytest::NumpyResult ref = curvetest::scipy_spline(y, false);
        ASSERT_TRUE(ref.ok) << ref.error;
        ASSERT_EQ(ref.rows.size(), 3u);
        ASSERT_EQ(ref.rows[0].size(), static_cast<size_t>(2 * n + 1));
        // Half steps visit each knot and each segment's middle, 2n + 1 samples in all. Agreement
        // in the second derivative at both ends also checks the natural end condition, where the
        // curvature is zero.
        for (int i = 0; i <= 2 * n; ++i) {
            const curvetest::Derivs d = derivs(curve, i / 2.0);
            EXPECT_NEAR(d.value, ref.rows[0][i], tol) << "curve " << k << " u " << i / 2.0;
            EXPECT_NEAR(d.first, ref.rows[1][i], tol) << "curve " << k << " u " << i / 2.0;
            EXPECT_NEAR(d.second, ref.rows[2][i], tol) << "curve " << k << " u " << i / 2.0;
            // The same point is asked of the set by its global parameter s + u, which ties the
            // numbering of the set to that of the single curve.
            EXPECT_NEAR(set.inq_curve_value(s + i / 2.0, true), d.value, 1e-12);
        }
        s += n + 1;
    }
}

// numpy's conditional mean mu_U + S_UK S_KK^-1 (y_K - mu_K) of the free
// knots given the set's fitted values y of the constrained knots.
std::vector<double> numpy_conditional_mean(const VArray& mean, const VArray& cov, const VArray& flags,
                                           const VArray& knots)
{
    // A holds the arrays in the order of the call below: mean, covariance, flags, knots. Boolean
    // masks split the knots into free and known ones and keep their rising order, so the result
    // lines up with a plain walk over the free knots.
    const std::string body = R"(
mu = A[0].ravel(); S = A[1]; known = A[2].ravel() != 0; y = A[3].ravel()
U = ~known
cm = mu[U] + S[np.ix_(U, known)] @ np.linalg.solve(S[np.ix_(known, known)], y[known] - mu[known])
out(cm)
)";
    const arraytest::NumpyResult r = arraytest::numpy_run(body, {mean, cov, flags, knots});
    // ASSERT cannot be used in a function that returns a value. On failure the empty vector
    // returned below makes the caller's size check stop the test.
    EXPECT_TRUE(r.ok) << r.error;
    return r.ok && !r.rows.empty() ? r.rows[0] : std::vector<double>();
}

}  // namespace

// initialise takes a prior only if its dimension equals the number of positions and each curve has
// at least one segment. Setting up does not fit anything yet, so the set starts neither edited nor
// up to date.
TEST(VCubicSplineMultCurve1DGaussSetUp, PriorMustMatchTheCurvesAndEveryCurveNeedsASegment)
{
    const VProbModelMVarGauss nine = smooth_prior(9, 1);
    {
        VCubicSplineMultCurve1DGauss set;
        EXPECT_TRUE(set.initialise({3, 4}, nine));
        EXPECT_EQ(set.inq_no_curves(), 2);
        EXPECT_EQ(set.inq_no_spline_positions(), 9);
        EXPECT_EQ(set.inq_no_segments(), 7);
        EXPECT_FALSE(set.inq_edited());
        EXPECT_FALSE(set.inq_up_to_date());
    }
    struct Case {
        std::vector<int> counts;
        int dimension;
        const char* message;
    };
    // The last two cases have a dimension that does match: {3, 0, 4} needs 4 + 1 + 5 = 10 and {-1,
    // 4} needs 0 + 5 = 5. The segment count is therefore the sole reason to refuse them.
    const std::vector<Case> cases = {
        {{3, 4}, 10, "VCubicSplineMultCurve1DGauss::dimensions of Guassian do not match curve sizes\n"},
        {{3, 4}, 8, "VCubicSplineMultCurve1DGauss::dimensions of Guassian do not match curve sizes\n"},
        {{3, 0, 4}, 10, "VCubicSplineMultCurve1DGauss::initialise -- every curve needs at least one segment\n"},
        {{-1, 4}, 5, "VCubicSplineMultCurve1DGauss::initialise -- every curve needs at least one segment\n"},
    };
    for (const Case& c : cases) {
        visiontest::Messages messages;
        VCubicSplineMultCurve1DGauss set;
        EXPECT_FALSE(set.initialise(c.counts, smooth_prior(c.dimension, 2)));
        EXPECT_TRUE(messages.has(c.message)) << c.message;
        EXPECT_EQ(set.inq_no_curves(), 0);
        EXPECT_EQ(set.inq_no_spline_positions(), 0);
        // A refused set-up keeps what was there.
        VCubicSplineMultCurve1DGauss kept({3, 4}, nine);
        // Parameter 1.5 lies on the segment that starts at position 1, so the constraint is stored
        // there and must still be found at index 1 after the refused call.
        kept.set_constraint(1.5, 2.0, 0, 0, 0.0);
        EXPECT_FALSE(kept.initialise(c.counts, smooth_prior(c.dimension, 2)));
        EXPECT_EQ(kept.inq_no_spline_positions(), 9);
        EXPECT_TRUE(kept.inq_constraint_set(1));
    }
}

// Checks the numbering that the other tests build on. Positions count knots over the whole set
// while spline indices count segments, so the two drift apart by one with each curve passed.
TEST(VCubicSplineMultCurve1DGaussPositions, GlobalParametersMapOntoCurvesSegmentsAndGaps)
{
    VCubicSplineMultCurve1DGauss set = make_set({3, 4});
    struct Case {
        double x;
        int curve, in_curve;
        double offset;
        int global;
        bool between;
    };
    // Curve 0 holds 0 .. 3, curve 1 holds 4 .. 8; (3, 4) is the gap.
    const std::vector<Case> cases = {
        {0.0, 0, 0, 0.0, 0, false},   {0.25, 0, 0, 0.25, 0, false}, {2.5, 0, 2, 0.5, 2, false},
        {3.0, 0, 2, 1.0, 2, false},   {4.0, 1, 0, 0.0, 3, false},   {5.75, 1, 1, 0.75, 4, false},
        {8.0, 1, 3, 1.0, 6, false},   {3.5, -1, -1, -1.0, 0, true}, {3.001, -1, -1, -1.0, 0, true},
        {-0.5, -1, -1, -1.0, 0, false}, {8.5, -1, -1, -1.0, 0, false},
    };
    // Take 5.75: curve 1 starts at 4, which leaves 1.75, so segment 1 with offset 0.75. Three
    // segments of curve 0 come before it, so its global index is 4. A curve's end belongs to its
    // last segment with offset 1, as 3.0 does, because no segment starts at that knot.
    for (const Case& c : cases) {
        EXPECT_EQ(set.inq_curve_index(c.x), c.curve) << c.x;
        EXPECT_EQ(set.inq_spline_index_in_curve(c.x), c.in_curve) << c.x;
        EXPECT_EQ(set.inq_offset(c.x), c.offset) << c.x;
        EXPECT_EQ(set.inq_between_curves(c.x), c.between) << c.x;
        // An invalid parameter yields index 0, which is also the valid index of the first segment.
        // The message is what tells the two apart, so it must appear exactly when no curve holds
        // x.
        visiontest::Messages messages;
        EXPECT_EQ(set.inq_spline_index(c.x), c.global) << c.x;
        EXPECT_EQ(messages.has("VCubicSplineMultCurve1DGauss::inq_spline_index -- spline position invalid\n"),
                  c.curve < 0)
            << c.x;
    }
    EXPECT_EQ(set.inq_curve_index(std::numeric_limits<double>::quiet_NaN()), -1);

    // The second argument is how far x may lie off a curve and still be pulled to its nearer end;
    // -1 means no curve was close enough. With 0.3, 3.2 goes back to 3, while 3.5 is 0.5 from both
    // curves and 8.4 is 0.4 past the last end.
    EXPECT_EQ(set.clip_position(2.2, 0.3), 2.2);
    EXPECT_EQ(set.clip_position(3.2, 0.3), 3.0);
    EXPECT_EQ(set.clip_position(3.8, 0.3), 4.0);
    EXPECT_EQ(set.clip_position(3.5, 0.3), -1.0);
    EXPECT_EQ(set.clip_position(-0.2, 0.3), 0.0);
    EXPECT_EQ(set.clip_position(8.4, 0.3), -1.0);
    // The first curve that matches wins, even when x lies on a later one.
    EXPECT_EQ(set.clip_position(4.5, 2.0), 3.0);

    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(set.inq_last_position_on_curve(i), i == 3 || i == 8) << i;
    EXPECT_TRUE(set.inq_same_curve(0, 3));
    EXPECT_FALSE(set.inq_same_curve(3, 4));
    EXPECT_TRUE(set.inq_same_curve(4, 8));
    // Two positions that are both off the curves count as the same curve, even on opposite sides.
    // One on and one off do not, as 8 and 9 show, and in an empty set any pair such as 0 and 5 is
    // off.
    EXPECT_TRUE(set.inq_same_curve(-1, 9));
    EXPECT_FALSE(set.inq_same_curve(8, 9));
    EXPECT_TRUE(VCubicSplineMultCurve1DGauss().inq_same_curve(0, 5));
    // A single curve has no gap, so a parameter past its end is outside rather than between
    // curves.
    EXPECT_FALSE(make_set({5}).inq_between_curves(5.5));

    EXPECT_EQ(set.inq_no_spline_positions(1), 5);
    EXPECT_EQ(set.inq_no_segments(0), 3);
    visiontest::Messages messages;
    EXPECT_EQ(set.inq_no_segments(2), 0);
    EXPECT_EQ(set.inq_no_spline_positions(-1), 0);
    // Each bad curve index returns 0 and reports once, whether it is too large or negative.
    EXPECT_EQ(messages.count(), 2u);
    EXPECT_TRUE(messages.has("VCubicSplineMultCurve1DGauss::inq_no_segments() -- index out of range\n"));
}

// A constraint is stored as a start position plus an offset into the segment that begins there.
// The offset is held within 0.01 to 0.99, except that a curve's end is kept as exactly 1 on its
// last segment.
TEST(VCubicSplineMultCurve1DGaussConstraints, SnapToCurvesAndEndsMoveOntoTheLastSegment)
{
    struct Case {
        double x;
        int position;
        double offset;
    };
    // For example 3.6 snaps to the start of curve 1 at 4 and its offset 0 is raised to 0.01; 1.995
    // keeps position 1 with the offset lowered to 0.99; 8.3 snaps to the end at 8 and becomes
    // position 7 with offset 1.
    const std::vector<Case> cases = {
        {3.2, 2, 1.0},  {3.0, 2, 1.0},  {2.0, 2, 0.01}, {3.6, 4, 0.01}, {1.995, 1, 0.99},
        {-0.4, 0, 0.01}, {8.3, 7, 1.0}, {5.37, 5, 0.37},
    };
    for (const Case& c : cases) {
        VCubicSplineMultCurve1DGauss set = make_set({3, 4});
        EXPECT_TRUE(set.set_constraint(c.x, 12.5, 0, 0, 0.0)) << c.x;
        for (unsigned int i = 0; i < 9; ++i) {
            EXPECT_EQ(set.inq_constraint_set(i), static_cast<int>(i) == c.position) << c.x << " " << i;
            EXPECT_DOUBLE_EQ(set.inq_constraint_offset(i), static_cast<int>(i) == c.position ? c.offset : 0.0);
            EXPECT_EQ(set.inq_constraint(i), static_cast<int>(i) == c.position ? 12.5 : 0.0);
        }
        EXPECT_TRUE(set.inq_edited());
        ASSERT_EQ(set.inq_constraint_positions().size(), 1u);
        EXPECT_DOUBLE_EQ(set.inq_constraint_positions()[0], c.position + c.offset);
    }
    // 3.5 and -0.5 are half a step from the nearest curve end, just too far to snap, while the 0.4
    // of the table above still does.
    for (double x : {3.5, -0.5, 8.5, 100.0, std::numeric_limits<double>::quiet_NaN()}) {
        VCubicSplineMultCurve1DGauss set = make_set({3, 4});
        // Fitting first gives the later check its meaning: a refused constraint must leave a good
        // fit marked as up to date.
        ASSERT_TRUE(set.calculate_splines());
        visiontest::Messages messages;
        EXPECT_FALSE(set.set_constraint(x, 1.0, 0, 0, 0.0)) << x;
        EXPECT_TRUE(messages.has(out_of_range_message)) << x;
        EXPECT_FALSE(set.inq_edited());
        EXPECT_TRUE(set.inq_up_to_date());
    }
    VCubicSplineMultCurve1DGauss set = make_set({3, 4});
    visiontest::Messages messages;
    // The place is valid here, so it is the value alone that gets the constraint refused.
    EXPECT_FALSE(set.set_constraint(1.5, std::numeric_limits<double>::infinity(), 0, 0, 0.0));
    EXPECT_TRUE(messages.has("VCubicSplineMultCurve1DGauss::set_constraint -- constraint value is not finite\n"));
    EXPECT_FALSE(set.inq_edited());
}

// The third argument of set_constraint is a range in positions within which other constraints are
// removed. The fourth is a wider check against the threshold given as the fifth. Neither reaches
// over into another curve.
TEST(VCubicSplineMultCurve1DGaussConstraints, NeighboursAreClearedOnTheSameCurveOnly)
{
    // Curve 0 holds 0 .. 4, curve 1 holds 5 .. 9.
    VCubicSplineMultCurve1DGauss set = make_set({4, 4});
    for (double x : {3.5, 6.5, 7.5, 8.5})
        set.set_constraint(x, 1.0, 0, 0, 0.0);
    // The new constraint sits at position 5 with range 2, so those at 6 and 7 go and the one at 8
    // stays. Position 3 is also only 2 away, but it lies on curve 0.
    set.set_constraint(5.5, 2.0, 2, 0, 0.0);
    std::vector<int> kept;
    for (unsigned int i = 0; i < 10; ++i)
        if (set.inq_constraint_set(i))
            kept.push_back(static_cast<int>(i));
    EXPECT_EQ(kept, (std::vector<int>{3, 5, 8}));
    EXPECT_EQ(set.inq_constraint(6), 0.0);
    EXPECT_EQ(set.inq_constraint_offset(7), 0.0);

    // Within the checking range a constraint goes when its value divided by
    // its distance exceeds the threshold.
    VCubicSplineMultCurve1DGauss steep = make_set({8});
    steep.set_constraint(2.5, 1.8, 0, 0, 0.0);  // distance 2: 0.9, kept
    steep.set_constraint(3.5, 1.5, 0, 0, 0.0);  // distance 1: 1.5, removed
    steep.set_constraint(5.5, 0.9, 0, 0, 0.0);  // distance 1: 0.9, kept
    steep.set_constraint(7.5, 4.0, 0, 0, 0.0);  // distance 3: beyond the range
    // The old constraint's own value is divided by the distance, not its difference from the new
    // one. At position 5 that is 0.9 / 1, under the threshold of 1, although it differs from the
    // new value by 9.1.
    steep.set_constraint(4.5, 10.0, 0, 2, 1.0);
    kept.clear();
    for (unsigned int i = 0; i < 9; ++i)
        if (steep.inq_constraint_set(i))
            kept.push_back(static_cast<int>(i));
    EXPECT_EQ(kept, (std::vector<int>{2, 4, 5, 7}));

    // Huge ranges stop at the ends of the positions.
    VCubicSplineMultCurve1DGauss wide = make_set({4, 4});
    wide.set_constraint(1.5, 1.0, 0, 0, 0.0);
    wide.set_constraint(7.5, 1.0, 0, 0, 0.0);
    // Adding the largest int to position 6 would overflow, so the range has to be limited before
    // it is used. Position 7 on the same curve is cleared and position 1 on the other curve is
    // kept.
    wide.set_constraint(6.5, 1.0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), -1.0);
    EXPECT_TRUE(wide.inq_constraint_set(1));
    EXPECT_FALSE(wide.inq_constraint_set(7));
    EXPECT_TRUE(wide.inq_constraint_set(6));
}

// An edit that changes nothing must not cost a new fit, so the up-to-date flag is followed through
// each call. Reads with a bad index return false or zero and leave a message.
TEST(VCubicSplineMultCurve1DGaussConstraints, ClearingAndIndexErrors)
{
    VCubicSplineMultCurve1DGauss set = make_set({3, 4});
    set.set_constraint(1.5, 2.0, 0, 0, 0.0);
    set.set_constraint(6.25, 3.0, 0, 0, 0.0);
    ASSERT_TRUE(set.calculate_splines());
    {
        visiontest::Messages messages;
        // The nine positions are 0 to 8, so 9 is the first invalid index.
        set.clear_constraint(9);
        EXPECT_TRUE(messages.has("VCubicSplineMultCurve1DGauss::clear constraint -- index is not valid\n"));
        EXPECT_TRUE(set.inq_up_to_date());
        // A position without a constraint changes nothing.
        set.clear_constraint(0);
        EXPECT_TRUE(set.inq_up_to_date());
    }
    // Removing a real constraint makes the fit stale and resets the stored offset to 0, while the
    // constraint on the other curve is untouched.
    set.clear_constraint(1);
    EXPECT_FALSE(set.inq_up_to_date());
    EXPECT_FALSE(set.inq_constraint_set(1));
    EXPECT_EQ(set.inq_constraint_offset(1), 0.0);
    EXPECT_TRUE(set.inq_constraint_set(6));
    set.clear_constraints();
    EXPECT_FALSE(set.inq_edited());
    EXPECT_TRUE(set.inq_constraint_positions().empty());
    EXPECT_TRUE(set.inq_constrained_curve_coords().inq_is_empty());

    visiontest::Messages messages;
    EXPECT_FALSE(set.inq_constraint_set(9));
    EXPECT_EQ(set.inq_constraint_offset(9), 0.0);
    EXPECT_EQ(set.inq_constraint(100), 0.0);
    EXPECT_TRUE(messages.has("VCubicSplineMultCurve1DGauss::inq_constraint_set -- index out of range\n"));
    EXPECT_TRUE(messages.has("VCubicSplineMultCurve1DGauss::inq_constraint_offset -- index out of range\n"));
    EXPECT_TRUE(messages.has("VCubicSplineMultCurve1DGauss::inq_constraint -- index out of range\n"));
    // The set has curves 0 and 1, and curve 0 has segments 0 to 2. One call therefore has a bad
    // curve index and the other a bad segment index; both give zero coefficients.
    const VCubicSpline1D zero = set.inq_spline(2, 0);
    EXPECT_EQ(zero.a, 0.0);
    EXPECT_EQ(zero.d, 0.0);
    EXPECT_EQ(set.inq_spline(0, 3).d, 0.0);
    EXPECT_TRUE(messages.has("VCubicSplineCurve1D::inq_spline -- index is out of range\n"));
    EXPECT_EQ(set.inq_spline_curve(2).inq_no_segments(), 0u);
    EXPECT_TRUE(messages.has("VCubicSplineCurve1D::inq_spline_curve -- index is out of range\n"));
}

// With nothing to satisfy, the most probable knots of a Gaussian are its mean. This makes the
// unconstrained fit a direct way to see which prior is in use.
TEST(VCubicSplineMultCurve1DGaussFit, WithoutConstraintsTheKnotsAreThePriorMean)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no python3 with numpy");
    // The curve with one segment is the smallest allowed; with zero curvature at both ends it is a
    // straight line. The set has 4 + 7 + 2 + 11 = 24 positions.
    const std::vector<int> counts = {3, 6, 1, 10};
    const VProbModelMVarGauss prior = smooth_prior(positions_of(counts), 11);
    VCubicSplineMultCurve1DGauss set(counts, prior);
    EXPECT_FALSE(set.inq_edited());
    const std::vector<double> knots = row_values(set.inq_curve_values_regular(false));
    EXPECT_TRUE(set.inq_up_to_date());
    ASSERT_EQ(knots.size(), static_cast<size_t>(positions_of(counts)));
    for (size_t i = 0; i < knots.size(); ++i)
        EXPECT_NEAR(knots[i], prior.inq_mean().inq_data_ptr()[i], 1e-10) << i;
    // Without constraints the curve coordinates are the whole numbers 0, 1, 2 and so on, so both
    // queries read the same knots and must agree exactly.
    EXPECT_EQ(row_values(set.inq_curve_values()), knots);
    EXPECT_EQ(row_values(set.inq_curve_coords()),
              row_values(VArray::indexed_row_vector(static_cast<unsigned int>(knots.size()))));
    expect_natural_splines_through_knots(set, 1e-8);
}

// Checks a constrained fit from four sides: it meets the constraints, its free knots follow the
// prior given the others, the pieces are natural splines, and the reported coordinates match the
// reported values.
TEST(VCubicSplineMultCurve1DGaussFit, FreeKnotsAreTheConditionalMeanAndCurvesPassTheConstraints)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no python3 with numpy");
    struct Case {
        std::vector<int> counts;
        std::vector<std::pair<double, double>> constraints;
    };
    const std::vector<Case> cases = {
        {{3, 4}, {{1.3, 25.0}}},
        // One at each curve's end (offset 1), one at a start, one in the
        // middle of a segment.
        {{3, 4}, {{3.0, 14.0}, {4.0, 30.0}, {6.6, 18.0}, {8.2, 22.0}}},
        {{5, 1, 7}, {{0.5, 10.0}, {2.25, 23.0}, {7.0, 19.0}, {9.8, 21.0}, {14.0, 26.0}}},
        {{12}, {{0.0, 20.0}, {4.4, 28.0}, {5.1, 12.0}, {12.0, 20.0}}},
    };
    for (const Case& c : cases) {
        VCubicSplineMultCurve1DGauss set = make_set(c.counts, 5);
        for (const auto& xv : c.constraints)
            ASSERT_TRUE(set.set_constraint(xv.first, xv.second, 0, 0, 0.0));
        ASSERT_TRUE(set.calculate_splines());

        // Through every constraint value at its parameter.
        const std::vector<double> at = row_values(set.inq_constrained_positions());
        ASSERT_EQ(at.size(), c.constraints.size());
        // The cases list their constraints by rising parameter and the set returns them by rising
        // position, so index i means the same constraint on both sides.
        for (size_t i = 0; i < at.size(); ++i)
            EXPECT_NEAR(at[i], c.constraints[i].second, 1e-8) << i;
        // The curve is evaluated at the stored parameters, not at those asked for, because they
        // can differ: 4.0 is held as 4.01 and 8.2 as 8.0.
        const std::vector<double> params = set.inq_constraint_positions();
        for (size_t i = 0; i < params.size(); ++i)
            EXPECT_NEAR(set.inq_curve_value(params[i], false), c.constraints[i].second, 1e-8);

        // The free knots at the prior's conditional mean given the fitted
        // values of the constrained knots.
        const int n = positions_of(c.counts);
        // A flag marks the knot at the start of a constrained segment. The prior is conditioned on
        // that knot's fitted value and not on the constraint's value, since the constraint applies
        // at an offset from the knot.
        VArray flags(static_cast<unsigned int>(n), 1);
        for (int i = 0; i < n; ++i)
            flags.inq_data_ptr()[i] = set.inq_constraint_set(static_cast<unsigned int>(i)) ? 1.0 : 0.0;
        const VArray knots = set.inq_curve_values_regular(true);
        const std::vector<double> cm =
            numpy_conditional_mean(set.inq_gaussian().inq_mean(), set.inq_gaussian().inq_covariance(), flags, knots);
        std::vector<double> free_knots;
        for (int i = 0; i < n; ++i)
            if (flags.inq_data_ptr()[i] == 0.0)
                free_knots.push_back(knots.inq_data_ptr()[i]);
        // The sizes also differ if the numpy run failed, because it then returns an empty vector.
        ASSERT_EQ(cm.size(), free_knots.size());
        for (size_t i = 0; i < cm.size(); ++i)
            EXPECT_NEAR(free_knots[i], cm[i], 1e-8) << i;

        // Natural splines through the fitted knots.
        expect_natural_splines_through_knots(set, 1e-7);

        // The values at the curve coordinates: constrained ones at their
        // parameter (those at a curve's end on the next knot).
        const std::vector<double> coords = row_values(set.inq_curve_coords());
        const std::vector<double> values = row_values(set.inq_curve_values());
        for (int i = 0; i < n; ++i) {
            // A constraint at a curve's end has offset 1, and shifting by it would repeat the next
            // knot's coordinate. For {3, 4} with a constraint at 3.0, position 2 keeps coordinate
            // 2 and position 3 stands for the end.
            const double offset = set.inq_constraint_offset(static_cast<unsigned int>(i));
            const bool shifted = set.inq_constraint_set(static_cast<unsigned int>(i)) && offset != 1.0;
            EXPECT_EQ(coords[static_cast<size_t>(i)], shifted ? i + offset : i) << i;
            EXPECT_EQ(values[static_cast<size_t>(i)], set.inq_curve_value(coords[static_cast<size_t>(i)], true));
        }
    }
}

// set_constraints_to_mean keeps the places of the constraints and replaces their values by those
// of the unconstrained fit, then leaves the set fitted.
TEST(VCubicSplineMultCurve1DGaussFit, ConstraintsToMeanTakeThePriorsCurveValues)
{
    const std::vector<int> counts = {4, 5};
    // This set has the same prior and never gets a constraint, so it supplies the expected values.
    VCubicSplineMultCurve1DGauss prior_only = make_set(counts, 3);
    VCubicSplineMultCurve1DGauss set = make_set(counts, 3);
    for (const auto& xv : std::vector<std::pair<double, double>>{{1.4, 40.0}, {4.2, -3.0}, {7.7, 50.0}})
        set.set_constraint(xv.first, xv.second, 0, 0, 0.0);
    // Read back after the edits because 4.2 is past curve 0's end and is stored as 4.0.
    const std::vector<double> params = set.inq_constraint_positions();
    ASSERT_TRUE(set.calculate_splines());
    const std::vector<double> constrained_fit = row_values(set.inq_curve_values_regular(true));

    ASSERT_TRUE(set.set_constraints_to_mean());
    EXPECT_TRUE(set.inq_up_to_date());
    EXPECT_EQ(set.inq_constraint_positions(), params);
    const VPoint2DVec points = set.inq_constraints_2D();
    ASSERT_EQ(points.inq_no_points(), params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        EXPECT_EQ(points[static_cast<unsigned int>(i)].x, params[i]);
        EXPECT_NEAR(points[static_cast<unsigned int>(i)].y, prior_only.inq_curve_value(params[i], false), 1e-9);
    }
    // The prior's own fit satisfies the restored constraints: refitting them
    // from scratch gives the same knots.
    const std::vector<double> knots = row_values(set.inq_curve_values_regular(true));
    VCubicSplineMultCurve1DGauss refit = make_set(counts, 3);
    for (size_t i = 0; i < params.size(); ++i)
        refit.set_constraint(params[i], points[static_cast<unsigned int>(i)].y, 0, 0, 0.0);
    const std::vector<double> refit_knots = row_values(refit.inq_curve_values_regular(false));
    ASSERT_EQ(refit_knots.size(), knots.size());
    // The largest shift between the constrained fit and the restored one. Values such as 40 and -3
    // lie far from a mean around 20, so a shift of at most 1 would mean that the first fit had
    // ignored them.
    double moved = 0.0;
    for (size_t i = 0; i < knots.size(); ++i) {
        EXPECT_NEAR(refit_knots[i], knots[i], 1e-8) << i;
        EXPECT_NEAR(knots[i], prior_only.inq_curve_value(static_cast<double>(i), true), 1e-9);
        moved = std::max(moved, std::fabs(constrained_fit[i] - knots[i]));
    }
    EXPECT_GT(moved, 1.0);
}

// Evaluating off the curves gives the value at the nearest curve end together with a message. The
// exact middle of a gap goes to the earlier curve, and NaN to the very start.
TEST(VCubicSplineMultCurve1DGaussFit, GapsTakeTheNearerCurveEndAndOutsideIsClipped)
{
    VCubicSplineMultCurve1DGauss set = make_set({3, 4});
    // The constraints pull curve 0's end up and curve 1's start down. The check below that the two
    // differ by more than 1 makes it visible which end a gap parameter took.
    set.set_constraint(2.5, 30.0, 0, 0, 0.0);
    set.set_constraint(4.5, 10.0, 0, 0, 0.0);
    ASSERT_TRUE(set.calculate_splines());
    const double end0 = set.inq_curve_value(3.0, true);
    const double start1 = set.inq_curve_value(4.0, true);
    const double last = set.inq_curve_value(8.0, true);
    const double first = set.inq_curve_value(0.0, true);
    EXPECT_GT(std::fabs(end0 - start1), 1.0);
    struct Case {
        double x, expected;
    };
    const std::vector<Case> cases = {
        {3.2, end0}, {3.5, end0}, {3.51, start1}, {3.9, start1}, {-4.0, first}, {8.25, last}, {1e300, last},
        {-std::numeric_limits<double>::infinity(), first}, {std::numeric_limits<double>::quiet_NaN(), first},
    };
    for (const Case& c : cases) {
        visiontest::Messages messages;
        EXPECT_EQ(set.inq_curve_value(c.x, true), c.expected) << c.x;
        EXPECT_TRUE(messages.has(clipping_message)) << c.x;
    }
    visiontest::Messages messages;
    // Both borders of the gap are proper curve positions and must not be reported as clipped.
    set.inq_curve_value(3.0, true);
    set.inq_curve_value(4.0, true);
    EXPECT_EQ(messages.count(), 0u);

    // An empty set has nothing to solve: fitting succeeds and queries give zero or an empty array.
    VCubicSplineMultCurve1DGauss empty;
    EXPECT_EQ(empty.inq_curve_value(0.0, false), 0.0);
    EXPECT_TRUE(empty.inq_curve_values_regular(false).inq_is_empty());
    EXPECT_TRUE(empty.calculate_splines());
}

// The mean can be replaced as a whole or for a stretch of positions, and the prior as a whole.
// Refused calls must leave the prior and the fit as they were; no constraints are set, so the
// fitted knots show the mean directly.
TEST(VCubicSplineMultCurve1DGaussPrior, MeansAndPriorsOfTheRightSizeReplaceTheOldOnes)
{
    const std::vector<int> counts = {3, 4};
    VCubicSplineMultCurve1DGauss set = make_set(counts, 1);
    ASSERT_TRUE(set.calculate_splines());
    const VProbModelMVarGauss other = smooth_prior(9, 2);
    const VArray old_mean = set.inq_gaussian().inq_mean();
    const VArray& new_mean = other.inq_mean();
    {
        visiontest::Messages messages;
        // The incoming mean must be a column with one entry per position, even when just a part of
        // it is to be used. That is why nine values in a row are refused too.
        EXPECT_FALSE(set.set_mean(VArray::zeros_array(8, 1)));
        EXPECT_FALSE(set.set_mean(VArray::zeros_array(1, 9)));
        EXPECT_FALSE(set.set_mean(VArray::zeros_array(10, 1), 4, 4));
        EXPECT_TRUE(messages.has("VCubicSplineMultCurve1DGauss::set_mean -- incoming dimensions do not match"));
        EXPECT_FALSE(set.set_gaussian(smooth_prior(10, 1)));
        EXPECT_TRUE(messages.has("VCubicSplineMultCurve1DGauss::set_gauss-- incoming dimensions do not match"));
        // A range past the positions is refused rather than written.
        EXPECT_FALSE(set.set_mean(new_mean, 6, 5));
        EXPECT_FALSE(set.set_mean(new_mean, -1, 2));
        EXPECT_TRUE(
            messages.has("VCubicSplineMultCurve1DGauss::set_mean -- the positions to replace are out of range\n"));
        EXPECT_TRUE(set.inq_up_to_date());
        EXPECT_EQ(set.inq_gaussian().inq_mean(), old_mean);
    }
    // One curve's part of the mean: curve 1 holds positions 4 .. 8.
    EXPECT_TRUE(set.set_mean(new_mean, 4, 4));
    EXPECT_FALSE(set.inq_up_to_date());
    std::vector<double> knots = row_values(set.inq_curve_values_regular(false));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(knots[i], (i < 4 ? old_mean : new_mean).inq_data_ptr()[i], 1e-10) << i;
    const VArray mixed = set.inq_gaussian().inq_mean();
    // A count of -1 covers -1 + 1 = 0 positions, so the call succeeds and changes nothing.
    EXPECT_TRUE(set.set_mean(old_mean, 0, -1));
    EXPECT_EQ(set.inq_gaussian().inq_mean(), mixed);
    EXPECT_TRUE(set.set_mean(new_mean));
    knots = row_values(set.inq_curve_values_regular(false));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(knots[i], new_mean.inq_data_ptr()[i], 1e-10) << i;
    EXPECT_TRUE(set.set_gaussian(smooth_prior(9, 3)));
    EXPECT_FALSE(set.inq_up_to_date());
    knots = row_values(set.inq_curve_values_regular(false));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(knots[i], smooth_prior(9, 3).inq_mean().inq_data_ptr()[i], 1e-10) << i;
}

// When the solve fails, knots and segments of the last good fit remain readable while the set
// still reports itself as stale. A caller that needs to know must use the result of
// calculate_splines or the flag.
TEST(VCubicSplineMultCurve1DGaussFit, AFailedSolveKeepsTheLastGoodFit)
{
    VCubicSplineMultCurve1DGauss set = make_set({3, 4});
    set.set_constraint(1.5, 30.0, 0, 0, 0.0);
    const std::vector<double> good = row_values(set.inq_curve_values_regular(false));
    const VCubicSpline1D segment = set.inq_spline(1, 2);

    VArray poisoned = set.inq_gaussian().inq_mean();
    // set_mean accepts the NaN, as its dimensions match, and the trouble shows only when the
    // splines are solved.
    poisoned.inq_data_ptr()[5] = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(set.set_mean(poisoned));
    visiontest::Messages messages;
    EXPECT_FALSE(set.calculate_splines());
    EXPECT_TRUE(messages.has("VCubicSplineMultCurve1DGauss::calculate_splines -- the system could not be solved\n"));
    EXPECT_FALSE(set.inq_up_to_date());
    // This query asks for a new fit, which fails again, and then returns the old knots.
    EXPECT_EQ(row_values(set.inq_curve_values_regular(false)), good);
    const VCubicSpline1D kept = set.inq_spline(1, 2);
    EXPECT_EQ(kept.a, segment.a);
    EXPECT_EQ(kept.d, segment.d);
    EXPECT_FALSE(set.inq_up_to_date());
    // The prior alone cannot be fitted either: the constraints stay.
    EXPECT_FALSE(set.set_constraints_to_mean());
    EXPECT_TRUE(set.inq_constraint_set(1));
    EXPECT_EQ(set.inq_constraint(1), 30.0);
    // The constraint at 1.5 survives with its value and its offset of 0.5, so a failed reset loses
    // nothing the user has set.
    EXPECT_DOUBLE_EQ(set.inq_constraint_offset(1), 0.5);
}

// A copy made before any fit takes the constraints along, and later edits to the copy must not
// show in the source.
TEST(VCubicSplineMultCurve1DGaussFit, CopiesFitOnTheirOwn)
{
    VCubicSplineMultCurve1DGauss set = make_set({4, 4});
    set.set_constraint(2.5, 35.0, 0, 0, 0.0);
    VCubicSplineMultCurve1DGauss copy = set;
    copy.set_constraint(6.5, 5.0, 0, 0, 0.0);
    const std::vector<double> a = row_values(set.inq_curve_values_regular(false));
    const std::vector<double> b = row_values(copy.inq_curve_values_regular(false));
    EXPECT_FALSE(set.inq_constraint_set(6));
    EXPECT_NEAR(set.inq_curve_value(2.5, false), 35.0, 1e-8);
    EXPECT_NEAR(copy.inq_curve_value(6.5, false), 5.0, 1e-8);
    // Knot 7 is free in both sets, but the smooth prior ties it to the constraint at 6.5, which
    // only the copy has.
    EXPECT_GT(std::fabs(a[7] - b[7]), 1.0);
    // The segments of a curve and of the set agree.
    const VCubicSplineCurve1D curve = copy.inq_spline_curve(1);
    for (unsigned int j = 0; j < 4; ++j) {
        const VCubicSpline1D s = copy.inq_spline(1, j);
        const VCubicSpline1D t = curve.inq_spline(j);
        // Exact equality is asked for, since the single curve should hold the very coefficients of
        // the set and not a second solve.
        EXPECT_EQ(s.a, t.a);
        EXPECT_EQ(s.b, t.b);
        EXPECT_EQ(s.c, t.c);
        EXPECT_EQ(s.d, t.d);
    }
}

// Mixes edits in random order and checks after each step the rules that hold for stored
// constraints: none at a curve's last position, offsets within their limits, and zeros where no
// constraint is set.
TEST(VCubicSplineMultCurve1DGaussConstraints, RandomEditsKeepConstraintsOnSegmentsAndCurvesThroughThem)
{
    const std::vector<int> counts = {2, 5, 1, 6};
    const int n = positions_of(counts);
    VCubicSplineMultCurve1DGauss set = make_set(counts, 13);
    std::mt19937 rng(29);
    // The 18 positions run from 0 to 17 and the draws from -2 to 19, so constraints also fall into
    // gaps and beyond both ends.
    std::uniform_real_distribution<double> where(-2.0, n + 1.0);
    std::uniform_real_distribution<double> value(0.0, 40.0);
    std::uniform_int_distribution<int> range(-1, 3);
    std::uniform_int_distribution<int> action(0, 9);
    for (int step = 0; step < 300; ++step) {
        const int a = action(rng);
        // Results are not checked, as many draws are meant to be refused. The language leaves open
        // in which order the arguments draw from rng, so the checks below must hold for any
        // sequence of edits.
        if (a < 7)
            set.set_constraint(where(rng), value(rng), range(rng), range(rng), value(rng) / 4);
        else if (a == 7)
            set.clear_constraint(static_cast<unsigned int>(std::uniform_int_distribution<int>(0, n)(rng)));
        else if (a == 8)
            ASSERT_TRUE(set.set_constraints_to_mean());
        else
            set.set_mean(smooth_prior(n, static_cast<unsigned int>(step)).inq_mean());
        for (int i = 0; i < n; ++i) {
            const unsigned int ui = static_cast<unsigned int>(i);
            if (!set.inq_constraint_set(ui)) {
                EXPECT_EQ(set.inq_constraint_offset(ui), 0.0);
                EXPECT_EQ(set.inq_constraint(ui), 0.0);
                continue;
            }
            // The last position of a curve starts no segment, so a constraint there would have
            // nothing to lie on.
            EXPECT_FALSE(set.inq_last_position_on_curve(i)) << step << " " << i;
            const double g = set.inq_constraint_offset(ui);
            // Offset 1 is allowed only if the next position ends the curve. Elsewhere the same
            // point is the start of the following segment and is stored there with offset 0.01.
            EXPECT_TRUE(g == 1.0 ? set.inq_last_position_on_curve(i + 1) : g >= 0.01 && g <= 0.99) << g;
        }
        if (step % 10 == 0) {
            // Fitting at every tenth step lets edits pile up in between; the curves must then pass
            // through the constraints that remain.
            ASSERT_TRUE(set.calculate_splines()) << step;
            const std::vector<double> params = set.inq_constraint_positions();
            const VPoint2DVec points = set.inq_constraints_2D();
            for (size_t i = 0; i < params.size(); ++i)
                EXPECT_NEAR(set.inq_curve_value(params[i], true), points[static_cast<unsigned int>(i)].y, 1e-7)
                    << step << " " << params[i];
        }
    }
}

TEST(VCubicSplineMultCurve1DGaussFit, IndependentKnotsStayAtTheirMeanBesideConstraints)
{
    // A diagonal prior ties no knot to another: constraints move only the
    // knots whose rows they take, every other knot stays at its mean.
    const std::vector<int> counts = {4, 3};
    const int n = positions_of(counts);
    const VArray mean = smooth_prior(n, 17).inq_mean();
    // A covariance given as a single column holds variances only, here 2 for each knot, and makes
    // the model diagonal. The check below makes sure that this form is really the one tested.
    VProbModelMVarGauss diagonal(mean, VArray::ones_array(static_cast<unsigned int>(n), 1) * 2.0);
    ASSERT_EQ(diagonal.inq_type(), V_GAUSS_DIAGONAL);
    VCubicSplineMultCurve1DGauss set(counts, diagonal);
    // The constraints take the rows of knots 1, 5 and 6. The last two are on neighbouring segments
    // of curve 1, so they have to be solved together.
    set.set_constraint(1.5, 60.0, 0, 0, 0.0);
    set.set_constraint(5.6, -10.0, 0, 0, 0.0);
    set.set_constraint(6.25, 45.0, 0, 0, 0.0);
    const std::vector<double> knots = row_values(set.inq_curve_values_regular(false));
    for (int i = 0; i < n; ++i) {
        if (!set.inq_constraint_set(static_cast<unsigned int>(i))) {
            EXPECT_NEAR(knots[static_cast<size_t>(i)], mean.inq_data_ptr()[i], 1e-9) << i;
        }
    }
    EXPECT_NEAR(set.inq_curve_value(1.5, true), 60.0, 1e-9);
    EXPECT_NEAR(set.inq_curve_value(5.6, true), -10.0, 1e-9);
    EXPECT_NEAR(set.inq_curve_value(6.25, true), 45.0, 1e-9);
    // Knots 0, 2, 3 and 4 stay at their means, so only knot 1 can move to bring the curve to 60 at
    // 1.5.
    EXPECT_GT(std::fabs(knots[1] - mean.inq_data_ptr()[1]), 1.0);

    // A constraint at a curve's end pins the end value, which the free end
    // knot's row also pins at its mean when nothing ties it to the knot
    // before: no fit exists, and the last one stays.
    visiontest::Messages messages;
    // 4.0 is the end of curve 0, so it is stored at position 3 with offset 1 and asks knot 4 to be
    // -10.
    set.set_constraint(4.0, -10.0, 0, 0, 0.0);
    EXPECT_FALSE(set.calculate_splines());
    EXPECT_TRUE(messages.has("VCubicSplineMultCurve1DGauss::calculate_splines -- the system could not be solved\n"));
    // Passing true reads the stored fit, which must equal the knots from before the failed solve
    // exactly.
    EXPECT_EQ(row_values(set.inq_curve_values_regular(true)), knots);
}

// A fit keeps its factors for the next fit at the same constraint places; a
// drag that moves only the values must fit as a set that never saw the old
// values, and a move to other places must not use the old factors.
TEST(VCubicSplineMultCurve1DGaussFit, RefitsAfterNewValuesAndNewPlacesAreFreshFits)
{
    const std::vector<int> counts = {5, 3, 6};
    struct Step {
        std::vector<std::pair<double, double>> constraints;
    };
    // The constrained positions are 2, 8 and 15 in all four steps. The second and fourth change
    // values only; the third changes offsets, from 0.5 to 0.75 and from 1 to 0.5. Factors kept by
    // position alone would therefore be wrongly used again in the third step.
    const Step steps[] = {{{{2.5, 30.0}, {8.25, 12.0}, {16.0, 25.0}}},
                          {{{2.5, 31.5}, {8.25, 10.0}, {16.0, 26.0}}},
                          {{{2.75, 31.5}, {8.25, 10.0}, {15.5, 26.0}}},
                          {{{2.75, 20.0}, {8.25, 10.0}, {15.5, 26.0}}}};
    VCubicSplineMultCurve1DGauss dragged = make_set(counts);
    for (const Step& step : steps) {
        // The constraints are removed and entered again at each step, so the fit has to recognise
        // equal places by comparing them and not by the lack of edits.
        dragged.clear_constraints();
        VCubicSplineMultCurve1DGauss fresh = make_set(counts);
        for (const auto& c : step.constraints) {
            ASSERT_TRUE(dragged.set_constraint(c.first, c.second, 0, 0, 0.0));
            ASSERT_TRUE(fresh.set_constraint(c.first, c.second, 0, 0, 0.0));
        }
        const std::vector<double> a = row_values(dragged.inq_curve_values_regular(false));
        const std::vector<double> b = row_values(fresh.inq_curve_values_regular(false));
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR(a[i], b[i], 1e-9 * std::max(1.0, std::fabs(b[i]))) << i;
        for (const auto& c : step.constraints)
            EXPECT_NEAR(dragged.inq_curve_value(c.first, true), c.second, 1e-9);
    }
}

/*
 * Checks a chain-structured shape prior from training through fitting, prediction and storage. The
 * usual path trains a prior on outlines taken from digit images, builds synthetic confidence maps
 * around a known shape, and compares the fitted points with that shape or with an independent
 * computation. The numeric references come from Python scripts fed through standard input, so the
 * order in which numbers are written and read here must match the indices in the scripts. Messages
 * objects collect the warnings raised while they are in scope. Calls such as inq_pairwise_terms
 * take no maps and therefore need a preceding fit on the same prior.
 */
#include "HLXVisionLib/Models/VShapeChain.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Features/VProcrustes.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VShapeNone.h"
#include "HLXVisionLib/Models/VShapeTriangulate.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Models/ShapePriorTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {


// Flattens one pair model into a line of 20 numbers: the 4 mean values first, then the 16
// covariance entries. MapEqualsBruteForce splits the line at index 4 and reshapes the rest to 4 x
// 4, so the two sides must change together.
std::string gaussian_text(const VProbModelMVarGauss& g)
{
    std::vector<double> v(g.inq_mean().inq_data_ptr(), g.inq_mean().inq_data_ptr() + 4);
    // The covariance is held in a local because both iterators of the insert below must point into
    // the same living array.
    const VArray c = g.inq_full_covariance();
    v.insert(v.end(), c.inq_data_ptr(), c.inq_data_ptr() + 16);
    return visiontest::numbers_text(v);
}

}  // namespace

// Pair model k is the maximum-likelihood Gaussian of aligned rows 2k to
// 2k + 3 (numpy's mean and biased covariance), and its log density
// scipy.stats.multivariate_normal.logpdf's.
TEST(VShapeChainTest, PairModelsAgreeWithScipy)
{
    // Asks for 150 outlines of six points; the next check accepts 100 or more, so no later step
    // may assume exactly 150 columns.
    const std::vector<VPoint2DVec> shapes = visiontest::scaled_digit_shapes(0, 0, 150, 6);
    KYTEST_REQUIRE(shapes.size() >= 100u, "digits.png (opencv-doc) is not installed");
    const VArray X = visiontest::shape_matrix(shapes);
    VShapeChain prior;
    ASSERT_TRUE(prior.train(X));
    EXPECT_EQ(prior.no_points, 6);
    ASSERT_EQ(prior.inq_pair_models().size(), 5u);
    ASSERT_EQ(prior.inq_mean_shape().inq_no_points(), 6u);
    // The alignment is repeated outside the prior, because the reference statistics must be
    // computed on the same aligned coordinates that train used for its Gaussians.
    VProcrustes p;
    p.train(X);
    const VArray A = p.align(X);
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with scipy");
    std::string input;
    const unsigned int M = A.inq_no_cols();
    // Twelve rows are the x and y of six points, point i in rows 2i and 2i + 1, with one column
    // per shape. Rows are contiguous, so row r starts at r * M.
    for (unsigned int r = 0; r < 12; ++r)
        input += visiontest::numbers_text(std::vector<double>(A.inq_data_ptr() + r * M, A.inq_data_ptr() + (r + 1) * M));
    // A pair vector is ordered x and y of point k, then x and y of point k + 1. The same probe
    // goes to each of the five models, and its values need only be an arbitrary place at which to
    // compare densities.
    const double probe[4] = {0.1, -0.3, 0.2, -0.25};
    input += visiontest::numbers_text(std::vector<double>(probe, probe + 4));
    // Rows of D are variables and columns are samples, which is what np.cov expects by default.
    // For k = 4 the slice is rows 8 to 11, points 4 and 5, the last pair of six points. The 17
    // significant digits let a double survive the trip through text unchanged.
    const char* script = R"(
import sys, numpy as np
from scipy.stats import multivariate_normal
lines = sys.stdin.read().strip().split('\n')
A = np.array([l.split() for l in lines[:12]], float)
x = np.array(lines[12].split(), float)
for k in range(5):
    D = A[2 * k:2 * k + 4]
    mu = D.mean(1)
    C = np.cov(D, bias=True)
    print(' '.join('%.17g' % v for v in np.concatenate([mu, C.reshape(-1)])), '%.17g' % multivariate_normal(mu, C).logpdf(x))
print(' '.join('%.17g' % v for v in A.mean(1)))
)";
    const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(input));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream out(r.out);
    // Each pair contributes 21 numbers in the order printed: 4 means, 16 covariance entries, 1 log
    // density. Reading one too few or too many would shift the values for the pairs that follow.
    for (unsigned int k = 0; k < 5; ++k) {
        const VProbModelMVarGauss& g = prior.inq_pair_models()[k];
        const VArray C = g.inq_full_covariance();
        for (unsigned int i = 0; i < 4; ++i) {
            double m = 0;
            out >> m;
            EXPECT_NEAR(g.inq_mean().inq_data_ptr()[i], m, 1e-12) << k;
        }
        for (unsigned int i = 0; i < 16; ++i) {
            double c = 0;
            out >> c;
            EXPECT_NEAR(C.inq_data_ptr()[i], c, 1e-12) << k;
        }
        double lp = 0;
        out >> lp;
        EXPECT_NEAR(g.inq_one_log_prob(VArray(probe, 4)), lp, 1e-10) << k;
    }
    // The last output line is the row means of the aligned matrix, which interleave as x, y per
    // point because of the row layout.
    for (unsigned int i = 0; i < 6; ++i) {
        double x = 0, y = 0;
        out >> x >> y;
        EXPECT_NEAR(prior.inq_mean_shape()[i].x, x, 1e-12);
        EXPECT_NEAR(prior.inq_mean_shape()[i].y, y, 1e-12);
    }
    // A failed extraction leaves the stream in its failed state, so this single check at the end
    // covers all the reads above.
    ASSERT_FALSE(out.fail());
}

// One fit iteration on five maps of four estimates each: the chosen
// estimates are those of a brute-force search over the 4^5 assignments in
// numpy, with unary log confidences and row-normalised pair terms from
// scipy's log densities under the similarity of the maxima onto the mean.
TEST(VShapeChainTest, MapEqualsBruteForce)
{
    std::unique_ptr<VShapeChain> prior = visiontest::trained_on_zeros<VShapeChain>(150, 5);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    // With one iteration the similarity comes from the map maxima alone, which is what the script
    // reproduces. Further iterations could re-estimate it from chosen points and the reference
    // would no longer apply.
    prior->no_shape_fit_iterations = 1;
    // The ratio multiplies the pair terms and leaves the unary terms alone; a value other than 1
    // makes a missing or misplaced factor visible.
    prior->shape_data_ratio = 0.8;
    const VPoint2DVec truth = visiontest::scaled_digit_shapes(0, 420, 1, 5)[0];
    VPseudoRandGen gen(9);
    visiontest::BumpMaps maps;
    for (unsigned int i = 0; i < 5; ++i) {
        auto m = std::make_unique<visiontest::GaussianBumpConfidenceMap>();
        m->initialise(VRect(VPoint2D(100, 100, true), 300, 300, 0.0));
        // The jitter is multiplied by e, so estimate 0 lies exactly on the true point and later
        // ones may stray further. Confidences are random as well, so the true estimate need not be
        // the strongest and the pair terms have something to decide.
        for (int e = 0; e < 4; ++e)
            m->add_estimate(truth[i].x + 12 * (gen.uniform() - 0.5) * e, truth[i].y + 12 * (gen.uniform() - 0.5) * e,
                            1.5 + gen.uniform());
        maps.push_back(std::move(m));
    }
    const VPoint2DVec fitted = prior->fit(visiontest::raw_maps(maps));
    ASSERT_EQ(fitted.inq_no_points(), 5u);
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with scipy");
    std::string input = visiontest::numbers_text({prior->shape_data_ratio});
    for (unsigned int i = 0; i < 5; ++i) {
        input += visiontest::numbers_text({prior->inq_mean_shape()[i].x, prior->inq_mean_shape()[i].y});
        std::vector<double> est;
        for (unsigned int e = 0; e < 4; ++e) {
            // Estimates are read back from the map by index, so the index the script prints refers
            // to the same entry that is looked up after the run.
            const VPoint2D p = maps[i]->inq_estimate_position(e);
            est.insert(est.end(), {p.x, p.y, maps[i]->inq_estimate_confidence(e)});
        }
        input += visiontest::numbers_text(est);
    }
    for (const VProbModelMVarGauss& g : prior->inq_pair_models())
        input += gaussian_text(g);
    // P has a row for each estimate i of point k + 1 and a column for each estimate j of point k.
    // Subtracting logsumexp along axis 1 makes each row a distribution over the earlier point's
    // estimates, and only then is the ratio applied. The search indexes terms[k] as [st[k + 1],
    // st[k]]; swapping the two would score a different model. The determinant test in umeyama
    // keeps R a rotation and rules out a reflection.
    const char* script = R"(
import sys, itertools, numpy as np
from scipy.stats import multivariate_normal
from scipy.special import logsumexp
lines = sys.stdin.read().strip().split('\n')
r = float(lines[0])
mean = np.array([lines[1 + 2 * i].split() for i in range(5)], float)
est = [np.array(lines[2 + 2 * i].split(), float).reshape(4, 3) for i in range(5)]
pairs = [np.array(lines[11 + k].split(), float) for k in range(4)]
top = np.array([e[np.argmax(e[:, 2]), :2] for e in est])
def umeyama(src, dst):
    ms, md = src.mean(0), dst.mean(0)
    a, b = src - ms, dst - md
    U, S, Vt = np.linalg.svd(b.T @ a / len(src))
    D = np.eye(2)
    if np.linalg.det(U) * np.linalg.det(Vt) < 0: D[1, 1] = -1
    R = U @ D @ Vt
    return np.trace(np.diag(S) @ D) / (a ** 2).sum(1).mean(), R, md - (np.trace(np.diag(S) @ D) / (a ** 2).sum(1).mean()) * R @ ms
s, R, t = umeyama(top, mean)
T = lambda p: s * R @ p + t
unary = [np.log(e[:, 2]) for e in est]
terms = []
for k in range(4):
    g = multivariate_normal(pairs[k][:4], pairs[k][4:].reshape(4, 4))
    P = np.array([[g.logpdf(np.concatenate([T(est[k][j, :2]), T(est[k + 1][i, :2])])) for j in range(4)] for i in range(4)])
    P -= logsumexp(P, axis=1, keepdims=True)
    terms.append(r * P)
best, arg = -np.inf, None
for st in itertools.product(range(4), repeat=5):
    v = sum(unary[k][st[k]] for k in range(5)) + sum(terms[k][st[k + 1], st[k]] for k in range(4))
    if v > best:
        best, arg = v, st
print(' '.join(str(a) for a in arg))
)";
    const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(input));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream out(r.out);
    for (unsigned int i = 0; i < 5; ++i) {
        // The value 99 is out of range on purpose: if the output ends early the variable keeps it
        // and the check below fails, where a start value of 0 would pass for a valid index.
        unsigned int s = 99;
        out >> s;
        ASSERT_LT(s, 4u);
        const VPoint2D e = maps[i]->inq_estimate_position(s);
        // Exact equality is right here because the fit has to return the position of one of the
        // estimates, not a smoothed or back-transformed point.
        EXPECT_EQ(fitted[i].x, e.x) << i;
        EXPECT_EQ(fitted[i].y, e.y) << i;
    }
    ASSERT_FALSE(out.fail());
}

// Held-out shapes whose maps hold decoys, two of which outrank the truth:
// the chain chooses the true estimates within 1.5 px on average, where the
// maxima alone (the empty prior) do not.
TEST(VShapeChainTest, FitsHeldOutShapesWhereTheEmptyPriorDoesNot)
{
    const std::unique_ptr<VShapeChain> prior = visiontest::trained_on_zeros<VShapeChain>(300, 16);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    const std::vector<VPoint2DVec> held = visiontest::scaled_digit_shapes(0, 400, 6);
    ASSERT_EQ(held.size(), 6u);
    VPseudoRandGen gen(17);
    // The baseline runs on the very same maps, so the difference between the two sums is due to
    // the prior and not to the random decoys.
    VShapeNone none;
    double ours = 0, maxima = 0;
    for (const VPoint2DVec& truth : held) {
        const visiontest::BumpMaps maps = visiontest::held_out_maps(truth, &gen);
        // Created anew for every shape, so the count below concerns this fit alone.
        Messages m;
        const VPoint2DVec fitted = prior->fit(visiontest::raw_maps(maps));
        ASSERT_EQ(fitted.inq_no_points(), 16u);
        EXPECT_EQ(m.count(), 0u);
        ours += visiontest::mean_point_error(fitted, truth);
        maxima += visiontest::mean_point_error(none.fit(visiontest::raw_maps(maps)), truth);
    }
    // Both averages are held against the same limit: over six shapes the chain's errors must sum
    // to less than 9 px and the baseline's to more. The second check guards the test itself, since
    // maps that were too easy would let the first pass without any help from the prior.
    EXPECT_LT(ours / held.size(), 1.5);
    EXPECT_GT(maxima / held.size(), 1.5);
}

// Maps of one estimate make observed chain variables: those points take
// their estimate, the others are still chosen, and a chain of only such
// maps returns the estimates. Maps without estimates, lists of another
// length and no iterations give an empty list.
TEST(VShapeChainTest, OneEstimateMapsAndRefusedMaps)
{
    std::unique_ptr<VShapeChain> prior = visiontest::trained_on_zeros<VShapeChain>(100, 5);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    const VPoint2DVec truth = visiontest::scaled_digit_shapes(0, 400, 1, 5)[0];
    VPseudoRandGen gen(4);
    visiontest::BumpMaps maps = visiontest::decoy_maps(truth, 2.0, true, 30.0, &gen);
    // Point 1 is inside the chain and point 4 is its end, so an observed variable is tried both
    // with two neighbours and with one.
    for (const unsigned int single : {1u, 4u}) {
        maps[single] = std::make_unique<visiontest::GaussianBumpConfidenceMap>();
        maps[single]->initialise(VRect(VPoint2D(100, 100, true), 300, 300, 0.0));
        // The offset of (+1, -1) sets the estimate apart from the true point, so the equality
        // checks below prove that it came from this map.
        maps[single]->add_estimate(truth[single].x + 1, truth[single].y - 1, 2.0);
    }
    {
        Messages m;
        const VPoint2DVec fitted = prior->fit(visiontest::raw_maps(maps));
        ASSERT_EQ(fitted.inq_no_points(), 5u);
        EXPECT_EQ(m.count(), 0u);
        EXPECT_EQ(fitted[1].x, truth[1].x + 1);
        EXPECT_EQ(fitted[4].y, truth[4].y - 1);
        // Points 1 and 4 are each sqrt(2) off by construction, about 2.83 px in total or 0.57
        // averaged over five points. The limit of 1.0 leaves roughly 2.17 px for the other three
        // together, so they have to be chosen well too.
        EXPECT_LT(visiontest::mean_point_error(fitted, truth), 1.0);
    }
    // Passing false leaves out the decoys, so each of the five maps holds one estimate and no
    // variable is left to infer.
    visiontest::BumpMaps singles = visiontest::decoy_maps(truth, 2.0, false, 0, &gen);
    {
        Messages m;
        const VPoint2DVec fitted = prior->fit(visiontest::raw_maps(singles));
        ASSERT_EQ(fitted.inq_no_points(), 5u);
        for (unsigned int i = 0; i < 5; ++i)
            EXPECT_EQ(fitted[i].x, truth[i].x);
    }
    // These are plain pointers into maps, which keeps ownership and must not be changed while the
    // list is in use.
    std::vector<VConfidenceMapBase*> list = visiontest::raw_maps(maps);
    visiontest::GaussianBumpConfidenceMap empty;
    empty.initialise(VRect(VPoint2D(100, 100, true), 300, 300, 0.0));
    const std::string per_point = "VShapeChain::fit -- need one confidence map per model point\n";
    // The first three cases have 0, 4 and 6 maps for five points, the fourth has the right length
    // but a null entry, and the fifth has valid maps of which one is empty. Null entries share the
    // message for a wrong length, while an empty map has its own.
    const struct {
        std::vector<VConfidenceMapBase*> maps;
        std::string warning;
    } refused[] = {
        {{}, per_point},
        {{list[0], list[1], list[2], list[3]}, per_point},
        {{list[0], list[1], list[2], list[3], list[4], list[0]}, per_point},
        {{list[0], nullptr, list[2], list[3], list[4]}, per_point},
        {{list[0], list[1], &empty, list[3], list[4]}, "VShapeChain::fit -- a confidence map has no estimates\n"},
    };
    for (const auto& c : refused) {
        // The trace shows only the list length, so the last two cases both appear as 5 and are
        // told apart by their warning.
        SCOPED_TRACE(c.maps.size());
        Messages m;
        EXPECT_EQ(prior->fit(c.maps).inq_no_points(), 0u);
        // Comparing the whole list requires exactly one warning per refused call, so a message
        // repeated for each map would fail.
        EXPECT_EQ(m.texts(), std::vector<std::string>{c.warning});
    }
    // Done last because it changes the shared prior: with zero iterations even the valid list
    // yields no points.
    prior->no_shape_fit_iterations = 0;
    EXPECT_EQ(prior->fit(list).inq_no_points(), 0u);
}

// Pairs of estimates whose densities underflow exp: the pair terms stay
// finite (normalised in the log domain) and the fit still places every
// point; exponentiating and taking the log again would give rows of minus
// infinity and an empty fit.
TEST(VShapeChainTest, UnderflowingDensitiesStayFinite)
{
    std::unique_ptr<VShapeChain> prior = visiontest::trained_on_zeros<VShapeChain>(100, 12);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    const VPoint2DVec truth = visiontest::scaled_digit_shapes(0, 400, 1, 12)[0];
    visiontest::BumpMaps maps;
    for (unsigned int i = 0; i < 12; ++i) {
        auto m = std::make_unique<visiontest::GaussianBumpConfidenceMap>();
        m->initialise(VRect(VPoint2D(100, 100, true), 300, 300, 0.0));
        // Point 2's estimates lie several shape sizes away.
        const double far = i == 2 ? 400.0 : 0.0;
        // Both estimates of a point move by the same 400 px for point 2, so no choice avoids the
        // implausible pairs (1, 2) and (2, 3).
        m->add_estimate(truth[i].x + far, truth[i].y, 2.0);
        m->add_estimate(truth[i].x + far + 30, truth[i].y + 20, 2.0);
        maps.push_back(std::move(m));
    }
    prior->no_shape_fit_iterations = 1;
    const VPoint2DVec fitted = prior->fit(visiontest::raw_maps(maps));
    ASSERT_EQ(fitted.inq_no_points(), 12u);
    // Rebuilds the similarity of a first iteration, from the map maxima onto the mean shape, so
    // that it can be distorted below.
    VPoint2DVec top;
    for (const auto& m : maps)
        top.push_back(m->inq_max_position());
    // A similarity that blows the shape up 50 times: the log densities of
    // the pair (1, 2) lie below the log of the smallest double, so exp of
    // them is 0.
    VTransform2DSim T(top, prior->inq_mean_shape());
    // Only the transform is scaled while the Gaussians stay as trained, so mapped neighbours lie
    // far outside the spread seen in training.
    T.scale *= 50;
    for (unsigned int i = 0; i < 2; ++i)
        for (unsigned int j = 0; j < 2; ++j) {
            // Index j belongs to point 1 and i to point 2, and the loops cover all four
            // combinations. One pair that did not underflow would keep its row finite even after
            // exponentiation and hide the effect being tested.
            const VPoint2D a = T.apply(maps[1]->inq_estimate_position(j)), b = T.apply(maps[2]->inq_estimate_position(i));
            const double x[4] = {a.x, a.y, b.x, b.y};
            // The smallest positive double is about 4.9e-324, whose logarithm is about -744.4.
            EXPECT_LT(prior->inq_pair_models()[1].inq_one_log_prob(VArray(x, 4)), -745.0);
        }
    // Only the transform is passed in; the estimates are those of the fit above, so that call has
    // to come first. Twelve points give eleven neighbouring pairs.
    const std::vector<VArray> terms = prior->inq_pairwise_terms(T);
    ASSERT_EQ(terms.size(), 11u);
    for (const VArray& t : terms)
        for (unsigned int e = 0; e < t.inq_no_elements(); ++e)
            EXPECT_TRUE(std::isfinite(t.inq_data_ptr()[e]));
}

// predict keeps a fully known shape and fills a missing point with the
// mean shape under the inverse of the similarity of the others (numpy).
TEST(VShapeChainTest, PredictionMapsTheMeanShape)
{
    std::unique_ptr<VShapeChain> prior = visiontest::trained_on_zeros<VShapeChain>(100, 6);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    const VPoint2DVec truth = visiontest::scaled_digit_shapes(0, 400, 1, 6)[0];
    // With no point missing there is nothing to fill in, so the coordinates must come back bit for
    // bit instead of passing through the transform and its inverse.
    const VPoint2DVec same = prior->predict(truth);
    ASSERT_EQ(same.inq_no_points(), 6u);
    for (unsigned int i = 0; i < 6; ++i)
        EXPECT_EQ(same[i].x, truth[i].x);
    VPoint2DVec partial = truth;
    // Only the flag is cleared and the true coordinates stay in place, so the prediction has to go
    // by the flag. Returning the old position would be caught by the comparison with numpy below.
    partial[2].set_flag = false;
    const VPoint2DVec out = prior->predict(partial);
    ASSERT_EQ(out.inq_no_points(), 6u);
    EXPECT_TRUE(out[2].inq_is_set());
    Messages m;
    // Five points for a six-point model: the length is refused with a warning and an empty result,
    // even though each point is set.
    EXPECT_EQ(prior->predict(VPoint2DVec(std::vector<VPoint2D>(5, VPoint2D(1, 1, true)))).inq_no_points(), 0u);
    EXPECT_TRUE(m.has("VShapeChain::predict -- the partial shape must hold one point per model point\n"));
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy");
    std::vector<double> v;
    // One row of four numbers per point, mean x, mean y, shape x, shape y. Row 2 carries the true
    // position as well, but the script's mask excludes it from the similarity.
    for (unsigned int i = 0; i < 6; ++i)
        v.insert(v.end(), {prior->inq_mean_shape()[i].x, prior->inq_mean_shape()[i].y, truth[i].x, truth[i].y});
    // The similarity is estimated from the five known points onto their mean-shape partners, p to
    // m. The missing point needs the other direction, so m[2] is taken back by subtracting t,
    // applying the transpose of R (its inverse, as R is a rotation) and dividing by s.
    const char* script = R"(
import sys, numpy as np
v = np.array(sys.stdin.read().split(), float).reshape(6, 4)
m, p = v[:, :2], v[:, 2:]
k = np.arange(6) != 2
ms, mp = m[k].mean(0), p[k].mean(0)
a, b = p[k] - mp, m[k] - ms
U, S, Vt = np.linalg.svd(b.T @ a / k.sum())
D = np.eye(2)
if np.linalg.det(U) * np.linalg.det(Vt) < 0: D[1, 1] = -1
R = U @ D @ Vt
s = np.trace(np.diag(S) @ D) / (a ** 2).sum(1).mean()
t = ms - s * R @ mp
q = R.T @ (m[2] - t) / s
print('%.17g %.17g' % (q[0], q[1]))
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(visiontest::numbers_text(v)));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream s(r.out);
    double x = 0, y = 0;
    s >> x >> y;
    ASSERT_FALSE(s.fail());
    EXPECT_NEAR(out[2].x, x, 1e-9);
    EXPECT_NEAR(out[2].y, y, 1e-9);
}

// A prior of one-point shapes has no pair models; its chain is one
// position and one observation, and a fit returns the best estimate.
TEST(VShapeChainTest, OnePointShapes)
{
    std::unique_ptr<VShapeChain> prior = visiontest::trained_on_zeros<VShapeChain>(40, 1);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    EXPECT_TRUE(prior->inq_pair_models().empty());
    ASSERT_EQ(prior->inq_mean_shape().inq_no_points(), 1u);
    visiontest::GaussianBumpConfidenceMap map;
    map.initialise(VRect(VPoint2D(100, 100, true), 300, 300, 0.0));
    // The three estimates differ in x (50, 80, 82), so the check on x alone at the end tells which
    // one was chosen; y would not separate the first two.
    map.add_estimate(50, 60, 2.0);
    map.add_estimate(80, 60, 2.0);
    map.add_estimate(82, 61, 2.0);
    const VPoint2DVec fitted = prior->fit({&map});
    ASSERT_EQ(fitted.inq_no_points(), 1u);
    EXPECT_EQ(prior->inq_chain_model().inq_no_vertices(), 2u);
    EXPECT_EQ(fitted[0].x, 80);
}

// Settings, model and side file through the component element; the read
// prior predicts and fits as the written one. The reader refuses elements
// without "mean_shape" or "src", short side files and pair lists that do
// not fit the mean shape, and raises VFile's error for a missing file.
TEST(VShapeChainTest, ComponentElementRoundTripsAndBadModels)
{
    std::unique_ptr<VShapeChain> prior = visiontest::trained_on_zeros<VShapeChain>(100, 5);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    // Both settings are changed before writing. A new prior starts with 3 iterations, so a reader
    // that ignored the stored 5 would be noticed.
    prior->shape_data_ratio = 0.6;
    prior->no_shape_fit_iterations = 5;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Messages quiet;
    const std::shared_ptr<VShapeBase> read = visiontest::component_round_trip(*prior, dir.path(), "prior.xml");
    const auto back = std::dynamic_pointer_cast<VShapeChain>(read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(quiet.count(), 0u);
    EXPECT_EQ(back->shape_data_ratio, 0.6);
    EXPECT_EQ(back->no_shape_fit_iterations, 5);
    EXPECT_EQ(back->no_points, 5);
    // The side file's name comes from the XML name, with "_probs.bin" in place of the extension:
    // prior.xml gives prior_probs.bin, and four.xml below gives four_probs.bin.
    const QString side = QDir(dir.path()).filePath("prior_probs.bin");
    ASSERT_TRUE(QFile::exists(side));
    const VPoint2DVec truth = visiontest::scaled_digit_shapes(0, 410, 1, 5)[0];
    VPoint2DVec partial = truth;
    partial[3].set_flag = false;
    VPseudoRandGen gen(6);
    const visiontest::BumpMaps maps = visiontest::decoy_maps(truth, 2.0, true, 25.0, &gen);
    // Prediction exercises the restored mean shape and the fit exercises the pair models too, so
    // together they show that both the XML and the side file were read back.
    const VPoint2DVec p1 = prior->predict(partial), p2 = back->predict(partial);
    const VPoint2DVec f1 = prior->fit(visiontest::raw_maps(maps)), f2 = back->fit(visiontest::raw_maps(maps));
    visiontest::expect_same_results(p1, p2, f1, f2, 5);
    VXmlDoc in(VString(QDir(dir.path()).filePath("prior.xml")));
    ASSERT_TRUE(in.is_ok());
    // The parameters sit in the second child of the root. This node is used again for the damaged
    // side files further down.
    const VXmlNode params = in.inq_root().inq_first_child().inq_next_sibling();
    VString src;
    ASSERT_TRUE(params.inq_prop_val("src", &src));
    // The element stores the side file's full path, so overwriting that file is enough to change
    // what later reads from params will see.
    EXPECT_EQ(src.to_q_string(), side);

    // Other elements: the same with one property left out.
    QFile xml(QDir(dir.path()).filePath("prior.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray text = xml.readAll();
    for (const char* name : {"mean_shape", "src"}) {
        SCOPED_TRACE(name);
        QByteArray renamed = text;
        // The name is replaced where it is an attribute and, in the next two lines, where it is an
        // element's start and end tag, so the test does not depend on which form the writer uses
        // and the document stays well formed.
        renamed.replace(QByteArray(" ") + name + "=", " gone=");
        renamed.replace(QByteArray("<") + name + " ", "<gone ");
        renamed.replace(QByteArray("</") + name + ">", "</gone>");
        // Makes sure the replacement hit something; otherwise the intact document would be read
        // and the case would prove nothing.
        ASSERT_NE(renamed, text);
        VXmlDoc doc;
        ASSERT_TRUE(doc.load_data(renamed.constData(), static_cast<size_t>(renamed.size())));
        const VXmlNode p = doc.inq_root().inq_first_child().inq_next_sibling();
        VShapeChain reader;
        EXPECT_FALSE(reader.read_params_from_xml(p));
        EXPECT_EQ(reader.no_points, 0);
    }
    // Side files cut short, and one of a four-point chain.
    QFile f(side);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The good content is saved before the loop below overwrites the file, and it also serves as
    // the source of the shortened versions.
    const QByteArray bytes = f.readAll();
    f.close();
    // A four-point chain has three pair models, whereas the five-point mean shape in prior.xml
    // needs four. Its side file is complete in itself, so the refusal must come from comparing the
    // two counts.
    std::unique_ptr<VShapeChain> four = visiontest::trained_on_zeros<VShapeChain>(60, 4);
    ASSERT_NE(four, nullptr);
    const QString other = QDir(dir.path()).filePath("four.xml");
    VXmlDoc doc4;
    four->write_params_to_xml(doc4, VString(other));
    QFile f4(QDir(dir.path()).filePath("four_probs.bin"));
    ASSERT_TRUE(f4.open(QIODevice::ReadOnly));
    const QByteArray four_bytes = f4.readAll();
    for (const QByteArray& content : {bytes.left(bytes.size() / 2), bytes.left(3), QByteArray(), four_bytes}) {
        SCOPED_TRACE(content.size());
        QFile w(side);
        // Truncation matters because each content has to stand alone; leftover bytes of a longer
        // predecessor would turn a short file into a mixed one.
        ASSERT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
        w.write(content);
        w.close();
        // A new reader per content, so no_points is 0 because this read left it so and not because
        // of an earlier case.
        VShapeChain reader;
        Messages m;
        EXPECT_FALSE(reader.read_params_from_xml(params));
        EXPECT_EQ(reader.no_points, 0);
    }
    // Removed only after the other cases, which need the path to exist. Unreadable content is
    // reported by returning false, but a file that cannot be opened raises an exception, and
    // callers have to handle both.
    ASSERT_TRUE(QFile::remove(side));
    VShapeChain reader;
    Messages m;
    EXPECT_THROW(reader.read_params_from_xml(params), VException);
}

// The settings are copied when the source is another chain. A null pointer or a prior of another
// kind is refused with one warning and leaves the target as it was.
TEST(VShapeChainTest, CopyConfigTakesOnlyChains)
{
    VShapeChain from;
    from.shape_data_ratio = 3.0;
    from.no_shape_fit_iterations = 7;
    VShapeChain to;
    to.copy_config(&from);
    EXPECT_EQ(to.shape_data_ratio, 3.0);
    EXPECT_EQ(to.no_shape_fit_iterations, 7);
    VShapeTriangulate other;
    // The casts give both entries the same pointer type, which the braced list needs for its
    // element type to be deduced.
    for (VShapeBase* p : {static_cast<VShapeBase*>(nullptr), static_cast<VShapeBase*>(&other)}) {
        VShapeChain fresh;
        Messages m;
        fresh.copy_config(p);
        EXPECT_EQ(m.texts(), std::vector<std::string>{"VShapeChain::copy_config -- the pointer is not valid\n"});
        // 3 is the value a new chain starts with, so this shows that the refused call changed
        // nothing.
        EXPECT_EQ(fresh.no_shape_fit_iterations, 3);
    }
}

// A map whose every estimate has confidence 0 gives a first iteration of
// log-probability (or score) minus infinity, not above -1e30: both
// discrete kinds return an empty list.
TEST(VShapeChainTest, ZeroConfidenceGivesAnEmptyFit)
{
    class ZeroMap : public visiontest::GaussianBumpConfidenceMap
    {
    public:
        using visiontest::GaussianBumpConfidenceMap::inq_confidence;
        // The confidence is 0 at every position, so the logarithm taken for the unary term is
        // minus infinity whichever estimate is chosen, and no assignment of the chain can have a
        // finite value.
        double inq_confidence(const VPoint2D&) const override { return 0.0; }
    };
    std::unique_ptr<VShapeChain> chain = visiontest::trained_on_zeros<VShapeChain>(60, 4);
    std::unique_ptr<VShapeTriangulate> triangulate = visiontest::trained_on_zeros<VShapeTriangulate>(60, 4);
    KYTEST_REQUIRE(chain && triangulate, "digits.png (opencv-doc) is not installed");
    const VPoint2DVec truth = visiontest::scaled_digit_shapes(0, 400, 1, 4)[0];
    VPseudoRandGen gen(2);
    visiontest::BumpMaps maps = visiontest::decoy_maps(truth, 2.0, true, 20.0, &gen);
    ZeroMap zero;
    zero.initialise(VRect(VPoint2D(100, 100, true), 300, 300, 0.0));
    zero.add_estimate(truth[1].x, truth[1].y, 2.0);
    zero.add_estimate(truth[1].x + 20, truth[1].y, 2.0);
    std::vector<VConfidenceMapBase*> list = visiontest::raw_maps(maps);
    // A control run: the same list gives four points before the swap, so the empty results below
    // are due to the zero map alone.
    ASSERT_EQ(chain->fit(list).inq_no_points(), 4u);
    // Only the pointer in the list is replaced; maps still owns the original map of point 1.
    list[1] = &zero;
    Messages m;
    EXPECT_EQ(chain->fit(list).inq_no_points(), 0u);
    EXPECT_EQ(triangulate->fit(list).inq_no_points(), 0u);
}

// Every fit iteration prints its two values with six decimals to standard
// output: the independent choice's log-probability, then the MAP's.
TEST(VShapeChainTest, EachIterationPrintsItsLine)
{
    std::unique_ptr<VShapeChain> prior = visiontest::trained_on_zeros<VShapeChain>(60, 4);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    prior->no_shape_fit_iterations = 1;
    const VPoint2DVec truth = visiontest::scaled_digit_shapes(0, 400, 1, 4)[0];
    VPseudoRandGen gen(12);
    const visiontest::BumpMaps maps = visiontest::decoy_maps(truth, 2.0, true, 15.0, &gen);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QDir(dir.path()).filePath("out.txt").toUtf8();
    // Text already buffered has to leave for the real standard output first, or it would end up in
    // the captured file and upset the line count.
    std::fflush(stdout);
    // Keeps a second descriptor for the real standard output, without which it could not be
    // restored after the redirection.
    const int saved = dup(1);
    const int file = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Checked before the redirection, while a failure message can still reach the real output.
    ASSERT_GE(file, 0);
    dup2(file, 1);
    // No assertion may stand between the two dup2 calls, since its message would be written to the
    // file; the result is checked after the output is restored.
    const VPoint2DVec fitted = prior->fit(visiontest::raw_maps(maps));
    // The printed line may still be in the C library's buffer. Flushing before the descriptor is
    // switched back sends it to the file instead of the terminal.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(file);
    ASSERT_EQ(fitted.inq_no_points(), 4u);
    // The same similarity as in the only iteration of this fit, made from the map maxima and the
    // mean shape.
    const VTransform2DSim T(
        [&] {
            VPoint2DVec top;
            for (const auto& m : maps)
                top.push_back(m->inq_max_position());
            return top;
        }(),
        prior->inq_mean_shape());
    // These are the terms left by the fit above, one array per point with an entry per estimate.
    const std::vector<VArray> unary = prior->inq_unary_terms();
    double after = 0;
    for (unsigned int k = 0; k < 4; ++k) {
        // The fit returns positions, not indices, so the chosen index is recovered by exact
        // comparison of both coordinates. The start value 0 would also stand if nothing matched.
        unsigned int s = 0;
        for (unsigned int e = 0; e < maps[k]->inq_no_estimates(); ++e)
            if (maps[k]->inq_estimate_position(e).x == fitted[k].x && maps[k]->inq_estimate_position(e).y == fitted[k].y)
                s = e;
        after += unary[k].inq_data_ptr()[s];
    }
    const std::vector<VArray> pair = prior->inq_pairwise_terms(T);
    ASSERT_EQ(pair.size(), 3u);
    QFile f(QString::fromUtf8(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    double before_printed = 0, after_printed = 0;
    // Reading the numbers alone is lenient, as sscanf would also take a value printed with fewer
    // decimals.
    ASSERT_EQ(std::sscanf(text.constData(), "Log prob before = %lf, after = %lf\n", &before_printed, &after_printed), 2)
        << text.constData();
    EXPECT_EQ(text.count('\n'), 1);
    char expected[128];
    // Printing the parsed values again and comparing the full text settles the format: a line with
    // -1.5 would parse, but it is rebuilt as -1.500000 and the strings differ.
    std::snprintf(expected, sizeof(expected), "Log prob before = %f, after = %f\n", before_printed, after_printed);
    EXPECT_EQ(std::string(text.constData()), std::string(expected));
    // The MAP maximises over all assignments, including the independent choice, so it cannot score
    // lower. Each printed value may be off by half a unit in the sixth decimal, which together
    // gives the 1e-6.
    EXPECT_GE(after_printed, before_printed - 1e-6);
    // The unary part alone of the MAP's value is below the printed total,
    // which adds the pair terms (logs of normalised rows, at most 0).
    EXPECT_LE(after_printed, after + 1e-6);
}

// A second iteration that does not raise the value ends the fit with the
// first iteration's points: two lines printed of five allowed, and the
// points of a one-iteration fit.
TEST(VShapeChainTest, AnIterationWithoutGainEndsTheFit)
{
    std::unique_ptr<VShapeChain> prior = visiontest::trained_on_zeros<VShapeChain>(60, 4);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    const VPoint2DVec truth = visiontest::scaled_digit_shapes(0, 400, 1, 4)[0];
    VPseudoRandGen gen(12);
    const visiontest::BumpMaps maps = visiontest::decoy_maps(truth, 2.0, true, 15.0, &gen);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Runs one fit with the given iteration limit while standard output goes to a file, stores the
    // points through the pointer and returns the number of lines printed. It returns -1 if the
    // file cannot be read, which matches neither expected count. It also changes the shared
    // prior's iteration limit.
    const auto printed_lines = [&](int iterations, VPoint2DVec* fitted) {
        prior->no_shape_fit_iterations = iterations;
        const QByteArray path = QDir(dir.path()).filePath("out.txt").toUtf8();
        std::fflush(stdout);
        const int saved = dup(1);
        // Both runs use the same path, so the file is emptied each time and the second count does
        // not include the first run's line.
        const int file = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 1);
        *fitted = prior->fit(visiontest::raw_maps(maps));
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(file);
        QFile f(QString::fromUtf8(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : -1;
    };
    VPoint2DVec one, five;
    EXPECT_EQ(printed_lines(1, &one), 1);
    // Two lines mean that the second iteration was computed and printed before it was found to
    // bring no gain; the remaining three did not run.
    EXPECT_EQ(printed_lines(5, &five), 2);
    ASSERT_EQ(one.inq_no_points(), 4u);
    ASSERT_EQ(five.inq_no_points(), 4u);
    // Equality with the one-iteration fit shows that the points kept are those of the first
    // iteration, since a result is replaced only when the value rises.
    for (unsigned int i = 0; i < 4; ++i) {
        EXPECT_EQ(one[i].x, five[i].x);
        EXPECT_EQ(one[i].y, five[i].y);
    }
}

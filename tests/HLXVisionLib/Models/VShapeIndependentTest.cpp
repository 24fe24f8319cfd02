/*
 * Exercises a trained shape prior end to end: training, completing partial shapes, fitting to
 * confidence maps, local refinement, and saving and reading back. Numeric references come from
 * Python scripts run as child processes, with numbers passed as lines of text and read back in a
 * fixed order. A shape of N points is handled as 2N coordinates, x before y, with one Gaussian per
 * coordinate. Fitting leaves state behind in the prior, its maps and its cost, so the order of fit
 * and fit_from calls matters. Refusals are judged by an empty result together with the warnings
 * that a Messages object collects in its scope.
 */
#include "HLXVisionLib/Models/VShapeIndependent.h"

#include "HLXVisionLib/Features/VProcrustes.h"
#include "HLXVisionLib/Models/VShapeFactor.h"
#include "HLXVisionLib/Models/VShapeNone.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Models/ShapePriorTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

// The point models are scipy's normal fits of the aligned rows; their log
// densities scipy.stats.norm.logpdf's.
TEST(VShapeIndependentTest, PointModelsAgreeWithScipyNormalFits)
{
    // Fewer than the 200 shapes asked for may come back. From 150 up the test runs, because the
    // reference is computed from the same shapes and does not depend on their exact number.
    const std::vector<VPoint2DVec> shapes = visiontest::scaled_digit_shapes(0, 0, 200);
    KYTEST_REQUIRE(!(shapes.size() < 150u), "digits.png (opencv-doc) is not installed");
    const VArray X = visiontest::shape_matrix(shapes);
    VShapeIndependent prior;
    ASSERT_TRUE(prior.train(X));
    EXPECT_EQ(prior.no_points, 16);
    ASSERT_EQ(prior.inq_point_models().size(), 32u);
    // The prior aligns its training shapes internally, so a separate Procrustes object trained on
    // the same matrix supplies the aligned rows for the reference. The comparison holds only if
    // both alignments agree, so a change to the alignment inside train shows up here as wrong
    // means and variances.
    VProcrustes p;
    p.train(X);
    const VArray A = p.align(X);
    ASSERT_EQ(A.inq_no_rows(), 32u);
    const VPoint2DVec mean = prior.inq_mean_positions();
    ASSERT_EQ(mean.inq_no_points(), 16u);
    // Models are interleaved by point: point i has its x model at 2i and its y model at 2i + 1.
    // Point 5 therefore reads models 10 and 11. Exact equality is right here because the mean
    // position is the stored mean, not a second computation.
    EXPECT_EQ(mean[5].x, prior.inq_point_models()[10].inq_mean());
    EXPECT_EQ(mean[5].y, prior.inq_point_models()[11].inq_mean());

    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with scipy");
    std::ostringstream input;
    input << std::setprecision(17);
    const unsigned int M = A.inq_no_cols();
    for (unsigned int r = 0; r < 32; ++r)
        input << visiontest::numbers_text(
            std::vector<double>(A.inq_data_ptr() + r * M, A.inq_data_ptr() + (r + 1) * M));
    const std::vector<double> probes = {-0.4, -0.05, 0.0, 0.13, 0.37};
    input << visiontest::numbers_text(probes);
    // norm.fit is the maximum-likelihood fit, which divides by the number of values N and not by N
    // - 1. For the values 1 and 3 it gives mean 2 and variance 1, where the unbiased estimate
    // would be 2. Each output line holds the mean, the squared deviation and then five log
    // densities.
    const char* script = R"(
import sys, numpy as np
from scipy.stats import norm
lines = sys.stdin.read().strip().split('\n')
rows = [np.array(l.split(), float) for l in lines[:32]]
probes = np.array(lines[32].split(), float)
for r in rows:
    mu, sd = norm.fit(r)
    print('%.17g %.17g %s' % (mu, sd * sd, ' '.join('%.17g' % v for v in norm.logpdf(probes, mu, sd))))
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(input.str()));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream out(r.out);
    for (unsigned int k = 0; k < 32; ++k) {
        double mu = 0, var = 0;
        out >> mu >> var;
        const VProbModelGauss& g = prior.inq_point_models()[k];
        EXPECT_NEAR(g.inq_mean(), mu, 1e-12) << k;
        // The tolerance is scaled by the variance itself. The variances of aligned coordinates can
        // be small, and a fixed tolerance could then hide a large relative error.
        EXPECT_NEAR(g.inq_variance(), var, 1e-12 * var) << k;
        for (const double x : probes) {
            double lp = 0;
            out >> lp;
            EXPECT_NEAR(g.inq_log_prob(x), lp, 1e-10) << k << " at " << x;
        }
    }
    // A failed read leaves the stream failed, so one check after the loop catches output that was
    // short or not numeric anywhere along the way.
    ASSERT_FALSE(out.fail());
}

// A second training replaces the models of the first; refused arrays
// keep them.
TEST(VShapeIndependentTest, RetrainingReplacesTheModels)
{
    const std::vector<VPoint2DVec> sixteen = visiontest::scaled_digit_shapes(0, 0, 60, 16);
    const std::vector<VPoint2DVec> five = visiontest::scaled_digit_shapes(0, 0, 60, 5);
    KYTEST_REQUIRE(!(sixteen.size() < 20u), "digits.png (opencv-doc) is not installed");
    VShapeIndependent prior;
    ASSERT_TRUE(prior.train(sixteen));
    ASSERT_TRUE(prior.train(five));
    EXPECT_EQ(prior.inq_point_models().size(), 10u);
    EXPECT_EQ(prior.inq_mean_positions().inq_no_points(), 5u);
    // This prior has never seen the sixteen-point shapes. Equal means therefore show that nothing
    // of the first training leaks into the second, which the count of 10 models alone would not
    // prove.
    VShapeIndependent fresh;
    ASSERT_TRUE(fresh.train(five));
    for (size_t k = 0; k < 10; ++k)
        EXPECT_EQ(prior.inq_point_models()[k].inq_mean(), fresh.inq_point_models()[k].inq_mean());
    EXPECT_FALSE(prior.train(VArray()));
    {
        Messages m;
        // Seven rows cannot be split into x and y pairs, so the array is refused with one warning.
        // The checks that follow expect the five-point model still in place, so train must not
        // clear the old models before it has accepted the data.
        EXPECT_FALSE(prior.train(VArray(7, 20)));
        EXPECT_EQ(m.count(), 1u);
    }
    EXPECT_EQ(prior.inq_point_models().size(), 10u);
    EXPECT_EQ(prior.no_points, 5);
    // One-point shapes: one mean position; no models, no mean positions.
    ASSERT_TRUE(prior.train(visiontest::scaled_digit_shapes(0, 0, 30, 1)));
    EXPECT_EQ(prior.inq_mean_positions().inq_no_points(), 1u);
    EXPECT_EQ(VShapeIndependent().inq_mean_positions().inq_no_points(), 0u);
}

// Completion of partial shapes against numpy: the least-squares similarity
// of the set points onto the mean (Umeyama) and the pair similarity,
// inverted and applied to the mean points.
TEST(VShapeIndependentTest, PredictionsMatchNumpySimilarities)
{
    const std::unique_ptr<VShapeIndependent> prior = visiontest::trained_on_zeros<VShapeIndependent>(150, 16);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    const VPoint2DVec truth = visiontest::scaled_digit_shapes(0, 300, 1)[0];
    {
        Messages m;
        // With every point set there is nothing to complete, and the shape must come back bit for
        // bit and without a warning, not passed through the similarity and its rounding.
        const VPoint2DVec same = prior->predict(truth);
        ASSERT_EQ(same.inq_no_points(), 16u);
        for (unsigned int i = 0; i < 16; ++i) {
            EXPECT_EQ(same[i].x, truth[i].x);
            EXPECT_EQ(same[i].y, truth[i].y);
        }
        EXPECT_EQ(m.count(), 0u);
    }
    VPoint2DVec partial = truth;
    // Clears points 0, 3, 6, 9, 12 and 15 and leaves ten known. Only the flag changes; the
    // coordinates stay in place, so a predict that ignored the flag would return the true points
    // and fail against the script.
    for (unsigned int i = 0; i < 16; i += 3)
        partial[i].set_flag = false;
    const VPoint2DVec full = prior->predict(partial);
    // The pair overload takes its similarity from points 2 and 9 alone and replaces the other
    // points, although they are set in truth. The two chosen points are kept exactly.
    const VPoint2DVec pair = prior->predict(truth, 2, 9);
    ASSERT_EQ(full.inq_no_points(), 16u);
    ASSERT_EQ(pair.inq_no_points(), 16u);
    EXPECT_EQ(pair[2].x, truth[2].x);
    EXPECT_EQ(pair[9].y, truth[9].y);

    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy");
    std::vector<double> mean, shape;
    const VPoint2DVec mean_points = prior->inq_mean_positions();
    for (unsigned int i = 0; i < mean_points.inq_no_points(); ++i) {
        mean.push_back(mean_points[i].x);
        mean.push_back(mean_points[i].y);
    }
    for (unsigned int i = 0; i < 16; ++i) {
        shape.push_back(partial[i].x);
        shape.push_back(partial[i].y);
        shape.push_back(partial[i].inq_is_set() ? 1 : 0);
    }
    // Both similarities map the shape onto the mean, so missing points need the inverse, R^T (m -
    // t) / s. The determinant test keeps R a rotation, never a reflection. For the pair, take mean
    // points 0 and 1 and shape points 10 and 30 on one axis: a = 1 / 20 = 0.05 and b = -0.5, so a
    // mean point at 0.5 goes back to (0.5 + 0.5) / 0.05 = 20, the midpoint.
    const char* script = R"(
import sys, numpy as np
lines = sys.stdin.read().strip().split('\n')
m = np.array(lines[0].split(), float).reshape(-1, 2)
v = np.array(lines[1].split(), float).reshape(-1, 3)
truth = np.array(lines[2].split(), float).reshape(-1, 2)
def umeyama(src, dst):
    ms, md = src.mean(0), dst.mean(0)
    a, b = src - ms, dst - md
    U, S, Vt = np.linalg.svd(b.T @ a / len(src))
    D = np.eye(2)
    if np.linalg.det(U) * np.linalg.det(Vt) < 0: D[1, 1] = -1
    R = U @ D @ Vt
    s = np.trace(np.diag(S) @ D) / (a ** 2).sum(1).mean()
    return s, R, md - s * R @ ms
def back(s, R, t, p):
    return (R.T @ (p - t).T).T / s
known = v[:, 2] == 1
s, R, t = umeyama(v[known, :2], m[known])
out = v[:, :2].copy()
out[~known] = back(s, R, t, m[~known])
print(' '.join('%.17g' % z for z in out.reshape(-1)))
# the pair (2, 9): a complex ratio fixes scale and angle
z = lambda p: p[0] + 1j * p[1]
a = (z(m[9]) - z(m[2])) / (z(truth[9]) - z(truth[2]))
b = z(m[2]) - a * z(truth[2])
q = (m[:, 0] + 1j * m[:, 1] - b) / a
out = np.stack([q.real, q.imag], 1)
out[[2, 9]] = truth[[2, 9]]
print(' '.join('%.17g' % z for z in out.reshape(-1)))
)";
    std::vector<double> t;
    for (unsigned int i = 0; i < 16; ++i) {
        t.push_back(truth[i].x);
        t.push_back(truth[i].y);
    }
    const std::string input = visiontest::numbers_text(mean) + visiontest::numbers_text(shape) +
                              visiontest::numbers_text(t);
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(input));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream out(r.out);
    // The script prints the least-squares completion first and the pair completion second, and
    // this list must keep that order. Completed points must also come back flagged as set,
    // whatever their flag was in the input.
    for (const VPoint2DVec* mine : {&full, &pair})
        for (unsigned int i = 0; i < 16; ++i) {
            double x = 0, y = 0;
            out >> x >> y;
            EXPECT_NEAR((*mine)[i].x, x, 1e-9) << i;
            EXPECT_NEAR((*mine)[i].y, y, 1e-9) << i;
            EXPECT_TRUE((*mine)[i].inq_is_set());
        }
    ASSERT_FALSE(out.fail());
}

TEST(VShapeIndependentTest, OtherLengthsAndTooFewMapsAreRefused)
{
    const std::unique_ptr<VShapeIndependent> prior = visiontest::trained_on_zeros<VShapeIndependent>(60, 5);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    const VPoint2DVec truth = visiontest::scaled_digit_shapes(0, 400, 1, 5)[0];
    VPseudoRandGen gen(3);
    // The maps are held by smart pointers in this object, and the list taken from it next holds
    // only bare pointers. It must therefore outlive every fit that uses the list.
    const visiontest::BumpMaps maps = visiontest::decoy_maps(truth, 3.0, false, 0, &gen);
    std::vector<VConfidenceMapBase*> list = visiontest::raw_maps(maps);
    const std::string too_few = "VShapeIndependent::fit -- need at least two confidence maps to fit\n";
    const std::string per_point = "VShapeIndependent::fit -- need one confidence map per model point\n";
    // The minimum of two maps is tested before the match with the model's five points, so lists of
    // none and one get the first warning although their lengths are wrong too. The last case has
    // the right length but a null entry, which counts as a missing map.
    const struct {
        std::vector<VConfidenceMapBase*> maps;
        std::string warning;
    } refused[] = {
        {{}, too_few},
        {{list[0]}, too_few},
        {{list[0], list[1], list[2], list[3]}, per_point},
        {{list[0], list[1], list[2], list[3], list[4], list[0]}, per_point},
        {{list[0], nullptr, list[2], list[3], list[4]}, per_point},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.maps.size());
        Messages m;
        EXPECT_EQ(prior->fit(c.maps).inq_no_points(), 0u);
        EXPECT_EQ(m.texts(), std::vector<std::string>{c.warning});
    }
    // Lengths on both sides of the model's five points, plus the empty shape. The index wraps, so
    // the sixth point of the longest shape is point 0 again. Both predict overloads must refuse,
    // which makes two warnings per length.
    for (const int n : {0, 4, 6}) {
        SCOPED_TRACE(n);
        VPoint2DVec wrong;
        for (int i = 0; i < n; ++i)
            wrong.push_back(truth[static_cast<unsigned int>(i % 5)]);
        Messages m;
        EXPECT_EQ(prior->predict(wrong).inq_no_points(), 0u);
        EXPECT_EQ(prior->predict(wrong, 0, 1).inq_no_points(), 0u);
        EXPECT_EQ(m.count(), 2u);
        EXPECT_TRUE(m.has("VShapeIndependent::predict -- the partial shape must hold one point per model point\n"));
    }
    // An untrained prior refuses every shape and map list.
    VShapeIndependent untrained;
    Messages m;
    EXPECT_EQ(untrained.predict(truth).inq_no_points(), 0u);
    EXPECT_EQ(untrained.fit(list).inq_no_points(), 0u);
    EXPECT_EQ(m.count(), 2u);
}

// One local optimisation over the last fit's maps: from a shape near the
// truth on clean maps it ends within a pixel of the truth (the bumps'
// centres), gives the same answer twice, and a second run from its end
// finds no higher cost; a left-out point is completed first. Before a fit,
// after a refused one or from a start of another length it warns and gives
// an empty list; the fit's cost is 1e20 until a fit has run.
TEST(VShapeIndependentTest, LocalFitFromAStartAndTheFitCost)
{
    std::unique_ptr<VShapeIndependent> prior = visiontest::trained_on_zeros<VShapeIndependent>(100, 5);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    const VPoint2DVec truth = visiontest::scaled_digit_shapes(0, 420, 1, 5)[0];
    VPseudoRandGen gen(5);
    const visiontest::BumpMaps maps = visiontest::decoy_maps(truth, 3.0, false, 0, &gen);
    const std::string no_maps = "VShapeIndependent::fit_from -- there are no maps of a fit to optimise on\n";
    {
        Messages m;
        // An arbitrary starting value: a refused fit_from must leave the caller's cost untouched,
        // so 7 has to survive the call.
        double cost = 7;
        EXPECT_EQ(prior->fit_from(truth, &cost).inq_no_points(), 0u);
        EXPECT_EQ(cost, 7);
        EXPECT_EQ(prior->inq_fit_cost(), 1e20);
        EXPECT_EQ(m.texts(), std::vector<std::string>{no_maps});
    }
    const VPoint2DVec fitted = prior->fit(visiontest::raw_maps(maps));
    ASSERT_EQ(fitted.inq_no_points(), 5u);
    EXPECT_LT(prior->inq_fit_cost(), 1e20);
    VPoint2DVec moved = truth;
    // The shift (0.8, -0.6) has length sqrt(0.64 + 0.36) = 1, so every point starts one pixel from
    // the truth. The later limit of less than 1.0 thus demands that the optimiser bring each point
    // closer; returning the start unchanged should not pass.
    for (unsigned int i = 0; i < 5; ++i)
        moved[i] = VPoint2D(truth[i].x + 0.8, truth[i].y - 0.6, true);
    double start_cost = 0, cost = 0;
    ASSERT_EQ(prior->fit_from(moved, &start_cost).inq_no_points(), 5u);
    const VPoint2DVec local = prior->fit_from(moved, &cost);
    ASSERT_EQ(local.inq_no_points(), 5u);
    EXPECT_EQ(cost, start_cost);
    for (unsigned int i = 0; i < 5; ++i) {
        EXPECT_TRUE(local[i].inq_is_set());
        EXPECT_LT(std::hypot(local[i].x - truth[i].x, local[i].y - truth[i].y), 1.0) << i;
    }
    double again = 0;
    prior->fit_from(local, &again);
    EXPECT_LE(again, cost + 1e-9);
    // A start with a point left out: that point is completed by the model.
    VPoint2DVec partial = moved;
    partial[2].set_flag = false;
    const VPoint2DVec completed = prior->fit_from(partial, nullptr);
    ASSERT_EQ(completed.inq_no_points(), 5u);
    EXPECT_TRUE(completed[2].inq_is_set());
    {
        // The start is completed through predict before optimising, so a start of the wrong length
        // is reported with predict's warning, and only once. Callers that match on the text will
        // not find fit_from in it.
        Messages m;
        VPoint2DVec four;
        for (unsigned int i = 0; i < 4; ++i)
            four.push_back(truth[i]);
        EXPECT_EQ(prior->fit_from(four, nullptr).inq_no_points(), 0u);
        EXPECT_EQ(m.texts(),
                  std::vector<std::string>{"VShapeIndependent::predict -- the partial shape must hold one point per model point\n"});
    }
    {
        Messages m;
        // A refused fit also discards the maps and cost of the earlier successful one. The cost
        // goes back to 1e20, and the next fit_from finds no maps. Two warnings result, the refused
        // fit's first, so index 1 is the one from fit_from.
        EXPECT_EQ(prior->fit(std::vector<VConfidenceMapBase*>{maps[0].get()}).inq_no_points(), 0u);
        EXPECT_EQ(prior->inq_fit_cost(), 1e20);
        EXPECT_EQ(prior->fit_from(truth, nullptr).inq_no_points(), 0u);
        ASSERT_EQ(m.count(), 2u);
        EXPECT_EQ(m.texts()[1], no_maps);
    }
}

// Held-out shapes on maps with decoys and an empty map (point 3): the
// points with evidence land within 1.5 px of the truth on average, and the
// point without comes out where the model's own completion of the other
// points puts it, at least halfway from the map's maximum; the maps'
// maxima alone (the empty prior) are far off. The fixed 500 iterations of
// numerical-gradient L-BFGS per start do not carry the unsupported point
// all the way: the similarity's scale and the point positions differ in
// scale by orders of magnitude. The multi-start fit ends no worse than one
// local optimisation started at the true shape (its cost at most 0.05
// above; the minima the starts from all maxima and from pairs of them stop
// in lie 0.7 to 8 above it on these shapes).
TEST(VShapeIndependentTest, FitsHeldOutShapesWhereTheEmptyPriorDoesNot)
{
    const std::unique_ptr<VShapeIndependent> prior = visiontest::trained_on_zeros<VShapeIndependent>(300, 8);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    const std::vector<VPoint2DVec> held = visiontest::scaled_digit_shapes(0, 400, 4, 8);
    ASSERT_EQ(held.size(), 4u);
    VPseudoRandGen gen(17);
    VShapeNone none;
    double with_evidence = 0, maxima = 0;
    for (const VPoint2DVec& truth : held) {
        const visiontest::BumpMaps maps = visiontest::held_out_maps_with_gaps(truth, &gen);
        Messages m;
        const VPoint2DVec fitted = prior->fit(visiontest::raw_maps(maps));
        ASSERT_EQ(fitted.inq_no_points(), 8u);
        const double found = prior->inq_fit_cost();
        double from_truth = 0;
        ASSERT_EQ(prior->fit_from(truth, &from_truth).inq_no_points(), 8u);
        EXPECT_LE(found, from_truth + 0.05);
        double e = 0;
        for (unsigned int i = 0; i < 8; ++i) {
            EXPECT_TRUE(fitted[i].inq_is_set());
            // Point 3 has no evidence in its map and is judged separately below, so the sum covers
            // the other seven points and is divided by 7.
            if (i != 3)
                e += std::hypot(fitted[i].x - truth[i].x, fitted[i].y - truth[i].y);
        }
        with_evidence += e / 7;
        VPoint2DVec partial = truth;
        partial[3].set_flag = false;
        const VPoint2DVec completed = prior->predict(partial);
        ASSERT_EQ(completed.inq_no_points(), 8u);
        const VPoint2DVec top = none.fit(visiontest::raw_maps(maps));
        // Distances are measured from the model's completion, not from the truth. If the maximum
        // of the empty map lies 20 px from the completed point, the fitted point must end less
        // than 10 px from it.
        EXPECT_LT(std::hypot(fitted[3].x - completed[3].x, fitted[3].y - completed[3].y),
                  0.5 * std::hypot(top[3].x - completed[3].x, top[3].y - completed[3].y));
        maxima += visiontest::mean_point_error(top, truth);
        // Finding the text at position 0 makes this a prefix test. The minimiser may report that
        // it stopped, any number of times, but no other warning is accepted.
        for (const std::string& t : m.texts())
            EXPECT_EQ(t.rfind("VOptNonLin::optimise -- the minimiser stopped", 0), 0u) << t;
    }
    // The limits apply to the averages over the four shapes, so a single shape may exceed 1.5 px
    // if the others make up for it.
    EXPECT_LT(with_evidence / held.size(), 1.5);
    EXPECT_GT(maxima / held.size(), 5.0);
}

TEST(VShapeIndependentTest, SettingsCopiesAndComponentRoundTrip)
{
    std::unique_ptr<VShapeIndependent> prior = visiontest::trained_on_zeros<VShapeIndependent>(100, 5);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    prior->shape_data_ratio = 0.7;
    {
        VShapeIndependent to;
        Messages m;
        to.copy_config(prior.get());
        EXPECT_EQ(to.shape_data_ratio, 0.7);
        EXPECT_EQ(m.count(), 0u);
        VShapeFactor factor;
        // The casts give the null pointer and the factor prior one common type, which the braced
        // list needs. Both must be refused with the same warning and leave the ratio at its
        // default of 1.0, which is also why the test sets 0.7: a lost setting would show.
        for (VShapeBase* other : {static_cast<VShapeBase*>(nullptr), static_cast<VShapeBase*>(&factor)}) {
            VShapeIndependent fresh;
            Messages w;
            fresh.copy_config(other);
            EXPECT_EQ(w.texts(), std::vector<std::string>{"VShapeIndependent::copy_config -- the pointer is not valid\n"});
            EXPECT_EQ(fresh.shape_data_ratio, 1.0);
        }
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Messages m;
    const std::shared_ptr<VShapeBase> read = visiontest::component_round_trip(*prior, dir.path(), "prior.xml");
    // The reader returns a base pointer, and the cast gives null if it built another kind of
    // prior. That must be ruled out before the members are read.
    const auto back = std::dynamic_pointer_cast<VShapeIndependent>(read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(m.count(), 0u);
    EXPECT_EQ(back->shape_data_ratio, 0.7);
    EXPECT_EQ(back->no_points, 5);
    ASSERT_EQ(back->inq_point_models().size(), 10u);
    for (size_t k = 0; k < 10; ++k) {
        // Means and variances are compared exactly, so the saved file must keep enough digits to
        // restore each double unchanged.
        EXPECT_EQ(back->inq_point_models()[k].inq_mean(), prior->inq_point_models()[k].inq_mean());
        EXPECT_EQ(back->inq_point_models()[k].inq_variance(), prior->inq_point_models()[k].inq_variance());
    }
    const VPoint2DVec truth = visiontest::scaled_digit_shapes(0, 410, 1, 5)[0];
    VPoint2DVec partial = truth;
    partial[1].set_flag = false;
    const VPoint2DVec p1 = prior->predict(partial), p2 = back->predict(partial);
    VPseudoRandGen gen(2);
    const visiontest::BumpMaps maps = visiontest::decoy_maps(truth, 3.0, true, 30.0, &gen);
    // Both priors fit the same map objects, so any difference in the results must come from what
    // was saved and read, not from the generated maps.
    const VPoint2DVec f1 = prior->fit(visiontest::raw_maps(maps)), f2 = back->fit(visiontest::raw_maps(maps));
    visiontest::expect_same_results(p1, p2, f1, f2, 5);
}

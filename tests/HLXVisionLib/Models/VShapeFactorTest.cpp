/*
 * Checks a factor-analysis shape prior through training, prediction, fitting to confidence maps,
 * settings and storage. Outside references judge the numbers: sklearn for the likelihood, numpy
 * for the conditional mean and central differences for the gradients. Priors are trained on the
 * first outlines of digit 0 and tested on outlines from index 300 upwards. A fit reads one map per
 * model point and starts from several random runs, so fits that must agree exactly are preceded by
 * the same VSRand seed. GradientProbe derives from the prior to reach the cost function that the
 * minimiser sees.
 */
#include "HLXVisionLib/Models/VShapeFactor.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Features/VProcrustes.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VShapeNone.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Features/DigitShapes.h"
#include "tests/HLXVisionLib/Models/GaussianBumpConfidenceMap.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::GaussianBumpConfidenceMap;
using visiontest::Messages;

namespace {

// Shapes of digit 0 moved to their cell's origin and scaled by 8, so that
// a shape spans about 100 pixels.
std::vector<VPoint2DVec> scaled_digits(int digit, int first, int count, int points = 16)
{
    std::vector<VPoint2DVec> out;
    for (const std::vector<VPoint2D>& s : visiontest::digit_shapes(digit, first, count, points)) {
        const int cell = first + static_cast<int>(out.size());
        (void)cell;
        // The smallest cell corner over the whole outline is used for all its points, so an
        // outline that crosses a cell border keeps its proportions. With points at x = 38 and 41
        // the corners are 20 and 40; 20 wins, and the points land at 164 and 188.
        double minx = 1e30, miny = 1e30;
        for (const VPoint2D& p : s) {
            minx = std::min(minx, std::floor(p.x / 20) * 20);
            miny = std::min(miny, std::floor(p.y / 20) * 20);
        }
        VPoint2DVec v;
        for (const VPoint2D& p : s)
            v.push_back(VPoint2D(8 * (p.x - minx) + 20, 8 * (p.y - miny) + 20, true));
        out.push_back(v);
    }
    return out;
}

// Builds one column per shape, with x and y of a point in neighbouring rows, stored row by row.
// With 200 shapes, the y of point 3 in shape 5 sits at 7 * 200 + 5 = 1405. The list must not be
// empty, and no shape may have fewer points than the first, whose length sets the row count.
VArray data_matrix(const std::vector<VPoint2DVec>& shapes)
{
    const unsigned int n = shapes[0].inq_no_points(), m = static_cast<unsigned int>(shapes.size());
    VArray X(2 * n, m);
    for (unsigned int c = 0; c < m; ++c)
        for (unsigned int i = 0; i < n; ++i) {
            X.inq_data_ptr()[(2 * i) * m + c] = shapes[c][i].x;
            X.inq_data_ptr()[(2 * i + 1) * m + c] = shapes[c][i].y;
        }
    return X;
}

// Puts the whole array on one line, row by row, so a matrix loses its shape and the script has to
// restore it. An empty array yields no line break either, which would shift the lines that follow.
std::string column_text(const VArray& a)
{
    std::ostringstream s;
    s << std::setprecision(17);
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        s << a.inq_data_ptr()[i] << (i + 1 < a.inq_no_elements() ? " " : "\n");
    return s.str();
}

// A factor prior of digit 0 trained on the first shapes.
std::unique_ptr<VShapeFactor> trained_prior(int shapes, int iterations, int points = 16, int factors = 3)
{
    // Seeding here makes the trained model independent of the random numbers drawn before the
    // call. It also fixes the generator's state afterwards, so tests set their own seed before a
    // fit.
    VSRand(4711);
    auto prior = std::make_unique<VShapeFactor>();
    // The factor count must be in place before train, which checks it against the number of rows
    // and sizes the model by it.
    prior->no_factors = factors;
    prior->no_factor_analyser_iterations = iterations;
    const std::vector<VPoint2DVec> train = scaled_digits(0, 0, shapes, points);
    // Too few outlines and a refused training both give null, so a test needs only one check
    // before it uses the prior.
    if (train.size() < 20u)
        return nullptr;
    if (!prior->train(train))
        return nullptr;
    return prior;
}

// One map per point: a bump of spread sigma at the truth and, when decoys
// is set, two bumps of spread 2.5 placed distance away in random
// directions (the truth, added first, stays the map's maximum), except in
// the maps of points 3 and 11, which hold nothing but the floor: their
// maximum is the map rectangle's centre, far from the shape.
std::vector<std::unique_ptr<GaussianBumpConfidenceMap>> maps_for(const VPoint2DVec& truth, double sigma, bool decoys,
                                                                 double distance, VPseudoRandGen* gen)
{
    std::vector<std::unique_ptr<GaussianBumpConfidenceMap>> maps;
    for (unsigned int i = 0; i < truth.inq_no_points(); ++i) {
        auto m = std::make_unique<GaussianBumpConfidenceMap>();
        m->initialise(VRect(VPoint2D(300, 300, true), 200, 200, 0.0));
        // The map is still added before moving on, so that map i keeps belonging to point i.
        if (decoys && i % 8 == 3) {
            maps.push_back(std::move(m));
            continue;
        }
        m->add_estimate(truth[i].x, truth[i].y, sigma);
        // The generator is touched only with decoys, so calls without them draw nothing from it.
        // The second direction is 2 radians from the first, which keeps the two decoys about 1.7
        // times the distance apart.
        if (decoys) {
            const double a = 2 * M_PI * gen->uniform();
            for (const double b : {a, a + 2.0})
                m->add_estimate(truth[i].x + distance * std::cos(b), truth[i].y + distance * std::sin(b), 2.5);
        }
        maps.push_back(std::move(m));
    }
    return maps;
}

// Hands out plain pointers while the unique pointers keep ownership, so the maps must stay alive
// as long as the prior may read them.
std::vector<VConfidenceMapBase*> raw(const std::vector<std::unique_ptr<GaussianBumpConfidenceMap>>& maps)
{
    std::vector<VConfidenceMapBase*> out;
    for (const auto& m : maps)
        out.push_back(m.get());
    return out;
}

// Averages the point-to-point distances over the length of a, so b needs at least as many points.
// An empty a would give 0 / 0, a NaN, which is why callers assert the length first.
double mean_error(const VPoint2DVec& a, const VPoint2DVec& b)
{
    double e = 0;
    for (unsigned int i = 0; i < a.inq_no_points(); ++i)
        e += std::hypot(a[i].x - b[i].x, a[i].y - b[i].y);
    return e / a.inq_no_points();
}

// Exposes the optimiser's evaluation: the cost and the gradient handed to
// the minimiser at the registered members' values.
class GradientProbe : public VShapeFactor
{
public:
    // Registers the parameters of one local fit of the mode and allocates
    // the variables (one minimiser iteration), then puts the members back.
    void prepare(const std::vector<VConfidenceMapBase*>& list, const VPoint2DVec& start)
    {
        // The prior keeps the list for later evaluations, so the maps must outlive the calls to
        // cost_and_gradient as well as this one.
        maps = list;
        const VPoint2DVec shape = predict(start);
        initialise(1, -1);
        fd_step = 1e-10;
        if (constrain_to_subspace_flag) {
            hidden_similarity = similarity;
            // The hidden factors live in the model's frame: the shape first goes through the
            // similarity, is then flattened to x, y pairs and only after that projected.
            hidden_factors = factor_analyser.inq_hidden(VPoint2D::point_vector_to_xy_vector(
                *similarity.apply(shape).inq_p_points()));
            // The optimiser writes to the registered members, so the starting values are saved
            // here and put back after its single iteration.
            const VTransform2DSim s0 = hidden_similarity;
            const VArray z0 = hidden_factors;
            // The similarity is registered before the factors, which puts its four values at the
            // front of the variable vector and the three factors behind them. The test relies on
            // this when it shifts the first two variables.
            add_parameter(&hidden_similarity);
            add_parameter(&hidden_factors, 0.0);
            optimise();
            hidden_similarity = s0;
            hidden_factors = z0;
        } else {
            // In this mode the points themselves are variables, giving 4 + 2 * 16 = 36 values
            // against 4 + 3 = 7 in the hidden mode.
            observed_points = shape;
            const VTransform2DSim s0 = similarity;
            add_parameter(&similarity);
            add_parameter(&observed_points);
            optimise();
            similarity = s0;
            observed_points = shape;
        }
        // This has to follow the restore: it brings the optimiser's variables in line with the
        // members, so the test reads the starting values and not those reached by the iteration.
        update_variables();
    }
    // The gradient always goes to a local buffer, and g may be null. The central differences use
    // that, as they need the cost alone.
    double cost_and_gradient(const std::vector<double>& x, std::vector<double>* g)
    {
        std::vector<double> out(x.size());
        const double c = evaluate(x.data(), out.data(), static_cast<int>(x.size()), 0.0);
        if (g)
            *g = out;
        return c;
    }
};

}  // namespace

TEST(VShapeFactorTest, TrainingAgreesWithSklearnFactorAnalysis)
{
    VSRand(99);
    const std::vector<VPoint2DVec> shapes = scaled_digits(0, 0, 200);
    KYTEST_REQUIRE(!(shapes.size() < 150u), "digits.png (opencv-doc) is not installed");
    VShapeFactor prior;
    prior.no_factor_analyser_iterations = 1000;
    const VArray X = data_matrix(shapes);
    ASSERT_TRUE(prior.train(X));
    EXPECT_EQ(prior.no_points, 16);
    // The aligned array the analyser saw: the same generalised Procrustes.
    VProcrustes p;
    // The analyser was trained on aligned shapes, so its likelihood has to be measured on aligned
    // shapes too. Raw pixel coordinates would lie far from its mean.
    p.train(X);
    const VArray A = p.align(X);
    ASSERT_EQ(A.inq_no_rows(), 32u);
    const VProbModelFactorAnalyser& fa = prior.inq_factor_analyser();
    ASSERT_EQ(fa.inq_phi().inq_no_cols(), 3u);
    // The library returns a sum over all shapes while sklearn's score is a mean per sample, hence
    // the division by the number of columns.
    const double ours = fa.inq_total_log_prob(A) / A.inq_no_cols();
    // The mean positions are the analyser's mean, read pairwise.
    const VPoint2DVec mean = prior.inq_mean_positions();
    ASSERT_EQ(mean.inq_no_points(), 16u);
    EXPECT_EQ(mean[3].x, fa.inq_mean().inq_data_ptr()[6]);
    EXPECT_EQ(mean[3].y, fa.inq_mean().inq_data_ptr()[7]);
    EXPECT_TRUE(mean[3].inq_is_set());

    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with sklearn");
    std::ostringstream input;
    input << std::setprecision(17);
    // Columns run in the outer loop, so each shape becomes one line. This transposes the matrix
    // into the layout sklearn expects, with samples in rows.
    for (unsigned int c = 0; c < A.inq_no_cols(); ++c)
        for (unsigned int r = 0; r < 32; ++r)
            input << A.inq_data_ptr()[r * A.inq_no_cols() + c] << (r == 31 ? "\n" : " ");
    // Three components match the prior's default. The likelihoods are compared and not the
    // loadings, because factors are determined only up to a rotation and two correct solutions may
    // differ in them.
    const char* script = R"(
import sys, numpy as np
from sklearn.decomposition import FactorAnalysis
a = np.loadtxt(sys.stdin)
print('%.17g' % FactorAnalysis(n_components=3, tol=1e-10).fit(a).score(a))
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(input.str()));
    ASSERT_EQ(r.code, 0) << r.err;
    const double theirs = std::stod(r.out);
    EXPECT_NEAR(ours, theirs, 0.05);
}

TEST(VShapeFactorTest, TrainingRefusals)
{
    // 2N = 10 rows: up to 8 factors train, 9 do not.
    std::vector<VPoint2DVec> shapes = scaled_digits(0, 0, 40, 5);
    KYTEST_REQUIRE(!(shapes.size() < 20u), "digits.png (opencv-doc) is not installed");
    const VArray X = data_matrix(shapes);
    // The values 8 and 9 lie on either side of the limit for ten rows, and 20 exceeds the row
    // count itself. A new prior per case means that a refusal must leave no_points at 0.
    const struct {
        int factors;
        bool trains;
    } cases[] = {{1, true}, {8, true}, {9, false}, {20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factors);
        VSRand(3);
        VShapeFactor prior;
        prior.no_factors = c.factors;
        Messages m;
        EXPECT_EQ(prior.train(X), c.trains);
        EXPECT_EQ(prior.no_points, c.trains ? 5 : 0);
        EXPECT_EQ(m.has("VShapeFactor::train -- the number of factors is too large compared to the data "
                        "dimensions\n"),
                  !c.trains);
        if (c.trains) {
            EXPECT_EQ(prior.inq_factor_analyser().inq_phi().inq_no_cols(), static_cast<unsigned int>(c.factors));
        }
    }
    VShapeFactor prior;
    EXPECT_FALSE(prior.train(VArray()));
    // Created after the empty array was tried, so the count covers only the 11-row matrix, whose
    // odd number of rows cannot be split into x and y pairs.
    Messages m;
    EXPECT_FALSE(prior.train(VArray(11, 30)));
    EXPECT_EQ(prior.no_points, 0);
    EXPECT_GE(m.count(), 1u);
}

TEST(VShapeFactorTest, PredictionMatchesNumpyConditionalMean)
{
    const std::unique_ptr<VShapeFactor> prior = trained_prior(150, 200);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    const std::vector<VPoint2DVec> held = scaled_digits(0, 300, 6);
    ASSERT_EQ(held.size(), 6u);
    std::ostringstream input;
    input << std::setprecision(17);
    const VProbModelFactorAnalyser& fa = prior->inq_factor_analyser();
    // The first three lines carry the mean, the loadings and the noise variances. The script then
    // treats each further line as one partial shape, so this order must stay.
    input << column_text(fa.inq_mean()) << column_text(fa.inq_phi()) << column_text(fa.inq_sigma_sq());
    std::vector<VPoint2DVec> ours;
    for (size_t s = 0; s < held.size(); ++s) {
        // The hidden run starts at point 3 * s and wraps at 16: for s = 1 it covers points 3 to
        // 10, for s = 5 point 15 and points 0 to 6.
        VPoint2DVec partial = held[s];
        // Half of the points hidden: a contiguous half, rotating with s.
        for (unsigned int i = 0; i < 8; ++i)
            partial[(i + 3 * s) % 16].set_flag = false;
        const VPoint2DVec out = prior->predict(partial);
        ASSERT_EQ(out.inq_no_points(), 16u);
        ours.push_back(out);
        for (unsigned int i = 0; i < 16; ++i) {
            // Hidden points are sent with their true coordinates and a 0 flag. The script leaves
            // them out of both the alignment and the conditioning, so they do not influence its
            // answer.
            input << partial[i].x << " " << partial[i].y << " " << (partial[i].inq_is_set() ? 1 : 0)
                  << (i == 15 ? "\n" : " ");
            EXPECT_TRUE(out[i].inq_is_set());
        }
    }
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy");
    // The known points are aligned to the model mean, and the unknown coordinates get their
    // conditional mean under the covariance phi * phi' + diag(sigma). With eight known points this
    // solves a 16 by 16 system. The result returns to the image through the inverse similarity:
    // subtract t, apply the transposed rotation and divide by s.
    const char* script = R"(
import sys, numpy as np
lines = sys.stdin.read().strip().split('\n')
mu = np.array(lines[0].split(), float)
phi = np.array(lines[1].split(), float).reshape(32, -1)
sig = np.array(lines[2].split(), float)
C = phi @ phi.T + np.diag(sig)
m = mu.reshape(16, 2)
def umeyama(src, dst):
    ms, md = src.mean(0), dst.mean(0)
    a, b = src - ms, dst - md
    U, S, Vt = np.linalg.svd(b.T @ a / len(src))
    D = np.eye(2)
    if np.linalg.det(U) * np.linalg.det(Vt) < 0: D[1, 1] = -1
    R = U @ D @ Vt
    s = np.trace(np.diag(S) @ D) / (a ** 2).sum(1).mean()
    return s, R, md - s * R @ ms
for line in lines[3:]:
    v = np.array(line.split(), float).reshape(16, 3)
    known = v[:, 2] == 1
    s, R, t = umeyama(v[known, :2], m[known])
    q = (s * (R @ v[:, :2].T)).T + t
    k = np.repeat(known, 2)
    x = q.reshape(-1)
    full = x.copy()
    full[~k] = mu[~k] + C[np.ix_(~k, k)] @ np.linalg.solve(C[np.ix_(k, k)], x[k] - mu[k])
    p = full.reshape(16, 2)
    back = (R.T @ (p - t).T).T / s
    print(' '.join('%.17g' % z for z in back.reshape(-1)))
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(input.str()));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream out(r.out);
    for (const VPoint2DVec& mine : ours)
        for (unsigned int i = 0; i < 16; ++i) {
            double x = 0, y = 0;
            out >> x >> y;
            EXPECT_NEAR(mine[i].x, x, 1e-9) << i;
            EXPECT_NEAR(mine[i].y, y, 1e-9) << i;
        }
    ASSERT_FALSE(out.fail());
}

TEST(VShapeFactorTest, PredictionKeepsSetPointsAndRefusesOtherLengths)
{
    const std::unique_ptr<VShapeFactor> prior = trained_prior(100, 50);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    const VPoint2DVec truth = scaled_digits(0, 400, 1)[0];
    {
        Messages m;
        // With no point missing, the shape must come back bit for bit. The partial case below
        // allows 1e-9 instead of demanding equality.
        const VPoint2DVec same = prior->predict(truth);
        ASSERT_EQ(same.inq_no_points(), 16u);
        for (unsigned int i = 0; i < 16; ++i) {
            EXPECT_EQ(same[i].x, truth[i].x);
            EXPECT_EQ(same[i].y, truth[i].y);
        }
        // One point unset: the others come back where they were, the unset
        // one near the truth.
        VPoint2DVec partial = truth;
        // Clearing the flag leaves the coordinates in place, so the flag alone marks the point as
        // unknown.
        partial[5].set_flag = false;
        const VPoint2DVec out = prior->predict(partial);
        ASSERT_EQ(out.inq_no_points(), 16u);
        for (unsigned int i = 0; i < 16; ++i)
            if (i != 5) {
                EXPECT_NEAR(out[i].x, truth[i].x, 1e-9);
                EXPECT_NEAR(out[i].y, truth[i].y, 1e-9);
            }
        EXPECT_LT(std::hypot(out[5].x - truth[5].x, out[5].y - truth[5].y), 15.0);
        EXPECT_EQ(m.count(), 0u);
    }
    // An empty shape, one point too few and one too many. The modulo lets the 17-point case reuse
    // point 0, so only the length is wrong.
    for (const int n : {0, 15, 17}) {
        SCOPED_TRACE(n);
        VPoint2DVec wrong;
        for (int i = 0; i < n; ++i)
            wrong.push_back(truth[static_cast<unsigned int>(i % 16)]);
        Messages m;
        EXPECT_EQ(prior->predict(wrong).inq_no_points(), 0u);
        EXPECT_TRUE(m.has("VShapeFactor::predict -- the partial shape must hold one point per model point\n"));
    }
    // An untrained prior has no model points.
    VShapeFactor untrained;
    Messages m;
    EXPECT_EQ(untrained.predict(truth).inq_no_points(), 0u);
    EXPECT_EQ(m.count(), 1u);
}

// The gradients handed to the minimiser against central differences of
// the cost, in both modes, with shape_data_ratio away from 1.
TEST(VShapeFactorTest, GradientsMatchCentralDifferences)
{
    const std::unique_ptr<VShapeFactor> trained = trained_prior(100, 50);
    KYTEST_REQUIRE(trained, "digits.png (opencv-doc) is not installed");
    const VPoint2DVec truth = scaled_digits(0, 420, 1)[0];
    VPseudoRandGen gen(5);
    const auto maps = maps_for(truth, 6.0, false, 0, &gen);
    // The start is moved off the bumps by up to 2 px per axis, since at the peaks the map part of
    // the gradient would vanish and an error in it could go unnoticed.
    VPoint2DVec start = truth;
    for (unsigned int i = 0; i < 16; ++i)
        start[i] = VPoint2D(truth[i].x + 2 * std::sin(i), truth[i].y + 2 * std::cos(3.0 * i), true);
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "observed");
        GradientProbe probe;
        // The probe is never trained itself: it borrows the trained analyser, and the point count
        // that training would set is given by hand.
        probe.inq_factor_analyser() = trained->inq_factor_analyser();
        probe.no_points = 16;
        // With a ratio of 1, a gradient term that lacked this factor would still agree with the
        // cost; 0.7 makes the difference visible.
        probe.shape_data_ratio = 0.7;
        probe.constrain_to_subspace_flag = hidden;
        probe.prepare(raw(maps), start);
        std::vector<double> x;
        const VArray v = probe.inq_variable_values();
        x.assign(v.inq_data_ptr(), v.inq_data_ptr() + v.inq_no_elements());
        ASSERT_EQ(x.size(), hidden ? 4u + 3u : 4u + 32u);
        // Away from the starting similarity's exact values.
        x[0] += 0.01;
        x[1] *= 1.02;
        std::vector<double> g;
        const double c = probe.cost_and_gradient(x, &g);
        ASSERT_TRUE(std::isfinite(c));
        double scale = 0;
        for (const double d : g)
            scale = std::max(scale, std::fabs(d));
        ASSERT_GT(scale, 0.0);
        for (size_t d = 0; d < x.size(); ++d) {
            // The step follows the size of the variable: a coordinate of 100 is moved by 1e-4. A
            // variable at zero gets a fixed 1e-6, since a relative step would be zero and the
            // quotient undefined.
            const double h = x[d] != 0 ? 1e-6 * std::fabs(x[d]) : 1e-6;
            std::vector<double> a = x, b = x;
            a[d] += h;
            b[d] -= h;
            const double fd = (probe.cost_and_gradient(a, nullptr) - probe.cost_and_gradient(b, nullptr)) / (2 * h);
            // The largest gradient entry also sets the tolerance, because small entries drown in
            // the rounding of the cost difference. With a largest entry of 50, an entry of 0.001
            // may be off by 5e-4.
            EXPECT_NEAR(g[d], fd, 1e-5 * std::max(std::fabs(fd), scale)) << "variable " << d;
        }
    }
}

// Held-out shapes on maps with a bump at every truth point and two
// decoys 40 px away that do not outrank it: the observed mode lands within
// 1.5 px of the truth from the multi-start fit (seven runs from 16 maps),
// and one local fit from a shape displaced by 3 px comes back as close; the
// hidden mode stays within the subspace's misfit.
TEST(VShapeFactorTest, FitsHeldOutShapesInBothModes)
{
    const std::unique_ptr<VShapeFactor> prior = trained_prior(300, 100);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    const std::vector<VPoint2DVec> held = scaled_digits(0, 400, 4);
    ASSERT_EQ(held.size(), 4u);
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "observed");
        prior->constrain_to_subspace_flag = hidden;
        // Created anew for each mode, so both modes face decoys in the same places and their
        // errors can be compared.
        VPseudoRandGen gen(17);
        double ours = 0, from_start = 0, start_error = 0;
        for (const VPoint2DVec& truth : held) {
            std::vector<std::unique_ptr<GaussianBumpConfidenceMap>> maps;
            for (unsigned int i = 0; i < 16; ++i) {
                auto m = std::make_unique<GaussianBumpConfidenceMap>();
                m->initialise(VRect(VPoint2D(100, 100, true), 300, 300, 0.0));
                m->add_estimate(truth[i].x, truth[i].y, 2.0);
                // The decoys lie 40 px from the truth and about 67 px from each other, at angles 2
                // radians apart.
                const double a = 2 * M_PI * gen.uniform();
                for (const double b : {a, a + 2.0})
                    m->add_estimate(truth[i].x + 40 * std::cos(b), truth[i].y + 40 * std::sin(b), 2.5);
                maps.push_back(std::move(m));
            }
            // Reseeding for each shape keeps its result independent of how many random numbers the
            // earlier fits used.
            VSRand(21);
            Messages m;
            const VPoint2DVec fitted = prior->fit(raw(maps));
            ASSERT_EQ(fitted.inq_no_points(), 16u);
            EXPECT_EQ(prior->inq_last_no_runs(), 7);
            EXPECT_EQ(m.count(), 0u);
            ours += mean_error(fitted, truth);
            // A start displaced by 3 px at every point.
            VPoint2DVec start = truth;
            for (unsigned int i = 0; i < 16; ++i)
                start[i] = VPoint2D(truth[i].x + 3 * std::cos(1.7 * i), truth[i].y + 3 * std::sin(2.3 * i), true);
            start_error += mean_error(start, truth);
            // A hidden-mode local fit starts from the stored similarity: the
            // multi-start fit above left one close to this shape's.
            const VPoint2DVec local = prior->fit(start, raw(maps));
            ASSERT_EQ(local.inq_no_points(), 16u);
            from_start += mean_error(local, truth);
        }
        // Confirms that the displaced starts really are more than 2 px off on average. Without
        // this, the 1.5 px bound below could be met by a fit that returns its start.
        EXPECT_GT(start_error / held.size(), 2.0);
        if (!hidden) {
            EXPECT_LT(ours / held.size(), 1.5);
            EXPECT_LT(from_start / held.size(), 1.5);
        } else {
            // Held inside the three-factor subspace, a held-out shape keeps
            // the subspace's own misfit of a few pixels.
            EXPECT_LT(ours / held.size(), 8.0);
            EXPECT_LT(from_start / held.size(), 12.0);
        }
    }
}

// Run counts of the multi-start fit, and the map lists it refuses.
TEST(VShapeFactorTest, RestartsAndRefusedMapLists)
{
    const std::unique_ptr<VShapeFactor> five = trained_prior(100, 50, 5);
    // Two points give a matrix of only four rows, so this prior is trained with a single factor
    // instead of the default three.
    const std::unique_ptr<VShapeFactor> two = trained_prior(100, 50, 2, 1);
    KYTEST_REQUIRE(!(!five || !two), "digits.png (opencv-doc) is not installed");
    const VPoint2DVec truth5 = scaled_digits(0, 400, 1, 5)[0];
    const VPoint2DVec truth2 = scaled_digits(0, 400, 1, 2)[0];
    VPseudoRandGen gen(1);
    const auto maps5 = maps_for(truth5, 3.0, false, 0, &gen);
    const auto maps2 = maps_for(truth2, 3.0, false, 0, &gen);
    // The expected count is one run from the maxima plus one per pair, limited by max_rand_starts.
    // Two maps form one pair, giving 2 runs; five maps use four maxima and form six pairs, giving
    // 7, or 4 when the limit is 3. Zero and negative limits leave the first run alone.
    const struct {
        VShapeFactor* prior;
        const std::vector<std::unique_ptr<GaussianBumpConfidenceMap>>* maps;
        int max_rand_starts;
        int runs;
    } cases[] = {
        {two.get(), &maps2, 10, 2},  // one pair
        {five.get(), &maps5, 10, 7}, // six pairs of the four most confident maxima
        {five.get(), &maps5, 3, 4},
        {five.get(), &maps5, 0, 1},  // the run from the maxima alone
        {five.get(), &maps5, -2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max_rand_starts);
        for (const bool hidden : {false, true}) {
            c.prior->max_rand_starts = c.max_rand_starts;
            c.prior->constrain_to_subspace_flag = hidden;
            VSRand(8);
            Messages m;
            const VPoint2DVec out = c.prior->fit(raw(*c.maps));
            EXPECT_EQ(out.inq_no_points(), c.maps->size());
            EXPECT_EQ(c.prior->inq_last_no_runs(), c.runs);
            // Only the minimiser may speak: a start on the maxima themselves
            // can leave its line search no step to take.
            for (const std::string& t : m.texts())
                EXPECT_EQ(t.rfind("VOptNonLin::optimise -- the minimiser stopped", 0), 0u) << t;
        }
    }
    // The loop left this prior with -2 starts and in hidden mode, so both settings are put back
    // before the refusals are checked.
    five->max_rand_starts = 10;
    five->constrain_to_subspace_flag = false;
    std::vector<VConfidenceMapBase*> list = raw(maps5);
    // The check for two maps comes first: a single map is also the wrong number for five points,
    // yet it gets the other text. A null entry in a list of the right length is reported like a
    // wrong count.
    const struct {
        std::vector<VConfidenceMapBase*> maps;
        const char* warning;
    } refused[] = {
        {{}, "VShapeFactor::fit -- need at least two confidence maps to fit\n"},
        {{list[0]}, "VShapeFactor::fit -- need at least two confidence maps to fit\n"},
        {{list[0], list[1], list[2], list[3]}, "VShapeFactor::fit -- need one confidence map per model point\n"},
        {{list[0], list[1], list[2], list[3], list[4], list[0]},
         "VShapeFactor::fit -- need one confidence map per model point\n"},
        {{list[0], list[1], nullptr, list[3], list[4]}, "VShapeFactor::fit -- need one confidence map per model point\n"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.maps.size());
        Messages m;
        EXPECT_EQ(five->fit(r.maps).inq_no_points(), 0u);
        // The shape has the right five points here, so the map list alone is the reason for the
        // refusal.
        EXPECT_EQ(five->fit(truth5, r.maps).inq_no_points(), 0u);
        EXPECT_EQ(m.texts(), (std::vector<std::string>{r.warning, r.warning}));
    }
    // An initial shape of another length than the maps.
    Messages m;
    // The reverse case: the five maps are valid and the start is one point short.
    VPoint2DVec short_start;
    for (unsigned int i = 0; i < 4; ++i)
        short_start.push_back(truth5[i]);
    EXPECT_EQ(five->fit(short_start, list).inq_no_points(), 0u);
    EXPECT_EQ(m.count(), 1u);
}

TEST(VShapeFactorTest, SettingsSearchAndCopies)
{
    VShapeFactor a;
    EXPECT_EQ(a.inq_opt_no_params(), 1u);
    ASSERT_TRUE(a.register_opt_parameters());
    ASSERT_EQ(a.opt_params.size(), 1u);
    EXPECT_EQ(a.opt_params[0].inq_name(), "shape_data_ratio");
    EXPECT_EQ(a.opt_params[0].inq_values(), (std::vector<double>{0.25, 0.5, 1.0, 2.0, 4.0}));
    // The state 5.0 leads to the last of the five candidates. It reaches shape_data_ratio through
    // update_from_opt_parameters, so the two calls belong together in this order.
    ASSERT_TRUE(a.opt_params[0].set_state_from_opt(5.0));
    EXPECT_TRUE(a.update_from_opt_parameters());
    EXPECT_EQ(a.shape_data_ratio, 4.0);

    VShapeFactor from;
    from.shape_data_ratio = 0.5;
    from.no_factor_analyser_iterations = 77;
    from.no_factors = 5;
    from.max_rand_starts = 2;
    from.constrain_to_subspace_flag = true;
    from.set_show_progress_every_n_iter(9);
    from.use_finite_differences = true;
    from.project_to_subspace_after = true;
    VShapeFactor to;
    {
        Messages m;
        to.copy_config(&from);
        EXPECT_EQ(m.count(), 0u);
    }
    EXPECT_EQ(to.shape_data_ratio, 0.5);
    EXPECT_EQ(to.no_factor_analyser_iterations, 77);
    EXPECT_EQ(to.no_factors, 5);
    EXPECT_EQ(to.max_rand_starts, 2);
    EXPECT_TRUE(to.constrain_to_subspace_flag);
    EXPECT_EQ(to.inq_show_progress_every_n_iter(), 9);
    EXPECT_TRUE(to.use_finite_differences);
    EXPECT_TRUE(to.project_to_subspace_after);
    VShapeNone none;
    // The other kind of prior must be refused like a null pointer, and the default of three
    // factors must survive. The casts give both list entries one type.
    for (VShapeBase* other : {static_cast<VShapeBase*>(nullptr), static_cast<VShapeBase*>(&none)}) {
        VShapeFactor fresh;
        Messages m;
        fresh.copy_config(other);
        EXPECT_EQ(m.texts(), (std::vector<std::string>{"VShapeFactor::copy_config -- the pointer is not valid\n"}));
        EXPECT_EQ(fresh.no_factors, 3);
    }
}

// Settings and model through the component element and its side file: the
// read prior predicts and fits exactly as the written one.
TEST(VShapeFactorTest, ComponentElementRoundTrips)
{
    std::unique_ptr<VShapeFactor> prior = trained_prior(100, 50);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    prior->shape_data_ratio = 2.0;
    prior->max_rand_starts = 3;
    prior->project_to_subspace_after = true;
    prior->set_show_progress_every_n_iter(4);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const VString path(QDir(dir.path()).filePath("prior.xml"));
    // Ownership passes to the shared pointer, so prior is null from here on and the original is
    // reached through shared.
    std::shared_ptr<VShapeBase> shared(prior.release());
    VXmlDoc doc;
    const VXmlNode element = shared->write_component_to_xml(doc, path);
    ASSERT_TRUE(doc.set_root(element));
    ASSERT_TRUE(doc.save(path));
    // The side file takes its name from the path given to the writer: prior.xml leads to
    // prior_FA.bin beside it.
    const QString side = QDir(dir.path()).filePath("prior_FA.bin");
    ASSERT_TRUE(QFile::exists(side));

    VXmlDoc in(path);
    ASSERT_TRUE(in.is_ok());
    const VXmlNode settings = in.inq_root().inq_first_child();
    VString text;
    ASSERT_TRUE(settings.inq_prop_val("shape_data_ratio", &text));
    Messages m;
    const std::shared_ptr<VShapeFactor> back =
        std::dynamic_pointer_cast<VShapeFactor>(VPipelineComponentBase::read_component_from_xml(in.inq_root(), true));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(m.count(), 0u);
    EXPECT_EQ(back->shape_data_ratio, 2.0);
    EXPECT_EQ(back->max_rand_starts, 3);
    EXPECT_TRUE(back->project_to_subspace_after);
    EXPECT_EQ(back->inq_show_progress_every_n_iter(), 4);
    EXPECT_EQ(back->no_points, 16);

    const VPoint2DVec truth = scaled_digits(0, 410, 1)[0];
    VPoint2DVec partial = truth;
    // Unsets points 0, 3, 6, 9, 12 and 15, so ten known points remain for the prediction.
    for (unsigned int i = 0; i < 16; i += 3)
        partial[i].set_flag = false;
    const VPoint2DVec p1 = shared->predict(partial), p2 = back->predict(partial);
    ASSERT_EQ(p1.inq_no_points(), 16u);
    ASSERT_EQ(p2.inq_no_points(), 16u);
    VPseudoRandGen gen(2);
    const auto maps = maps_for(truth, 3.0, false, 0, &gen);
    // The same seed before each fit gives both priors the same restarts. The exact comparisons
    // below then leave no room for rounding of the model in the side file.
    VSRand(5);
    const VPoint2DVec f1 = shared->fit(raw(maps));
    VSRand(5);
    const VPoint2DVec f2 = back->fit(raw(maps));
    ASSERT_EQ(f1.inq_no_points(), 16u);
    ASSERT_EQ(f2.inq_no_points(), 16u);
    for (unsigned int i = 0; i < 16; ++i) {
        EXPECT_EQ(p1[i].x, p2[i].x);
        EXPECT_EQ(p1[i].y, p2[i].y);
        EXPECT_EQ(f1[i].x, f2[i].x);
        EXPECT_EQ(f1[i].y, f2[i].y);
    }

    // The side file named in the element is gone, or not a model: false.
    for (const bool truncate : {false, true}) {
        SCOPED_TRACE(truncate);
        QFile f(side);
        if (truncate) {
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("VAR", 3);
            f.close();
        } else {
            ASSERT_TRUE(QFile::remove(side) || !QFile::exists(side));
        }
        // A new prior per pass, so a point count of 0 afterwards shows that the failed read left
        // no partial model behind.
        VShapeFactor reader;
        Messages w;
        EXPECT_FALSE(reader.read_params_from_xml(in.inq_root().inq_first_child().inq_next_sibling()));
        EXPECT_EQ(reader.no_points, 0);
    }
}

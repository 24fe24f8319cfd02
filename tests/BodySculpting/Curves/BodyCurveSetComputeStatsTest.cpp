// Curve statistics from training bodies: the reference model, reading the
// training file, the weighted Gaussian (against numpy), the percentile cut
// above 300 bodies, the filters, the ratio rule for near and unmeasurable
// skeletons, and the smooth prior.

#include "BodySculpting/Curves/BodyCurveSetComputeStats.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonMatcher.h"
#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/BodySculpting/Curves/TrainingArrayTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <limits>
#include <sstream>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;

namespace {

// Closeness is judged on the mean and the full covariance alone. Callers pass tol 0.0 where both
// sides should come from the same smooth_gauss computation, and a small positive tol where the
// expected fit is rebuilt another way.
bool same_gaussian(const VProbModelMVarGauss& a, const VProbModelMVarGauss& b, double tol)
{
    return a.inq_mean().inq_is_close(b.inq_mean(), tol) &&
           a.inq_full_covariance().inq_is_close(b.inq_full_covariance(), tol);
}

// The rows of set s's magnitude block for columns cols of a.
VArray set_block(const VArray& a, int set, const std::vector<unsigned int>& cols)
{
    // Arrays are row-major with one body per column, so the value at (row, col) sits at row *
    // columns + col. The block covers m consecutive rows starting at first; the output keeps the
    // rows in order and the columns in the order cols gives them.
    const int first = set_magnitude_first(set), m = set_positions(set);
    VArray out(static_cast<unsigned int>(m), static_cast<unsigned int>(cols.size()));
    for (int i = 0; i < m; ++i)
        for (size_t j = 0; j < cols.size(); ++j)
            out.inq_data_ptr()[i * cols.size() + j] = a.inq_data_ptr()[(first + i) * a.inq_no_cols() + cols[j]];
    return out;
}

std::vector<unsigned int> all_cols(unsigned int n)
{
    std::vector<unsigned int> c;
    for (unsigned int j = 0; j < n; ++j)
        c.push_back(j);
    return c;
}

// The reference's weighted fit of the chosen columns with the chosen
// weights.
VProbModelMVarGauss direct_fit(const VArray& a, int set, const std::vector<unsigned int>& cols,
                               const std::vector<double>& w)
{
    // No filter, weight rule or percentile cut is applied here. The caller passes only the columns
    // that should survive, with w[i] belonging to cols[i], which makes this an independent
    // expectation for what compute_gaussian decides by itself.
    VProbModelMVarGauss g;
    g.fit_ml_weighted(set_block(a, set, cols), VArray(w), V_GAUSS_FULL, 0.0);
    return g;
}

// compute_gaussian takes its ratios as one row with an entry per training body, so v must have as
// many values as the training array has columns.
VArray row_of(const std::vector<double>& v)
{
    VArray r(1u, static_cast<unsigned int>(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        r.inq_data_ptr()[i] = v[i];
    return r;
}

}  // namespace

TEST(BodyCurveSetComputeStats, ReferenceModelIsTheStandardPersonWithTheTablesSets)
{
    const BodyCurveSetComputeStats stats(noisy_training_array(3, 1, 1.0, 0.1));
    ASSERT_TRUE(stats.inq_initialised());
    const BodyModel* ref = stats.inq_reference_model();
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->inq_project(), nullptr);
    EXPECT_TRUE(BodyModel::inq_is_standard_skeleton(*ref->inq_skeleton()));
    EXPECT_EQ(ref->inq_no_curve_sets(), 5u);
    EXPECT_EQ(ref->inq_bone_priorities().inq_no_items(), 15);
    EXPECT_EQ(stats.inq_weight_decay(), 0.5);
    EXPECT_EQ(stats.inq_regulariser(), 0.0);
    EXPECT_FALSE(stats.inq_male());
    // The copy owns a reference model of its own and carries the flag.
    const BodyCurveSetComputeStats male(VString("/nonexistent/kytest/body_models_male_array.bin"), true);
    // The source has no training file behind it, so the flag and the separate reference model must
    // survive copying even when there are no training vectors. The second copy below covers the
    // case with data.
    const BodyCurveSetComputeStats copy(male);
    EXPECT_TRUE(copy.inq_male());
    EXPECT_NE(copy.inq_reference_model(), male.inq_reference_model());
    const BodyCurveSetComputeStats copy2(stats);
    EXPECT_TRUE(copy2.inq_training_vectors() == stats.inq_training_vectors());
    EXPECT_NE(copy2.inq_reference_model(), stats.inq_reference_model());
}

TEST(BodyCurveSetComputeStats, MissingOrUnfitTrainingDataLeaveItUninitialised)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    {
        // Nothing is written to this path, so the constructor meets a missing file. The Messages
        // object is created before the statistics because the text it is asked for is emitted
        // during construction.
        const std::string path = dir.file("body_models_female_array.bin");
        visiontest::Messages msg;
        const BodyCurveSetComputeStats stats(VString(path.c_str()), false);
        EXPECT_FALSE(stats.inq_initialised());
        EXPECT_TRUE(msg.has("BodyCurveSetComputeStats::BodyCurveSetComputeStats -- Cannot read data file " + path +
                            "\n"));
    }
    // Arrays that are not 648 rows of bodies count as missing, whether
    // given or read.
    for (const VArray& bad : {VArray(100u, 4u), VArray(647u, 3u), VArray(648u, 2u, 2u)}) {
        visiontest::Messages msg;
        const BodyCurveSetComputeStats given(bad);
        EXPECT_FALSE(given.inq_initialised());
        // The message names all three dimensions, so the expected text is built from the array
        // itself. The third array has the right 648 rows and is refused only for its second layer,
        // which a check of rows alone would let through.
        const std::string shape = std::to_string(bad.inq_no_rows()) + " x " + std::to_string(bad.inq_no_cols()) +
                                  " x " + std::to_string(bad.inq_no_layers());
        EXPECT_TRUE(msg.has("BodyCurveSetComputeStats::BodyCurveSetComputeStats -- the training vectors are " + shape +
                            ", not 648 rows of bodies: no statistics\n"));
        const std::string path = dir.file("bad.bin");
        {
            // The inner block ends the writer's lifetime before the same path is opened for
            // reading.
            VFile f(VString(path.c_str()), VFile::WRITE);
            ASSERT_TRUE(bad.write_as_float(&f));
        }
        const BodyCurveSetComputeStats read(VString(path.c_str()), true);
        EXPECT_FALSE(read.inq_initialised());
    }
    // A good file reads back as floats; the same file cut short does not.
    const VArray good = noisy_training_array(5, 2, 1.0, 0.3);
    const std::string path = dir.file("good.bin");
    {
        VFile f(VString(path.c_str()), VFile::WRITE);
        ASSERT_TRUE(good.write_as_float(&f));
    }
    const BodyCurveSetComputeStats read(VString(path.c_str()), true);
    ASSERT_TRUE(read.inq_initialised());
    EXPECT_TRUE(read.inq_male());
    ASSERT_EQ(read.inq_training_vectors().inq_no_cols(), 5u);
    // The expected value makes the same trip through float as the file does. Comparing with the
    // original double would fail for any value a float cannot hold, while widening a float back to
    // double is exact, so strict equality is right here.
    for (unsigned int i = 0; i < good.inq_no_elements(); ++i)
        ASSERT_EQ(read.inq_training_vectors().inq_data_ptr()[i],
                  static_cast<double>(static_cast<float>(good.inq_data_ptr()[i])));
    QFile file(QString::fromStdString(path));
    // Nine is not a multiple of the four bytes of a float, so with the values at the end of the
    // file the cut takes two whole ones and splits a third.
    ASSERT_TRUE(file.resize(file.size() - 9));
    {
        visiontest::Messages msg;
        const BodyCurveSetComputeStats cut(VString(path.c_str()), true);
        EXPECT_FALSE(cut.inq_initialised());
        EXPECT_GE(msg.count(), 1u);
    }
    // An empty collection gives no training vectors.
    BodyModels none;
    EXPECT_FALSE(BodyCurveSetComputeStats(&none).inq_initialised());
}

TEST(BodyCurveSetComputeStats, ACollectionGivesOneTrainingBodyPerPerson)
{
    BodyModels models;
    // release() hands over the raw pointer and ends the temporary smart pointer's ownership. With
    // get() instead, the model would be deleted at the end of this statement and the collection
    // would hold a dangling pointer.
    models.push_back(standing_model().release());
    models.push_back(standing_model().release());
    const BodyCurveSetComputeStats stats(&models);
    ASSERT_TRUE(stats.inq_initialised());
    EXPECT_EQ(stats.inq_training_vectors().inq_no_rows(), 648u);
    EXPECT_EQ(stats.inq_training_vectors().inq_no_cols(), 2u);
    EXPECT_EQ(stats.inq_training_vectors().inq_data_ptr()[0], 200.0);
}

TEST(BodyCurveSetComputeStats, WeightedGaussianMatchesNumpyCovWithAweights)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy");
    const unsigned int n = 40;
    const VArray a = noisy_training_array(n, 3, 1.2, 0.4);
    BodyCurveSetComputeStats stats(a);
    std::vector<double> ratios, w;
    for (unsigned int j = 0; j < n; ++j) {
        // Ratios up to about 13: the last weights fall below 0.01 and are
        // raised to it.
        ratios.push_back(1.0 + 0.3 * j);
        // This is the weight rule with decay 0.5 and floor 0.01. Body 30 has ratio 10.0 and weight
        // exp(-4.5), about 0.0111; body 31 has ratio 10.3 and exp(-4.65), about 0.0096, so bodies
        // 31 to 39 take the floor.
        w.push_back(std::max(std::exp(-0.5 * (ratios.back() - 1.0)), 0.01));
    }
    // Set 0 is a limb with 64 positions and set 2 the spine with 52, so both block sizes are
    // compared.
    for (int set : {0, 2}) {
        bool ok = false;
        const VProbModelMVarGauss g = stats.compute_gaussian(row_of(ratios), set, &ok);
        ASSERT_TRUE(ok);
        const int m = set_positions(set);
        ASSERT_EQ(g.inq_no_dims(), static_cast<unsigned int>(m));
        const VArray x = set_block(a, set, all_cols(n));
        std::ostringstream in;
        // Seventeen significant digits bring a double back unchanged. The default of six would add
        // rounding errors far above the 1e-9 tolerances below.
        in.precision(17);
        in << m << " " << n << "\n";
        for (unsigned int i = 0; i < x.inq_no_elements(); ++i)
            in << x.inq_data_ptr()[i] << " ";
        in << "\n";
        for (double v : w)
            in << v << " ";
        in << "\n";
        // The script reads m and n, then m * n values row by row, then n weights. np.cov treats
        // rows as variables, and with aweights and ddof=1 it divides by sum(w) - sum(w^2) /
        // sum(w); for n equal weights of 1 that is the usual n - 1. repr prints enough digits to
        // read the same double back.
        const std::string script = "import sys, numpy as np\n"
                                   "t = sys.stdin.read().split()\n"
                                   "m, n = int(t[0]), int(t[1])\n"
                                   "x = np.array([float(v) for v in t[2:2 + m * n]]).reshape(m, n)\n"
                                   "w = np.array([float(v) for v in t[2 + m * n:]])\n"
                                   "mu = np.average(x, axis=1, weights=w)\n"
                                   "c = np.cov(x, aweights=w, ddof=1)\n"
                                   "print(' '.join(repr(float(v)) for v in mu))\n"
                                   "print(' '.join(repr(float(v)) for v in c.ravel()))\n";
        const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", QString::fromStdString(script)},
                                                                    QByteArray::fromStdString(in.str()));
        ASSERT_EQ(r.code, 0) << r.err;
        std::istringstream out(r.out);
        // Covariance entries can lie close to zero, where a tolerance relative to the entry itself
        // would be too strict. They are therefore judged against the largest entry, whereas each
        // mean is judged against its own size.
        double largest = 0.0;
        std::vector<double> mu(static_cast<size_t>(m)), c(static_cast<size_t>(m) * m);
        for (double& v : mu)
            out >> v;
        for (double& v : c) {
            out >> v;
            largest = std::max(largest, std::fabs(v));
        }
        // Short or unparsable output leaves the stream in a failed state, so this stops the test
        // before zeros left in mu or c are compared.
        ASSERT_TRUE(out) << r.out;
        const VArray cov = g.inq_full_covariance();
        for (int i = 0; i < m; ++i)
            EXPECT_NEAR(g.inq_mean().inq_data_ptr()[i], mu[static_cast<size_t>(i)], 1e-9 * std::fabs(mu[i])) << i;
        for (int i = 0; i < m * m; ++i)
            EXPECT_NEAR(cov.inq_data_ptr()[i], c[static_cast<size_t>(i)], 1e-9 * largest) << i;
    }
}

TEST(BodyCurveSetComputeStats, AboveThreeHundredBodiesOnlyTheBestWeightedRemain)
{
    // Bodies 0 to 2 weigh most and have magnitudes near 5; the others near 1.
    auto make = [](unsigned int n) {
        // The generator is seeded anew in each call, so the arrays are the same in every run.
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> d(-0.2, 0.2);
        return training_array(
            n, [](unsigned int) { return standing_skeleton(); },
            [&](unsigned int j, int) { return (j < 3 ? 5.0 : 1.0) + d(rng); });
    };
    std::vector<double> ratios;
    // Ratios run from 1.00 to 4.00, so weights fall strictly with the body index and the smallest,
    // exp(-1.5) or about 0.22, stays clear of the 0.01 floor. Body j is thus entry 300 - j of the
    // ascending weights.
    for (unsigned int j = 0; j < 301; ++j)
        ratios.push_back(1.0 + 0.01 * j);

    // 301: the threshold is the weight at percentile entry 99, the sorted
    // weight at index floor(99 x 300 / 100) = 297 (body 3's); only the
    // three above it stay.
    const VArray a301 = make(301);
    BodyCurveSetComputeStats s301(a301);
    bool ok = false;
    const VProbModelMVarGauss g301 = s301.compute_gaussian(row_of(ratios), 3, &ok);
    ASSERT_TRUE(ok);
    std::vector<double> w3;
    for (unsigned int j = 0; j < 3; ++j)
        w3.push_back(std::exp(-0.5 * (ratios[j] - 1.0)));
    // The cut is strict: body 3's weight equals the threshold, and it is left out. Keeping it
    // would need a fourth column in this expected fit.
    EXPECT_TRUE(same_gaussian(g301, direct_fit(a301, 3, {0, 1, 2}, w3), 1e-12));
    // The kept magnitudes are all at least 4.8, so this holds without relying on direct_fit; with
    // all 301 bodies the mean would fall close to 1.
    EXPECT_GT(g301.inq_mean().inq_min_val(), 4.0);

    // 300: no cut; every body is in the fit.
    const VArray a300 = make(300);
    BodyCurveSetComputeStats s300(a300);
    const std::vector<double> r300(ratios.begin(), ratios.begin() + 300);
    const VProbModelMVarGauss g300 = s300.compute_gaussian(row_of(r300), 3, &ok);
    ASSERT_TRUE(ok);
    std::vector<double> w300;
    for (double r : r300)
        w300.push_back(std::exp(-0.5 * (r - 1.0)));
    EXPECT_TRUE(same_gaussian(g300, direct_fit(a300, 3, all_cols(300), w300), 1e-9));
    // The first three bodies hold about 2.99 of a total weight of about 156, which puts the mean
    // near 1.08.
    EXPECT_LT(g300.inq_mean().inq_max_val(), 2.0);
}

TEST(BodyCurveSetComputeStats, FiltersKeepTheClosedRangeAndDropInvalidCurves)
{
    // Bodies 0 to 3 are ordinary. Body 4 holds 10 and body 5 -1e-6 in the
    // right leg's set; body 6 holds a value just above 10, body 7 one just
    // below -1e-6, body 8 a NaN there.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> d(-0.3, 0.3);
    const int leg = set_magnitude_first(3);
    VArray a = training_array(
        9, [](unsigned int) { return standing_skeleton(); }, [&](unsigned int, int) { return 1.0 + d(rng); });
    const unsigned int n = 9;
    // Row leg + 7 is the eighth position of the set and column 4 the body. One value outside the
    // range is enough to drop a body from this set, so a single entry is changed in each.
    a.inq_data_ptr()[(leg + 7) * n + 4] = 10.0;
    a.inq_data_ptr()[(leg + 20) * n + 5] = -1e-6;
    // nextafter gives the smallest double above 10, so the upper bound is tested with no gap.
    a.inq_data_ptr()[(leg + 7) * n + 6] = std::nextafter(10.0, 11.0);
    a.inq_data_ptr()[(leg + 20) * n + 7] = -1.0000001e-6;
    // Comparisons with NaN are false, so a filter that only rejects values below the lower or
    // above the upper bound would keep this body.
    a.inq_data_ptr()[(leg + 30) * n + 8] = std::numeric_limits<double>::quiet_NaN();
    BodyCurveSetComputeStats stats(a);
    // Equal ratios of 1 give each body the weight exp(0) = 1, which is why the expected fits use
    // plain ones and differ only in their columns.
    const std::vector<double> ratios(n, 1.0);
    bool ok = false;
    const VProbModelMVarGauss g = stats.compute_gaussian(row_of(ratios), 3, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(same_gaussian(g, direct_fit(a, 3, {0, 1, 2, 3, 4, 5}, std::vector<double>(6, 1.0)), 1e-12));
    // The other sets keep every body.
    const VProbModelMVarGauss arm = stats.compute_gaussian(row_of(ratios), 0, &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(same_gaussian(arm, direct_fit(a, 0, all_cols(n), std::vector<double>(n, 1.0)), 1e-12));

    // A body whose right elbow folds the lower arm back onto the upper one
    // has an invalid inner arm curve: it leaves the right arm's fit but
    // stays in the legs'.
    std::vector<VPoint2D> folded = standing_points();
    // Point 8 is the wrist, moved up beside the upper arm.
    folded[8] = VPoint2D(149, 215);
    const Skeleton fold = SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(folded));
    auto check = table_model(fold);
    bool some_invalid = false;
    for (BodyCurve* c : check->inq_curve_set(0)->inq_curves()) {
        // The flag is recomputed before it is read. The check establishes that this pose really
        // invalidates a curve of set 0; without it, the fits below would say nothing about
        // validity.
        c->update_curve_validity();
        some_invalid = some_invalid || !c->curve_valid;
    }
    ASSERT_TRUE(some_invalid);
    // The folded body's magnitudes, near 4, lie inside the accepted range, so only its invalid
    // curve can remove it. Being far from 1, they would visibly shift the arm's mean if it stayed.
    VArray b = training_array(
        5, [&](unsigned int j) { return j == 4 ? fold : standing_skeleton(); },
        [&](unsigned int j, int) { return (j == 4 ? 4.0 : 1.0) + d(rng); });
    BodyCurveSetComputeStats with_fold(b);
    const std::vector<double> five(5, 1.0);
    EXPECT_TRUE(same_gaussian(with_fold.compute_gaussian(row_of(five), 0, &ok),
                              direct_fit(b, 0, {0, 1, 2, 3}, std::vector<double>(4, 1.0)), 1e-12));
    EXPECT_TRUE(same_gaussian(with_fold.compute_gaussian(row_of(five), 4, &ok), direct_fit(b, 4, all_cols(5), five),
                              1e-12));
}

TEST(BodyCurveSetComputeStats, ASkeletonEqualToThePersonsWeighsLeast)
{
    // Body 0 is the person's own pose with magnitudes near 5; the others are
    // other poses near 1. A distance below 0.1 counts as ratio 1000, so body
    // 0 ends with the floor weight 0.01 instead of dominating.
    std::mt19937 rng(21), mag(22);
    std::uniform_real_distribution<double> d(-0.2, 0.2);
    const Skeleton person = standing_skeleton();
    std::vector<Skeleton> poses{person};
    for (int i = 0; i < 11; ++i)
        poses.push_back(jittered_skeleton(rng, 12.0));
    const VArray a = training_array(
        12, [&](unsigned int j) { return poses[j]; }, [&](unsigned int j, int) { return (j == 0 ? 5.0 : 1.0) + d(mag); });
    BodyCurveSetComputeStats stats(a);
    auto m = standing_model();
    const VProbModelMVarGauss g = stats.inq_stats(*m->inq_skeleton(), m->inq_curve_set(2));
    ASSERT_EQ(g.inq_no_dims(), 52u);
    // At the floor weight, body 0 has at most 0.01 / 1.01 of the total, since the nearest other
    // body weighs 1. With values up to 5.2 against 1.2, it lifts the mean to 1.24 at most.
    EXPECT_LT(g.inq_mean().inq_max_val(), 1.3);
    // The same fit from the ratios the rule gives.
    SkeletonMatcher matcher;
    // Distances are taken over the joints of this set's bones only, so the same training body can
    // weigh differently in another set.
    const std::vector<int> joints = SkeletonEdge::inq_vertex_indices(m->inq_curve_set(2)->inq_bones());
    std::vector<double> r;
    // A copy, because each pass of the loop overwrites its pose and the reference model must stay
    // as it is.
    Skeleton posed = *stats.inq_reference_model()->inq_skeleton();
    for (unsigned int j = 0; j < 12; ++j) {
        ASSERT_TRUE(BodyModelVectoriser::set_skeleton_from_column(&posed, a, j));
        const double dist = matcher.inq_distance_asymmetric(m->inq_skeleton(), &posed, joints);
        // The replacement has to come before the minimum is taken. Otherwise body 0's distance
        // near zero would be the divisor and blow up the ratios of all the others.
        r.push_back(dist < 0.1 ? 1000.0 : dist);
    }
    EXPECT_EQ(r[0], 1000.0);
    const double smallest = *std::min_element(r.begin(), r.end());
    // After the division the nearest body has ratio 1 and so the full weight 1; the rest are
    // measured relative to it.
    for (double& x : r)
        x /= smallest;
    BodyCurveSetComputeStats again(a);
    bool ok = false;
    EXPECT_TRUE(same_gaussian(g, again.compute_gaussian(row_of(r), 2, &ok), 1e-12));
    EXPECT_TRUE(ok);
}

TEST(BodyCurveSetComputeStats, AnUnmeasurableTrainingSkeletonIsDroppedNotNaN)
{
    VArray a = noisy_training_array(10, 31, 1.0, 0.3);
    VArray with_nan = a;
    with_nan.concat_right(a.inq_sub_array(0, 647, 0, 0));
    // The extra column copies body 0, and this entry is row 5 of column 10, the eleventh body. Its
    // magnitudes stay ordinary, so it is the skeleton that must get it dropped.
    with_nan.inq_data_ptr()[5 * 11 + 10] = std::numeric_limits<double>::quiet_NaN();
    auto m = standing_model();
    BodyCurveSetComputeStats clean(a), poisoned(with_nan);
    for (unsigned int s = 0; s < 5; ++s) {
        const VProbModelMVarGauss g = poisoned.inq_stats(*m->inq_skeleton(), m->inq_curve_set(s));
        ASSERT_EQ(g.inq_no_dims(), static_cast<unsigned int>(set_positions(static_cast<int>(s))));
        EXPECT_TRUE(g.inq_mean().inq_is_finite());
        EXPECT_TRUE(g.inq_full_covariance().inq_is_finite());
        // Finite results alone would not show that the body is gone: left in with some finite
        // weight, it would count body 0's magnitudes twice and move the fit away from the clean
        // one.
        EXPECT_TRUE(same_gaussian(g, clean.inq_stats(*m->inq_skeleton(), m->inq_curve_set(s)), 1e-12)) << s;
    }
}

TEST(BodyCurveSetComputeStats, WithoutSurvivorsTheSmoothPriorServes)
{
    auto m = standing_model();
    // Every body beyond 10 in every set.
    BodyCurveSetComputeStats stats(noisy_training_array(6, 41, 12.0, 0.5));
    for (unsigned int s = 0; s < 5; ++s) {
        visiontest::Messages msg;
        const VProbModelMVarGauss g = stats.inq_stats(*m->inq_skeleton(), m->inq_curve_set(s));
        EXPECT_TRUE(same_gaussian(g, BodyCurveSetComputeStats::smooth_gauss(m->inq_curve_set(s)), 0.0)) << s;
        EXPECT_GE(msg.count(), 1u);
    }
    // One body leaves no covariance: also the smooth prior.
    BodyCurveSetComputeStats one(noisy_training_array(1, 42, 1.0, 0.5));
    // Starts as true so that the false checked below must have been written by the call.
    bool ok = true;
    const VProbModelMVarGauss g = one.compute_gaussian(row_of({1.0}), 2, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(same_gaussian(g, BodyCurveSetComputeStats::smooth_gauss(m->inq_curve_set(2)), 0.0));
    // Wrong arguments give an empty Gaussian.
    {
        visiontest::Messages msg;
        // Three separate refusals: two ratios for one training body, a set index beyond 0 to 4,
        // and a null set. Each reports one message, hence the count of 3. Unlike the single-body
        // case, they do not fall back to the prior.
        EXPECT_EQ(one.compute_gaussian(row_of({1.0, 2.0}), 2, &ok).inq_no_dims(), 0u);
        EXPECT_EQ(one.compute_gaussian(row_of({1.0}), 5, &ok).inq_no_dims(), 0u);
        EXPECT_EQ(one.inq_stats(*m->inq_skeleton(), nullptr).inq_no_dims(), 0u);
        EXPECT_EQ(msg.count(), 3u);
    }
    // Without training data inq_stats also falls back.
    BodyCurveSetComputeStats empty(VArray{});
    EXPECT_FALSE(empty.inq_initialised());
    EXPECT_TRUE(same_gaussian(empty.inq_stats(*m->inq_skeleton(), m->inq_curve_set(1)),
                              BodyCurveSetComputeStats::smooth_gauss(m->inq_curve_set(1)), 0.0));
}

TEST(BodyCurveSetComputeStats, SmoothPriorFollowsTheCurveParameters)
{
    auto m = standing_model();
    // The spine: two curves of 25 segments, mean_dist 0.7.
    const VProbModelMVarGauss g = BodyCurveSetComputeStats::smooth_gauss(m->inq_curve_set(2));
    ASSERT_EQ(g.inq_no_dims(), 52u);
    const VArray c = g.inq_full_covariance();
    // This part is shared by every pair of positions in the set, including pairs on different
    // curves, so the curves can move in and out together. The factor is ten times mean_dist in
    // both cases here: 7.0 for 0.7 and 3.0 for 0.3.
    const double common = 7.0 * 1.05;
    for (int a = 0; a < 52; ++a) {
        EXPECT_DOUBLE_EQ(g.inq_mean().inq_data_ptr()[a], 0.7);
        for (int b = 0; b < 52; ++b) {
            // A curve of 25 segments has 26 positions, so indices 0 to 25 belong to the first
            // curve and 26 to 51 to the second.
            const bool same_curve = (a < 26) == (b < 26);
            const double k = (a % 26) - (b % 26);
            // Within a curve the covariance fades with the squared index distance over the number
            // of segments. The diagonal is 7.35 + 7.35 = 14.7, direct neighbours have 7.35 + 7
            // exp(-1/25), about 14.08, and positions on different curves keep 7.35.
            const double expected =
                common + (same_curve ? 7.0 * (std::exp(-k * k / 25.0) + (a == b ? 0.05 : 0.0)) : 0.0);
            EXPECT_NEAR(c.inq_data_ptr()[a * 52 + b], expected, 1e-12) << a << " " << b;
        }
    }
    // A limb: four curves of 15 segments, mean_dist 0.3.
    const VProbModelMVarGauss arm = BodyCurveSetComputeStats::smooth_gauss(m->inq_curve_set(0));
    ASSERT_EQ(arm.inq_no_dims(), 64u);
    const VArray ca = arm.inq_full_covariance();
    EXPECT_NEAR(ca.inq_data_ptr()[0], 3.0 * 1.05 * 2.0, 1e-12);
    EXPECT_NEAR(ca.inq_data_ptr()[1], 3.0 * 1.05 + 3.0 * std::exp(-1.0 / 15.0), 1e-12);
    // Each limb curve has 16 positions, so column 20 lies on the second curve and row 0 on the
    // first: only the common 3.15 remains. The diagonal entry above is 6.3.
    EXPECT_NEAR(ca.inq_data_ptr()[20], 3.0 * 1.05, 1e-12);
    EXPECT_EQ(BodyCurveSetComputeStats::smooth_gauss(nullptr).inq_no_dims(), 0u);
}

// All of a person's sets at once, as the body fit asks for them: with
// enough training bodies the sets are fitted on several threads, and each
// Gaussian is the one its set gets alone, on any thread count and in every
// run (the matcher's first walk over the person's joints once raced and
// moved the means by up to 0.03). A null set keeps its place with the empty
// Gaussian.
TEST(BodyCurveSetComputeStats, AllSetsAtOnceEqualEachSetAlone)
{
    const VArray a = noisy_training_array(240, 41, 1.5, 0.3);
    auto m = standing_model();
    // A copy of the pointer list, so the null inserted later does not reach the model's own sets.
    std::vector<BodyCurveSet*> sets = m->inq_curve_sets();
    ASSERT_GE(sets.size(), 5u);
    BodyCurveSetComputeStats alone(a);
    std::vector<VProbModelMVarGauss> expected;
    for (BodyCurveSet* set : sets)
        expected.push_back(alone.inq_stats(*m->inq_skeleton(), set));
    // Both lists get their extra entry at index 2, after the single fits are done, so the later
    // sets still line up with their expected Gaussians.
    sets.insert(sets.begin() + 2, nullptr);
    expected.insert(expected.begin() + 2, VProbModelMVarGauss());
    const int before = VInqMaxThreads();
    // Four threads are tried three times because a race need not show in a single run.
    for (unsigned int threads : {1u, 4u, 4u, 4u}) {
        VSetThreadNumber(threads);
        // Built anew for each pass, so that any work done on first use happens again under the
        // current thread count instead of being left over from an earlier pass.
        BodyCurveSetComputeStats stats(a);
        const std::vector<VProbModelMVarGauss> got = stats.inq_stats(*m->inq_skeleton(), sets);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k) {
            ASSERT_EQ(got[k].inq_no_dims(), expected[k].inq_no_dims()) << threads << " threads, set " << k;
            if (expected[k].inq_no_dims() == 0)
                continue;
            // Exact equality, not a tolerance: even a change in the order of summation between
            // thread counts could show up here.
            EXPECT_TRUE(got[k].inq_mean() == expected[k].inq_mean()) << threads << " threads, set " << k;
            EXPECT_TRUE(got[k].inq_full_covariance() == expected[k].inq_full_covariance())
                << threads << " threads, set " << k;
        }
    }
    VSetThreadNumber(static_cast<unsigned int>(before));
}

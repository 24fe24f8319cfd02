/*
 * Exercises the categorical model through its life: fitting by maximum likelihood, MAP and two
 * Bayesian estimates, scoring labels, sampling, and writing to and reading from files. Expected
 * values come from closed forms on small label sets or from numpy and scipy on larger ones. A
 * recurring theme is refusal: bad labels, impossible fits, wrong shapes and damaged files must
 * produce a warning and leave a model whose count and arrays can still be queried. Message
 * collectors are scoped tightly, because several tests count the warnings raised while one is
 * alive.
 */
#include "HLXVisionLib/Models/VProbModelCat.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Builds a 1 x n array, the layout the label fits are given here. Code that needs a column, such
// as the Dirichlet prior, transposes the result.
VArray row(const std::vector<double>& v)
{
    VArray a(1, static_cast<unsigned int>(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        a.inq_data_ptr()[i] = v[i];
    return a;
}

// Copies the values out, so a snapshot taken before a failed fit stays valid for comparison
// afterwards. The length is that of the stored array, which for a default model is not the number
// of categories.
std::vector<double> probs(const VProbModelCat& m)
{
    const VArray& p = m.inq_probabilities();
    return std::vector<double>(p.inq_data_ptr(), p.inq_data_ptr() + p.inq_no_elements());
}

const char* const kExceeds = "VProbModelCat::inq_log_prob - data exceeds number of categories\n";

}  // namespace

// The four fits on the labels (0, 1, 1, 3) with K = 4, by their closed forms.
TEST(VProbModelCatTest, FitsGiveTheirClosedForms)
{
    const VArray labels = row({0, 1, 1, 3});
    VProbModelDir prior;
    // The Dirichlet model counts rows as categories, so the row must be turned into a 4 x 1
    // column; left as a row it would have one category and not match K = 4.
    prior.set(row({2, 3, 1, 1}).inq_transpose());

    VProbModelCat ml;
    const double L = ml.fit_ml(labels, 4);
    // Exact comparison works because the counts 1, 2, 0, 1 over 4 are all representable in binary.
    EXPECT_EQ(probs(ml), (std::vector<double>{0.25, 0.5, 0.0, 0.25}));
    EXPECT_EQ(ml.inq_no_categories(), 4u);
    EXPECT_EQ(ml.inq_probabilities().inq_no_rows(), 4u);
    // No label is 2, so its probability is 0 and its log is minus infinity. That is a valid
    // answer, distinct from the -1 given for a category outside the model.
    EXPECT_TRUE(std::isinf(ml.inq_log_prob(2u)) && ml.inq_log_prob(2u) < 0);
    // The fit returns the log-likelihood of its own labels, here about -1.386 - 1.386 - 1.386 =
    // -4.159. The empty category adds nothing, since no label asks for it.
    EXPECT_DOUBLE_EQ(L, std::log(0.25) + 2 * std::log(0.5) + std::log(0.25));
    EXPECT_DOUBLE_EQ(L, ml.inq_total_log_prob(labels));

    struct Case {
        const char* name;
        std::vector<double> expected;
    };
    VProbModelCat bu, map, bayes;
    bu.fit_bayes_uniform_prior(labels, 4);
    map.fit_map(labels, 4, prior);
    bayes.fit_bayes(labels, 4, prior);
    // The labels give counts (1, 2, 0, 1) with N = 4, and the prior is (2, 3, 1, 1) with sum 7.
    // The uniform prior adds one to each count, giving (2, 3, 1, 2) over N + K = 8. For MAP,
    // category 2 has 0 + 1 - 1 = 0, so it stays at zero, while the Bayesian fit lifts it to 1 /
    // 11.
    const std::pair<const VProbModelCat*, Case> cases[] = {
        {&bu, {"uniform prior", {2 / 8., 3 / 8., 1 / 8., 2 / 8.}}},
        // (n_k + alpha_k - 1) / (sum alpha + N - K) = (2, 4, 0, 1) / 7.
        {&map, {"map", {2 / 7., 4 / 7., 0.0, 1 / 7.}}},
        // (n_k + alpha_k) / (sum alpha + N) = (3, 5, 1, 2) / 11.
        {&bayes, {"bayes", {3 / 11., 5 / 11., 1 / 11., 2 / 11.}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second.name);
        const std::vector<double> got = probs(*c.first);
        ASSERT_EQ(got.size(), 4u);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(got[k], c.second.expected[k], 1e-15);
            // The stored logs must agree with the stored probabilities. For the MAP zero both
            // sides are minus infinity, which compares equal.
            EXPECT_DOUBLE_EQ(c.first->inq_log_prob(static_cast<unsigned int>(k)), std::log(got[k]));
        }
    }
    // The caller's prior is untouched by the Bayesian fit.
    EXPECT_EQ(prior.inq(0), 2.0);
    EXPECT_EQ(prior.inq_sum(), 7.0);

    // The label-vector twins give the same models.
    VProbModelCat twin;
    // The integer overloads must reach the same counts as the array ones, so the models are
    // compared exactly and one object is refitted four times, each fit replacing the last.
    EXPECT_DOUBLE_EQ(twin.fit_ml(std::vector<unsigned int>{0, 1, 1, 3}, 4), L);
    EXPECT_EQ(probs(twin), probs(ml));
    twin.fit_bayes(std::vector<unsigned int>{0, 1, 1, 3}, 4, prior);
    EXPECT_EQ(probs(twin), probs(bayes));
    twin.fit_map(std::vector<unsigned int>{0, 1, 1, 3}, 4, prior);
    EXPECT_EQ(probs(twin), probs(map));
    twin.fit_bayes_uniform_prior(std::vector<unsigned int>{0, 1, 1, 3}, 4);
    EXPECT_EQ(probs(twin), probs(bu));
}

// Random labels against numpy's bincount, the total against the sum of the
// logs of the fitted probabilities at the labels.
TEST(VProbModelCatTest, FitsMatchNumpyCounts)
{
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> pick(0, 6);
    VArray labels(1, 500);
    // The fraction tells truncation from rounding: 3.75 must count as 3, where rounding would give
    // 4. Picks stop at 6 while the fits use K = 9, which leaves categories 7 and 8 without labels.
    for (unsigned int i = 0; i < 500; ++i)
        labels.inq_data_ptr()[i] = pick(gen) + 0.75;  // truncated toward zero
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
x = np.trunc(A[0].ravel()).astype(int)
K = 9
n = np.bincount(x, minlength=K).astype(float)
N = len(x)
ml = n / N
bu = (n + 1) / (N + K)
out(ml, bu, [np.log(bu[x]).sum()])
)",
                                                            {labels});
    ASSERT_TRUE(ref.ok) << ref.error;
    VProbModelCat ml, bu;
    ml.fit_ml(labels, 9);
    const double L = bu.fit_bayes_uniform_prior(labels, 9);
    for (unsigned int k = 0; k < 9; ++k) {
        EXPECT_NEAR(ml.inq_prob(k), ref.rows[0][k], 1e-15);
        EXPECT_NEAR(bu.inq_prob(k), ref.rows[1][k], 1e-15);
    }
    // The total sums 500 logs, so the tolerance scales with its size instead of being absolute.
    EXPECT_NEAR(L, ref.rows[2][0], 1e-9 * std::fabs(ref.rows[2][0]));
    EXPECT_EQ(ml.inq_max_prob_index(), static_cast<unsigned int>(ml.inq_probabilities().inq_arg_max_index()));
    EXPECT_EQ(ml.inq_max_prob(), ml.inq_probabilities().inq_max_val());
    // Trailing categories that never occur must still exist, with probability zero, rather than
    // shrink the model to the largest label seen.
    EXPECT_EQ(ml.inq_prob(7), 0.0);
    EXPECT_EQ(ml.inq_prob(8), 0.0);
}

// Labels at or above K, negative ones and NaN are left out of the counts
// and of N, with one warning for the whole fit; the fit equals that of the
// labels that remain.
TEST(VProbModelCatTest, LabelsOutsideTheCategoriesAreLeftOut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Kept are 0, 1, 1.9 (truncated to 1) and 3, which is the clean row. The other six are
    // dropped: 4, -1, NaN, -0.5 and both huge values. -0.5 matters because truncation alone would
    // turn it into a valid 0, so the sign has to be judged on the value before conversion.
    const VArray dirty = row({0, 1, 4, -1, nan, 1.9, -0.5, 3, 1e300, -1e300});
    const VArray clean = row({0, 1, 1, 3});
    for (int fit = 0; fit < 3; ++fit) {
        SCOPED_TRACE(fit);
        VProbModelCat a, b;
        double La = 0, Lb = 0;
        {
            // Lives only for the dirty fit, so the count below covers that one call.
            Messages m;
            if (fit == 0)
                La = a.fit_ml(dirty, 4);
            else if (fit == 1)
                La = a.fit_bayes_uniform_prior(dirty, 4);
            else {
                VProbModelDir prior;
                prior.set_uniform(4, 2.0);
                La = a.fit_map(dirty, 4, prior);
            }
            // One message carries the total of six rather than one per label. All three fits
            // report under the same name, fit_map, so the expected text does not depend on the
            // loop variable.
            ASSERT_EQ(m.count(), 1u);
            EXPECT_EQ(m.texts()[0],
                      "VProbModelCat::fit_map - 6 labels exceed the number of categories and are left out\n");
        }
        if (fit == 0)
            Lb = b.fit_ml(clean, 4);
        else if (fit == 1)
            Lb = b.fit_bayes_uniform_prior(clean, 4);
        else {
            VProbModelDir prior;
            prior.set_uniform(4, 2.0);
            Lb = b.fit_map(clean, 4, prior);
        }
        // Equality is exact: dropped labels must leave no trace in the counts, in N or in the
        // returned likelihood.
        EXPECT_EQ(probs(a), probs(b));
        EXPECT_EQ(La, Lb);
        double sum = 0;
        for (double p : probs(a))
            sum += p;
        EXPECT_NEAR(sum, 1.0, 1e-15);
    }

    // Scoring such labels warns for each and gives -1.
    VProbModelCat m;
    m.fit_ml(clean, 4);
    Messages msgs;
    // Scoring keeps one output per input, unlike fitting, so positions still line up with the
    // labels. The first three entries warn and become -1; label 0 gives ln(1 / 4).
    const VArray l = m.inq_log_prob(row({4, nan, -2, 0}));
    ASSERT_EQ(l.inq_no_cols(), 4u);
    EXPECT_EQ(l.inq_data_ptr()[0], -1.0);
    EXPECT_EQ(l.inq_data_ptr()[1], -1.0);
    EXPECT_EQ(l.inq_data_ptr()[2], -1.0);
    EXPECT_EQ(l.inq_data_ptr()[3], std::log(0.25));
    EXPECT_EQ(msgs.count(), 3u);
    EXPECT_TRUE(msgs.has(kExceeds));
    EXPECT_EQ(m.inq_log_prob(4u), -1.0);
    EXPECT_EQ(m.inq_prob(4u), -1.0);
    // An empty sum is 0, with no labels to score.
    EXPECT_EQ(m.inq_total_log_prob(VArray()), 0.0);
}

// Fits without a finite estimate warn and leave the model as it was.
TEST(VProbModelCatTest, FitsWithoutAnEstimateChangeNothing)
{
    VProbModelCat m;
    // A model of two categories, deliberately different from the K = 3 and K = 0 asked for below,
    // so a fit that changed the size before failing would show.
    m.fit_ml(row({0, 1, 1}), 2);
    const std::vector<double> before = probs(m);
    VProbModelDir half;
    half.set_uniform(2, 0.5);
    struct Case {
        const char* name;
        VArray data;
        unsigned int K;
        bool map;
    };
    const Case cases[] = {
        {"empty", VArray(), 3, false},
        {"every label outside", row({5, 6}), 3, false},
        {"no categories", row({0, 1}), 0, false},
        // sum alpha + N - K = 1 + 1 - 2.
        {"prior cancels the count", row({1}), 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Messages msgs;
        // Both fits must fail with 0.0 as the returned likelihood and share one message text. The
        // last case needs the prior: one label with parameters 0.5 + 0.5 gives a denominator of
        // zero.
        const double L = c.map ? m.fit_map(c.data, c.K, half) : m.fit_ml(c.data, c.K);
        EXPECT_EQ(L, 0.0);
        EXPECT_TRUE(msgs.has("VProbModelCat::fit_map - the labels and the prior give no estimate\n"));
        EXPECT_EQ(probs(m), before);
        EXPECT_EQ(m.inq_no_categories(), 2u);
    }
    // Without data the Bayesian fits give the prior's predictive.
    m.fit_bayes_uniform_prior(VArray(), 4);
    // With every count zero, the uniform prior gives (0 + 1) / (0 + 4) = 0.25 for each category.
    EXPECT_EQ(probs(m), (std::vector<double>{0.25, 0.25, 0.25, 0.25}));
}

TEST(VProbModelCatTest, SetTakesVectorsUnnormalised)
{
    VProbModelCat m;
    EXPECT_EQ(m.inq_no_categories(), 0u);
    // The default model holds one zero element although it has no categories, so the array length
    // must not be taken for the category count.
    EXPECT_EQ(probs(m), std::vector<double>{0.0});
    ASSERT_TRUE(m.set(row({0.2, 0.8})));
    EXPECT_EQ(m.inq_no_categories(), 2u);
    EXPECT_EQ(m.inq_log_prob(0u), std::log(0.2));
    EXPECT_EQ(m.inq_log_prob(1u), std::log(0.8));
    EXPECT_EQ(m.inq_max_prob(), 0.8);
    EXPECT_EQ(m.inq_max_prob_index(), 1u);

    // A column is accepted as well as a row. The values sum to 0.7 and are stored as given, so
    // inq_prob(2) returns 0.3 and not 0.3 / 0.7.
    ASSERT_TRUE(m.set(row({0.3, 0.1, 0.3}).inq_transpose()));
    EXPECT_EQ(m.inq_no_categories(), 3u);
    EXPECT_EQ(m.inq_prob(2), 0.3);
    EXPECT_EQ(m.inq_max_prob_index(), 0u);  // the first of the largest

    Messages msgs;
    // A 2 x 2 array is no vector, and neither is a 1 x 1 x 3 one, whose length lies in the third
    // extent. Both refusals must leave the three categories set above in place.
    EXPECT_FALSE(m.set(VArray(2, 2)));
    EXPECT_FALSE(m.set(VArray::ones_array(1, 1, 3)));
    EXPECT_TRUE(msgs.has("VProbModelCat::set -- must initialise with vector"));
    EXPECT_EQ(m.inq_no_categories(), 3u);
    EXPECT_EQ(m.inq_prob(1), 0.1);

    const VProbModelCat one = VProbModelCat::create_single_var_instance();
    EXPECT_EQ(one.inq_no_categories(), 1u);
    EXPECT_EQ(one.inq_prob(0), 1.0);
    EXPECT_EQ(one.inq_log_prob(0u), 0.0);
    EXPECT_EQ(one.inq_sample(), 0u);
}

// Seeded draws pass scipy's chi-square test against the probabilities;
// draws beyond an unnormalised sum go to the last label.
TEST(VProbModelCatTest, SamplesFollowTheProbabilities)
{
    VProbModelCat m;
    m.set(row({0.1, 0.25, 0.4, 0.05, 0.2}));
    VSRand(17);
    const VArrayInt s = m.inq_samples(20000);
    ASSERT_EQ(s.inq_no_rows(), 1u);
    ASSERT_EQ(s.inq_no_cols(), 20000u);
    // Only incremented below, never assigned, so the tally relies on the constructor zeroing its
    // elements.
    VArray counts(1, 5);
    for (unsigned int i = 0; i < 20000; ++i) {
        const int k = s.inq(i);
        // Fatal assertions, because k is used as an index straight after and an out-of-range value
        // would write past the counts.
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 5);
        counts.inq_data_ptr()[k] += 1;
    }
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import chisquare
c = A[0].ravel()
out([chisquare(c, np.array([0.1, 0.25, 0.4, 0.05, 0.2]) * c.sum()).pvalue])
)",
                                                            {counts});
    ASSERT_TRUE(ref.ok) << ref.error;
    EXPECT_GT(ref.rows[0][0], 0.001);
    // A biased sampler (one label's share moved) fails the same test.
    VArray biased(counts);
    // Moves 400 of 20000 draws while keeping the total, as the expected counts are scaled to it.
    // Against about 2000 and 8000 expected, the shift alone adds roughly 80 + 20 = 100 to the
    // statistic, far beyond the 0.001 limit of about 18.5 for four degrees of freedom.
    biased.inq_data_ptr()[0] += 400;
    biased.inq_data_ptr()[2] -= 400;
    const arraytest::NumpyResult bad = arraytest::numpy_run(R"(
from scipy.stats import chisquare
c = A[0].ravel()
out([chisquare(c, np.array([0.1, 0.25, 0.4, 0.05, 0.2]) * c.sum()).pvalue])
)",
                                                            {biased});
    ASSERT_TRUE(bad.ok) << bad.error;
    EXPECT_LT(bad.rows[0][0], 0.001);

    VProbModelCat low;
    // The sum is 0.3, so label 0 keeps a share of 0.1 and label 1 takes the remaining 0.9.
    // Normalising would instead give label 0 a third of the draws. The tolerance of 0.015 is five
    // standard errors, each sqrt(0.1 * 0.9 / 10000) = 0.003.
    low.set(row({0.1, 0.2}));
    unsigned int zeros = 0;
    for (int i = 0; i < 10000; ++i) {
        const unsigned int k = low.inq_sample();
        ASSERT_LT(k, 2u);
        zeros += k == 0;
    }
    EXPECT_NEAR(zeros / 10000.0, 0.1, 0.015);

    // Without categories there is no label to return, so the largest unsigned value marks the
    // case; callers must test for it before indexing.
    EXPECT_EQ(VProbModelCat().inq_sample(), std::numeric_limits<unsigned int>::max());
    Messages msgs;
    // A negative count warns and gives an empty array, while zero draws is an ordinary request.
    EXPECT_TRUE(m.inq_samples(-1).inq_is_empty());
    EXPECT_EQ(msgs.count(), 1u);
    EXPECT_EQ(m.inq_samples(0).inq_no_elements(), 0u);
}

TEST(VProbModelCatTest, FileFormsRoundTripAndRefuseDamage)
{
    kytest::ScratchDir dir;
    const VString path(dir.file("cat.bin").c_str());
    VProbModelCat m;
    // The counts are (1, 2, 3, 1, 0) over 7. The empty fifth category makes the round trip cover a
    // log of minus infinity.
    m.fit_ml(row({0, 1, 1, 3, 2, 2, 2}), 5);
    {
        VFile f(path, VFile::WRITE);
        ASSERT_TRUE(m.write(&f));
        ASSERT_TRUE(f.write(m));  // the file layer's own form: the array alone
        f.close();
    }
    {
        VFile f(path, VFile::READ);
        // The two forms are read back in the order they were written, since both share one file
        // position.
        VProbModelCat back, rec;
        ASSERT_TRUE(back.read(&f));
        EXPECT_EQ(back.inq_no_categories(), 5u);
        EXPECT_TRUE(back.inq_probabilities() == m.inq_probabilities());
        for (unsigned int k = 0; k < 5; ++k)
            EXPECT_EQ(back.inq_log_prob(k), m.inq_log_prob(k));
        ASSERT_TRUE(f.read(&rec));
        EXPECT_EQ(rec.inq_no_categories(), 5u);
        EXPECT_TRUE(rec.inq_probabilities() == m.inq_probabilities());
        // The record form stores only the probabilities, so this log has to be derived again on
        // reading.
        EXPECT_EQ(rec.inq_log_prob(4u), -std::numeric_limits<double>::infinity());
    }
    // The default model survives the trip too.
    {
        VFile f(path, VFile::WRITE);
        ASSERT_TRUE(VProbModelCat().write(&f));
    }
    {
        VFile f(path, VFile::READ);
        VProbModelCat back;
        // Starts with two categories so that the default model's zero count must come from the
        // file and not from a fresh object.
        back.set(row({0.5, 0.5}));
        EXPECT_TRUE(back.read(&f));
        EXPECT_EQ(back.inq_no_categories(), 0u);
    }

    // A count that disagrees with the probabilities, and a file cut inside
    // the array: false, and a model whose queries stay in bounds.
    {
        VFile f(path, VFile::WRITE);
        // Imitates the layout of write, count first and then the array, but claims 40 categories
        // for five values.
        ASSERT_TRUE(f.write(40u));
        ASSERT_TRUE(f.write(m.inq_probabilities()));
    }
    {
        VFile f(path, VFile::READ);
        VProbModelCat back;
        back.set(row({0.5, 0.5}));
        Messages msgs;
        EXPECT_FALSE(back.read(&f));
        EXPECT_TRUE(msgs.has("VProbModelCat::read - the number of categories does not match the probabilities read\n"));
        EXPECT_EQ(back.inq_no_categories(), 0u);
        // 30 lies below the claimed 40 but beyond the five stored values, so it would index past
        // the array if the count had been kept.
        EXPECT_EQ(back.inq_prob(30), -1.0);
    }
    {
        VFile f(path, VFile::WRITE);
        ASSERT_TRUE(m.write(&f));
    }
    QByteArray bytes = visiontest::file_bytes(dir.file("cat.bin"));
    ASSERT_GT(bytes.size(), 20);
    // Cuts near the start, a little further in, and three bytes before the end, so that the last
    // value is incomplete.
    for (int cut : {2, 10, bytes.size() - 3}) {
        SCOPED_TRACE(cut);
        QFile qf(QString::fromStdString(dir.file("cut.bin")));
        ASSERT_TRUE(qf.open(QIODevice::WriteOnly));
        qf.write(bytes.left(cut));
        // Closing flushes the bytes, which must be on disk before the file is opened again for
        // reading.
        qf.close();
        VFile f(VString(dir.file("cut.bin").c_str()), VFile::READ);
        VProbModelCat back;
        back.set(row({0.5, 0.5}));
        Messages msgs;
        EXPECT_FALSE(back.read(&f));
        // Either the two probabilities it held (the count was cut) or the
        // default model.
        const unsigned int K = back.inq_no_categories(), n = back.inq_probabilities().inq_no_elements();
        EXPECT_TRUE((K == 2 && n == 2) || (K == 0 && n <= 1)) << K << " " << n;
        // Logs and probabilities must have equal length whatever the outcome, since queries index
        // both with the same label.
        EXPECT_EQ(back.inq_log_probabilities().inq_no_elements(), n);
    }
    // The record form refuses an array that set refuses.
    {
        VFile f(path, VFile::WRITE);
        ASSERT_TRUE(f.write(VArray(2, 2)));
    }
    {
        VFile f(path, VFile::READ);
        VProbModelCat back;
        Messages msgs;
        EXPECT_FALSE(f.read(&back));
        EXPECT_TRUE(msgs.has("VProbModelCat::set -- must initialise with vector"));
    }
}

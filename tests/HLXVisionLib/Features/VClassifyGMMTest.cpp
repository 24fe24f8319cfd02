// Two-mixture classifier: the configuration through XML and the component
// element, refused trainings, the random cut of each class to max_samples
// distinct columns, posteriors that survive log-densities far below the
// double range, and on scikit-learn's breast-cancer data the log-likelihood
// difference against scipy's logsumexp of the fitted components and the
// accuracy of one component per class.
#include "HLXVisionLib/Features/VClassifyGMM.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Models/VProbModelCat.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// Turns a plain list into a one-row array, the shape in which the labels go to train_classifier:
// three values become 1 x 3, one label per data column.
VArray row(const std::vector<double>& v)
{
    return VArray(v.data(), 1, static_cast<unsigned int>(v.size()));
}

// Two Gaussian blobs in D dimensions, n columns each: class 0 about -shift,
// class 1 about +shift in every coordinate; labels 0 then 1.
void blobs(unsigned int D, unsigned int n, double shift, VArray* data, VArray* labels)
{
    *data = VArray(D, 2 * n);
    *labels = VArray(1, 2 * n);
    // Samples are columns and features are rows. With D = 2 and n = 60, columns 0 to 59 are class
    // 0 and 60 to 119 are class 1. The normal draws run down one column after another, so callers
    // seed with VSRand first to get the same blobs on each run.
    for (unsigned int j = 0; j < 2 * n; ++j) {
        const bool one = j >= n;
        labels->inq_data_ptr()[j] = one ? 1.0 : 0.0;
        // A negative shift swaps the sides: with -5, class 0 lies about +5 and class 1 about -5.
        for (unsigned int d = 0; d < D; ++d)
            *data->inq_data_ptr(d, j) = VRandNormal() + (one ? shift : -shift);
    }
}

// The ten "mean" features (10 x 569) and the labels (1 = benign).
bool breast_cancer(VArray* data, VArray* labels)
{
    // The data set stores one sample per row; the transpose gives the one-sample-per-column layout
    // used for training. The two arguments of out come back as two rows, features first and labels
    // second.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
from sklearn.datasets import load_breast_cancer
d = load_breast_cancer()
out(d.data[:, :10].T, d.target)
)");
    // On failure both outputs stay as the caller passed them, so the result has to be checked
    // before they are used.
    if (!r.ok || r.rows.size() != 2)
        return false;
    // The column count comes from the labels, while the 10 rows are fixed by the slice in the
    // script; a change to one needs the other.
    const unsigned int n = static_cast<unsigned int>(r.rows[1].size());
    *data = VArray(r.rows[0].data(), 10, n);
    *labels = row(r.rows[1]);
    return true;
}

}  // namespace

// Follows the settings from a hand-built element into one classifier, out to a second document and
// into another classifier, then through the component element of a trained one. Settings travel
// this way, fitted mixtures do not.
TEST(VClassifyGMM, ConfigurationRoundTripsThroughXmlAndTheComponentElement)
{
    VClassifyGMM c;
    EXPECT_EQ(c.inq_sub_component_name(), VString("VClassifyGMM"));
    EXPECT_EQ(c.inq_component_name(), VString("VClassifyBinaryBase"));
    EXPECT_EQ(c.inq_opt_no_params(), 1u);
    // Before any configuration is read, both mixtures already hold the limit of 200.
    EXPECT_EQ(c.inq_mixture_0().inq_max_iterations(), 200u);
    EXPECT_EQ(c.inq_mixture_1().inq_max_iterations(), 200u);

    VXmlDoc doc;
    VXmlNode config(doc, "classifier_config");
    // The four values all differ, so a key read into the wrong setting shows up in the checks
    // below.
    config.add_property("no_components_0", 3u);
    config.add_property("no_components_1", 7u);
    config.add_property("max_samples", 123u);
    config.add_property("gmm_max_iterations", 45);
    doc.set_root(config);
    ASSERT_TRUE(c.read_config_from_xml(doc.inq_root()));
    // Reading the configuration passes the limit on to the mixture at once, from 200 to 45,
    // without a training in between.
    EXPECT_EQ(c.inq_mixture_0().inq_max_iterations(), 45u);

    VXmlDoc out;
    out.set_root(c.write_config_to_xml(out));
    const VXmlNode written = out.inq_root();
    EXPECT_EQ(written.inq_name(), VString("classifier_config"));
    const std::vector<VString> keys = written.inq_property_names();
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], VString("no_components_0"));
    EXPECT_EQ(keys[3], VString("gmm_max_iterations"));
    VClassifyGMM back;
    // A new object is used because c already holds these values; here they can only have come from
    // the written element.
    ASSERT_TRUE(back.read_config_from_xml(out.inq_root()));
    EXPECT_EQ(back.inq_no_components_0(), 3u);
    EXPECT_EQ(back.inq_no_components_1(), 7u);
    EXPECT_EQ(back.inq_max_samples(), 123u);
    EXPECT_EQ(back.inq_gmm_max_iterations(), 45);
    // A node without keys changes nothing.
    VXmlDoc bare;
    bare.set_root(VXmlNode(bare, "classifier_config"));
    ASSERT_TRUE(back.read_config_from_xml(bare.inq_root()));
    // An element without keys still counts as a successful read, and the 7 from the previous read
    // stays.
    EXPECT_EQ(back.inq_no_components_1(), 7u);

    // The parameters node of a trained classifier is empty.
    VSRand(3);
    VArray data, labels;
    blobs(2, 60, 2.0, &data, &labels);
    // Replaces the 3 and 7 read earlier but leaves max_samples at 123 and the limit at 45, which
    // is what the loaded component is checked for further down. With 60 columns per class, the cut
    // to 123 does not apply.
    c.set_no_components(2, 2);
    ASSERT_TRUE(c.train_classifier(data, labels, 2));
    VXmlDoc pdoc;
    pdoc.set_root(c.write_params_to_xml(pdoc, VString("x.xml")));
    const VXmlNode params = pdoc.inq_root();
    EXPECT_EQ(params.inq_name(), VString("classifier_params"));
    EXPECT_TRUE(params.inq_property_names().empty());
    EXPECT_TRUE(params.inq_first_child().is_empty());

    // Through the component element and the factory, by its two names.
    VXmlDoc cdoc;
    cdoc.set_root(c.write_component_to_xml(cdoc, VString("gmm.xml")));
    const auto fresh = VPipelineComponentBase::read_component_from_xml(cdoc.inq_root(), true);
    // The raw pointer refers to the object owned by fresh, so fresh has to stay in scope as long
    // as loaded is used.
    const auto* loaded = dynamic_cast<const VClassifyGMM*>(fresh.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->inq_no_components_0(), 2u);
    EXPECT_EQ(loaded->inq_max_samples(), 123u);
    EXPECT_EQ(loaded->inq_gmm_max_iterations(), 45);
    EXPECT_NE(dynamic_cast<VClassifyGMM*>(VClassifyBinaryBase::new_instance("VClassifyGMM").get()), nullptr);
    // c was trained with two components per class, yet the component read back has no Gaussians:
    // the element carried its settings only.
    EXPECT_EQ(loaded->inq_mixture_0().inq_no_gaussians(), 0u);
}

// Trains once, keeps the two means, then runs refused trainings on the same object and compares
// the means exactly after each of them.
TEST(VClassifyGMM, RefusedTrainingsLeaveTheMixtures)
{
    VSRand(4);
    VArray data, labels;
    blobs(2, 50, 2.0, &data, &labels);
    VClassifyGMM c;
    c.set_no_components(1, 1);
    ASSERT_TRUE(c.train_classifier(data, labels, 2));
    const VArray mean_0 = c.inq_mixture_0().inq_mean(0), mean_1 = c.inq_mixture_1().inq_mean(0);

    VArray other, other_labels;
    // The refused data lies on the opposite sides: class 0 is about +5 here but about -2 in the
    // first training. A fit that slipped through would therefore move the means visibly.
    blobs(2, 50, -5.0, &other, &other_labels);
    // One label for each of the 100 columns, so the length check passes and the missing class 1 is
    // what gets refused. Doubling the labels to 0 and 2 has the same effect, since no column then
    // equals 1.
    VArray only_zero = VArray::zeros_array(1, 100);
    VArray twos = other_labels * 2.0;
    struct Case {
        const char* name;
        VArray data, labels;
        unsigned int classes;
        const char* warning;
    };
    const Case cases[] = {
        {"three classes", other, other_labels, 3, "VClassifyGMM::train_classifier - can only train with binary data\n"},
        {"no class-1 column", other, only_zero, 2, "VClassifyGMM::train_classifier -- each class needs at least one column\n"},
        {"labels 0 and 2", other, twos, 2, "VClassifyGMM::train_classifier -- each class needs at least one column\n"},
        {"labels of another length", other, row({0, 1, 0}), 2,
         "VClassifyGMM::train_classifier -- the labels must give one value per data column\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Declared inside the loop so that each case looks for its warning in its own collector.
        visiontest::Messages m;
        EXPECT_FALSE(c.train_classifier(k.data, k.labels, k.classes));
        EXPECT_TRUE(m.has(k.warning));
        EXPECT_EQ(c.inq_mixture_0().inq_mean(0), mean_0);
        EXPECT_EQ(c.inq_mixture_1().inq_mean(0), mean_1);
    }
    // More components than columns: the fit refuses, the training reports
    // it, neither mixture changes.
    visiontest::Messages m;
    // Class 0 asks for one component from 50 columns, which can be fitted; class 1 asks for 60
    // from 50, which cannot. The unchanged class-0 mean shows that one successful fit must not be
    // stored when the other fails.
    c.set_no_components(1, 60);
    EXPECT_FALSE(c.train_classifier(other, other_labels, 2));
    EXPECT_EQ(c.inq_mixture_0().inq_mean(0), mean_0);
    EXPECT_EQ(c.inq_mixture_1().inq_mean(0), mean_1);

    // Untrained: (0, 0) and an empty difference, with warnings.
    VClassifyGMM untrained;
    const VArray none = untrained.classify_one(VArray(2, 1));
    // Two zeros do not sum to 1, so a caller can tell this result from real posteriors.
    EXPECT_EQ(none.inq_data_ptr()[0], 0.0);
    EXPECT_EQ(none.inq_data_ptr()[1], 0.0);
    EXPECT_TRUE(untrained.log_likelihood_difference(VArray(2, 3)).inq_is_empty());
}

// Repeats the random cut outside the classifier from the same seed and compares the fitted mean
// with the average of those columns. max_samples is not set here, so the 2000 below has to match
// the classifier's default.
TEST(VClassifyGMM, EachClassIsCutToMaxSamplesDistinctColumns)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // Class 0: columns (i, i^2 / 5000) for i = 0 .. n0 - 1, each distinct.
    for (unsigned int n0 : {5000u, 1500u}) {
        SCOPED_TRACE(n0);
        VArray data(2, n0 + 300), labels(1, n0 + 300);
        for (unsigned int j = 0; j < n0 + 300; ++j) {
            const bool one = j >= n0;
            // The unsigned subtraction cannot wrap, because it is taken only when j >= n0. Class 1
            // starts at 10000, so one of its columns straying into the class-0 fit would shift the
            // mean clearly.
            const double i = one ? j - n0 : j;
            *data.inq_data_ptr(0, j) = one ? 10000.0 + i : i;
            *data.inq_data_ptr(1, j) = one ? std::sin(i) : i * i / 5000.0;
            labels.inq_data_ptr()[j] = one ? 1.0 : 0.0;
        }
        VClassifyGMM c;
        c.set_no_components(1, 1);
        // Nothing may draw random numbers between this seed and the training. The replay also
        // relies on the class-0 cut being the first draw inside train_classifier.
        VSRand(21);
        ASSERT_TRUE(c.train_classifier(data, labels, 2));
        // The same draw again: the columns the class-0 fit saw.
        VSRand(21);
        const VArray class_0 = data.inq_cols(labels == 0.0);
        // With 1500 columns there is no cut, so the whole class is expected and no draw is made.
        const VArray used = n0 > 2000 ? class_0.inq_cols_random(2000) : class_0;
        ASSERT_EQ(used.inq_no_cols(), std::min(n0, 2000u));
        // The first coordinate is the column's own index i, a whole number, so counting its
        // different values counts different columns. A column drawn twice would make the set
        // smaller than the array.
        std::set<double> distinct;
        for (unsigned int j = 0; j < used.inq_no_cols(); ++j)
            distinct.insert(*used.inq_data_ptr(0, j));
        EXPECT_EQ(distinct.size(), used.inq_no_cols());
        // With a single component the fitted mean is the plain average of the columns, which numpy
        // can give directly; axis 1 runs across the columns and leaves two values.
        const arraytest::NumpyResult r = arraytest::numpy_run("out(A[0].mean(axis=1))\n", {used});
        ASSERT_TRUE(r.ok) << r.error;
        const VArray mean = c.inq_mixture_0().inq_mean(0);
        EXPECT_NEAR(mean.inq_data_ptr()[0], r.rows[0][0], 1e-9 * 5000);
        EXPECT_NEAR(mean.inq_data_ptr()[1], r.rows[0][1], 1e-9 * 5000);
        // The mean of 0 to 4999 is 2499.5, and a random 2000 of them average close to that, about
        // 1500 away from 999.5. The margin of 300 leaves ample room for the spread of the draw.
        if (n0 > 2000) {
            // Not the first 2000 in order: their mean would be 999.5.
            EXPECT_GT(std::fabs(mean.inq_data_ptr()[0] - 999.5), 300.0);
        }
    }
}

// Checks the posterior against the logistic function of the log-likelihood difference, first where
// the densities are ordinary and then where both are zero as doubles.
TEST(VClassifyGMM, PosteriorsSurviveLogDensitiesBelowTheDoubleRange)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    struct Case {
        const char* name;
        unsigned int D;
        double far;
    };
    // In the second case a query coordinate is 1 + 5 = 6, a distance of 5 from its own class
    // centre. With unit variance the 60 coordinates add about -0.5 * 60 * 25 = -750 to the
    // log-density, and exp gives 0 below about -745. The other class, at distance 7, is lower
    // still.
    const Case cases[] = {
        {"two features near the data", 2, 0.0},
        {"60 features far away", 60, 5.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VSRand(8);
        VArray data, labels;
        blobs(k.D, 400, 1.0, &data, &labels);
        VClassifyGMM c;
        c.set_no_components(2, 2);
        ASSERT_TRUE(c.train_classifier(data, labels, 2));
        VArray xs(k.D, 3);
        // Column 0 lies beyond class 1, column 1 is its mirror image beyond class 0, and column 2
        // mixes 0.3 in even rows with the far value in odd rows.
        for (unsigned int d = 0; d < k.D; ++d) {
            *xs.inq_data_ptr(d, 0) = 1.0 + k.far;
            *xs.inq_data_ptr(d, 1) = -1.0 - k.far;
            *xs.inq_data_ptr(d, 2) = d % 2 ? 1.0 + k.far : 0.3;
        }
        const VArray diff = c.log_likelihood_difference(xs);
        ASSERT_EQ(diff.inq_no_elements(), 3u);
        // expit(x) is 1 / (1 + exp(-x)). Applied to log p1 - log p0 it gives the class-1 posterior
        // for equal priors without forming either density.
        const arraytest::NumpyResult r =
            arraytest::numpy_run("from scipy.special import expit\nout(expit(A[0]))\n", {diff});
        ASSERT_TRUE(r.ok) << r.error;
        for (unsigned int j = 0; j < 3; ++j) {
            const VArray x = xs.inq_col(j);
            const VArray p = c.classify_one(x);
            EXPECT_NEAR(p.inq_data_ptr()[1], r.rows[0][j], 1e-12);
            EXPECT_NEAR(p.inq_data_ptr()[0] + p.inq_data_ptr()[1], 1.0, 1e-12);
            // Column 2 is left out: only 30 of its 60 coordinates are far, so its class-1
            // log-density is only about -440, which exp can still represent.
            if (k.far > 0.0 && j < 2) {
                // Both densities underflow on their own.
                EXPECT_EQ(std::exp(c.inq_mixture_0().inq_one_log_prob(x, 1e-10)), 0.0);
                EXPECT_EQ(std::exp(c.inq_mixture_1().inq_one_log_prob(x, 1e-10)), 0.0);
            }
        }
        // The class-1 side: probability near 1 and a positive difference.
        EXPECT_GT(c.classify_one(xs.inq_col(0)).inq_data_ptr()[1], 0.99);
        EXPECT_GT(diff.inq_data_ptr()[0], 0.0);
    }

    // Mirror-image classes are equally likely at the origin.
    VSRand(9);
    VArray data, labels;
    blobs(3, 200, 1.5, &data, &labels);
    // Overwrites the class-1 columns with the negated class-0 columns. The two fits then have
    // opposite means and the same covariance, so the origin is equally far from both and the
    // result can be compared with 0.5 exactly.
    for (unsigned int j = 0; j < 200; ++j)
        for (unsigned int d = 0; d < 3; ++d)
            *data.inq_data_ptr(d, 200 + j) = -*data.inq_data_ptr(d, j);
    VClassifyGMM c;
    c.set_no_components(1, 1);
    ASSERT_TRUE(c.train_classifier(data, labels, 2));
    const VArray half = c.classify_one(VArray::zeros_array(3, 1));
    EXPECT_EQ(half.inq_data_ptr()[0], 0.5);
    EXPECT_EQ(half.inq_data_ptr()[1], 0.5);

    // A copy classifies as the original does.
    const auto copy = c.clone();
    const VArray x = data.inq_col(5);
    EXPECT_EQ(copy->classify_one(x), c.classify_one(x));
}

// Uses real data for two checks: the difference with two components per class against scipy, then
// the accuracy with one.
TEST(VClassifyGMM, BreastCancerMatchesScipyAndSeparatesTheClasses)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VArray data, labels;
    ASSERT_TRUE(breast_cancer(&data, &labels));
    const unsigned int n = data.inq_no_cols();

    // Two components per class: the difference against scipy's logsumexp
    // of the fitted components.
    VSRand(13);
    VClassifyGMM two;
    two.set_no_components(2, 2);
    ASSERT_TRUE(two.train_classifier(data, labels, 2));
    // The script addresses these arrays by position. A[0] is the data, A[1] to A[4] are mean,
    // covariance, mean, covariance of mixture 0 and A[5] its weights; mixture 1 follows in A[6] to
    // A[10]. Hence mix(1) and mix(6), and a change in the push order or the number of components
    // breaks the indices.
    std::vector<VArray> arrays{data};
    for (const VProbModelMixGauss* m : {&two.inq_mixture_0(), &two.inq_mixture_1()}) {
        VArray weights(1, m->inq_no_gaussians());
        for (unsigned int k = 0; k < m->inq_no_gaussians(); ++k) {
            weights.inq_data_ptr()[k] = m->inq_weights().inq_probabilities().inq_data_ptr()[k];
            arrays.push_back(m->inq_gaussian(k).inq_mean());
            arrays.push_back(m->inq_gaussian(k).inq_full_covariance());
        }
        arrays.push_back(weights);
    }
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.special import logsumexp
from scipy.stats import multivariate_normal
X = A[0].T
def mix(i):
    means, covs, w = [A[i], A[i + 2]], [A[i + 1], A[i + 3]], A[i + 4].ravel()
    return logsumexp([np.log(w[k]) + multivariate_normal(means[k].ravel(), covs[k]).logpdf(X) for k in range(2)], axis=0)
out(mix(6) - mix(1))
)",
                                                            arrays);
    ASSERT_TRUE(ref.ok) << ref.error;
    const VArray diff = two.log_likelihood_difference(data);
    ASSERT_EQ(diff.inq_no_elements(), n);
    ASSERT_EQ(ref.rows[0].size(), n);
    // The tolerance is relative with a floor: a reference of 500 allows 5e-7, while one of 0.2
    // still allows 1e-9.
    for (unsigned int j = 0; j < n; ++j)
        EXPECT_NEAR(diff.inq_data_ptr()[j], ref.rows[0][j], 1e-9 * std::max(1.0, std::fabs(ref.rows[0][j])));

    // One component per class classifies nine in ten correctly; the set
    // classification hands the class-1 probabilities to the ROC table.
    VClassifyGMM one;
    one.set_no_components(1, 1);
    ASSERT_TRUE(one.train_classifier(data, labels, 2));
    const VArray results = one.classify_set(data, labels);
    ASSERT_EQ(results.inq_no_cols(), n);
    unsigned int correct = 0;
    // Row 1 of the results holds the class-1 probability. A column counts as correct when being
    // above 0.5 agrees with its label being 1.
    for (unsigned int j = 0; j < n; ++j)
        correct += ((*results.inq_data_ptr(1, j) > 0.5) == (labels.inq_data_ptr()[j] == 1.0)) ? 1u : 0u;
    // The cast drops the fraction: for 569 columns, 512.1 becomes a minimum of 512.
    EXPECT_GE(correct, static_cast<unsigned int>(0.9 * n));
    visiontest::Messages quiet;
    // Despite the name, a high value is the good one here: the classifier that gets nine in ten
    // right is expected to exceed 90.
    EXPECT_GT(VRoc::compute_best_error_percent(results.inq_row(1), labels), 90.0);
    EXPECT_LT(one.inq_eer(), 0.1);
}

// Trains the same object twice on the same data, with a limit of 1 and then of 200, to show that
// the setting governs each later training.
TEST(VClassifyGMM, ReadIterationLimitBoundsBothFits)
{
    VSRand(2);
    VArray data, labels;
    blobs(2, 300, 0.5, &data, &labels);
    VClassifyGMM c;
    c.set_no_components(4, 4);
    c.set_gmm_max_iterations(1);
    ASSERT_TRUE(c.train_classifier(data, labels, 2));
    EXPECT_LE(c.inq_mixture_0().inq_last_no_iterations(), 1u);
    EXPECT_LE(c.inq_mixture_1().inq_last_no_iterations(), 1u);
    c.set_gmm_max_iterations(200);
    ASSERT_TRUE(c.train_classifier(data, labels, 2));
    // Needing more than one iteration here shows that in the first training it was the limit, not
    // convergence, that stopped the class-0 fit.
    EXPECT_GT(c.inq_mixture_0().inq_last_no_iterations(), 1u);
    EXPECT_LE(c.inq_mixture_0().inq_last_no_iterations(), 200u);
}

// Unpacks the stored frame into a scratch file and loads it through the base-class pointer, then
// checks that the settings arrive while the mixtures stay unfitted.
TEST(VClassifyGMM, ClassifierFileWithItsSettingsLoadsUntrained)
{
    // The classifier harness's seed for this kind: the settings and an
    // empty parameter element.
    const QByteArray seed =
        visiontest::file_bytes(kytest::source_dir() + "/fuzz/corpus/fuzz_classifier_models/gmm_frame.bin");
    // Guards the two index accesses below and stops the test if the file came back empty.
    ASSERT_GT(seed.size(), 2);
    // The first two bytes are a length, low byte first: 0x2C 0x01 gives 44 + 256 = 300. The casts
    // to unsigned char keep a byte of 0x80 or more from turning negative and filling the upper
    // bits.
    const int n = static_cast<unsigned char>(seed[0]) | static_cast<unsigned char>(seed[1]) << 8;
    ASSERT_EQ(n + 2, seed.size());
    kytest::ScratchDir dir;
    const std::string path = dir.file("gmm.xml");
    {
        // The inner block ends the file object's life before the load, which closes the file and
        // flushes the written bytes to disk.
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(seed.mid(2));
    }
    const auto c = VClassifyBinaryBase::new_instance("VClassifyGMM");
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->load(VString(path.c_str())));
    const auto* gmm = dynamic_cast<const VClassifyGMM*>(c.get());
    ASSERT_NE(gmm, nullptr);
    EXPECT_EQ(gmm->inq_no_components_0(), 3u);
    EXPECT_EQ(gmm->inq_no_components_1(), 2u);
    EXPECT_EQ(gmm->inq_max_samples(), 500u);
    // A limit below 1 is kept as read; the fits make at least one update.
    EXPECT_EQ(gmm->inq_gmm_max_iterations(), -7);
    // The classifier reports the -7 it read, while the mixture receives 1; the two values agree
    // only for limits that need no raising, such as the 45 in the first test.
    EXPECT_EQ(gmm->inq_mixture_0().inq_max_iterations(), 1u);
    EXPECT_EQ(gmm->inq_mixture_0().inq_no_gaussians(), 0u);
}

// Multi-class logistic regression: the analytic gradient against central
// differences, training against scikit-learn's multinomial LogisticRegression
// (lbfgs, C = 1 / (n 1e-9)) on three overlapping Gaussian classes with and
// without row weights, rows of unknown class skipped, classification ties,
// save/load bit for bit, and refused data and documents.
#include "SkinHairFinder/Learning/MultiClassLogistic.h"

#include "SkinHairFinder/Learning/XmlCodec.h"
#include "tests/SkinHairFinder/Learning/LearningTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

using namespace SkinHair;

namespace {

// Largest absolute difference over all rows and classes, so one bad row cannot hide in an average.
// EXPECT is used because the ASSERT macros need a function returning void.
double worst_probability_gap(const MultiClassLogistic& m, const learningtest::LogisticData& d,
                             const std::vector<std::vector<double>>& reference)
{
    double worst = 0.0;
    for (int i = 0; i < d.n; ++i) {
        std::vector<double> p;
        EXPECT_TRUE(m.class_marginals(d.x[size_t(i)], p));
        for (int c = 0; c < d.k; ++c)
            worst = std::max(worst, std::fabs(p[size_t(c)] - reference[size_t(i)][size_t(c)]));
    }
    return worst;
}

// Stream formatting keeps small gaps readable, such as 1e-09, where std::to_string would give
// 0.000000.
std::string figure(double v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

}  // namespace

TEST(MultiClassLogisticTrain, GradientMatchesCentralDifferences)
{
    // The fixed seed makes the run repeatable with a given standard library.
    std::mt19937 rng(7);
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<std::vector<double>> x(40, std::vector<double>(4));
    std::vector<int> y(40);
    std::vector<double> w(40);
    for (size_t i = 0; i < x.size(); ++i) {
        for (double& v : x[i])
            v = g(rng);
        // Rows 0 and 28 become -1, the unknown class. Row 7 gives 3 - 1 = 2, and row 3 gives 3,
        // which the cap below brings back to the last class, 2.
        y[i] = int(i % 4) - (i % 7 == 0 ? 1 : 0);  // some rows of unknown class
        if (y[i] > 2)
            y[i] = 2;
        // Weights differ from row to row and are at least 0.5, so a gradient that ignored them
        // would not match.
        w[i] = 0.5 + std::fabs(g(rng));
    }
    MultiClassLogistic m;
    ASSERT_TRUE(m.initialize(4, 3));
    // Strong enough for the penalty to show: with parameters near 0.3, a squared penalty adds
    // gradient terms of about 1e-3, far above the 1e-7 allowed below.
    m.reg_strength = 0.01;
    std::vector<double> theta(m.inq_theta().size());
    // Parameters away from zero matter, since at zero all classes are equally likely and a squared
    // penalty has no gradient.
    for (double& v : theta)
        v = 0.3 * g(rng);
    ASSERT_TRUE(m.set_theta(theta));
    std::vector<double> grad;
    m.objective(x, y, w, &grad);
    for (size_t j = 0; j < theta.size(); ++j) {
        // The step balances two errors: truncation grows with h squared, about 1e-12 here, and
        // rounding with 1e-16 / h, about 1e-10. Both stay well under the tolerance.
        const double h = 1e-6;
        std::vector<double> up = theta, down = theta;
        up[j] += h;
        down[j] -= h;
        // Copies carry the same sizes and penalty, and one parameter is shifted at a time, so the
        // difference isolates component j.
        MultiClassLogistic a = m, b = m;
        a.set_theta(up);
        b.set_theta(down);
        const double numeric = (a.objective(x, y, w) - b.objective(x, y, w)) / (2 * h);
        EXPECT_NEAR(grad[j], numeric, 1e-7) << j;
    }
}

TEST(MultiClassLogisticTrain, AgainstScikitLearnAndScipy)
{
    const learningtest::LogisticData d = learningtest::read_logistic_data();
    // The reader returns n = 0 for a missing or damaged file, so this stops the test before the
    // data is used.
    ASSERT_EQ(d.n, 600) << "tests/SkinHairFinder/Learning/data/logistic_data.txt";
    for (int set = 0; set < 2; ++set) {
        const char* what = set ? "weighted" : "unweighted";
        // An empty weight vector asks for unweighted training.
        const std::vector<double> weights = set == 0 ? std::vector<double>() : d.w;
        MultiClassLogistic tight;
        ASSERT_TRUE(tight.initialize(d.f, d.k));
        // A tolerance far below the 1e-6 bound keeps the stopping rule from dominating the gap to
        // scipy.
        tight.tolerance = 1e-10;
        ASSERT_TRUE(tight.train(d.x, d.y, weights));
        // scipy's BFGS on the same objective, to a gradient of 1e-13.
        RecordProperty(std::string(what) + "_gap_scipy", figure(worst_probability_gap(tight, d, d.q[set])));
        // The measured gaps go into the test report even when the checks pass, so a slow drift
        // towards the limits can be seen.
        RecordProperty(std::string(what) + "_gap_sklearn", figure(worst_probability_gap(tight, d, d.p[set])));
        EXPECT_LE(worst_probability_gap(tight, d, d.q[set]), 1e-6) << what;
        // scikit-learn leaves its penalty off the bias and stops on the
        // objective's relative change: its parameters cost at least as much
        // in this objective, and its probabilities lie within 1e-4.
        MultiClassLogistic sklearn = tight;
        // Starting from a copy of the trained model keeps the penalty settings equal, so the two
        // objectives differ through the parameters alone.
        ASSERT_TRUE(sklearn.set_theta(d.sk_theta[set]));
        EXPECT_LE(tight.objective(d.x, d.y, weights), sklearn.objective(d.x, d.y, weights) + 1e-12) << what;
        // This involves no training of ours: it checks that parameter layout and scoring agree
        // with the reference.
        EXPECT_LE(worst_probability_gap(sklearn, d, d.p[set]), 1e-12) << what << ": parameters read back";
        EXPECT_LE(worst_probability_gap(tight, d, d.p[set]), 1e-4) << what;

        MultiClassLogistic loose;  // the default tolerance 0.001
        ASSERT_TRUE(loose.initialize(d.f, d.k));
        ASSERT_TRUE(loose.train(d.x, d.y, weights));
        // The objective includes the penalty while the reference loss is the plain log loss, so
        // the two agree only approximately.
        const double objective = loose.objective(d.x, d.y, weights);
        RecordProperty(std::string(what) + "_objective_gap_at_0.001",
                       figure((objective - d.loss[set]) / d.loss[set]));
        // The bound is relative: a reference loss of 0.5 would allow a difference of 0.005.
        EXPECT_LE(std::fabs(objective - d.loss[set]), 0.01 * d.loss[set]) << what;
    }
}

TEST(MultiClassLogisticTrain, UnknownClassRowsSkipped)
{
    const learningtest::LogisticData d = learningtest::read_logistic_data();
    ASSERT_EQ(d.n, 600);
    std::vector<std::vector<double>> x(d.x.begin(), d.x.begin() + 200);
    std::vector<int> y(d.y.begin(), d.y.begin() + 200);
    // The loop visits multiples of 3, where i % 3 is 0, so these 67 rows all get class 2.
    for (int i = 0; i < 200; i += 3)
        y[size_t(i)] = 2 - (i % 3);
    std::vector<std::vector<double>> with_unknown = x;
    std::vector<int> y_unknown = y;
    for (int i = 0; i < 50; ++i) {
        // The first feature runs from 0 to 4900. Rows this extreme would visibly move the result
        // if they entered the sums.
        with_unknown.push_back({100.0 * i, -5.0, 3.0, 1e3, 7.0});
        y_unknown.push_back(-1);
    }
    MultiClassLogistic a, b;
    ASSERT_TRUE(a.initialize(d.f, d.k));
    ASSERT_TRUE(b.initialize(d.f, d.k));
    ASSERT_TRUE(a.train(x, y));
    ASSERT_TRUE(b.train(with_unknown, y_unknown));
    // Exact equality is intended: skipped rows must not influence even the rounding, for example
    // by being counted in a mean.
    EXPECT_EQ(a.inq_theta(), b.inq_theta());
}

TEST(MultiClassLogisticScores, ProbabilitiesAndTies)
{
    MultiClassLogistic m;
    ASSERT_TRUE(m.initialize(2, 3));
    // class 0: 1 x0 + 0 x1 + 0; class 1: 0 x0 + 1 x1 + 0.5; class 2 scores 0.
    ASSERT_TRUE(m.set_theta({1.0, 0.0, 0.0, 0.0, 1.0, 0.5}));
    std::vector<double> p;
    ASSERT_TRUE(m.class_marginals({1.0, -0.5}, p));
    // The scores are 1, 0 and 0, as class 1 gets -0.5 + 0.5. So z = e + 2, about 4.718, and the
    // probabilities are about 0.576, 0.212 and 0.212.
    const double z = std::exp(1.0) + std::exp(0.0) + 1.0;
    EXPECT_NEAR(p[0], std::exp(1.0) / z, 1e-15);
    EXPECT_NEAR(p[1], 1.0 / z, 1e-15);
    EXPECT_NEAR(p[2], 1.0 / z, 1e-15);
    // exp(800) exceeds the range of a double, whose limit is near exp(709), so dividing plain
    // exponentials would give infinity over infinity, a NaN.
    ASSERT_TRUE(m.class_marginals({800.0, 0.0}, p));  // no overflow
    EXPECT_DOUBLE_EQ(p[0], 1.0);
    // Scores (1, 0, 0), (0, 0, 0), (-1, -2.5, 0), (0.5, 0.5, 0), (0, 1.5, 0);
    // ties to the lower class; a row of one feature cannot be scored.
    EXPECT_EQ(m.classifications({{1.0, -0.5}, {0.0, -0.5}, {-1.0, -3.0}, {0.5, 0.0}, {0.0, 1.0}, {1.0}}),
              (std::vector<int>{0, 0, 2, 0, 1, -1}));
}

TEST(MultiClassLogisticStore, SaveLoadBitForBit)
{
    MultiClassLogistic m;
    ASSERT_TRUE(m.initialize(2, 3));
    // Values that a short decimal format would damage: a repeating fraction, a tiny magnitude, a
    // full-precision number and a negative zero.
    ASSERT_TRUE(m.set_theta({0.1, -1.0 / 3.0, 1e-300, 5.6568542494923815, -0.0, 12345.678}));
    m.reg_strength = 2.5e-7;
    pugi::xml_document doc;
    XmlNode node(doc.append_child("unaryModel"));
    ASSERT_TRUE(m.save(node));
    EXPECT_STREQ(node.inq_attribute("nFeatures"), "2");
    EXPECT_STREQ(node.inq_attribute("nClasses"), "3");
    // Two features and a bias for each of the two classes with parameters: 3 * 2 = 6.
    EXPECT_STREQ(node.inq_attribute("rows"), "6");
    EXPECT_EQ(node.no_child_nodes("property"), 2);
    MultiClassLogistic back;
    // The target is not initialised first; load takes the sizes from the document.
    ASSERT_TRUE(back.load(node));
    EXPECT_EQ(back.no_features(), 2);
    EXPECT_EQ(back.no_classes(), 3);
    ASSERT_EQ(back.inq_theta().size(), 6u);
    // Comparison with == treats -0.0 and 0.0 as equal, so the signs are checked separately.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(std::signbit(back.inq_theta()[i]), std::signbit(m.inq_theta()[i]));
    EXPECT_EQ(back.inq_theta(), m.inq_theta());
    EXPECT_EQ(back.reg_strength, 2.5e-7);
    EXPECT_EQ(back.regularizer, 0);
}

TEST(MultiClassLogisticStore, MalformedDocumentsRefusedModelKept)
{
    // Shared tail that completes the opening tag, with the six values that 2 features and 3
    // classes need.
    const char* theta2x3 = "rows='6' encoder='text'>1 2 3 4 5 6</unaryModel>";
    // Apart from the marked entries, the cases are a class count of 0, a negative feature count, a
    // non-finite parameter, a property value that is not a number, a property without a name, a
    // fractional regularizer and a feature count beyond a 32-bit int.
    const std::string bad[] = {
        std::string("<unaryModel nClasses='3' ") + theta2x3,                          // no nFeatures
        std::string("<unaryModel nFeatures='2' ") + theta2x3,                         // no nClasses
        std::string("<unaryModel nFeatures='2' nClasses='0' ") + theta2x3,
        std::string("<unaryModel nFeatures='-2' nClasses='3' ") + theta2x3,
        std::string("<unaryModel nFeatures='3' nClasses='3' ") + theta2x3,            // 8 values wanted
        "<unaryModel nFeatures='2' nClasses='3' rows='6' encoder='text'>1 2 3 4 5 nan</unaryModel>",
        "<unaryModel nFeatures='2' nClasses='3' encoder='text'>1 2 3 4 5 6</unaryModel>",  // no rows
        "<unaryModel nFeatures='2' nClasses='3' rows='6' encoder='text'><property name='regStrength' "
        "value='x'/>1 2 3 4 5 6</unaryModel>",
        "<unaryModel nFeatures='2' nClasses='3' rows='6' encoder='text'><property value='1'/>1 2 3 4 5 6"
        "</unaryModel>",
        "<unaryModel nFeatures='2' nClasses='3' rows='6' encoder='text'><property name='regularizer' "
        "value='1.5'/>1 2 3 4 5 6</unaryModel>",
        "<unaryModel nFeatures='99999999999' nClasses='99999' rows='6' encoder='text'>1 2 3 4 5 6</unaryModel>",
    };
    learningtest::Warnings warnings;
    for (const std::string& xml : bad) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
        MultiClassLogistic m;
        // One feature and two classes give two parameters, a shape unlike the documents', so a
        // partial load would show in the size or in the values.
        ASSERT_TRUE(m.initialize(1, 2));
        ASSERT_TRUE(m.set_theta({0.5, 0.25}));
        EXPECT_FALSE(m.load(XmlNode(doc.document_element()))) << xml;
        EXPECT_EQ(m.no_features(), 1) << xml;
        EXPECT_EQ(m.inq_theta(), (std::vector<double>{0.5, 0.25})) << xml;
    }
    // A lower bound, since a refused document may warn more than once.
    EXPECT_GE(warnings.count(), int(sizeof bad / sizeof bad[0]));
    // A sound document of the same shape loads, which shows that the refusals come from the
    // defects. Here regStrength is absent and the encoder name is in capitals.
    pugi::xml_document good;
    ASSERT_TRUE(good.load_string("<unaryModel nFeatures='2' nClasses='3' rows='6' encoder='TEXT'><property "
                                 "name='regularizer' value='0'/>1 2 3 4 5 6</unaryModel>"));
    MultiClassLogistic m;
    EXPECT_TRUE(m.load(XmlNode(good.document_element())));
    EXPECT_EQ(m.inq_theta(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST(MultiClassLogisticTrain, RefusedData)
{
    learningtest::Warnings warnings;
    MultiClassLogistic m;
    const std::vector<std::vector<double>> x = {{1.0, 2.0}, {0.0, 1.0}};
    EXPECT_FALSE(m.train(x, {0, 1}));  // not initialised
    ASSERT_TRUE(m.initialize(2, 3));
    EXPECT_FALSE(m.train(x, {0, 3}));                     // target beyond K
    EXPECT_FALSE(m.train(x, {0}));                        // counts differ
    EXPECT_FALSE(m.train({{1.0}, {0.0, 1.0}}, {0, 1}));   // row length
    EXPECT_FALSE(m.train(x, {-1, -1}));                   // nothing known
    EXPECT_FALSE(m.train(x, {0, 1}, {1.0, -1.0}));        // negative weight
    EXPECT_FALSE(m.train({{1.0, std::nan("")}, {0.0, 1.0}}, {0, 1}));
    // The data in the next call is valid, so the refusal comes from this setting alone.
    m.regularizer = 2;
    EXPECT_FALSE(m.train(x, {0, 1}));
    // One warning for each of the eight refused train calls; the count is taken before the
    // refusals below can add to it.
    EXPECT_EQ(warnings.count(), 8);
    // Refused training leaves the zeros that initialize set.
    EXPECT_EQ(m.inq_theta(), std::vector<double>(6, 0.0));
    EXPECT_FALSE(m.initialize(-1, 3));
    EXPECT_FALSE(m.initialize(2, 0));
    // A preset value shows whether a refused call touches its output.
    std::vector<double> p = {4.0};
    EXPECT_FALSE(m.class_marginals({1.0, 2.0, 3.0}, p));
    EXPECT_EQ(p, std::vector<double>{4.0});
    EXPECT_FALSE(m.set_theta({1.0}));
    // The function returns a plain double, so NaN is its sign of refusal. NaN equals nothing,
    // hence isnan.
    EXPECT_TRUE(std::isnan(m.objective(x, {0, 5}, {})));
}

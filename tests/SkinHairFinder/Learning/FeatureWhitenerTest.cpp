// Feature whitener: training against numpy's mean and std (ddof 0) of the
// committed rows, standardised rows with mean 0 and deviation 1, the
// constant-feature rules, transform's length check, and save/load.
#include "SkinHairFinder/Learning/FeatureWhitener.h"

#include "SkinHairFinder/Learning/XmlCodec.h"
#include "tests/SkinHairFinder/Learning/LearningTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SkinHair;

// Checks a whitener that maps each feature to (x - mu) * beta, where beta is the inverse of the
// deviation. The tests fill it through train or set, read mu and beta back, then run transform in
// place or pass the values through save and load. Refused calls must return false and leave the
// earlier values standing. Each test builds its own whitener, so the order of the tests does not
// matter.
TEST(FeatureWhitenerTrain, MeanAndDeviationAgainstNumpy)
{
    const learningtest::LogisticData d = learningtest::read_logistic_data();
    ASSERT_EQ(d.n, 600) << "tests/SkinHairFinder/Learning/data/logistic_data.txt";
    FeatureWhitener w;
    ASSERT_TRUE(w.train(d.x));
    ASSERT_EQ(w.no_features(), d.f);
    for (int j = 0; j < d.f; ++j) {
        EXPECT_NEAR(w.inq_mu()[size_t(j)], d.mean[size_t(j)], 1e-12 * std::max(1.0, std::fabs(d.mean[size_t(j)])));
        // beta is inverted before the comparison, and the tolerance scales with the deviation
        // itself.
        EXPECT_NEAR(1.0 / w.inq_beta()[size_t(j)], d.std[size_t(j)], 1e-12 * d.std[size_t(j)]);
    }
    // transform overwrites its argument, so it works on a copy of the training rows.
    std::vector<std::vector<double>> rows = d.x;
    ASSERT_TRUE(w.transform(rows));
    for (int j = 0; j < d.f; ++j) {
        double s = 0, s2 = 0;
        for (const auto& r : rows) {
            s += r[size_t(j)];
            s2 += r[size_t(j)] * r[size_t(j)];
        }
        EXPECT_NEAR(s / d.n, 0.0, 1e-12);
        // The mean square equals the variance here only because the mean was just found to be 0.
        EXPECT_NEAR(s2 / d.n, 1.0, 1e-10);
    }
}

TEST(FeatureWhitenerTrain, ConstantFeatures)
{
    // Feature 0 constant 4: mu 0, beta 1/4. Feature 1 constant 0: mu 0,
    // beta 1. Feature 2 varies: 1, 3 -> mu 2, deviation 1.
    const std::vector<std::vector<double>> rows = {{4.0, 0.0, 1.0}, {4.0, 0.0, 3.0}};
    FeatureWhitener w;
    ASSERT_TRUE(w.train(rows));
    EXPECT_EQ(w.inq_mu(), (std::vector<double>{0.0, 0.0, 2.0}));
    EXPECT_DOUBLE_EQ(w.inq_beta()[0], 0.25);
    EXPECT_DOUBLE_EQ(w.inq_beta()[1], 1.0);
    EXPECT_DOUBLE_EQ(w.inq_beta()[2], 1.0);
    // By hand: 4 * 0.25 = 1, (7 - 0) * 1 = 7, (3 - 2) * 1 = 1. The 7 differs from the constant 0
    // seen in training and passes through unchanged.
    std::vector<double> row = {4.0, 7.0, 3.0};
    ASSERT_TRUE(w.transform(row));
    EXPECT_EQ(row, (std::vector<double>{1.0, 7.0, 1.0}));
}

TEST(FeatureWhitenerTrain, RefusedInputLeavesTheWhitener)
{
    learningtest::Warnings warnings;
    FeatureWhitener w;
    // A successful training first, giving mu {2, 4} and beta {1, 0.5}, so that the refusals have
    // something to preserve.
    ASSERT_TRUE(w.train({{1.0, 2.0}, {3.0, 6.0}}));
    EXPECT_FALSE(w.train({}));
    EXPECT_FALSE(w.train({{1.0, 2.0}, {3.0}}));
    EXPECT_EQ(w.no_features(), 2);
    std::vector<double> row = {1.0, 2.0, 3.0};
    EXPECT_FALSE(w.transform(row));
    EXPECT_EQ(row, (std::vector<double>{1.0, 2.0, 3.0}));
    // The first row has the right length and would become {-1, -1}; it must stay as it is because
    // the second row is short.
    std::vector<std::vector<double>> rows = {{1.0, 2.0}, {1.0}};
    EXPECT_FALSE(w.transform(rows));
    EXPECT_EQ(rows[0], (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(warnings.count(), 4);
}

TEST(FeatureWhitenerStore, SaveLoadAndMalformedElements)
{
    FeatureWhitener w;
    w.set({1.5, -2.0, 0.1}, {0.5, 3.0, 7.25});
    pugi::xml_document doc;
    XmlNode node(doc.append_child("featureWhitener"));
    ASSERT_TRUE(w.save(node));
    EXPECT_STREQ(node.inq_attribute("nFeatures"), "3");
    FeatureWhitener back;
    ASSERT_TRUE(back.load(node));
    // Compared without a tolerance: 0.1 has no exact binary form, so storing it must lose no
    // digits.
    EXPECT_EQ(back.inq_mu(), w.inq_mu());
    EXPECT_EQ(back.inq_beta(), w.inq_beta());

    learningtest::Warnings warnings;
    struct Case {
        const char* xml;
    };
    const Case cases[] = {
        {"<featureWhitener><mu rows='0'/><beta rows='0'/></featureWhitener>"},                 // no nFeatures
        {"<featureWhitener nFeatures='1'><beta rows='1'>AAAAAAAA8D8=</beta></featureWhitener>"},  // no mu
        {"<featureWhitener nFeatures='2'><mu rows='1'>AAAAAAAA8D8=</mu><beta rows='1'>AAAAAAAA8D8=</beta>"
         "</featureWhitener>"},                                                                   // F 2, one value
        {"<featureWhitener nFeatures='1'><mu rows='1'>AAAAAAAA+H8=</mu><beta rows='1'>AAAAAAAA8D8=</beta>"
         "</featureWhitener>"},                                                                   // mu NaN
        {"<featureWhitener nFeatures='1'><mu rows='1' encoder='text'>1</mu><beta rows='1' encoder='text'>inf</beta>"
         "</featureWhitener>"},
    };
    for (const Case& c : cases) {
        pugi::xml_document bad;
        ASSERT_TRUE(bad.load_string(c.xml)) << c.xml;
        // A fresh copy with three features for each case, so a failed load that had already
        // replaced mu would show.
        FeatureWhitener kept = back;
        EXPECT_FALSE(kept.load(XmlNode(bad.document_element()))) << c.xml;
        EXPECT_EQ(kept.inq_mu(), w.inq_mu()) << c.xml;
    }
    // A lower bound, so one malformed element may warn more than once.
    EXPECT_GE(warnings.count(), 5);
}

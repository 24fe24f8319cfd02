// Superpixel random field: unary costs, pairwise weights (the two-superpixel
// case worked by hand), alpha-expansion against brute force over every
// labelling of up to 8 superpixels (the result within twice the optimum, no
// expansion move lowering it, energy equal to the enumerated sum),
// superpixel 0 labelled like the others, the move count and equal cuts,
// one superpixel, refused input; the model document (round trip bit for
// bit, six-digit contrast weight, xmllint, warnings, malformed models
// refused before anything changes); the laid-out moves and the expansion to
// the bit of each move's network solved by Boost on a plain adjacency list
// (the astronaut's 3000 superpixels and a small random scene).
#include "SkinHairFinder/Segmentation/CrfSegmentator.h"

#include "SkinHairFinder/Learning/XmlCodec.h"
#include "SkinHairFinder/Segmentation/ForestRoutines.h"
#include "tests/HLXVisionLib/Graphs/PlainBoykovKolmogorov.h"
#include "tests/SkinHairFinder/Learning/LearningTestSupport.h"
#include "tests/SkinHairFinder/Segmentation/AstronautSuperpixels.h"
#include "tests/SkinHairFinder/Segmentation/PortraitFixture.h"
#include "tests/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

using namespace SkinHair;

namespace {

CrfSegmentator make_segmentator(double contrast = 1.0)
{
    CrfParams crf;
    crf.features_mode = 1;
    crf.do_features_whitening = false;
    CrfSegmentator s(FeatureParams(), crf, forest(2), forest(2));
    s.contrastWeight = contrast;
    return s;
}

// E(l) written out from its definition, independent of the class.
double brute_energy(const CrfSegmentator::Rows& costs, const std::vector<int>& l,
                    const CrfSegmentator::Neighbours& nb, const CrfSegmentator::Rows& w, double c)
{
    const int pair_slot[4] = {0, 4, 2, 5};
    double e = 0.0;
    for (size_t i = 0; i < costs.size(); ++i) {
        e += costs[i][size_t(l[i])];
        for (int s = 0; s < 4; ++s)
            if (l[i] != l[size_t(nb[i][size_t(pair_slot[s])])])
                e += c * w[i][size_t(s)];
    }
    return e;
}

std::uint64_t bits_of(double v)
{
    std::uint64_t b = 0;
    std::memcpy(&b, &v, 8);
    return b;
}

}  // namespace

TEST(CrfSegmentatorCosts, ProbabilitiesToCosts)
{
    CrfSegmentator s = make_segmentator();
    ASSERT_TRUE(s.unaryModel.initialize(1, 3));
    // Scores (1000 x, 0, 0): x = 1 gives probabilities (1, 0, 0) in doubles.
    ASSERT_TRUE(s.unaryModel.set_theta({1000.0, 0.0, 0.0, 0.0}));
    CrfSegmentator::Rows costs;
    ASSERT_TRUE(s.unary_costs(costs, {{1.0}, {0.0}}));
    EXPECT_EQ(costs[0][0], 0.0);
    EXPECT_DOUBLE_EQ(costs[0][1], 708.3964185322641);  // -ln(DBL_MIN)
    EXPECT_NEAR(costs[1][0], std::log(3.0), 1e-15);
    learningtest::Warnings warnings;
    EXPECT_FALSE(s.unary_costs(costs, {{1.0, 2.0}}));            // another F
    EXPECT_FALSE(s.unary_costs(costs, {{std::nan("")}}));
    EXPECT_EQ(costs.size(), 2u);
    CrfSegmentator unloaded = make_segmentator();
    EXPECT_FALSE(unloaded.unary_costs(costs, {{1.0}}));
    EXPECT_EQ(warnings.count(), 3);
}

TEST(CrfSegmentatorWeights, TwoSuperpixelsByHand)
{
    const CrfSegmentator s = make_segmentator(2.5);
    const CrfSegmentator::Rows costs = {{1, 2, 3}, {1, 2, 5}};
    const CrfSegmentator::Neighbours nb = {{1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}};
    CrfSegmentator::Rows w;
    s.calc_contrast_spx_weights(w, costs, nb);
    ASSERT_EQ(w.size(), 2u);
    for (const auto& row : w) {
        EXPECT_NEAR(row[0], 0.01831563888873418, 1e-17);
        EXPECT_NEAR(row[1], 0.01831563888873418, 1e-17);
        EXPECT_NEAR(row[2], 0.01295111245998798, 1e-17);
        EXPECT_NEAR(row[3], 0.01295111245998798, 1e-17);
    }
    const double sum4 = 2 * 0.01831563888873418 + 2 * 0.01295111245998798;
    EXPECT_NEAR(s.energy(costs, {0, 1}, nb, w), 1 + 2 + 2 * 2.5 * sum4, 1e-14);
    EXPECT_NEAR(s.energy(costs, {2, 2}, nb, w), 3 + 5, 1e-14);
    EXPECT_EQ(s.energy(costs, {}, nb, w), 0.0);
    CrfSegmentator::Rows none;
    s.calc_contrast_spx_weights(none, {}, {});
    EXPECT_TRUE(none.empty());
}

TEST(CrfSegmentatorExpansion, AgainstBruteForce)
{
    std::mt19937 rng(1066);
    std::uniform_real_distribution<double> cost(0.0, 4.0), contrast(0.2, 6.0);
    int checked = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const int n = 2 + trial % 7;  // 2 .. 8 superpixels
        std::uniform_int_distribution<int> other(0, n - 1);
        CrfSegmentator::Rows costs(size_t(n), std::vector<double>(3));
        CrfSegmentator::Neighbours nb(size_t(n), std::vector<int>(6));
        for (int i = 0; i < n; ++i) {
            for (double& c : costs[size_t(i)])
                c = cost(rng);
            for (int& j : nb[size_t(i)]) {
                do
                    j = other(rng);
                while (j == i);
            }
        }
        const CrfSegmentator s = make_segmentator(contrast(rng));
        std::vector<int> labels;
        double e = 0.0;
        ASSERT_TRUE(s.infer_spx_labels(labels, costs, nb, &e));
        CrfSegmentator::Rows w;
        s.calc_contrast_spx_weights(w, costs, nb);
        ASSERT_EQ(labels.size(), size_t(n));
        EXPECT_NEAR(e, brute_energy(costs, labels, nb, w, s.contrastWeight), 1e-12);
        EXPECT_NEAR(s.energy(costs, labels, nb, w), e, 0.0);
        // Every labelling.
        double optimum = DBL_MAX;
        std::vector<int> l(size_t(n), 0);
        for (int code = 0; code < int(std::pow(3, n)); ++code) {
            int c = code;
            for (int i = 0; i < n; ++i, c /= 3)
                l[size_t(i)] = c % 3;
            optimum = std::min(optimum, brute_energy(costs, l, nb, w, s.contrastWeight));
        }
        EXPECT_LE(e, 2.0 * optimum + 1e-12) << "trial " << trial;
        EXPECT_GE(e, optimum - 1e-12);
        // No expansion move lowers the result.
        for (int alpha = 0; alpha < 3; ++alpha)
            for (int subset = 0; subset < (1 << n); ++subset) {
                std::vector<int> moved = labels;
                for (int i = 0; i < n; ++i)
                    if (subset & (1 << i))
                        moved[size_t(i)] = alpha;
                EXPECT_GE(brute_energy(costs, moved, nb, w, s.contrastWeight), e - 1e-9)
                    << "trial " << trial << " alpha " << alpha;
            }
        ++checked;
    }
    EXPECT_EQ(checked, 60);
}

TEST(CrfSegmentatorExpansion, SuperpixelZeroTakesItsClass)
{
    // Superpixel 0 prefers hair strongly; its neighbours prefer hair too.
    const CrfSegmentator::Rows costs = {{9, 9, 0}, {5, 5, 0}, {5, 5, 0}, {0, 5, 5}};
    const CrfSegmentator::Neighbours nb = {
        {1, 2, 1, 2, 1, 2}, {0, 2, 0, 2, 0, 2}, {0, 1, 0, 1, 0, 1}, {2, 2, 2, 2, 2, 2}};
    for (double contrast : {0.0, 0.5}) {
        const CrfSegmentator s = make_segmentator(contrast);
        std::vector<int> labels;
        ASSERT_TRUE(s.infer_spx_labels(labels, costs, nb));
        EXPECT_EQ(labels, (std::vector<int>{2, 2, 2, 0})) << contrast;
    }
    // Contrast 0: least cost, ties to the lower class, no graph.
    const CrfSegmentator s = make_segmentator(0.0);
    std::vector<int> labels = {7, 7};
    s.alpha_expansion(labels, {{1, 1, 2}, {3, 0, 0}}, {{1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}}, {{0, 0, 0, 0}, {0, 0, 0, 0}});
    EXPECT_EQ(labels, (std::vector<int>{0, 1}));
    EXPECT_EQ(CrfSegmentator::s_inq_last_no_moves(), 0);
}

TEST(CrfSegmentatorExpansion, OnlyTheFirstMoveAcceptedThreeSolves)
{
    // Every superpixel's least-cost class is 0 and all agree: move 0 keeps
    // the labelling (accepted against the initial best), moves 1 and 2 cost
    // more or the same (an equal cut is rejected), and the sweep ends.
    const CrfSegmentator s = make_segmentator(1.0);
    const CrfSegmentator::Rows costs = {{0, 1, 1}, {0, 2, 1}, {0, 1, 3}};
    const CrfSegmentator::Neighbours nb = {{1, 2, 1, 2, 1, 2}, {0, 2, 0, 2, 0, 2}, {0, 1, 0, 1, 0, 1}};
    std::vector<int> labels;
    double e = -1;
    ASSERT_TRUE(s.infer_spx_labels(labels, costs, nb, &e));
    EXPECT_EQ(labels, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(CrfSegmentator::s_inq_last_no_moves(), 3);
    EXPECT_EQ(e, 0.0);
}

TEST(CrfSegmentatorExpansion, OneSuperpixelItsOwnNeighbour)
{
    const CrfSegmentator s = make_segmentator(3.0);
    std::vector<int> labels;
    double e = 0;
    learningtest::Warnings warnings;
    ASSERT_TRUE(s.infer_spx_labels(labels, {{2.0, 0.5, 1.0}}, {{0, 0, 0, 0, 0, 0}}, &e));
    EXPECT_EQ(labels, std::vector<int>{1});
    EXPECT_EQ(e, 0.5);
    EXPECT_EQ(warnings.count(), 0);
}

TEST(CrfSegmentatorExpansion, RefusedInput)
{
    learningtest::Warnings warnings;
    const CrfSegmentator s = make_segmentator(1.0);
    std::vector<int> labels = {5};
    const CrfSegmentator::Neighbours two = {{1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}};
    EXPECT_FALSE(s.infer_spx_labels(labels, {}, {}));
    EXPECT_FALSE(s.infer_spx_labels(labels, {{1, 2}, {1}}, two));                      // ragged
    EXPECT_FALSE(s.infer_spx_labels(labels, {{1, 2}, {1, std::nan("")}}, two));
    EXPECT_FALSE(s.infer_spx_labels(labels, {{1, 2}, {1, 2}}, {{1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}}));
    EXPECT_FALSE(s.infer_spx_labels(labels, {{1, 2}, {1, 2}}, {{2, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}}));
    EXPECT_FALSE(s.infer_spx_labels(labels, {{1, 2}, {1, 2}}, {{-1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}}));
    CrfSegmentator negative = make_segmentator(-1.0);
    EXPECT_FALSE(negative.infer_spx_labels(labels, {{1, 2}, {1, 2}}, two));
    EXPECT_EQ(warnings.count(), 7);
    EXPECT_TRUE(labels.empty());
}

// ------------------------------------------------------------ the document

namespace {

CrfSegmentator trained_looking_model()
{
    CrfParams crf;
    crf.features_mode = 2;
    CrfSegmentator s(FeatureParams(), crf, forest(2), forest(2));
    s.classTrainingWeights = {0.2, 0.5, 0.3000000000000001};
    s.featureWhitener.set({0.1, -0.25, 1.0 / 3.0}, {2.0, 1e-300, 7.5});
    s.unaryModel.initialize(3, 3);
    s.unaryModel.set_theta({0.5, -1.5, 2.0, 1.0 / 7.0, -0.0, 3.25, 1e10, -2.5});
    s.contrastWeight = 5.6568542494923815;
    return s;
}

std::string with_root(const std::string& inside, const char* contrast = "contrastWeight=\"2\"")
{
    return std::string("<crf_segmentator ") + contrast + " drwnVersion=\"1.1\">" + inside + "</crf_segmentator>";
}

}  // namespace

TEST(CrfSegmentatorModel, RoundTripBitForBitAndSixDigits)
{
    const CrfSegmentator s = trained_looking_model();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.path().toStdString() + "/crf_model.xml";
    ASSERT_TRUE(s.write(file));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("contrastWeight=\"5.65685\""), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("<classTrainingWeights encoder=\"base64\">"), std::string::npos);

    CrfSegmentator back(FeatureParams(), s.crf_params, forest(2), forest(2));
    learningtest::Warnings warnings;
    ASSERT_TRUE(back.read(file));
    EXPECT_EQ(warnings.count(), 0);
    EXPECT_EQ(back.contrastWeight, 5.65685);
    ASSERT_EQ(back.classTrainingWeights.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(bits_of(back.classTrainingWeights[i]), bits_of(s.classTrainingWeights[i]));
    ASSERT_EQ(back.featureWhitener.no_features(), 3);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bits_of(back.featureWhitener.inq_mu()[i]), bits_of(s.featureWhitener.inq_mu()[i]));
        EXPECT_EQ(bits_of(back.featureWhitener.inq_beta()[i]), bits_of(s.featureWhitener.inq_beta()[i]));
    }
    ASSERT_EQ(back.unaryModel.inq_theta().size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(bits_of(back.unaryModel.inq_theta()[i]), bits_of(s.unaryModel.inq_theta()[i]));
    EXPECT_TRUE(back.inq_loaded());

    const int rc = std::system(("xmllint --noout '" + file + "' 2>/dev/null").c_str());
    if (rc != 0 && std::system("xmllint --version >/dev/null 2>&1") != 0) {
        if (std::getenv("CI"))
            FAIL() << "xmllint (libxml2-utils) is missing";
        KYTEST_REQUIRE(false, "xmllint (libxml2-utils) is not installed");
    }
    EXPECT_EQ(rc, 0);
}

TEST(CrfSegmentatorModel, MissingPartsWarnAndKeepMembers)
{
    const CrfSegmentator model = trained_looking_model();
    struct Case {
        std::string doc;
        const char* warning;
    };
    const Case cases[] = {
        {with_root("<unaryModel nFeatures='3' nClasses='3' rows='8' encoder='text'>1 2 3 4 5 6 7 8</unaryModel>"),
         "XML is missing the featureWhitener"},
        {with_root("<featureWhitener nFeatures='3'><mu rows='3' encoder='text'>1 2 3</mu><beta rows='3' "
                   "encoder='text'>1 1 1</beta></featureWhitener>"),
         "XML is missing the unaryModel"},
        {with_root("", "a=\"1\""), "XML is missing the featureWhitener"},
    };
    for (const Case& c : cases) {
        CrfSegmentator s = model;
        learningtest::Warnings warnings;
        EXPECT_TRUE(s.read_text(c.doc, "m.xml")) << c.doc;
        EXPECT_EQ(warnings.count(c.warning), 1) << c.doc;
    }
    CrfSegmentator s = model;
    learningtest::Warnings warnings;
    ASSERT_TRUE(s.read_text(with_root("", "x=\"\""), "m.xml"));
    EXPECT_EQ(warnings.count(), 3);
    EXPECT_EQ(warnings.count("XML is missing the contrastWeight"), 1);
    EXPECT_EQ(s.contrastWeight, model.contrastWeight);
    EXPECT_EQ(s.unaryModel.inq_theta(), model.unaryModel.inq_theta());
    // The C library's reading of the attribute: a number's prefix, else 0.
    ASSERT_TRUE(s.read_text(with_root("", "contrastWeight=\" 3.5abc\""), "m.xml"));
    EXPECT_EQ(s.contrastWeight, 3.5);
    ASSERT_TRUE(s.read_text(with_root("", "contrastWeight=\"abc\""), "m.xml"));
    EXPECT_EQ(s.contrastWeight, 0.0);
}

TEST(CrfSegmentatorModel, MalformedModelsRefusedUnchanged)
{
    const std::string whitener3 = "<featureWhitener nFeatures='3'><mu rows='3' encoder='text'>1 2 3</mu>"
                                  "<beta rows='3' encoder='text'>1 1 1</beta></featureWhitener>";
    const std::string model3 = "<unaryModel nFeatures='3' nClasses='3' rows='8' encoder='text'>1 2 3 4 5 6 7 8"
                               "</unaryModel>";
    const std::string bad[] = {
        with_root("<classTrainingWeights>AAAAAAAA8D8AAAAAAAAEwA==</classTrainingWeights>" + whitener3 + model3),
        with_root("<classTrainingWeights encoder='text'>1 2</classTrainingWeights>" + whitener3 + model3),
        with_root("<classTrainingWeights encoder='hex'>AAAA</classTrainingWeights>" + whitener3 + model3),
        with_root("<featureWhitener><mu rows='3' encoder='text'>1 2 3</mu><beta rows='3' encoder='text'>1 1 1</beta>"
                  "</featureWhitener>" + model3),
        with_root(whitener3 + "<unaryModel nFeatures='3' rows='8' encoder='text'>1 2 3 4 5 6 7 8</unaryModel>"),
        with_root(whitener3 + "<unaryModel nFeatures='3' nClasses='4' rows='12' encoder='text'>1 2 3 4 5 6 7 8 9 "
                              "10 11 12</unaryModel>"),
        with_root("<featureWhitener nFeatures='2'><mu rows='2' encoder='text'>1 2</mu><beta rows='2' "
                  "encoder='text'>1 1</beta></featureWhitener>" + model3),
        with_root(whitener3 + "<unaryModel nFeatures='3' nClasses='3' rows='8' encoder='text'>1 2 3 4 5 6 7 "
                              "</unaryModel>"),
        with_root(whitener3 + model3, "contrastWeight=\"-1\""),
        with_root(whitener3 + model3, "contrastWeight=\"1e999\""),
        with_root(whitener3 + "<unaryModel nFeatures='3' nClasses='3' rows='8'>AAAA</unaryModel>"),
        with_root(whitener3 + "<unaryModel nFeatures='3' nClasses='3' rows='8' encoder='text'><property "
                              "name='regStrength' value='high'/>1 2 3 4 5 6 7 8</unaryModel>"),
    };
    learningtest::Warnings warnings;
    const CrfSegmentator model = trained_looking_model();
    for (const std::string& doc : bad) {
        CrfSegmentator s = model;
        EXPECT_FALSE(s.read_text(doc, "m.xml")) << doc;
        EXPECT_EQ(s.contrastWeight, model.contrastWeight) << doc;
        EXPECT_EQ(s.classTrainingWeights, model.classTrainingWeights) << doc;
        EXPECT_EQ(s.featureWhitener.inq_mu(), model.featureWhitener.inq_mu()) << doc;
        EXPECT_EQ(s.unaryModel.inq_theta(), model.unaryModel.inq_theta()) << doc;
    }
    EXPECT_GE(warnings.count(), int(sizeof bad / sizeof bad[0]));
    CrfSegmentator good = model;
    EXPECT_TRUE(good.read_text(with_root(whitener3 + model3), "m.xml"));
    EXPECT_EQ(good.unaryModel.inq_theta(), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(good.contrastWeight, 2.0);
}

TEST(CrfSegmentatorModel, ClearKeepsTheModel)
{
    CrfSegmentator s = trained_looking_model();
    s.clear();
    EXPECT_TRUE(s.classTrainingWeights.empty());
    EXPECT_TRUE(s.spx_forest.empty());
    EXPECT_EQ(s.no_classes(), 1);
    EXPECT_EQ(s.contrastWeight, 5.6568542494923815);
    EXPECT_EQ(s.unaryModel.no_classes(), 3);
    EXPECT_FALSE(s.inq_loaded());  // K is now 1
    EXPECT_STREQ(s.type(), "crf_segmentator");
}

// n superpixels of random costs in [0, 3) and random neighbours
// (self-neighbours included), superpixel i labelled (i * label_step) % 3.
struct RandomScene {
    CrfSegmentator::Rows costs;
    CrfSegmentator::Neighbours nb;
    std::vector<int> labels;
};

RandomScene random_scene(unsigned seed, int n, int label_step)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> cost(0.0, 3.0);
    std::uniform_int_distribution<int> other(0, n - 1);
    RandomScene r{CrfSegmentator::Rows(size_t(n), std::vector<double>(3)),
                  CrfSegmentator::Neighbours(size_t(n), std::vector<int>(6)), std::vector<int>(size_t(n))};
    for (int i = 0; i < n; ++i) {
        for (double& c : r.costs[size_t(i)])
            c = cost(rng);
        for (int& j : r.nb[size_t(i)])
            j = other(rng);
        r.labels[size_t(i)] = (i * label_step) % 3;
    }
    return r;
}

// The move for alpha built on a fresh graph by the two building blocks;
// its cut value.
double fresh_move(GraphMaxFlow& fresh, const CrfSegmentator& s, const CrfSegmentator::Rows& costs,
                  const CrfSegmentator::Neighbours& nb, const CrfSegmentator::Rows& w, const std::vector<int>& labels,
                  int alpha)
{
    s.add_unary_terms(fresh, costs, labels, alpha);
    s.add_pairwise_terms(fresh, labels, nb, w, alpha);
    return fresh.solve();
}

TEST(CrfSegmentatorExpansion, LaidOutMoveEqualsAFreshGraph)
{
    const int n = 40;
    const RandomScene scene = random_scene(31, n, 1);
    const CrfSegmentator::Rows& costs = scene.costs;
    const CrfSegmentator::Neighbours& nb = scene.nb;
    const std::vector<int>& labels = scene.labels;
    const CrfSegmentator s = make_segmentator(2.0);
    CrfSegmentator::Rows w;
    s.calc_contrast_spx_weights(w, costs, nb);
    GraphMaxFlow laid(n);
    const CrfSegmentator::MoveLayout layout = s.lay_out(laid, costs, nb, w);
    for (int alpha = 0; alpha < 3; ++alpha) {
        GraphMaxFlow fresh(n);
        const double expected = fresh_move(fresh, s, costs, nb, w, labels, alpha);
        EXPECT_NEAR(s.solve_move(laid, layout, labels, alpha), expected, 1e-9) << alpha;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(laid.inq_source_side(i), fresh.inq_source_side(i)) << alpha << " " << i;
        // The cut pays the energy of the labelling it gives.
        std::vector<int> moved = labels;
        for (int i = 0; i < n; ++i)
            if (fresh.inq_source_side(i))
                moved[size_t(i)] = alpha;
        EXPECT_NEAR(expected, brute_energy(costs, moved, nb, w, s.contrastWeight), 1e-9) << alpha;
    }
}

// The capacities a laid-out move accumulates are the fresh graph's to the
// bit, for layouts of plain costs and weights and for one with a negative
// weight (whose negative sides move onto the terminals).
TEST(CrfSegmentatorExpansion, LaidOutMoveAccumulatesTheFreshGraphsCapacities)
{
    const int n = 30;
    RandomScene scene = random_scene(47, n, 7);
    scene.nb[3][0] = 5;  // a true neighbour for the negative weight below
    const CrfSegmentator::Rows& costs = scene.costs;
    const CrfSegmentator::Neighbours& nb = scene.nb;
    const std::vector<int>& labels = scene.labels;
    const CrfSegmentator s = make_segmentator(1.7);
    CrfSegmentator::Rows w;
    s.calc_contrast_spx_weights(w, costs, nb);
    for (bool negative : {false, true}) {
        CrfSegmentator::Rows weights = w;
        if (negative)
            weights[3][0] = -0.25;  // slot 0 of superpixel 3
        GraphMaxFlow laid(n);
        const CrfSegmentator::MoveLayout layout = s.lay_out(laid, costs, nb, weights);
        for (int alpha = 0; alpha < 3; ++alpha) {
            GraphMaxFlow fresh(n);
            const double expected = fresh_move(fresh, s, costs, nb, weights, labels, alpha);
            EXPECT_EQ(s.solve_move(laid, layout, labels, alpha), expected) << negative << alpha;
            EXPECT_EQ(laid.inq_flow_constant(), fresh.inq_flow_constant()) << negative << alpha;
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(laid.inq_source_capacity(i), fresh.inq_source_capacity(i)) << negative << alpha << " " << i;
                EXPECT_EQ(laid.inq_sink_capacity(i), fresh.inq_sink_capacity(i)) << negative << alpha << " " << i;
            }
            // Pairs by their nodes, capacities in the order of the smaller
            // node first.
            auto by_nodes = [](const GraphMaxFlow& g) {
                std::map<std::pair<int, int>, std::pair<double, double>> m;
                for (const GraphMaxFlow::EdgePair& p : g.inq_edge_pairs())
                    m[{std::min(p.u, p.v), std::max(p.u, p.v)}] =
                        p.u < p.v ? std::make_pair(p.c_uv, p.c_vu) : std::make_pair(p.c_vu, p.c_uv);
                return m;
            };
            const auto laid_pairs = by_nodes(laid), fresh_pairs = by_nodes(fresh);
            for (const auto& p : fresh_pairs) {
                const auto it = laid_pairs.find(p.first);
                ASSERT_NE(it, laid_pairs.end());
                EXPECT_EQ(it->second, p.second) << negative << alpha << " " << p.first.first << "-" << p.first.second;
            }
            for (const auto& p : laid_pairs)  // pairs the move left at zero
                if (!fresh_pairs.count(p.first))
                    EXPECT_EQ(p.second, std::make_pair(0.0, 0.0));
        }
    }
}

// A layout whose neighbour entry lies outside the superpixels is refused.
TEST(CrfSegmentatorExpansion, LayoutNeighbourOutsideRefused)
{
    learningtest::Warnings warnings;
    const CrfSegmentator s = make_segmentator(1.0);
    const CrfSegmentator::Rows costs = {{1, 2, 3}, {3, 2, 1}};
    const CrfSegmentator::Neighbours nb = {{1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}};
    const CrfSegmentator::Rows w = {{1, 1, 1, 1}, {1, 1, 1, 1}};
    GraphMaxFlow g(2);
    CrfSegmentator::MoveLayout layout = s.lay_out(g, costs, nb, w);
    ASSERT_EQ(layout.inq_neighbours().size(), 8u);
    EXPECT_GT(s.solve_move(g, layout, {0, 2}, 1), 0.0);
    EXPECT_EQ(warnings.count(), 0);
    for (int bad : {2, -1, 1000000}) {
        layout.set_neighbour(0, bad);
        EXPECT_EQ(s.solve_move(g, layout, {0, 2}, 1), 0.0) << bad;
    }
    EXPECT_EQ(warnings.count("CrfSegmentator::solve_move -- the labels, alpha or graph do not fit the layout"), 3);
}

// A layout solved on a graph that did not lay it out (its handles unknown
// there): the graph refuses every pair with its warning and takes the
// terminal terms as the laying graph does; nothing is read outside it.
TEST(CrfSegmentatorExpansion, LayoutOnAnotherGraphRefusesItsPairs)
{
    learningtest::Warnings warnings;
    const CrfSegmentator s = make_segmentator(1.0);
    const CrfSegmentator::Rows costs = {{1, 2, 3}, {3, 2, 1}};
    const CrfSegmentator::Neighbours nb = {{1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}};
    const CrfSegmentator::Rows w = {{1, 1, 1, 1}, {1, 1, 1, 1}};
    GraphMaxFlow laid(2), other(2);
    const CrfSegmentator::MoveLayout layout = s.lay_out(laid, costs, nb, w);
    ASSERT_EQ(laid.no_edge_pairs(), 1);
    s.solve_move(laid, layout, {0, 2}, 1);
    EXPECT_EQ(warnings.count(), 0);
    // Labels 0 and 2, alpha 1: each of the 8 entries adds w to its first
    // superpixel's source capacity and asks for the pair (w, 0).
    s.solve_move(other, layout, {0, 2}, 1);
    EXPECT_EQ(warnings.count("GraphMaxFlow::add_edge_pair -- no pair of handle"), 8);
    EXPECT_EQ(other.no_edge_pairs(), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(other.inq_source_capacity(i), laid.inq_source_capacity(i)) << i;
        EXPECT_EQ(other.inq_sink_capacity(i), laid.inq_sink_capacity(i)) << i;
    }
    EXPECT_EQ(other.inq_source_capacity(0), 1.0 + 4.0);  // cost of label 0 plus four weights
    EXPECT_EQ(other.inq_source_capacity(1), 1.0 + 4.0);  // cost of label 2 plus four weights
}

TEST(CrfSegmentatorExpansion, BuildingBlocksRefuseMisfits)
{
    learningtest::Warnings warnings;
    const CrfSegmentator s = make_segmentator(1.0);
    const CrfSegmentator::Rows costs = {{1, 2, 3}, {3, 2, 1}};
    const CrfSegmentator::Neighbours good = {{1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0}};
    const CrfSegmentator::Neighbours bad = {{1, 1, 1, 1, 1, 9}, {0, 0, 0, 0, 0, 0}};
    const CrfSegmentator::Rows w = {{1, 1, 1, 1}, {1, 1, 1, 1}};
    CrfSegmentator::Rows weights = {{5}};
    s.calc_contrast_spx_weights(weights, costs, bad);
    EXPECT_EQ(weights, (CrfSegmentator::Rows{{0, 0, 0, 0}, {0, 0, 0, 0}}));
    std::vector<int> labels = {4, 4};
    s.alpha_expansion(labels, costs, bad, w);
    EXPECT_EQ(labels, (std::vector<int>{0, 0}));
    s.alpha_expansion(labels, costs, good, {{1, 1, 1, 1}});  // one weight row for two superpixels
    EXPECT_EQ(s.energy(costs, {0, 3}, good, w), 0.0);       // label 3 of three classes
    EXPECT_EQ(s.energy(costs, {0, 1}, bad, w), 0.0);
    GraphMaxFlow g(2);
    s.add_unary_terms(g, costs, {0, 1}, 3);
    s.add_unary_terms(g, costs, {0, -1}, 0);
    s.add_pairwise_terms(g, {0, 1}, bad, w, 0);
    EXPECT_EQ(g.inq_source_capacity(0), 0.0);
    EXPECT_EQ(g.no_edge_pairs(), 0);
    const CrfSegmentator::MoveLayout none = s.lay_out(g, costs, bad, w);
    EXPECT_TRUE(none.inq_handles().empty());
    const CrfSegmentator::MoveLayout layout = s.lay_out(g, costs, good, w);
    EXPECT_EQ(s.solve_move(g, layout, {0, 5}, 1), 0.0);
    EXPECT_EQ(s.solve_move(g, layout, {0, 1}, 3), 0.0);
    EXPECT_EQ(s.solve_move(g, layout, {0}, 1), 0.0);
    EXPECT_EQ(warnings.count(), 12);
    // The fitting parts still work after all that: from (0, 0), moving both
    // to 2 costs 3 + 1, keeping both 1 + 3, moving one alone adds the eight
    // unit Potts terms.
    EXPECT_NEAR(s.solve_move(g, layout, {0, 0}, 2), 4.0, 1e-12);
}

namespace {

// One move solved the plain way: its terms added by the building blocks to
// a fresh graph, the capacities set out on a plain Boost adjacency list with
// the arcs in the order the expansion lays them out (per superpixel its
// source and sink arcs, then the neighbour pairs superpixel by superpixel in
// slot order 0, 4, 2, 5), the terminals' common part and the flow constant
// added as the graph adds them. Sets on_source (the cut's source side).
double plain_move(const CrfSegmentator& s, const CrfSegmentator::Rows& costs, const CrfSegmentator::Neighbours& nb,
                  const CrfSegmentator::Rows& w, const std::vector<int>& labels, int alpha,
                  std::vector<bool>& on_source)
{
    const size_t n = costs.size();
    GraphMaxFlow fresh(static_cast<int>(n));
    s.add_unary_terms(fresh, costs, labels, alpha);
    s.add_pairwise_terms(fresh, labels, nb, w, alpha);
    std::map<std::pair<int, int>, std::pair<double, double>> pair_caps;
    for (const GraphMaxFlow::EdgePair& p : fresh.inq_edge_pairs())
        pair_caps[{p.u, p.v}] = {p.c_uv, p.c_vu};
    std::vector<std::pair<size_t, size_t>> pairs;
    std::vector<double> caps;
    double value = fresh.inq_flow_constant();
    for (size_t u = 0; u < n; ++u) {
        const double sc = fresh.inq_source_capacity(int(u)), tc = fresh.inq_sink_capacity(int(u));
        const double base = std::min(sc, tc);
        value += base;
        pairs.emplace_back(0, 2 + u);
        caps.insert(caps.end(), {sc - base, 0.0});
        pairs.emplace_back(2 + u, 1);
        caps.insert(caps.end(), {tc - base, 0.0});
    }
    std::set<std::pair<int, int>> laid;
    for (size_t i = 0; i < n; ++i)
        for (int slot : {0, 4, 2, 5}) {
            const int u = int(i), v = nb[i][size_t(slot)];
            if (u == v || laid.count({u, v}) || laid.count({v, u}))
                continue;
            laid.insert({u, v});
            pairs.emplace_back(2 + size_t(u), 2 + size_t(v));
            const auto forward = pair_caps.find({u, v}), backward = pair_caps.find({v, u});
            if (forward != pair_caps.end())
                caps.insert(caps.end(), {forward->second.first, forward->second.second});
            else if (backward != pair_caps.end())
                caps.insert(caps.end(), {backward->second.second, backward->second.first});
            else
                caps.insert(caps.end(), {0.0, 0.0});
        }
    const graphtest::PlainFlow<double> flow = graphtest::plain_boykov_kolmogorov(n + 2, pairs, caps, 0, 1);
    on_source.assign(n, false);
    for (size_t u = 0; u < n; ++u)
        on_source[u] = flow.sides[2 + u] == 1;
    return value + flow.flow;
}

// Alpha-expansion written out on plain moves: from the least-cost labels,
// alpha 0, 1, ... in turn, a move taken when its cut is below the best so
// far, until a whole round takes none or comes back to the last taken.
struct PlainExpansion {
    std::vector<int> labels;
    std::vector<double> cuts;  // every move's value, in order
};

PlainExpansion plain_expansion(const CrfSegmentator& s, const CrfSegmentator::Rows& costs,
                               const CrfSegmentator::Neighbours& nb, const CrfSegmentator::Rows& w)
{
    PlainExpansion r;
    const size_t n = costs.size();
    const int k = int(costs.front().size());
    for (const std::vector<double>& row : costs)
        r.labels.push_back(int(std::min_element(row.begin(), row.end()) - row.begin()));
    double best = DBL_MAX;
    int last = -1;
    std::vector<bool> on_source;
    while (last != 0) {
        bool changed = false;
        for (int alpha = 0;;) {
            const double e = plain_move(s, costs, nb, w, r.labels, alpha, on_source);
            r.cuts.push_back(e);
            if (e < best) {
                best = e;
                last = alpha;
                changed = true;
                for (size_t j = 0; j < n; ++j)
                    if (on_source[j])
                        r.labels[j] = alpha;
            }
            ++alpha;
            if (alpha == k || alpha == last)
                break;
        }
        if (!changed)
            break;
    }
    return r;
}

// The laid-out moves of the plain expansion's labellings, and the whole
// expansion, to the bit of the plain path.
void expect_expansion_as_plain(const CrfSegmentator& s, const CrfSegmentator::Rows& costs,
                               const CrfSegmentator::Neighbours& nb, const char* what)
{
    CrfSegmentator::Rows w;
    s.calc_contrast_spx_weights(w, costs, nb);
    const PlainExpansion plain = plain_expansion(s, costs, nb, w);
    ASSERT_GE(plain.cuts.size(), 3u) << what;
    std::vector<int> labels;
    s.alpha_expansion(labels, costs, nb, w);
    EXPECT_EQ(CrfSegmentator::s_inq_last_no_moves(), int(plain.cuts.size())) << what;
    EXPECT_EQ(labels, plain.labels) << what;
    // Single moves from the least-cost labels: cut values and sides.
    std::vector<int> start;
    for (const std::vector<double>& row : costs)
        start.push_back(int(std::min_element(row.begin(), row.end()) - row.begin()));
    GraphMaxFlow g(int(costs.size()));
    const CrfSegmentator::MoveLayout layout = s.lay_out(g, costs, nb, w);
    for (int alpha = 0; alpha < 3; ++alpha) {
        std::vector<bool> on_source;
        const double expected = plain_move(s, costs, nb, w, start, alpha, on_source);
        EXPECT_EQ(bits_of(s.solve_move(g, layout, start, alpha)), bits_of(expected)) << what << " alpha " << alpha;
        int differing = 0;
        for (size_t j = 0; j < costs.size(); ++j)
            differing += g.inq_source_side(int(j)) != on_source[j];
        EXPECT_EQ(differing, 0) << what << " alpha " << alpha;
    }
}

}  // namespace

// The astronaut's 3000 superpixels with costs from their colours (a softmax
// of three colour scores) and real neighbour lists and weights.
TEST(CrfSegmentatorExpansion, AsThePlainBoostPathOnTheAstronaut)
{
    const shftest::AstronautSuperpixels a = shftest::astronaut_superpixels();
    KYTEST_REQUIRE(!a.picture.empty(), "no astronaut.png");
    FeatureParams p;
    p.include_lbp = p.include_multiorient = p.include_spectro = p.include_color_lab = false;
    p.var_num_bins = 8;
    p.var_max_val = 120;
    p.multiorient_region_level_bins = 8;
    std::vector<std::vector<float>> rows;
    ASSERT_TRUE(extract_spx_features(rows, a.picture, {256, 240}, a.labels, a.boxes, p));
    ASSERT_EQ(rows.front().size(), 9u);  // B, G, R, H, S, V, position, count
    CrfSegmentator::Rows costs;
    for (const std::vector<float>& r : rows) {
        const double score[3] = {(double(r[0]) - 110.0) / 30.0, (double(r[2]) - double(r[1])) / 15.0,
                                 (90.0 - double(r[5])) / 30.0};
        const double m = std::max({score[0], score[1], score[2]});
        const double z = std::exp(score[0] - m) + std::exp(score[1] - m) + std::exp(score[2] - m);
        costs.push_back({m + std::log(z) - score[0], m + std::log(z) - score[1], m + std::log(z) - score[2]});
    }
    CrfSegmentator::Neighbours nb;
    CrfSegmentator::s_sorted_neighbours(nb, a.labels, a.boxes.size());
    for (double contrast : {1.0, 4.0})
        expect_expansion_as_plain(make_segmentator(contrast), costs, nb, "astronaut");
}

TEST(CrfSegmentatorExpansion, AsThePlainBoostPathOnARandomScene)
{
    for (unsigned seed : {3u, 8u, 21u}) {
        const RandomScene scene = random_scene(seed, 40, 1);
        expect_expansion_as_plain(make_segmentator(1.5), scene.costs, scene.nb, "random scene");
    }
}

// ROC statistics: the threshold walk's table, FRR at a FAR, the equal error
// rate and the three percentages, checked by hand on small sets and against
// scikit-learn's roc_curve on a larger one.
#include "HLXVisionLib/Features/VRoc.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// A single row with one column per value, the vector form in which scores and labels go to VRoc.
// The 2 x 2 array in RefusalsWarnWithTheirTexts is turned down because it is no vector.
VArray row(std::vector<double> v)
{
    return VArray(v.data(), 1, static_cast<unsigned int>(v.size()));
}

// The table's lines after the header, each split into its three numbers.
std::vector<std::vector<double>> table_rows(const VString& table)
{
    std::istringstream in(table.to_std_string());
    std::string line;
    // Takes the header off the stream before the rows are read. The check is an EXPECT, so a
    // changed header is reported and the rows are still parsed.
    std::getline(in, line);
    EXPECT_EQ(line, "Threshold\tfrr\t\tfar");
    std::vector<std::vector<double>> out;
    // getline yields no extra empty line after a final newline, so the size of the result equals
    // the number of printed rows.
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<double> r;
        std::string w;
        // Words are read as text and passed to strtod because strtod accepts "nan", which a
        // one-class table prints. Extracting doubles straight from the stream may stop at that
        // word and leave the row short.
        while (words >> w)
            r.push_back(std::strtod(w.c_str(), nullptr));
        out.push_back(r);
    }
    return out;
}

}  // namespace

TEST(VRoc, ExactTableWalksScoresPositivesFirstAmongTies)
{
    struct Case {
        std::vector<double> scores, labels;
        std::vector<std::vector<double>> rows;
    };
    // First case traced: the sorted scores 0.1, 0.35, 0.4, 0.8 carry labels 0, 1, 0, 1. A row
    // gives the rates once its own sample has been passed: frr is the positives passed over 2, far
    // the negatives still ahead over 2. After 0.35 one positive is passed and the negative at 0.4
    // is ahead, hence 0.5 and 0.5; after 0.4 no negative is ahead and far is 0.
    const Case cases[] = {
        {{0.1, 0.4, 0.35, 0.8},
         {0, 0, 1, 1},
         {{0.1, 0, 0.5}, {0.35, 0.5, 0.5}, {0.4, 0.5, 0}, {0.8, 1, 0}}},
        // A tie: the positive's row comes before the negative's.
        {{0.5, 0.5}, {0, 1}, {{0.5, 1, 1}, {0.5, 1, 0}}},
        // Unsorted input of each block.
        {{0.9, 0.2, 0.7, 0.1}, {1, 0, 1, 0}, {{0.1, 0, 0.5}, {0.2, 0, 0}, {0.7, 0.5, 0}, {0.9, 1, 0}}},
    };
    for (const Case& c : cases) {
        VRoc roc(row(c.scores), row(c.labels));
        // The argument 0 asks for the exact table with one row per sample; a positive count asks
        // for the evenly spaced sweep.
        const auto rows = table_rows(roc.inq_roc_string(0));
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(rows[i][k], c.rows[i][k], 1e-6) << "row " << i << " column " << k;
    }
}

TEST(VRoc, OneClassTablePrintsNanForTheMissingRate)
{
    VRoc roc(row({0.2, 0.6, 0.4}), row({1, 1, 1}));
    const std::string table = roc.inq_roc_string(0).to_std_string();
    const auto rows = table_rows(VString(table.c_str()));
    ASSERT_EQ(rows.size(), 3u);
    // Without negatives far is 0 divided by 0. It is the last column, so the tab before and the
    // newline after pin the nan to far and not to frr.
    EXPECT_NE(table.find("\tnan\n"), std::string::npos);
    // A NaN can carry a sign bit, and some C libraries then print "-nan"; the table's text must
    // not depend on that.
    EXPECT_EQ(table.find("-nan"), std::string::npos);
    // Capture starts after the table is made, so the count of 4 covers just the four refused
    // queries below, one warning each.
    visiontest::Messages m;
    EXPECT_EQ(roc.inq_eer(), -1.0);
    EXPECT_EQ(roc.inq_eer_threshold(), -1.0);
    EXPECT_EQ(roc.inq_frr(0.5), -1.0);
    // Here the positives are missing. The static percentages signal failure with 0, where the
    // member queries use -1.
    EXPECT_EQ(VRoc::compute_equal_error_percent(row({0.2, 0.6}), row({0, 0})), 0.0);
    EXPECT_EQ(m.count(), 4u);
}

TEST(VRoc, EqualErrorRateFrrAndPercentages)
{
    VRoc roc(row({0.1, 0.4, 0.35, 0.8}), row({0, 0, 1, 1}));
    visiontest::Messages m;
    // The rates meet at 0.5 once 0.35 is passed, yet the threshold reported is the next score,
    // 0.4. The table's row for 0.4 has already passed that negative and shows far 0, so the two
    // outputs cannot be matched by threshold.
    EXPECT_DOUBLE_EQ(roc.inq_eer(), 0.5);
    EXPECT_TRUE(m.has("Threshold = 0.400000\n"));
    EXPECT_TRUE(m.has("False alarm rate = 0.500000\n"));
    EXPECT_TRUE(m.has("False reject rate = 0.500000\n"));
    EXPECT_DOUBLE_EQ(roc.inq_eer_threshold(), 0.4);
    // Far 0.5 is reached on the first row, before a positive is passed, so frr is 0. Far 0.25
    // falls between the rows of 0.35 and 0.4, which both have frr 0.5.
    EXPECT_DOUBLE_EQ(roc.inq_frr(0.5), 0.0);
    EXPECT_DOUBLE_EQ(roc.inq_frr(0.25), 0.5);
    // A threshold between 0.1 and 0.35 gets 0.1, 0.35 and 0.8 right and only 0.4 wrong: 3 of 4, or
    // 75.
    EXPECT_DOUBLE_EQ(VRoc::compute_best_error_percent(row({0.1, 0.4, 0.35, 0.8}), row({0, 0, 1, 1})), 75.0);
    // The percentage is 100 times one minus the equal error rate, so 0.5 becomes 50.
    EXPECT_DOUBLE_EQ(VRoc::compute_equal_error_percent(row({0.1, 0.4, 0.35, 0.8}), row({0, 0, 1, 1})), 50.0);

    VRoc separated(row({0.1, 0.2, 0.8, 0.9}), row({0, 0, 1, 1}));
    EXPECT_DOUBLE_EQ(separated.inq_eer(), 0.0);
    EXPECT_DOUBLE_EQ(VRoc::compute_equal_error_percent(row({0.1, 0.2, 0.8, 0.9}), row({0, 0, 1, 1})), 100.0);
    EXPECT_DOUBLE_EQ(VRoc::compute_best_error_percent(row({0.1, 0.2, 0.8, 0.9}), row({0, 0, 1, 1})), 100.0);

    // At the threshold a negative is correct and a positive wrong.
    EXPECT_DOUBLE_EQ(VRoc::compute_percent_correct(row({0.5, 0.5, 0.9}), row({0, 1, 1}), 0.5), 200.0 / 3.0);
}

TEST(VRoc, RefusalsWarnWithTheirTexts)
{
    visiontest::Messages m;
    VRoc empty;
    EXPECT_EQ(empty.inq_roc_string(0).to_std_string(), "Threshold\tfrr\t\tfar\n");
    EXPECT_TRUE(m.has("VRoc:inq_roc_string -- must call classify_many before can retrieve stats"));
    EXPECT_EQ(empty.inq_frr(0.5), -1.0);
    EXPECT_TRUE(m.has("VRoc:inq_frr -- must call ApplyClassifierToSet before can retrieve stats"));
    EXPECT_EQ(empty.inq_eer(), -1.0);
    EXPECT_TRUE(m.has("VRoc:GetERR -- must call ApplyClassifierToSet before can retrieve stats"));

    VRoc roc(row({0.1, 0.4, 0.35, 0.8}), row({0, 0, 1, 1}));
    // The range is open: 0 and 1 themselves are refused along with the values outside.
    for (double far : {0.0, 1.0, -0.5, 2.0})
        EXPECT_EQ(roc.inq_frr(far), -1.0);
    EXPECT_TRUE(m.has("VRoc::inq_frr -- desired false acceptance rate is not within the range (0,1)"));

    // A failed initialise keeps no statistics.
    EXPECT_FALSE(roc.initialise(VArray(2, 2), row({0, 1, 0, 1})));
    EXPECT_FALSE(roc.initialise(row({0.1, 0.2}), row({0, 1, 1})));
    EXPECT_TRUE(m.has("VRoc::VRoc -- incoming arrays must be vectors of matching size"));
    // The object held valid statistics before the two refused calls, so -1 shows that they were
    // dropped.
    EXPECT_EQ(roc.inq_eer(), -1.0);

    // Labels holding a 2, or lengths that differ.
    EXPECT_EQ(VRoc::compute_percent_correct(row({0.1, 0.9}), row({0, 2}), 0.5), 0.0);
    EXPECT_EQ(VRoc::compute_equal_error_percent(row({0.1, 0.9}), row({0, 2})), 0.0);
    EXPECT_EQ(VRoc::compute_best_error_percent(row({0.1, 0.9}), row({0, 2})), 0.0);
    EXPECT_EQ(VRoc::compute_best_error_percent(row({0.1, 0.9, 0.3}), row({0, 1})), 0.0);
    EXPECT_TRUE(m.has("VRoc::compute_percent_correct -- problem with input arguments"));
    EXPECT_TRUE(m.has("VRoc::compute_equal_error_percent -- problem with input arguments"));
    EXPECT_TRUE(m.has("VRoc::compute_best_error_percent -- problem with input arguments"));

    // Labels far outside 0 and 1 keep the walk inside the samples.
    VRoc odd(row({0.3, 0.6, 0.9}), row({5, 7, -4}));
    EXPECT_EQ(table_rows(odd.inq_roc_string(0)).size(), 3u);
}

TEST(VRoc, SweepTableStepsThroughTheScoreRange)
{
    // Scores from 0 to 1 that keep clear of the thresholds between them.
    std::vector<double> s{0.0}, l{0.0};
    // Adds 0.05 to 0.95 with alternating labels. With the negative at 0 and the positive at 1 this
    // makes 6 samples of each class, the divisor of both rates below.
    for (int i = 0; i < 10; ++i) {
        s.push_back(0.05 + i / 10.0);
        l.push_back(i % 2);
    }
    s.push_back(1.0);
    l.push_back(1.0);
    VRoc roc(row(s), row(l));
    const std::string table = roc.inq_roc_string(12).to_std_string();
    const auto rows = table_rows(VString(table.c_str()));
    ASSERT_EQ(rows.size(), 12u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Twelve rows in steps of 0.1 run from 0 to 1.1: the step is the score range over 10, two
        // less than the row count, and the last threshold lies past the highest score.
        EXPECT_NEAR(rows[i][0], 0.1 * i, 1e-9);
        // Positives strictly below the threshold over the positives, and
        // negatives strictly above it over the negatives.
        double fr = 0, fa = 0;
        for (size_t k = 0; k < s.size(); ++k) {
            fr += l[k] == 1 && s[k] < rows[i][0] ? 1 : 0;
            fa += l[k] == 0 && s[k] > rows[i][0] ? 1 : 0;
        }
        EXPECT_NEAR(rows[i][1], fr / 6.0, 1e-12);
        EXPECT_NEAR(rows[i][2], fa / 6.0, 1e-12);
    }
    // Twelve decimals in the rate columns.
    EXPECT_NE(table.find("\t0.000000000000\t"), std::string::npos);
    // Degenerate steps end: one or two rows, or all scores equal.
    for (unsigned int n : {1u, 2u})
        EXPECT_LE(table_rows(roc.inq_roc_string(n)).size(), 1u);
    // Equal scores make the range 0 and so the step 0, which could never advance.
    VRoc flat(row({0.5, 0.5, 0.5}), row({0, 1, 0}));
    EXPECT_LE(table_rows(flat.inq_roc_string(10)).size(), 1u);
}

TEST(VRoc, EqualErrorRateMeetsScikitLearnsCurveCrossing)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VSRand(17);
    const unsigned int n = 400;
    VArray s(1, n), l(1, n);
    for (unsigned int i = 0; i < n; ++i) {
        // Of the 400 samples 134 are positives. Their shift of 1.2 leaves the two classes
        // overlapping, so there is a real crossing to find.
        const double y = i % 3 == 0 ? 1.0 : 0.0;
        l.inq_data_ptr()[i] = y;
        s.inq_data_ptr()[i] = VRandNormal() + 1.2 * y;
    }
    // A[0] holds the scores and A[1] the labels, in the order of the list after the script, while
    // roc_curve wants labels first. The curve need not have a point with equal rates, so the
    // closest one is taken and its two rates averaged.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
from sklearn.metrics import roc_curve
fpr, tpr, thr = roc_curve(A[1].ravel(), A[0].ravel())
fnr = 1 - tpr
k = int(np.argmin(np.abs(fpr - fnr)))
out([(fpr[k] + fnr[k]) / 2])
)",
                                                          {s, l});
    ASSERT_TRUE(r.ok) << r.error;
    VRoc roc(s, l);
    visiontest::Messages quiet;
    EXPECT_NEAR(roc.inq_eer(), r.rows[0][0], 1.0 / n);
    EXPECT_NEAR(VRoc::compute_equal_error_percent(s, l), 100.0 * (1.0 - r.rows[0][0]), 100.0 / n);
}

TEST(VRoc, WorkedExampleTableAndEqualErrorPrintExactly)
{
    VRoc roc(row({0.1, 0.4, 0.35, 0.8}), row({0, 0, 1, 1}));
    EXPECT_EQ(roc.inq_roc_string(0).to_std_string(),
              "Threshold\tfrr\t\tfar\n"
              "0.100000\t0.000000\t0.500000\n"
              "0.350000\t0.500000\t0.500000\n"
              "0.400000\t0.500000\t0.000000\n"
              "0.800000\t1.000000\t0.000000\n");
    visiontest::Messages m;
    // EXPECT_EQ demands the identical double here, where EXPECT_DOUBLE_EQ would let a few units in
    // the last place pass.
    EXPECT_EQ(roc.inq_eer(), 0.5);
    // The whole list is compared, so the order and number of lines count. Another query made
    // before this check would add its own lines and break it.
    EXPECT_EQ(m.texts(), (std::vector<std::string>{"Threshold = 0.400000\n", "False alarm rate = 0.500000\n",
                                                   "False reject rate = 0.500000\n"}));
    EXPECT_EQ(roc.inq_eer_threshold(), 0.4);
    EXPECT_EQ(VRoc::compute_best_error_percent(row({0.1, 0.4, 0.35, 0.8}), row({0, 0, 1, 1})), 75.0);
}

TEST(VRoc, OneClassAndDegenerateSweepsEndWithNeutralResults)
{
    // Only positives, or only negatives: each walk query warns once and
    // gives -1, the equal-error percentage 0.
    for (const std::vector<double>& labels : {std::vector<double>{1, 1, 1}, std::vector<double>{0, 0, 0}}) {
        VRoc roc(row({0.2, 0.6, 0.4}), row(labels));
        visiontest::Messages m;
        EXPECT_EQ(roc.inq_frr(0.5), -1.0);
        EXPECT_EQ(roc.inq_eer(), -1.0);
        EXPECT_EQ(roc.inq_eer_threshold(), -1.0);
        EXPECT_EQ(VRoc::compute_equal_error_percent(row({0.2, 0.6, 0.4}), row(labels)), 0.0);
        EXPECT_EQ(m.count(), 4u);
        // The best-error walk still ends: every sample is classified
        // correctly by one side of the threshold.
        EXPECT_EQ(VRoc::compute_best_error_percent(row({0.2, 0.6, 0.4}), row(labels)), 100.0);
    }
    // A sweep step that is not positive and finite: one line at the lowest
    // score, whose rates count strictly below and above it.
    struct Case {
        std::vector<double> scores, labels;
        unsigned int rows;
    };
    // With 1 or 2 rows the divisor, the row count less 2, is not positive; in the third case the
    // range is 0. The negatives all sit at the lowest score, so none is strictly above it and far
    // is 0 as well as frr.
    const Case cases[] = {
        {{0.3, 0.7, 0.5}, {0, 1, 1}, 1},
        {{0.3, 0.7, 0.5}, {0, 1, 1}, 2},
        {{0.5, 0.5, 0.5}, {0, 1, 0}, 10},
    };
    for (const Case& c : cases) {
        VRoc roc(row(c.scores), row(c.labels));
        const auto lines = table_rows(roc.inq_roc_string(c.rows));
        ASSERT_EQ(lines.size(), 1u) << c.rows;
        double lowest = c.scores[0];
        for (double s : c.scores)
            lowest = std::min(lowest, s);
        EXPECT_NEAR(lines[0][0], lowest, 1e-6);
        EXPECT_EQ(lines[0][1], 0.0);
        EXPECT_EQ(lines[0][2], 0.0);
    }
}

TEST(VRoc, BreastCancerRadiusMatchesScikitLearnsCurve)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // Malignant tumours (target 0) are the positives; their mean radius is
    // the score.
    const arraytest::NumpyResult data = arraytest::numpy_run(R"(
from sklearn.datasets import load_breast_cancer
d = load_breast_cancer()
out(d.data[:, list(d.feature_names).index('mean radius')], 1 - d.target)
)");
    ASSERT_TRUE(data.ok) << data.error;
    ASSERT_EQ(data.rows.size(), 2u);
    const VArray s = row(data.rows[0]), l = row(data.rows[1]);
    const unsigned int n = s.inq_no_elements();
    // drop_intermediate=False keeps a point for each distinct score; otherwise collinear points
    // vanish and the search below would land on the wrong one. The accuracy tries a threshold
    // under all scores and then each distinct score, with a strict > for positives, the tie rule
    // of compute_percent_correct.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from sklearn.metrics import roc_curve
s, y = A[0].ravel(), A[1].ravel()
fpr, tpr, thr = roc_curve(y, s, drop_intermediate=False)
fnr = 1 - tpr
k = int(np.argmin(np.abs(fpr - fnr)))
acc = max(np.mean((s > t) == (y == 1)) for t in np.concatenate([[-np.inf], np.unique(s)]))
out(thr, fpr, tpr, [(fpr[k] + fnr[k]) / 2, 100 * acc, y.sum(), len(y) - y.sum()])
)",
                                                            {s, l});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 4u);
    const std::vector<double>&thr = ref.rows[0], &fpr = ref.rows[1], &tpr = ref.rows[2];

    VRoc roc(s, l);
    const auto lines = table_rows(roc.inq_roc_string(0));
    ASSERT_EQ(lines.size(), n);
    int checked = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The last sample of each distinct score.
        if (i + 1 < lines.size() && lines[i + 1][0] == lines[i][0])
            continue;
        // sklearn's next threshold above this score: it accepts >= there.
        size_t next = thr.size();
        // Finds the smallest threshold above the printed score. The margin 5e-7 is half of the
        // last printed decimal, so that rounding in the text does not make a score its own
        // successor.
        for (size_t k = 0; k < thr.size(); ++k)
            if (thr[k] > lines[i][0] + 5e-7 && (next == thr.size() || thr[k] < thr[next]))
                next = k;
        // sklearn opens its curve with a threshold above the highest score, so the last row finds
        // one too.
        ASSERT_LT(next, thr.size());
        EXPECT_NEAR(lines[i][1], 1.0 - tpr[next], 1e-6) << lines[i][0];
        EXPECT_NEAR(lines[i][2], fpr[next], 1e-6) << lines[i][0];
        ++checked;
    }
    // Keeps the test from passing with most rows skipped as ties.
    EXPECT_GT(checked, 400);
    EXPECT_NEAR(VRoc::compute_best_error_percent(s, l), ref.rows[3][1], 1e-9);
    // One sample of the smaller class shifts its rate by this much, the coarsest step either rate
    // can take.
    const double one_sample = 1.0 / std::min(ref.rows[3][2], ref.rows[3][3]);
    visiontest::Messages quiet;
    EXPECT_NEAR(roc.inq_eer(), ref.rows[3][0], one_sample);
    EXPECT_NEAR(VRoc::compute_equal_error_percent(s, l), 100.0 * (1.0 - ref.rows[3][0]), 100.0 * one_sample);
}

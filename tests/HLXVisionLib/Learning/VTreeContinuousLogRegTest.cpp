// Logistic-regression regression trees: the split schedule and refusals
// through a gate fixed by the test, the delete flag and the parent
// fallback, the leaves of a tree grown on diabetes against numpy's fits of
// the samples its gates route there, the gate cost against numpy's
// formula and its gradient against central differences (both kinds), the
// tree file and the cache files, and refused records.
#include "HLXVisionLib/Learning/VTreeContinuousLogReg.h"
#include "HLXVisionLib/Learning/VTreeContinuousLogRegFixedVar.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/Learning/LearningData.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

// A tree whose gate is set by the test: train() takes the given weights
// (over [1; x]) and reports success.
class FixedGateTree : public VTreeContinuousLogReg
{
public:
    // The gate vector holds the bias first and then one weight per input. With {0, 1} the gate
    // value is x itself, so a positive x goes right and a negative x goes left.
    FixedGateTree(double min_var, unsigned int n, std::vector<double> gate)
        : VTreeContinuousLogReg(min_var, n), gate(std::move(gate))
    {
    }
    bool train() override
    {
        // Counts calls on this node, so a test can tell a split refused before the gate was
        // trained from one refused after it.
        ++trainings;
        set_weights(VArray(gate.data(), static_cast<unsigned int>(gate.size()), 1));
        return true;
    }
    // Passes the gate on, so a node made through here also splits by the fixed weights instead of
    // learning its own. The new node's counter starts at zero.
    std::shared_ptr<VTreeContinuousBase> new_node() const override
    {
        return std::make_shared<FixedGateTree>(min_variance, no_data_to_split, gate);
    }
    std::vector<double> gate;
    int trainings = 0;
};

// Counts whole-string matches, so the text passed in must include the trailing newline.
size_t count_of(const std::vector<std::string>& texts, const std::string& t)
{
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), t));
}

// Every node in pre-order: its gate and its children's positions (-1 for a
// leaf), and the leaves' distributions.
struct Flat {
    // The vectors run in parallel: index i in all of them is the same node, and the root is 0.
    // Mean and variance are stored for internal nodes too.
    std::vector<std::vector<double>> gates;
    std::vector<int> left, right;
    std::vector<double> mean, var;
};

void flatten(VTreeContinuousBase* n, Flat* f)
{
    // The node's position is taken before anything is appended. Positions are used instead of
    // references because the vectors may reallocate while the children are added.
    const int me = static_cast<int>(f->gates.size());
    // The cast is unchecked, so all nodes of the tree must be VTreeContinuousLogReg or derived
    // from it.
    const VArray& w = static_cast<VTreeContinuousLogReg*>(n)->inq_weights();
    f->gates.emplace_back(w.inq_data_ptr(), w.inq_data_ptr() + w.inq_no_elements());
    f->left.push_back(-1);
    f->right.push_back(-1);
    f->mean.push_back(n->inq_node_distribution().inq_mean());
    f->var.push_back(n->inq_node_distribution().inq_variance());
    if (n->inq_is_leaf())
        return;
    // The size just before a child is flattened is the position that child will get. A root with
    // two leaves gives left = {1, -1, -1} and right = {2, -1, -1}.
    f->left[me] = static_cast<int>(f->gates.size());
    flatten(n->inq_left(), f);
    f->right[me] = static_cast<int>(f->gates.size());
    flatten(n->inq_right(), f);
}

}  // namespace

TEST(VTreeContinuousLogReg, SplitScheduleAndRefusals)
{
    visiontest::Messages m;
    // Targets spread well beyond the minimum variance never split, but the
    // attempts come at N, N + N/5, ... (period at least 1).
    const struct {
        unsigned int n_split, samples;
        // With N = 100 the period is 20, so 150 samples bring attempts at 100, 120 and 140. With N
        // = 10 it is 2, giving 10, 12, .. 24, which is 8 attempts. With N = 3 the division yields
        // 0 and the period becomes 1, giving 3 to 12, which is 10 attempts.
        size_t attempts;
    } schedules[] = {{100, 150, 3}, {100, 99, 0}, {10, 25, 8}, {3, 12, 10}, {1, 4, 4}};
    for (const auto& s : schedules) {
        // The collector is shared by all the schedules, so the messages of this case are those
        // after the present count.
        const size_t before = m.count();
        // The targets below are 0, 10 and 20, whose variance cannot exceed 100. That is far under
        // the minimum of 1e9, so the attempts end at the variance check.
        FixedGateTree t(1e9, s.n_split, {0.0, 1.0});
        t.set_verbose_flag(false);
        testing::internal::CaptureStdout();
        for (unsigned int i = 0; i < s.samples; ++i) {
            const double x[] = {static_cast<double>(i % 7)};
            ASSERT_TRUE(t.add_data(VArray(x, 1, 1), 10.0 * (i % 3), true));
        }
        const std::string out = testing::internal::GetCapturedStdout();
        const std::vector<std::string> texts = m.texts();
        const std::vector<std::string> mine(texts.begin() + before, texts.end());
        // The node id is part of the text, so the count covers attempts on this tree's own node.
        EXPECT_EQ(count_of(mine, "Splitting node " + std::to_string(t.inq_node_id()) + "\n"), s.attempts) << s.n_split;
        EXPECT_TRUE(t.inq_is_leaf());
        // Zero trainings shows that the variance is checked before the gate is trained, so a
        // hopeless split costs no optimisation.
        EXPECT_EQ(t.trainings, 0);
        if (s.attempts) {
            // This text is expected on standard output even with the verbose flag off, while the
            // "Splitting node" text arrives through the message collector.
            EXPECT_NE(out.find("Variance less than minimum -- not splitting \n"), std::string::npos);
        }
    }

    // The uneven-split rule with N = 100 and 5 %: 6 left split, 5 do not; a
    // gate sending everything one way makes no children.
    const struct {
        unsigned int left;
        // The limits apply to the share going left and are not symmetric. 5 left with 95 right is
        // refused, yet 95 left with 5 right is accepted; 96 left is too many.
        bool splits;
    } sides[] = {{6, true}, {5, false}, {0, false}, {95, true}, {96, false}};
    for (const auto& c : sides) {
        // A minimum variance of 0 lets the targets 0 to 99 pass the variance check, so the result
        // depends on the gate's division alone. The one attempt comes with the 100th sample, the
        // last one added.
        FixedGateTree t(0.0, 100, {0.0, 1.0});
        t.set_verbose_flag(false);
        testing::internal::CaptureStdout();
        for (unsigned int i = 0; i < 100; ++i) {
            const double x[] = {i < c.left ? -1.0 : 1.0};
            t.add_data(VArray(x, 1, 1), i, true);
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(!t.inq_is_leaf(), c.splits) << c.left;
        if (c.splits) {
            EXPECT_NE(out.find(std::to_string(c.left) + " left, " + std::to_string(100 - c.left) + " right\n"),
                      std::string::npos);
        } else {
            EXPECT_NE(out.find("Optimization splitting node very unevenly -- not splitting\n"), std::string::npos);
        }
    }

    // Wrong sizes are refused and not counted.
    FixedGateTree t(0.0, 100, {0.0, 1.0});
    const double x[] = {1, 2};
    // The first sample fixes the input size at one, and the two calls after it are judged against
    // that.
    ASSERT_TRUE(t.add_data(VArray(x, 1, 1), 1.0, true));
    EXPECT_FALSE(t.add_data(VArray(x, 2, 1), 1.0, true));
    // Two columns are refused even though the number of rows is right: a call takes a single
    // sample.
    EXPECT_FALSE(t.add_data(VArray(x, 1, 2), 1.0, true));
    EXPECT_TRUE(m.has("VTreeContinuousBase::add_data -- the data must be a column vector of the correct "
                      "dimensionality\n"));
    EXPECT_EQ(t.inq_sample_count(), 1u);
    // The const reference selects the const overload of predict(), which for this model posts a
    // message and returns 0. The prediction that works needs a non-const tree.
    const VTreeContinuousBase& c = t;
    EXPECT_EQ(c.predict(VArray(x, 1, 1), nullptr), 0.0);
    EXPECT_TRUE(m.has("VTreeContinuousBase::predict const now available for this model\n"));
}

TEST(VTreeContinuousLogReg, DeleteFlagAndParentFallback)
{
    visiontest::Messages quiet;
    // Default delete flag: the 100 samples are dropped at the split.
    FixedGateTree t(0.0, 100, {0.0, 1.0});
    t.set_verbose_flag(false);
    testing::internal::CaptureStdout();
    for (unsigned int i = 0; i < 100; ++i) {
        const double x[] = {i % 2 ? 1.0 : -1.0};
        // The right side gets 101, 103, .. 199 and the left side -100, -102, .. -198. Their means
        // are 150 and -149, and the parent's is 0.5, so an answer from the parent cannot be
        // mistaken for one from a child.
        t.add_data(VArray(x, 1, 1), i % 2 ? 100.0 + i : -100.0 - i, true);
    }
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(t.inq_is_leaf());
    EXPECT_EQ(t.inq_sample_count(), 0u);
    // The children start empty: with the default flag the parent's samples are not handed down to
    // them.
    EXPECT_EQ(t.inq_left()->inq_no_data(), 0u);
    // The parent's distribution, fitted at the split, answers while a leaf
    // holds at most N / 10 = 10 samples.
    const double parent_mean = t.inq_node_distribution().inq_mean();
    const double parent_var = t.inq_node_distribution().inq_variance();
    const double right[] = {2.0};
    for (int i = 0; i < 10; ++i)
        t.add_data(VArray(right, 1, 1), 7.0 + i, true);
    double v = 0;
    // The right leaf now holds exactly 10 samples, which is still not enough for it to answer
    // itself.
    EXPECT_EQ(t.predict(VArray(right, 1, 1), &v), parent_mean);
    EXPECT_EQ(v, parent_var);
    t.add_data(VArray(right, 1, 1), 17.0, true);
    // The 11th sample tips the balance. The leaf now holds 7 to 17, with mean 12 and variance (11
    // * 11 - 1) / 12 = 10.
    EXPECT_DOUBLE_EQ(t.predict(VArray(right, 1, 1), &v), 12.0);
    EXPECT_DOUBLE_EQ(v, 10.0);
    // Statistics cover the samples received after the split only.
    EXPECT_EQ(t.inq_sample_count(), 11u);
    // The squared distances of 7 to 17 from the leaf's mean of 12 add up to 110, and 110 / 11 =
    // 10.
    EXPECT_DOUBLE_EQ(t.inq_mean_squared_error_train(), 10.0);

    // A root leaf with few samples predicts with its own distribution.
    FixedGateTree r(0.0, 100, {0.0, 1.0});
    for (double y : {1.0, 2.0, 6.0})
        r.add_data(VArray(right, 1, 1), y, true);
    // Three samples would be too few for a child, but a root has no parent to fall back on. The
    // mean is 3 and the variance (4 + 1 + 9) / 3.
    EXPECT_DOUBLE_EQ(r.predict(VArray(right, 1, 1), &v), 3.0);
    EXPECT_DOUBLE_EQ(v, 14.0 / 3);
    // A tree counts as trained without ever having split.
    EXPECT_TRUE(r.inq_trained());
}

TEST(VTreeContinuousLogReg, DiabetesLeavesAndGateCostMatchNumpy)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    const learningtest::DataSet d = learningtest::diabetes();
    ASSERT_EQ(d.X.inq_no_rows(), 10u);
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        // Seeded again for each kind, so the tree grown does not depend on what ran before it.
        VSRand(4);
        std::shared_ptr<VTreeContinuousLogReg> t;
        if (kind == 0)
            t = std::make_shared<VTreeContinuousLogReg>(1e-6, 120);
        else
            t = std::make_shared<VTreeContinuousLogRegFixedVar>(1e-6, 120);
        // The samples have to reach the leaves: numpy refits them on the whole set, and the cost
        // check further down needs a leaf that holds data.
        t->set_delete_data_after_split_flag(false);
        t->set_verbose_flag(false);
        visiontest::Messages quiet;
        testing::internal::CaptureStdout();
        // The fixed-variance kind takes the variance as 1, so its targets are shifted and scaled
        // to suit. A target of 229 becomes (229 - 152) / 77 = 1.
        VArray y = d.Y;
        if (kind == 1)
            y = (d.Y - VArray::ones_array(1, d.Y.inq_no_cols()) * 152.0) * (1.0 / 77.0);
        ASSERT_TRUE(t->train_regressor(d.X, y));
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(t->inq_is_leaf());
        Flat f;
        // Make every leaf's distribution current before reading it.
        std::function<void(VTreeContinuousBase*)> fit = [&fit](VTreeContinuousBase* n) {
            if (n->inq_is_leaf())
                n->compute_node_distribution();
            else {
                fit(n->inq_left());
                fit(n->inq_right());
            }
        };
        // This has to run before flatten(), which copies means and variances by value and would
        // otherwise keep outdated ones.
        fit(t.get());
        flatten(t.get(), &f);
        VArray gates(static_cast<unsigned int>(f.gates.size()), 11);
        VArray links(static_cast<unsigned int>(f.gates.size()), 2);
        for (size_t i = 0; i < f.gates.size(); ++i) {
            // A node whose weights are not 11 long gets a row of zeros, which keeps the matrix
            // rectangular. The script does not read a leaf's row, because a left link of -1 stops
            // the descent first.
            for (unsigned int j = 0; j < 11; ++j)
                *gates.inq_data_ptr(static_cast<unsigned int>(i), j) = f.gates[i].size() == 11 ? f.gates[i][j] : 0;
            *links.inq_data_ptr(static_cast<unsigned int>(i), 0) = f.left[i];
            *links.inq_data_ptr(static_cast<unsigned int>(i), 1) = f.right[i];
        }
        // The script routes the samples itself from the copied gates: a value above 0 goes right,
        // and exactly 0 goes left. X is transposed because samples are columns here and rows
        // there. It returns the leaves reached and the mean and variance of each, the variance
        // being divided by the count and not by the count less one.
        const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
X, y, G, Lk = A[0].T, A[1].ravel(), A[2], A[3].astype(int)
Z = np.hstack([np.ones((len(X), 1)), X])
leaf = np.zeros(len(X), dtype=int)
for i in range(len(X)):
    n = 0
    while Lk[n, 0] >= 0:
        n = Lk[n, 1] if Z[i] @ G[n] > 0 else Lk[n, 0]
    leaf[i] = n
ids = sorted(set(leaf))
out(ids, [y[leaf == k].mean() for k in ids], [y[leaf == k].var() for k in ids])
)",
                                                                {d.X, y, gates, links});
        ASSERT_TRUE(ref.ok) << ref.error;
        // At least two leaves must be reached, or the comparison would say nothing about routing.
        ASSERT_GE(ref.rows[0].size(), 2u);
        for (size_t k = 0; k < ref.rows[0].size(); ++k) {
            // The ids are the pre-order positions from flatten(), so they index its vectors
            // directly.
            const int n = static_cast<int>(ref.rows[0][k]);
            // The tolerance is relative for values above 1 and absolute below, so a mean near zero
            // does not demand an impossible precision.
            EXPECT_NEAR(f.mean[n], ref.rows[1][k], 1e-12 * std::max(1.0, std::fabs(ref.rows[1][k]))) << n;
            EXPECT_NEAR(f.var[n], ref.rows[2][k], 1e-12 * std::max(1.0, std::fabs(ref.rows[2][k]))) << n;
        }

        // The gate cost of a leaf against numpy's formula, and its gradient
        // against central differences.
        VTreeContinuousLogReg* leaf = nullptr;
        std::function<void(VTreeContinuousBase*)> find = [&](VTreeContinuousBase* n) {
            if (n->inq_is_leaf()) {
                // Picks the leaf with the most samples, and the first of them in case of a tie.
                if (!leaf || n->inq_no_data() > leaf->inq_no_data())
                    leaf = static_cast<VTreeContinuousLogReg*>(n);
            } else {
                find(n->inq_left());
                find(n->inq_right());
            }
        };
        find(t.get());
        ASSERT_TRUE(leaf);
        ASSERT_GT(leaf->inq_no_data(), 20u);
        VSRand(9);
        // A draw r becomes (r - 0.5) * 0.02, so 0.75 gives a weight of 0.005.
        VArray w = (VArray::rand_array(11, 1) - VArray::ones_array(11, 1) * 0.5) * 0.02;
        leaf->set_weights(w);
        // The same 0.3 appears in the script's penalty term, so the two must be changed together.
        leaf->set_reg_value(0.3);
        const unsigned int n = static_cast<unsigned int>(leaf->inq_samples().size());
        // The stored samples already start with the constant 1, so S has 11 rows and the script
        // adds no column of ones.
        VArray S(11, n), T(1, n);
        for (unsigned int i = 0; i < n; ++i) {
            for (unsigned int j = 0; j < 11; ++j)
                *S.inq_data_ptr(j, i) = leaf->inq_samples()[i].inq_data_ptr()[j];
            T.inq_data_ptr()[i] = leaf->inq_sample_targets()[i];
        }
        // Each sample belongs to the right side with weight s and to the left with 1 - s, and each
        // side has a weighted normal density. The cost is the negative log of the mixture, summed
        // over the samples, plus a penalty that leaves out the bias w[0]. If s were 0.5
        // throughout, both sides would be equal and the mixture a plain normal density. The kind
        // is put in front of the script as a number and selects the unit variance.
        const arraytest::NumpyResult cost = arraytest::numpy_run("fixed = " + std::to_string(kind) + R"(
from scipy.stats import norm
S, y, w = A[0].T, A[1].ravel(), A[2].ravel()
s = np.clip(1 / (1 + np.exp(-(S @ w))), 1e-10, 0.9999999999)
def side(q):
    N = q.sum()
    mu = (q * y).sum() / N
    v = 1.0 if fixed else (q * y * y).sum() / N - mu * mu
    return norm.pdf(y, mu, np.sqrt(v))
out([-np.log(s * side(s) + (1 - s) * side(1 - s)).sum() + 0.3 * (w[1:] ** 2).sum()])
)",
                                                                 {S, T, w});
        ASSERT_TRUE(cost.ok) << cost.error;
        EXPECT_NEAR(leaf->compute_cost_function(), cost.rows[0][0], 1e-9 * std::fabs(cost.rows[0][0]));

        VTreeContinuousLogReg& g = *leaf;
        std::vector<double> analytic(11);
        for (unsigned int j = 0; j < 11; ++j) {
            // The step grows with the weight: 0.005 gives 1e-6 * 0.5 = 5e-7. Below 1e-5 in size
            // the weight no longer counts and the step stays at 1e-9, so it cannot become zero.
            const double h = 1e-6 * std::max(1e-3, std::fabs(w.inq_data_ptr()[j]) * 100);
            // Fresh copies for each component, so one weight at a time is moved away from w.
            VArray a = w, b = w;
            a.inq_data_ptr()[j] += h;
            b.inq_data_ptr()[j] -= h;
            g.set_weights(a);
            const double fa = g.compute_cost_function();
            g.set_weights(b);
            const double fb = g.compute_cost_function();
            // Despite the vector's name, this is the numerical slope. The gradient from the
            // model's own formula is the one read into grad below.
            analytic[j] = (fa - fb) / (2 * h);
        }
        // The loop leaves the last shifted weights in the leaf, so w must be put back before the
        // gradient is taken at that point.
        g.set_weights(w);
        const VArray grad = g.inq_cost_gradient();
        ASSERT_EQ(grad.inq_no_elements(), 11u);
        // Central differences lose digits in the subtraction, hence a much wider tolerance than
        // for the cost.
        for (unsigned int j = 0; j < 11; ++j)
            EXPECT_NEAR(grad.inq_data_ptr()[j], analytic[j], 1e-5 * std::max(1.0, std::fabs(analytic[j]))) << j;
    }
}

TEST(VTreeContinuousLogReg, TreeFilesAndCachesRoundTrip)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    VSRand(6);
    VArray X = VArray::randn_array(2, 300);
    VArray y(1, 300);
    // The target jumps between -5 and 5 where the first input passes 0.3, which gives the gate
    // something clear to find. For inputs (1, -1) it is 5 - 0.2 = 4.8.
    for (unsigned int i = 0; i < 300; ++i)
        y.inq_data_ptr()[i] = (X.inq_new(0, i) > 0.3 ? 5.0 : -5.0) + 0.2 * X.inq_new(1, i);
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        std::shared_ptr<VTreeContinuousLogReg> t;
        if (kind == 0)
            t = std::make_shared<VTreeContinuousLogReg>(1e-6, 100);
        else
            t = std::make_shared<VTreeContinuousLogRegFixedVar>(1e-6, 100);
        t->set_verbose_flag(false);
        t->set_delete_data_after_split_flag(false);
        // Set on the root before training: the leaf examined below writes its cache without being
        // given a directory of its own.
        ASSERT_TRUE(t->set_caching_directory(vs(dir.path())));
        testing::internal::CaptureStdout();
        ASSERT_TRUE(t->train_regressor(X, y));
        testing::internal::GetCapturedStdout();
        ASSERT_FALSE(t->inq_is_leaf());
        // The children wrote their caches: samples live in the files.
        VTreeContinuousBase* l = t->inq_left();
        while (!l->inq_is_leaf())
            l = l->inq_left();
        const unsigned int held = l->inq_no_data();
        // Caching moves the samples instead of copying them. Memory is empty afterwards, and the
        // cached count takes over the number held.
        l->cache();
        EXPECT_TRUE(l->inq_samples().empty());
        EXPECT_EQ(l->inq_cached_count(), held);
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(l->inq_cache_file_name().to_std_string())));
        char name[40];
        // The id is padded to four digits, so node 7 uses cache_cont_0007.bin. The name is
        // searched for as a part, because the full file name may include the directory.
        std::snprintf(name, sizeof name, "cache_cont_%04u.bin", l->inq_node_id());
        EXPECT_NE(l->inq_cache_file_name().to_std_string().find(name), std::string::npos);
        // Loads the samples, copies the targets and caches them again, so the leaf is back in its
        // cached state for the uncache() that follows.
        const std::vector<double> before_targets = [&] {
            l->uncache();
            std::vector<double> v = l->inq_sample_targets();
            l->cache();
            return v;
        }();
        // Adding to a leaf whose samples are cached and caching again keeps
        // them all.
        ASSERT_EQ(before_targets.size(), held);
        ASSERT_TRUE(l->uncache());
        // The targets must come back in the same order and to the last bit, with none repeated
        // after a second round through the file.
        EXPECT_EQ(l->inq_sample_targets(), before_targets);
        // Cached once more, so the predictions and the saved tree below are made while this leaf's
        // samples are on disk.
        l->cache();

        std::vector<double> pred(300), var(300);
        for (unsigned int i = 0; i < 300; ++i)
            pred[i] = t->predict(X.inq_col(i), &var[i]);

        const std::string path = dir.file("tree" + std::to_string(kind) + ".xml");
        VXmlDoc doc;
        // The path is needed here because the nodes go to a binary file beside the XML one, named
        // after it: tree0.xml goes with tree0LR.bin.
        doc.set_root(t->write_component_to_xml(doc, vs(path)));
        ASSERT_TRUE(doc.save(vs(path)));
        const std::string bin = dir.file("tree" + std::to_string(kind) + "LR.bin");
        ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(bin)));
        unsigned int largest = 0;
        std::function<void(VTreeContinuousBase*)> ids = [&](VTreeContinuousBase* n) {
            largest = std::max(largest, n->inq_node_id());
            if (!n->inq_is_leaf()) {
                ids(n->inq_left());
                ids(n->inq_right());
            }
        };
        // Collected from the original tree before the file is loaded, to know where the node
        // counter has to end up.
        ids(t.get());

        VXmlDoc in;
        ASSERT_TRUE(in.load(vs(path)));
        const auto comp = VPipelineComponentBase::read_component_from_xml(in.inq_root(), true);
        // comp owns the loaded tree, so back is valid only while comp lives.
        auto* back = dynamic_cast<VTreeContinuousLogReg*>(comp.get());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->inq_sub_component_name(), t->inq_sub_component_name());
        // Loading must leave the counter just above the largest id in the file, so that new nodes
        // cannot share an id, and with it a cache file name. This is checked before another tree
        // is made, since making one uses up an id.
        EXPECT_EQ(VTreeContinuousBase::inq_node_counter(), largest + 1);
        for (unsigned int i = 0; i < 300; ++i) {
            double v = 0;
            EXPECT_EQ(back->predict(X.inq_col(i), &v), pred[i]) << i;
            EXPECT_EQ(v, var[i]);
        }
        VTreeContinuousLogReg next;
        EXPECT_EQ(next.inq_node_id(), largest + 1);

        // Cut short anywhere: false, the tree and the counter as they were.
        const QByteArray full = visiontest::file_bytes(bin);
        // One parameter node serves all the cuts: it names cut.bin, whose contents are replaced in
        // each round.
        VXmlDoc pdoc;
        VXmlNode params(pdoc, "VTreeContinuousLogRegParam");
        params.add_property("data_filename", vs(dir.file("cut.bin")));
        pdoc.set_root(params);
        // The cuts range from an empty file to one that lacks just its last byte, so a failure is
        // tried both at the start and after nearly everything has been read.
        for (int cut : {0, 5, 40, full.size() / 3, full.size() - 1}) {
            ASSERT_TRUE(visiontest::put_file_bytes(dir.file("cut.bin"), full.left(cut)));
            // Read anew in each round. A refused read may already have created nodes, and the
            // counter must still end where it began.
            const unsigned int counter = VTreeContinuousBase::inq_node_counter();
            EXPECT_FALSE(back->read_params_from_xml(pdoc.inq_root())) << cut;
            EXPECT_EQ(VTreeContinuousBase::inq_node_counter(), counter);
            // The tree loaded earlier has to go on answering, so a failed read must not replace
            // parts of it.
            EXPECT_EQ(back->predict(X.inq_col(7), nullptr), pred[7]);
        }
    }

    // A directory that does not exist is refused.
    VTreeContinuousLogReg t;
    EXPECT_FALSE(t.set_caching_directory(vs(dir.file("missing"))));
    EXPECT_TRUE(quiet.has("VTreeContinuousBase::set_caching_directory -- the specified directory does not exist\n"));
    EXPECT_TRUE(t.set_caching_directory(VString()));
    EXPECT_EQ(t.inq_caching_directory(), VString());
}

TEST(VTreeContinuousLogReg, DeepAndHugeIdRecords)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    // Records written field by field: a chain of internal nodes whose left
    // child is the next record.
    auto write_chain = [&](const std::string& path, int depth, unsigned int id) {
        VFile f(vs(path), VFile::WRITE);
        // The order and the type of these writes are the record's format. The u suffixes and the
        // bool matter, because write() is chosen by argument type. A distribution follows in leaf
        // records alone.
        auto record = [&](bool leaf, unsigned int node_id) {
            // The weights are all zero, so the gate value is 0 for any input and a sample goes
            // left at each node, down the whole chain.
            f.write(VArray::zeros_array(2, 1));
            f.write(leaf);
            f.write(1u);
            f.write(100u);
            f.write(0.0);
            f.write(node_id);
            f.write(true);
            f.write(VString());
            f.write(0u);
            f.write(5u);
            if (leaf)
                f.write(VProbModelGauss(1.5, 2.0));
        };
        // Pre-order: the chain's internal nodes, then its leaves from the
        // deepest up (each internal node's right child after its left).
        for (int i = 0; i < depth - 1; ++i)
            record(false, id);
        // A tree with depth - 1 internal nodes needs depth leaves: depth 2 gives one internal node
        // and two leaves, depth 256 gives 255 and 256. All the records carry the same id, and the
        // reader accepts that.
        for (int i = 0; i < depth; ++i)
            record(true, id);
        // Closed before the file is read back, so that nothing is left in a buffer.
        f.close();
    };
    VXmlDoc pdoc;
    VXmlNode params(pdoc, "VTreeContinuousLogRegParam");
    params.add_property("data_filename", vs(dir.file("chain.bin")));
    pdoc.set_root(params);
    const struct {
        int depth;
        unsigned int id;
        // The limit is 256 levels including the leaf: 256 loads and 257 is refused. The third case
        // is shallow and tests the largest possible id instead.
        bool ok;
    } cases[] = {{256, 3, true}, {257, 3, false}, {2, std::numeric_limits<unsigned int>::max(), true}};
    for (const auto& c : cases) {
        write_chain(dir.file("chain.bin"), c.depth, c.id);
        VTreeContinuousLogReg t;
        EXPECT_EQ(t.read_params_from_xml(pdoc.inq_root()), c.ok) << c.depth;
        if (c.ok) {
            const double x[] = {0.5};
            // The value is the mean written into the leaves. Getting it shows that prediction also
            // works at the full permitted depth.
            EXPECT_EQ(t.predict(VArray(x, 1, 1), nullptr), 1.5);
            // Above every loaded id (and above the nodes the read created);
            // an id at the limit saturates the counter instead of wrapping.
            if (c.id == std::numeric_limits<unsigned int>::max())
                EXPECT_EQ(VTreeContinuousBase::inq_node_counter(), c.id);
            else
                EXPECT_GT(VTreeContinuousBase::inq_node_counter(), c.id);
        }
    }
    // The counter is shared by all trees in the process, and the last case left it at its limit.
    // Without this, trees made later would start from there.
    VTreeContinuousBase::set_node_counter(1000);
}

TEST(VTreeContinuousLogReg, FuzzSeedsAreATreeAndACache)
{
    kytest::ScratchDir dir;
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_regressor_models/";
    // A leaf of six samples x = 0 .. 5 with targets 2x: mean 5, variance
    // 70/6 - 25 + ... as numpy's var of (0, 2, .., 10).
    const QByteArray tree = visiontest::file_bytes(corpus + "tree_leaf.bin");
    ASSERT_GT(tree.size(), 2);
    // The first two bytes of the seed are not part of the tree file, so they are cut off here and
    // in the comparison below.
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("t.bin"), tree.mid(2)));
    VXmlDoc doc;
    VXmlNode node(doc, "VTreeContinuousLogRegParam");
    node.add_property("data_filename", vs(dir.file("t.bin")));
    doc.set_root(node);
    VTreeContinuousLogReg t;
    ASSERT_TRUE(t.read_params_from_xml(doc.inq_root()));
    EXPECT_TRUE(t.inq_is_leaf());
    EXPECT_EQ(t.inq_sample_count(), 6u);
    double v = 0;
    const double x[] = {3.0};
    // The tree is a single leaf, so the input has no influence. The mean is 30 / 6 = 5, and the
    // squared distances 25 + 9 + 1 + 1 + 9 + 25 = 70 give the variance 70 / 6.
    EXPECT_DOUBLE_EQ(t.predict(VArray(x, 1, 1), &v), 5.0);
    EXPECT_DOUBLE_EQ(v, 70.0 / 6.0);
    // Written back: the same bytes.
    {
        // The inner block ends the file object's life before the bytes are read back for the
        // comparison.
        VFile f(vs(dir.file("again.bin")), VFile::WRITE);
        ASSERT_TRUE(t.write_to_file(&f));
    }
    EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")), tree.mid(2));

    // The cache of those six samples: [1; x] columns and their targets.
    const QByteArray cache = visiontest::file_bytes(corpus + "tree_cache.bin");
    // With N = 100, six samples bring no split attempt, so the node stays a leaf that holds them
    // all.
    VTreeContinuousLogReg c(0.0, 100);
    c.set_verbose_flag(false);
    for (int i = 0; i < 6; ++i) {
        // The inputs 10 to 15 and the zero targets differ from the seed's, so what is found after
        // uncache() must have come from the file.
        const double xi = 10.0 + i;
        c.add_data(VArray(&xi, 1, 1), 0.0, true);
    }
    ASSERT_TRUE(c.set_caching_directory(vs(dir.path())));
    // Caching first sets the file name and a cached count of 6. The seed then replaces the file
    // and holds the same number of samples.
    ASSERT_TRUE(c.cache());
    ASSERT_TRUE(visiontest::put_file_bytes(c.inq_cache_file_name().to_std_string(), cache.mid(2)));
    ASSERT_TRUE(c.uncache());
    ASSERT_EQ(c.inq_samples().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(c.inq_samples()[i].inq_data_ptr()[0], 1.0);
        EXPECT_EQ(c.inq_samples()[i].inq_data_ptr()[1], i);
        EXPECT_EQ(c.inq_sample_targets()[i], 2.0 * i);
    }
    // Cut short: nothing appended, the count kept.
    ASSERT_TRUE(c.cache());
    // The length is counted from the third byte, so size - 10 drops the last 8 bytes, the size of
    // one double.
    ASSERT_TRUE(visiontest::put_file_bytes(c.inq_cache_file_name().to_std_string(), cache.mid(2, cache.size() - 10)));
    visiontest::Messages quiet;
    EXPECT_FALSE(c.uncache());
    // No partial result is kept, although most of the file is intact. The count stays at 6, so the
    // node still knows how many samples it has on disk.
    EXPECT_TRUE(c.inq_samples().empty());
    EXPECT_EQ(c.inq_cached_count(), 6u);
}

// Logistic-regression classification trees: the split schedule and
// refusals through a gate fixed by the test, the leaves of a tree grown on
// wine against numpy's smoothed counts of the samples its gates route
// there, the gate cost against numpy's formula and its gradient against
// central differences, the tree file and the caches.
#include "HLXVisionLib/Learning/VTreeDiscreteLogReg.h"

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
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

// A stub tree for the tests that need a known split. It replaces the optimiser with constant
// weights, while sample storage, split schedule and leaf statistics stay those of the base
// classes.
class FixedGateTree : public VTreeDiscreteLogReg
{
public:
    FixedGateTree(unsigned int K, unsigned int n, std::vector<double> gate)
        : VTreeDiscreteLogReg(K, n), gate(std::move(gate))
    {
    }
    bool train() override
    {
        // Counting calls tells a split that was attempted and dropped from one that was not
        // trained at all. Returning true reports success, so whether the node splits then depends
        // on how the gate divides the samples.
        ++trainings;
        set_weights(VArray(gate.data(), 1, static_cast<unsigned int>(gate.size())));
        return true;
    }
    std::shared_ptr<VTreeDiscreteBase> new_node() const override
    {
        // Children must be built with the same gate, or they would fall back to real training.
        // Each child starts with its own trainings of 0, so the root's counter shows the root's
        // calls alone.
        return std::make_shared<FixedGateTree>(no_classes, no_data_to_split, gate);
    }
    // Bias first, then one weight per data dimension: {0.0, 1.0} on a single value x scores 0 + 1
    // * x, and a score above 0 goes right.
    std::vector<double> gate;
    int trainings = 0;
};

learningtest::DataSet wine()
{
    return learningtest::load(R"(
A = np.loadtxt(D + '/wine_data.csv', delimiter=',', skiprows=1)
X, Y = A[:, :13], A[:, 13]
)");
}

}  // namespace

TEST(VTreeDiscreteLogReg, SplitScheduleAndRefusals)
{
    visiontest::Messages m;
    // One class only: its smoothed probability passes the threshold (0.5
    // here), so the attempts (at N, N + N/5, ...; period at least 1) never
    // train.
    const struct {
        // The expected attempts follow from the period n_split / 5. For 100 and 150 samples it is
        // 20, giving attempts at 100, 120 and 140. With 50 and 49 the first is not reached. For 3
        // the integer division gives 0, raised to 1, so 3 to 12 samples make ten attempts.
        unsigned int n_split, samples;
        size_t attempts;
    } schedules[] = {{100, 150, 3}, {50, 49, 0}, {3, 12, 10}};
    for (const auto& s : schedules) {
        // The messages of earlier schedules stay in the log, so counting starts from this mark.
        const size_t before = m.count();
        FixedGateTree t(2, s.n_split, {0.0, 1.0});
        // With two classes the smallest set attempted, 3 samples of one label, already gives (3 +
        // 1) / (3 + 2) = 0.8, above 0.5.
        t.set_max_prob_threshold(0.5);
        for (unsigned int i = 0; i < s.samples; ++i) {
            // The values run from -2 to 2, so the gate would divide them. A node that stays a leaf
            // is therefore held back by its pure labels and not by a one-sided gate.
            const double x[] = {static_cast<double>(i % 5) - 2};
            ASSERT_TRUE(t.add_data(VArray(x, 1, 1), 0));
        }
        const std::vector<std::string> texts = m.texts();
        EXPECT_EQ(static_cast<size_t>(std::count(texts.begin() + before, texts.end(),
                                                 "Splitting node " + std::to_string(t.inq_node_id()) + "\n")),
                  s.attempts)
            << s.n_split;
        EXPECT_EQ(t.trainings, 0);
        EXPECT_TRUE(t.inq_is_leaf());
    }
    // Mixed labels split when the gate divides them, not when it sends all
    // one way.
    for (const double bias : {0.0, 10.0}) {
        // Bias 0 scores the samples -1 and 1, ten to each side. Bias 10 scores them 9 and 11, so
        // all twenty go right and the node must remain a leaf. With n_split 20, the twentieth
        // sample triggers the one attempt.
        FixedGateTree t(2, 20, {bias, 1.0});
        for (unsigned int i = 0; i < 20; ++i) {
            const double x[] = {i % 2 ? 1.0 : -1.0};
            t.add_data(VArray(x, 1, 1), i % 2);
        }
        EXPECT_EQ(t.trainings, 1);
        EXPECT_EQ(t.inq_is_leaf(), bias != 0.0);
        if (!t.inq_is_leaf()) {
            // Scores 1 and goes right, to the child that received the ten samples of label 1.
            const double x[] = {1.0};
            const VArray p = t.classify_one(VArray(x, 1, 1));
            ASSERT_EQ(p.inq_no_elements(), 2u);
            // Ten of label 1, none of label 0: (0 + 1) / 12 and (10 + 1) / 12.
            EXPECT_DOUBLE_EQ(p.inq_data_ptr()[0], 1.0 / 12);
            EXPECT_DOUBLE_EQ(p.inq_data_ptr()[1], 11.0 / 12);
            // The root still reports all its samples after handing them to its children.
            EXPECT_EQ(t.inq_sample_count(), 20u);
        }
    }
    // A class value equal to the class count and a wrong size are refused.
    FixedGateTree t(3, 100, {0.0, 1.0});
    const double x[] = {1.0, 2.0};
    // Valid labels for three classes are 0 to 2, so 3 is the smallest one out of range.
    EXPECT_FALSE(t.add_data(VArray(x, 1, 1), 3));
    EXPECT_TRUE(m.has("VTreeDiscreteBase::add_data -- the world value is invalid\n"));
    // The constructor is given no data dimension, so this accepted one-row sample must come before
    // the two-row one, which is refused against it.
    EXPECT_TRUE(t.add_data(VArray(x, 1, 1), 2));
    EXPECT_FALSE(t.add_data(VArray(x, 2, 1), 1));
    EXPECT_TRUE(m.has("VTreeDiscreteBase::add_data -- the data must be a column vector of the correct "
                      "dimensionality\n"));
    // Only the accepted sample counts; neither refusal may leave a trace.
    EXPECT_EQ(t.inq_sample_count(), 1u);
    EXPECT_TRUE(t.classify_one(VArray(x, 2, 1)).inq_is_empty());
    try {
        t.clone();
        ADD_FAILURE() << "clone returned";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "VTreeDiscreteLogReg::clone. The method or operation is not implemented.");
    }
    // Creation by class name, as loading a saved component needs; the cast gives null if the name
    // yields another type.
    EXPECT_TRUE(dynamic_cast<VTreeDiscreteLogReg*>(VClassifyMultiClassBase::new_instance("VTreeDiscreteLogReg").get()));
}

TEST(VTreeDiscreteLogReg, WineLeavesGateCostAndGradientMatchNumpy)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    const learningtest::DataSet d = wine();
    // Samples are columns here, which is why the scripts below transpose the data first.
    ASSERT_EQ(d.X.inq_no_rows(), 13u);
    VSRand(8);
    VTreeDiscreteLogReg t(3, 60);
    t.set_max_iterations(100);
    visiontest::Messages quiet;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(t.train_classifier(d.X, d.Y, 3));
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(t.inq_is_leaf());
    // Pre-order gates and links.
    std::vector<VTreeDiscreteBase*> nodes;
    // Held in a std::function so that the lambda can call itself. Visiting a node before its
    // children puts the root at index 0, where the numpy routing starts.
    std::function<void(VTreeDiscreteBase*)> walk = [&](VTreeDiscreteBase* n) {
        nodes.push_back(n);
        if (!n->inq_is_leaf()) {
            walk(n->inq_left());
            walk(n->inq_right());
        }
    };
    walk(&t);
    const unsigned int nn = static_cast<unsigned int>(nodes.size());
    // Each gate row holds the bias and 13 feature weights. Zero filling leaves a defined row for
    // nodes whose weights are shorter or absent.
    VArray gates = VArray::zeros_array(nn, 14), links(nn, 2), probs = VArray::zeros_array(nn, 3);
    for (unsigned int i = 0; i < nn; ++i) {
        const VArray& w = static_cast<VTreeDiscreteLogReg*>(nodes[i])->inq_weights();
        for (unsigned int j = 0; j < 14 && j < w.inq_no_elements(); ++j)
            *gates.inq_data_ptr(i, j) = w.inq_data_ptr()[j];
        // A missing child becomes -1, which the script's loop takes as the sign that it has
        // reached a leaf.
        auto index = [&](VTreeDiscreteBase* c) {
            return c ? static_cast<double>(std::find(nodes.begin(), nodes.end(), c) - nodes.begin()) : -1.0;
        };
        *links.inq_data_ptr(i, 0) = index(nodes[i]->inq_left());
        *links.inq_data_ptr(i, 1) = index(nodes[i]->inq_right());
        if (nodes[i]->inq_is_leaf()) {
            // The distribution is brought up to date from the leaf's counts before it is read.
            nodes[i]->compute_node_distribution();
            for (unsigned int k = 0; k < 3; ++k)
                *probs.inq_data_ptr(i, k) = nodes[i]->inq_node_distribution().inq_prob(k);
        }
    }
    // Routes each sample from node 0, right for a score above 0 and left otherwise, so a score of
    // exactly 0 goes left. A leaf reached by 20 samples of class 0 alone must hold 21/23, 1/23 and
    // 1/23. The second output is the number of leaves reached.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
X, y, G, Lk, P = A[0].T, A[1].ravel().astype(int), A[2], A[3].astype(int), A[4]
Z = np.hstack([np.ones((len(X), 1)), X])
leaf = np.zeros(len(X), dtype=int)
for i in range(len(X)):
    n = 0
    while Lk[n, 0] >= 0:
        n = Lk[n, 1] if Z[i] @ G[n] > 0 else Lk[n, 0]
    leaf[i] = n
worst = 0.0
for n in set(leaf):
    c = np.bincount(y[leaf == n], minlength=3)
    worst = max(worst, np.abs((c + 1) / (c.sum() + 3) - P[n]).max())
out([worst, len(set(leaf))])
)",
                                                            {d.X, d.Y, gates, links, probs});
    ASSERT_TRUE(ref.ok) << ref.error;
    EXPECT_LT(ref.rows[0][0], 1e-12);
    // With a single leaf reached, the comparison would say nothing about the gates.
    EXPECT_GE(ref.rows[0][1], 2);

    // The gate cost of the largest leaf against numpy, its gradient against
    // central differences.
    VTreeDiscreteLogReg* leaf = nullptr;
    for (VTreeDiscreteBase* n : nodes)
        if (n->inq_is_leaf() && (!leaf || n->inq_no_data() > leaf->inq_no_data()))
            leaf = static_cast<VTreeDiscreteLogReg*>(n);
    ASSERT_GT(leaf->inq_no_data(), 10u);
    VSRand(2);
    // Small weights around zero keep the sigmoid away from its clipping limits, where the cost
    // goes flat and a gradient check would prove little.
    const VArray w = (VArray::rand_array(1, 14) - VArray::ones_array(1, 14) * 0.5) * 0.01;
    leaf->set_weights(w);
    // Must equal the 0.2 written into the script below, which penalises w[1:] and so leaves the
    // bias free.
    leaf->set_reg_value(0.2);
    const unsigned int n = static_cast<unsigned int>(leaf->inq_samples().size());
    // Stored samples already carry the leading 1 for the bias, hence 14 rows and no added column
    // of ones in the script.
    VArray S(14, n), T(1, n);
    for (unsigned int i = 0; i < n; ++i) {
        for (unsigned int j = 0; j < 14; ++j)
            *S.inq_data_ptr(j, i) = leaf->inq_samples()[i].inq_data_ptr()[j];
        T.inq_data_ptr()[i] = leaf->inq_sample_labels()[i];
    }
    // Each sample counts towards both sides, by s on the right and 1 - s on the left, and both
    // class distributions come from these soft counts. With twelve samples of one class and s =
    // 0.5, each side holds 6, so both probabilities are (6 + 1) / (6 + 3) = 7/9 and each sample
    // costs -log(7/9).
    const arraytest::NumpyResult cost = arraytest::numpy_run(R"(
S, k, w = A[0].T, A[1].ravel().astype(int), A[2].ravel()
s = np.clip(1 / (1 + np.exp(-(S @ w))), 1e-10, 0.9999999999)
Rk = np.bincount(k, weights=s, minlength=3)
Lk = np.bincount(k, weights=1 - s, minlength=3)
pR, pL = (Rk + 1) / (Rk.sum() + 3), (Lk + 1) / (Lk.sum() + 3)
out([-np.log(s * pR[k] + (1 - s) * pL[k]).sum() + 0.2 * (w[1:] ** 2).sum()])
)",
                                                             {S, T, w});
    ASSERT_TRUE(cost.ok) << cost.error;
    EXPECT_NEAR(leaf->compute_cost_function(), cost.rows[0][0], 1e-10 * std::fabs(cost.rows[0][0]));
    // Taken while the leaf still holds w; the loop below replaces the weights.
    const VArray grad = leaf->inq_cost_gradient();
    ASSERT_EQ(grad.inq_no_elements(), 14u);
    for (unsigned int j = 0; j < 14; ++j) {
        const double h = 1e-7;
        VArray a = w, b = w;
        a.inq_data_ptr()[j] += h;
        b.inq_data_ptr()[j] -= h;
        leaf->set_weights(a);
        const double fa = leaf->compute_cost_function();
        leaf->set_weights(b);
        const double fb = leaf->compute_cost_function();
        // Each cost call recomputes the soft counts, so the difference also contains the change of
        // the side distributions with the weights, and the analytic gradient must include it. The
        // tolerance is relative for slopes above 1 and absolute below.
        const double fd = (fa - fb) / (2 * h);
        EXPECT_NEAR(grad.inq_data_ptr()[j], fd, 1e-5 * std::max(1.0, std::fabs(fd))) << j;
    }
}

TEST(VTreeDiscreteLogReg, TreeFilesAndCachesRoundTrip)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    VSRand(12);
    VArray X = VArray::randn_array(2, 200);
    VArray y(1, 200);
    // Three regions cut by straight lines, which linear gates can follow: (0, 0) scores 0 and gets
    // label 0, (1, -1) scores 0.5 with a negative second value and gets 1, (1, 1) gets 2.
    for (unsigned int i = 0; i < 200; ++i)
        y.inq_data_ptr()[i] = X.inq_new(0, i) + 0.5 * X.inq_new(1, i) > 0.2 ? (X.inq_new(1, i) > 0 ? 2 : 1) : 0;
    VTreeDiscreteLogReg t(3, 60);
    t.set_max_iterations(60);
    // Set on the root before training; the leaf checked below must have its cache file in this
    // directory.
    ASSERT_TRUE(t.set_caching_directory(vs(dir.path())));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(t.train_classifier(X, y, 3));
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(t.inq_is_leaf());
    VTreeDiscreteBase* l = t.inq_left();
    while (!l->inq_is_leaf())
        l = l->inq_left();
    EXPECT_GT(l->inq_cached_count(), 0u);
    char name[40];
    // The node id is padded to four digits, so node 7 uses cache_0007.bin.
    std::snprintf(name, sizeof name, "cache_%04u.bin", l->inq_node_id());
    EXPECT_EQ(l->inq_cache_file_name().to_std_string(), dir.path() + "/" + name);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(l->inq_cache_file_name().to_std_string())));

    std::vector<VArray> before(200);
    for (unsigned int i = 0; i < 200; ++i)
        before[i] = t.classify_one(X.inq_col(i));
    const std::string path = dir.file("tree.xml");
    VXmlDoc doc;
    // The path passed here also places the binary tree data, read below as treeLR.bin beside
    // tree.xml.
    doc.set_root(t.write_component_to_xml(doc, vs(path)));
    ASSERT_TRUE(doc.save(vs(path)));
    unsigned int largest = 0;
    std::function<void(VTreeDiscreteBase*)> ids = [&](VTreeDiscreteBase* n) {
        largest = std::max(largest, n->inq_node_id());
        if (!n->inq_is_leaf()) {
            ids(n->inq_left());
            ids(n->inq_right());
        }
    };
    ids(&t);
    VXmlDoc in;
    ASSERT_TRUE(in.load(vs(path)));
    const auto comp = VPipelineComponentBase::read_component_from_xml(in.inq_root(), true);
    // Points into the object that comp owns, so comp has to outlive every use of back.
    auto* back = dynamic_cast<VTreeDiscreteLogReg*>(comp.get());
    ASSERT_TRUE(back);
    // Loading must leave the id counter beyond the ids in use. Ids name the cache files, so a
    // repeated one would make two nodes share a file.
    EXPECT_GT(VTreeDiscreteBase::inq_node_counter(), largest);
    for (unsigned int i = 0; i < 200; ++i)
        EXPECT_EQ(back->classify_one(X.inq_col(i)), before[i]) << i;
    VTreeDiscreteLogReg next;
    EXPECT_GT(next.inq_node_id(), largest);

    const QByteArray full = visiontest::file_bytes(dir.file("treeLR.bin"));
    ASSERT_GT(full.size(), 0);
    VXmlDoc pdoc;
    VXmlNode params(pdoc, "VTreeDiscreteLogRegParam");
    params.add_property("data_filename", vs(dir.file("cut.bin")));
    pdoc.set_root(params);
    // The cuts run from an empty file to one short by a single byte. Each load must fail as a
    // whole, leaving the id counter and the tree already in back as they were.
    for (int cut : {0, 7, 60, full.size() / 2, full.size() - 1}) {
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("cut.bin"), full.left(cut)));
        const unsigned int counter = VTreeDiscreteBase::inq_node_counter();
        EXPECT_FALSE(back->read_params_from_xml(pdoc.inq_root())) << cut;
        EXPECT_EQ(VTreeDiscreteBase::inq_node_counter(), counter);
        EXPECT_EQ(back->classify_one(X.inq_col(3)), before[3]);
    }
    EXPECT_FALSE(t.set_caching_directory(vs(dir.file("missing"))));
    EXPECT_TRUE(quiet.has("VTreeDiscreteBase::set_caching_directory -- the specified directory does not exist\n"));
}

TEST(VTreeDiscreteLogReg, DeepRecordsAreRefused)
{
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    VProbModelCat cat;
    const double p[] = {0.25, 0.75};
    ASSERT_TRUE(cat.set(VArray(p, 2, 1)));
    // Writes a tree that deepens along one side, in pre-order: depth - 1 splits, then depth
    // leaves. Depth 3 gives split, split, leaf, leaf, leaf.
    auto write_chain = [&](int depth) {
        VFile f(vs(dir.file("chain.bin")), VFile::WRITE);
        auto record = [&](bool leaf) {
            // The literal types choose the write overloads, so 1u, 0.95 and true must keep theirs
            // for the record to stay readable. Zero weights score every sample 0.
            f.write(VArray::zeros_array(1, 2));
            f.write(leaf);
            f.write(1u);
            f.write(100u);
            f.write(0.95);
            f.write(4u);
            f.write(true);
            f.write(VString());
            f.write(0u);
            f.write(5u);
            if (leaf)
                f.write(cat);
        };
        for (int i = 0; i < depth - 1; ++i)
            record(false);
        for (int i = 0; i < depth; ++i)
            record(true);
        f.close();
    };
    VXmlDoc pdoc;
    VXmlNode params(pdoc, "VTreeDiscreteLogRegParam");
    params.add_property("data_filename", vs(dir.file("chain.bin")));
    pdoc.set_root(params);
    // The two sides of the depth limit: 256 levels (511 records) load, 257 (513 records) are
    // refused.
    for (const int depth : {256, 257}) {
        write_chain(depth);
        VTreeDiscreteLogReg t(2, 100);
        EXPECT_EQ(t.read_params_from_xml(pdoc.inq_root()), depth == 256) << depth;
        const double x[] = {0.5};
        // Also called after the refused load, where it need only return; all leaves share one
        // distribution, so the accepted tree gives 0.75 by any path.
        const VArray c = t.classify_one(VArray(x, 1, 1));
        if (depth == 256) {
            ASSERT_EQ(c.inq_no_elements(), 2u);
            EXPECT_EQ(c.inq_data_ptr()[1], 0.75);
        }
    }
}

TEST(VTreeDiscreteLogReg, FuzzSeedsAreATreeAndACache)
{
    kytest::ScratchDir dir;
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_classifier_models/";
    // A leaf of six samples x = 0 .. 5 with labels x mod 3 among 3 classes:
    // (2 + 1) / (6 + 3) each.
    const QByteArray tree = visiontest::file_bytes(corpus + "dtree_leaf.bin");
    ASSERT_GT(tree.size(), 2);
    // The reader gets the seed without its first two bytes, which are not part of the tree record.
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("t.bin"), tree.mid(2)));
    VXmlDoc doc;
    VXmlNode node(doc, "VTreeDiscreteLogRegParam");
    node.add_property("data_filename", vs(dir.file("t.bin")));
    doc.set_root(node);
    VTreeDiscreteLogReg t(3, 100);
    ASSERT_TRUE(t.read_params_from_xml(doc.inq_root()));
    const double x[] = {1.0};
    const VArray p = t.classify_one(VArray(x, 1, 1));
    ASSERT_EQ(p.inq_no_elements(), 3u);
    for (unsigned int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(p.inq_data_ptr()[k], 1.0 / 3);
    {
        // The inner scope destroys the file object before the bytes are read back for the exact
        // comparison.
        VFile f(vs(dir.file("again.bin")), VFile::WRITE);
        ASSERT_TRUE(t.write_to_file(&f));
    }
    EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")), tree.mid(2));

    const QByteArray cache = visiontest::file_bytes(corpus + "dtree_cache.bin");
    VTreeDiscreteLogReg c(3, 100);
    for (unsigned int i = 0; i < 6; ++i) {
        // Values 10 to 15, all labelled 0, differ from the seed's 0 to 5 with labels i mod 3, so
        // what is found at the end can only have come from the file.
        const double xi = 10.0 + i;
        c.add_data(VArray(&xi, 1, 1), 0);
    }
    ASSERT_TRUE(c.set_caching_directory(vs(dir.path())));
    // The order matters: cache() moves the samples out to the node's file, the seed then replaces
    // that file, and uncache() reads it back.
    ASSERT_TRUE(c.cache());
    ASSERT_TRUE(visiontest::put_file_bytes(c.inq_cache_file_name().to_std_string(), cache.mid(2)));
    ASSERT_TRUE(c.uncache());
    ASSERT_EQ(c.inq_samples().size(), 6u);
    for (unsigned int i = 0; i < 6; ++i) {
        // Element 0 is the bias entry, so the sample's value sits at index 1.
        EXPECT_EQ(c.inq_samples()[i].inq_data_ptr()[1], i);
        EXPECT_EQ(c.inq_sample_labels()[i], i % 3);
    }
}

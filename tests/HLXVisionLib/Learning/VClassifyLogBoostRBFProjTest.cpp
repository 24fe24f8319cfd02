// Boosted RBF-projection classifier: its analytic gradient against central
// differences on one thread and several, held-out accuracy on the
// breast-cancer set beside scikit-learn's logistic regression, faces of
// scikit-image's lfw_subset told from non-faces before and after a save,
// the model file against bytes made with Python's struct, and the
// refusals.
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProj.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Learning/LearningData.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace HLXVisionLib;

namespace {

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

// Samples are the columns of X. Element 1 of the classifier's answer is the positive class's
// probability, and a column counts as right when that probability being over 0.5 agrees with its
// label being over 0, so exactly 0.5 reads as negative. The result is a percentage, on the same
// scale as the 100 * score that Python returns.
double accuracy(VClassifyBase& c, const VArray& X, const VArray& y)
{
    unsigned int right = 0;
    for (unsigned int i = 0; i < X.inq_no_cols(); ++i)
        right += (c.classify_one(X.inq_col(i)).inq_data_ptr()[1] > 0.5) == (y.inq_data_ptr()[i] > 0) ? 1 : 0;
    return 100.0 * right / X.inq_no_cols();
}

// Numbers come back from Python as doubles, so a list of byte values 0 to 255 is narrowed here to
// raw bytes. Going through int keeps the bit pattern: 200 ends up as the byte 0xC8 whether or not
// char is signed.
QByteArray bytes_of(const std::vector<double>& v)
{
    QByteArray b;
    for (double x : v)
        b.append(static_cast<char>(static_cast<int>(x)));
    return b;
}

}  // namespace

TEST(VClassifyLogBoostRBFProj, GradientMatchesCentralDifferencesOnAnyThreadCount)
{
    VSRand(4);
    VArray X = VArray::randn_array(4, 60);
    VArray y(1, 60);
    // The label needs the product of features 0 and 1, so no single linear cut separates the
    // classes, and feature 3 plays no part. For example 1 * -0.2 + 0.3 * 1 = 0.1 gives label 1.
    for (unsigned int i = 0; i < 60; ++i)
        y.inq_data_ptr()[i] = X.inq_new(0, i) * X.inq_new(1, i) + 0.3 * X.inq_new(2, i) > 0 ? 1 : 0;
    VClassifyLogBoostRBFProj c;
    c.set_parameter(VClassifyLogBoostRBFProjParam_K, 3);
    c.set_parameter(VClassifyLogBoostRBFProjParam_max_opt_iterations, 15);
    visiontest::Messages quiet;
    ASSERT_TRUE(c.train_classifier(X, y, 2));
    // The thread count is process-wide, so it is set before each round and put back after the
    // loop.
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        omp_set_num_threads(threads);
        // With K at 3 these are the first and the last stage.
        for (unsigned int stage : {0u, 2u}) {
            c.prepare_stage_for_checks(stage);
            const std::vector<double> v = c.inq_stage_params();
            // The gradient call takes no parameters, so the cost is evaluated at v first to fix
            // the point it differentiates at. Both v and g are copies, which the cost calls in the
            // loop below cannot change.
            c.compute_stage_cost(v);
            c.compute_cost_function_gradient();
            const std::vector<double> g = c.inq_last_gradient();
            ASSERT_EQ(g.size(), v.size());
            for (size_t i = 0; i < v.size(); ++i) {
                // The step grows with the parameter: 0.01 is moved by 1e-6 and 50 by 5e-5. A fixed
                // step would drown in rounding for large parameters.
                const double h = 1e-6 * std::max(1.0, std::fabs(v[i]));
                std::vector<double> up = v, down = v;
                up[i] += h;
                down[i] -= h;
                const double fd = (c.compute_stage_cost(up) - c.compute_stage_cost(down)) / (2 * h);
                // The tolerance is absolute for slopes below 1 and relative above: a slope of 200
                // may differ by 2e-3.
                EXPECT_NEAR(g[i], fd, 1e-5 * std::max(1.0, std::fabs(fd))) << "parameter " << i;
            }
            // The last difference left the cost evaluated at a shifted point; this returns it to v
            // before another stage is prepared.
            c.compute_stage_cost(v);
        }
    }
    omp_set_num_threads(omp_get_num_procs());
}

TEST(VClassifyLogBoostRBFProj, HeldOutAccuracyNearScikitLearnOnBreastCancer)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    const learningtest::DataSet d = learningtest::breast_cancer();
    // The masks and loops below use 569 as a literal, so a set of another size must stop here.
    ASSERT_EQ(d.X.inq_no_cols(), 569u);
    // A fixed split: every third sample held out.
    VArray train_mask(1, 569), test_mask(1, 569);
    // Samples 0, 3, ... 567 are held out: 190 for testing and 379 for training. Only ones are
    // written, so the other mask entries must start at zero.
    for (unsigned int i = 0; i < 569; ++i)
        (i % 3 == 0 ? test_mask : train_mask).inq_data_ptr()[i] = 1;
    // The model multiplies the centred features by their deviation: the
    // features (areas of hundreds) are standardised first, with the
    // training set's statistics, for both fits.
    VArray X = d.X;
    for (unsigned int j = 0; j < X.inq_no_rows(); ++j) {
        // Sum, sum of squares and count over the training columns alone, so nothing about the
        // held-out samples enters the scaling.
        double m = 0, q = 0, n = 0;
        for (unsigned int i = 0; i < 569; ++i)
            if (train_mask.inq_data_ptr()[i] != 0) {
                m += X.inq_new(j, i);
                q += X.inq_new(j, i) * X.inq_new(j, i);
                ++n;
            }
        m /= n;
        // Population deviation, the root of the mean square less the squared mean. Values 1 and 3
        // give sqrt(5 - 4) = 1.
        const double sd = std::sqrt(q / n - m * m);
        // Here the loop covers the held-out columns as well: they must be moved and scaled by the
        // same m and sd as the training ones.
        for (unsigned int i = 0; i < 569; ++i)
            *X.inq_data_ptr(j, i) = (X.inq_new(j, i) - m) / sd;
    }
    const VArray Xtr = X.inq_cols(train_mask), ytr = d.Y.inq_cols(train_mask);
    const VArray Xte = X.inq_cols(test_mask), yte = d.Y.inq_cols(test_mask);
    VSRand(8);
    VClassifyLogBoostRBFProj c;
    c.set_parameter(VClassifyLogBoostRBFProjParam_K, 20);
    c.set_parameter(VClassifyLogBoostRBFProjParam_max_opt_iterations, 40);
    visiontest::Messages quiet;
    ASSERT_TRUE(c.train_classifier(Xtr, ytr, 2));
    // The arrays hold a sample per column and scikit-learn wants one per row, hence the
    // transposes. Its own scaler changes next to nothing, as the training data already has mean 0
    // and deviation 1.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from sklearn.linear_model import LogisticRegression
from sklearn.preprocessing import StandardScaler
s = StandardScaler().fit(A[0].T)
m = LogisticRegression(max_iter=10000).fit(s.transform(A[0].T), A[1].ravel())
out([100 * m.score(s.transform(A[2].T), A[3].ravel())])
)",
                                                            {Xtr, ytr, Xte, yte});
    ASSERT_TRUE(ref.ok) << ref.error;
    // Three points of 190 samples is 5.7, so the boosted model may make up to five more mistakes
    // than the reference; a sixth costs 3.16 points and fails.
    EXPECT_GE(accuracy(c, Xte, yte), ref.rows[0][0] - 3.0);
}

TEST(VClassifyLogBoostRBFProj, TellsFacesFromNonFacesBeforeAndAfterSaving)
{
    const std::string lfw = visiontest::skimage_sample("lfw_subset.npy");
    // The condition reads as "numpy is there and the sample path is not empty".
    KYTEST_REQUIRE(!(!arraytest::have_numpy() || lfw.empty()), "no scikit-image data");
    // 100 faces then 100 non-faces of 25 x 25; 150 interleaved for training.
    const arraytest::NumpyResult r = arraytest::numpy_run("F = np.load('" + lfw + R"(').reshape(200, -1)
out([F.shape[1]], F.T)
)");
    ASSERT_TRUE(r.ok) << r.error;
    const unsigned int D = static_cast<unsigned int>(r.rows[0][0]);
    const VArray all(r.rows[1].data(), D, 200);
    VArray train_mask(1, 200), test_mask(1, 200), labels(1, 200);
    // Columns 0 to 74 and 100 to 174 train, the last 25 of each class test, so both sets hold
    // equal numbers of faces and non-faces.
    for (unsigned int i = 0; i < 200; ++i) {
        labels.inq_data_ptr()[i] = i < 100 ? 1 : 0;
        ((i % 100) < 75 ? train_mask : test_mask).inq_data_ptr()[i] = 1;
    }
    VSRand(12);
    VClassifyLogBoostRBFProj c;
    c.set_parameter(VClassifyLogBoostRBFProjParam_K, 8);
    c.set_parameter(VClassifyLogBoostRBFProjParam_max_opt_iterations, 60);
    visiontest::Messages quiet;
    ASSERT_TRUE(c.train_classifier(all.inq_cols(train_mask), labels.inq_cols(train_mask), 2));
    const VArray Xte = all.inq_cols(test_mask), yte = labels.inq_cols(test_mask);
    // With 50 test samples this allows at most five mistakes.
    EXPECT_GE(accuracy(c, Xte, yte), 90.0);
    kytest::ScratchDir dir;
    ASSERT_TRUE(c.save(vs(dir.file("face.xml"))));
    // The run-time path: a default object loading the model file.
    const auto loaded = VClassifyBinaryBase::new_instance("VClassifyLogBoostRBFProj");
    // The factory hands back a base pointer. The cast is needed to reach this class's own load,
    // which reads the binary model, and it gives null if another type was made.
    auto* rbf = dynamic_cast<VClassifyLogBoostRBFProj*>(loaded.get());
    ASSERT_TRUE(rbf);
    ASSERT_TRUE(rbf->load(vs(dir.file("face.bin"))));
    EXPECT_GE(accuracy(*rbf, Xte, yte), 90.0);
    // The clone is taken from the loaded object but compared with the trained one, so the exact
    // equality covers saving, loading and cloning together.
    const auto copy = rbf->clone();
    for (unsigned int i = 0; i < Xte.inq_no_cols(); ++i)
        EXPECT_EQ(copy->classify_one(Xte.inq_col(i)), c.classify_one(Xte.inq_col(i)));
    VClassifyLogBoostRBFProj framed;
    // The cast picks the base class's load, which takes the XML file; the same call on the object
    // itself would read the path as a binary model.
    ASSERT_TRUE(static_cast<VClassifyBase&>(framed).load(vs(dir.file("face.xml"))));
    EXPECT_EQ(framed.classify_one(Xte.inq_col(3)), c.classify_one(Xte.inq_col(3)));
}

TEST(VClassifyLogBoostRBFProj, ModelFileMatchesPythonStructBytes)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python");
    kytest::ScratchDir dir;
    // D 2, K 1, R 3: weights, projection (offset first), scales, means.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
import struct
b = struct.pack('<3i', 2, 1, 3) + struct.pack('<d', 0.125) + struct.pack('<3d', 1.0, -0.5, 2.0) \
    + struct.pack('<3d', 0.25, 1.5, -2.0) + struct.pack('<2d', 2.0, 0.5) + struct.pack('<2d', 1.0, -1.0)
out(list(b))
)");
    ASSERT_TRUE(r.ok) << r.error;
    const QByteArray file = bytes_of(r.rows[0]);
    EXPECT_EQ(file.size(), 20 + 8 * (3 + 3 + 4));
    // Bytes after the counted data must not stop the load, nor come back: the file saved again
    // below is compared with the plain 100 bytes.
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("m.bin"), file + QByteArray("ignored")));
    VClassifyLogBoostRBFProj c;
    ASSERT_TRUE(c.load(vs(dir.file("m.bin"))));
    EXPECT_EQ(c.inq_D(), 2u);
    EXPECT_EQ(c.inq_R(), 3);
    // Three centres of the nine held: -3, -2.25, -1.5, width 0.5; the
    // centred features are divided by the stored scales.
    const double x[] = {3.0, 1.0};
    // By hand: 0.25 + 1.5 * 1 - 2 * 4 = -6.25. Each feature has its mean taken off before the
    // division.
    const double p = 0.25 + 1.5 * (3.0 - 1.0) / 2.0 - 2.0 * (1.0 + 1.0) / 0.5;
    const double mu[] = {-3, -2.25, -1.5}, w[] = {1.0, -0.5, 2.0};
    double a = 0.125;
    // Gaussian bumps added to the bias; 2 * 0.25 is twice the square of the width 0.5.
    for (int k = 0; k < 3; ++k)
        a += w[k] * std::exp(-(p - mu[k]) * (p - mu[k]) / (2 * 0.25));
    EXPECT_NEAR(c.classify_one(VArray(x, 2, 1)).inq_data_ptr()[1], 1 / (1 + std::exp(-a)), 1e-15);
    ASSERT_TRUE(c.save(vs(dir.file("again.xml"))));
    EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")), file);

    // Cut inside the projections: the "unknown problem" warning, unchanged.
    visiontest::Messages m;
    // 52 bytes: the header, all three weights and just the first of the three projection values.
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("cut.bin"), file.left(20 + 8 * 3 + 8)));
    EXPECT_FALSE(c.load(vs(dir.file("cut.bin"))));
    EXPECT_TRUE(m.has("VClassifyLogBoostRBFProj::load -- unknown problem in reading file: " + dir.file("cut.bin")
                      + "\n"));
    // A failed load must leave the earlier model whole, including the weights, which the cut file
    // did contain.
    EXPECT_EQ(c.inq_R(), 3);
    EXPECT_EQ(c.inq_W(), (std::vector<double>{1.0, -0.5, 2.0}));
    EXPECT_FALSE(c.load(vs(dir.file("none.bin"))));
    EXPECT_TRUE(m.has("VClassifyLogBoostRBFProj::load -- file does not exist: " + dir.file("none.bin") + "\n"));
    // Counts beyond the bytes, negative ones, or fewer than two centres.
    for (int which : {0, 1, 2}) {
        for (int value : {-1, 0x7fffffff, 1}) {
            // One is a legal D or K, so it is tried for R alone.
            if (which != 2 && value == 1)
                continue;
            QByteArray bad = file;
            std::memcpy(bad.data() + 4 * which, &value, 4);
            ASSERT_TRUE(visiontest::put_file_bytes(dir.file("bad.bin"), bad));
            EXPECT_FALSE(c.load(vs(dir.file("bad.bin")))) << which << " " << value;
            EXPECT_EQ(c.inq_D(), 2u);
        }
    }
}

// A file of no stages (D 2, K 0, R 2, bias 0.75, then the two scales and
// means) loads, and every sample's activation is the bias alone: its
// empty projections are never taken apart (found by the classifier model
// harness, where taking the columns of a map over no data was undefined).
TEST(VClassifyLogBoostRBFProj, ModelOfNoStagesAnswersItsBias)
{
    kytest::ScratchDir dir;
    const int head[] = {2, 0, 2};
    const double rest[] = {0.75, 2.0, 0.5, 1.0, -1.0};
    // The two arrays are appended separately so that no padding falls between the 12 bytes of
    // counts and the doubles, as it could in a struct. With K at 0 there are no weights or
    // projections: 12 + 5 * 8 = 52.
    QByteArray file(reinterpret_cast<const char*>(head), sizeof(head));
    file.append(reinterpret_cast<const char*>(rest), sizeof(rest));
    ASSERT_EQ(file.size(), 52);
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("none.bin"), file));
    VClassifyLogBoostRBFProj c;
    ASSERT_TRUE(c.load(vs(dir.file("none.bin"))));
    EXPECT_EQ(c.inq_D(), 2u);
    EXPECT_TRUE(c.inq_W().empty());
    for (const double x0 : {-4.0, 0.0, 3.5}) {
        const double x[] = {x0, 1.0};
        const VArray q = c.classify_one(VArray(x, 2, 1));
        ASSERT_EQ(q.inq_no_elements(), 2u);
        // About 0.679 for each x0, since the input has no stage to act through.
        EXPECT_DOUBLE_EQ(q.inq_data_ptr()[1], 1.0 / (1.0 + std::exp(-0.75))) << x0;
        EXPECT_DOUBLE_EQ(q.inq_data_ptr()[0] + q.inq_data_ptr()[1], 1.0);
    }
}

TEST(VClassifyLogBoostRBFProj, CentresAndSettings)
{
    VClassifyLogBoostRBFProj c;
    ASSERT_EQ(c.inq_centres().size(), 9u);
    // Nine centres from -3 to 3 leave eight gaps, 6 / 8 = 0.75.
    for (size_t k = 1; k < 9; ++k)
        EXPECT_NEAR(c.inq_centres()[k] - c.inq_centres()[k - 1], 0.75, 1e-15);
    EXPECT_EQ(c.inq_parameter(static_cast<VClassifyLogBoostRBFProjParam>(7)), 1.0);
    visiontest::Messages m;
    // Two centres is the least allowed, as in the model file, and a refused value leaves the nine
    // in place.
    EXPECT_FALSE(c.set_parameter(VClassifyLogBoostRBFProjParam_R, 1));
    EXPECT_EQ(c.inq_R(), 9);
    // More centres than held: recomputed over the range.
    ASSERT_TRUE(c.set_parameter(VClassifyLogBoostRBFProjParam_R, 13));
    ASSERT_EQ(c.inq_centres().size(), 13u);
    EXPECT_DOUBLE_EQ(c.inq_centres()[0], -3.0);
    EXPECT_DOUBLE_EQ(c.inq_centres()[12], 3.0);
    // Untrained: 0.5 for an empty input; an input shorter than D too.
    EXPECT_EQ(c.classify_one(VArray()).inq_data_ptr()[1], 0.5);
    EXPECT_TRUE(m.has("VClassifyLogBoostRBFProj::compute_activation - data pointer is not set\n"));
    // The class count of 3 is what gets refused; the arrays only need to be there.
    EXPECT_FALSE(c.train_classifier(VArray(2, 4), VArray(1, 4), 3));
    EXPECT_TRUE(m.has("VClassifyLogBoostRBFProj::train_classifier - can only train with two classes - use one "
                      "against all version for more classes\n"));
}

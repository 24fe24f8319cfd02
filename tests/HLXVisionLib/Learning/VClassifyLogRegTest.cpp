// Logistic regression: the fit against scikit-learn's on the breast-cancer
// set (same objective, same probabilities), the ROC of its scores against
// scikit-learn's curve, the side file against bytes made with Python's
// struct, the XML files through both loaders, and the refusals.
#include "HLXVisionLib/Learning/VClassifyLogReg.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/Learning/LearningData.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

using namespace HLXVisionLib;

namespace {

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

// Turns the byte values Python lists, which arrive as doubles, back into the raw bytes of a file.
QByteArray bytes_of(const std::vector<double>& v)
{
    QByteArray b;
    for (double x : v)
        b.append(static_cast<char>(static_cast<int>(x)));
    return b;
}

}  // namespace

TEST(VClassifyLogReg, FitReachesScikitLearnsObjectiveOnBreastCancer)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    const learningtest::DataSet d = learningtest::breast_cancer();
    // Features are rows and samples are columns, which is why the Python code below transposes.
    ASSERT_EQ(d.X.inq_no_rows(), 30u);
    std::srand(3);
    VClassifyLogReg lr;
    lr.set_parameter(VClassifyLogRegParam_regularisation, 0.01);
    // A generous cap, so that the fit ends on the optimiser's tolerance and not on the count.
    lr.set_parameter(VClassifyLogRegParam_max_opt_iterations, 20000);
    ASSERT_TRUE(lr.train_classifier(d.X, d.Y, 2));
    // scikit-learn on the features divided by their population deviation
    // (not centred), C = 1 / (2 lambda): the same minimum.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from sklearn.linear_model import LogisticRegression
X, y = A[0].T, A[1].ravel()
s = X.std(axis=0)
s[s == 0] = 1
Z = X / s
lam = 0.01
m = LogisticRegression(C=1 / (2 * lam), solver='lbfgs', tol=1e-10, max_iter=100000).fit(Z, y)
a = Z @ m.coef_.ravel() + m.intercept_[0]
obj = np.sum(np.logaddexp(0, -a) * y + np.logaddexp(0, a) * (1 - y)) + lam * np.sum(m.coef_ ** 2)
out([obj], m.predict_proba(Z)[:, 1])
)",
                                                            {d.X, d.Y});
    ASSERT_TRUE(ref.ok) << ref.error;
    // A relative tolerance of one in a million, as the cost is a sum over all samples.
    EXPECT_NEAR(lr.compute_unclipped_cost(), ref.rows[0][0], 1e-6 * ref.rows[0][0]);
    // Keeps the largest gap over the samples, so one assertion covers them all.
    double worst = 0;
    for (unsigned int i = 0; i < d.X.inq_no_cols(); ++i)
        worst = std::max(worst, std::fabs(lr.classify_one(d.X.inq_col(i)).inq_data_ptr()[1] - ref.rows[1][i]));
    // The optimiser stops at liblbfgs's default gradient tolerance (1e-5
    // of the parameters' norm): the objective agrees closely, the flat
    // minimum's probabilities to a few parts in ten thousand.
    EXPECT_LT(worst, 1e-3) << "status " << lr.inq_last_status();

    // The ROC of its scores: the equal error rate within one sample of
    // scikit-learn's curve crossing.
    lr.classify_set(d.X, d.Y);
    // Picks the curve point where the false positive rate is closest to the miss rate and averages
    // the two: 0.02 and 0.04 would give 0.03. Row 1 of the results holds the positive class's
    // scores.
    const arraytest::NumpyResult curve = arraytest::numpy_run(R"(
from sklearn.metrics import roc_curve
fpr, tpr, thr = roc_curve(A[1].ravel(), A[0].ravel())
k = int(np.argmin(np.abs(fpr - (1 - tpr))))
out([(fpr[k] + 1 - tpr[k]) / 2])
)",
                                                              {lr.inq_results().inq_row(1), d.Y});
    ASSERT_TRUE(curve.ok) << curve.error;
    visiontest::Messages quiet;
    EXPECT_NEAR(lr.inq_eer(), curve.rows[0][0], 1.0 / d.X.inq_no_cols());
}

TEST(VClassifyLogReg, SideFileMatchesPythonStructBytes)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python");
    kytest::ScratchDir dir;
    // Little-endian without padding: a 4-byte count n, the bias, n weights, then n scales. That is
    // 4 + 3 * 8 = 28 bytes for one feature and 4 + 5 * 8 = 44 for two.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
import struct
one = struct.pack('<Iddd', 1, 0.25, -1.5, 2.0)
two = struct.pack('<Id2d2d', 2, -0.5, 0.75, 3.0, 0.5, 0.125)
out(list(one), list(two))
)");
    ASSERT_TRUE(r.ok) << r.error;
    const QByteArray one = bytes_of(r.rows[0]), two = bytes_of(r.rows[1]);
    EXPECT_EQ(one.size(), 28);
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("two.bin"), two));
    VClassifyLogReg lr;
    ASSERT_TRUE(lr.load(vs(dir.file("two.bin"))));
    EXPECT_EQ(lr.inq_dimensions(), 2u);
    // Exact comparisons work because these values have exact binary forms and are only copied.
    EXPECT_EQ(lr.inq_bias(), -0.5);
    EXPECT_EQ(lr.inq_weights(), (std::vector<double>{0.75, 3.0}));
    EXPECT_EQ(lr.inq_scales(), (std::vector<double>{0.5, 0.125}));
    const double x[] = {2, -1};
    // The stored scales multiply the features: -0.5 + 0.75 - 0.375 = -0.125, a probability of
    // about 0.469.
    const double a = -0.5 + 0.75 * 0.5 * 2 + 3.0 * 0.125 * -1;
    EXPECT_NEAR(lr.classify_one(VArray(x, 2, 1)).inq_data_ptr()[1], 1 / (1 + std::exp(-a)), 1e-15);
    // Written back through the XML frame: the same bytes beside it.
    ASSERT_TRUE(lr.save(vs(dir.file("lr.xml"))));
    EXPECT_EQ(visiontest::file_bytes(dir.file("lr.bin")), two);

    // Cut short anywhere, or a count beyond the bytes: false and unchanged.
    visiontest::Messages quiet;
    // The cuts fall before and inside the count, right after it, one byte short of the bias, after
    // the bias, after the weight, and one byte short of the whole 28.
    for (int cut : {0, 2, 4, 11, 12, 20, 27}) {
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("cut.bin"), one.left(cut)));
        EXPECT_FALSE(lr.load(vs(dir.file("cut.bin")))) << cut;
        // The cut file describes one feature and the held model two, so a partial load would show
        // here.
        EXPECT_EQ(lr.inq_dimensions(), 2u);
        EXPECT_EQ(lr.inq_weights(), (std::vector<double>{0.75, 3.0}));
    }
    QByteArray huge = one;
    // Byte 3 is the top byte of the little-endian count, so 1 becomes 0x7f000001, over two
    // thousand million features in a 28-byte file.
    huge[3] = static_cast<char>(0x7f);
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("huge.bin"), huge));
    EXPECT_FALSE(lr.load(vs(dir.file("huge.bin"))));
    EXPECT_FALSE(lr.load(vs(dir.file("missing.bin"))));
    EXPECT_EQ(lr.inq_dimensions(), 2u);
}

TEST(VClassifyLogReg, XmlFilesRoundTripThroughBothLoaders)
{
    kytest::ScratchDir dir;
    std::srand(11);
    VArray X = VArray::randn_array(3, 80);
    VArray y(1, 80);
    // A linear rule with an offset, which the model can represent; feature 1 has no influence.
    for (unsigned int i = 0; i < 80; ++i)
        y.inq_data_ptr()[i] = X.inq_new(0, i) - 0.5 * X.inq_new(2, i) > 0.1 ? 1 : 0;
    VClassifyLogReg lr;
    lr.set_parameter(VClassifyLogRegParam_regularisation, 0.1);
    ASSERT_TRUE(lr.train_classifier(X, y, 2));
    const std::string path = dir.file("lr.xml");
    ASSERT_TRUE(lr.save(vs(path)));
    VClassifyLogReg back;
    // The cast selects the base class's load for the XML file. The class's own load, used on the
    // .bin files above, expects the side file.
    ASSERT_TRUE(static_cast<VClassifyBase&>(back).load(vs(path)));
    // The side file has no room for this setting, so it has to travel in the XML.
    EXPECT_EQ(back.inq_parameter(VClassifyLogRegParam_regularisation), 0.1);
    const auto fresh = VClassifyBinaryBase::new_instance("VClassifyLogReg");
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->load(vs(path)));
    const auto copy = lr.clone();
    // Equality is exact: weights and scales must pass through the files and the clone without
    // losing a bit.
    for (unsigned int i = 0; i < 80; ++i) {
        const VArray x = X.inq_col(i);
        EXPECT_EQ(back.classify_one(x), lr.classify_one(x));
        EXPECT_EQ(fresh->classify_one(x), lr.classify_one(x));
        EXPECT_EQ(copy->classify_one(x), lr.classify_one(x));
    }
    // The older loader: the kind "VBinClassLogReg", a plain object.
    std::string xml = visiontest::file_bytes(path).toStdString();
    // Both names have 15 characters and just the first occurrence is replaced. The rest of the XML
    // is kept, so it still leads to lr.bin; no old.bin is written.
    xml.replace(xml.find("VClassifyLogReg"), 15, "VBinClassLogReg");
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("old.xml"), QByteArray::fromStdString(xml)));
    // The loader returns a raw pointer that the caller owns, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<VClassifyBase> old(VClassifyBase::load_classifier(vs(dir.file("old.xml"))));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->classify_one(X.inq_col(3)), lr.classify_one(X.inq_col(3)));
}

TEST(VClassifyLogReg, EdgeCasesAndRefusals)
{
    kytest::ScratchDir dir;
    visiontest::Messages m;
    VClassifyLogReg lr;
    // Untrained: 0.5, and an empty parameters element with no side file.
    EXPECT_EQ(lr.classify_one(VArray(4, 1)).inq_data_ptr()[1], 0.5);
    // Saving an untrained model succeeds, but the result cannot be loaded back: the base loader
    // finds no parameters in it and returns false.
    ASSERT_TRUE(lr.save(vs(dir.file("u.xml"))));
    EXPECT_TRUE(visiontest::file_bytes(dir.file("u.bin")).isEmpty());
    EXPECT_FALSE(static_cast<VClassifyBase&>(lr).load(vs(dir.file("u.xml"))));
    EXPECT_TRUE(m.has("VClassifyBase::Load - Cannot find classifier parameter field"));

    EXPECT_FALSE(lr.train_classifier(VArray(2, 5), VArray(1, 5), 3));
    EXPECT_TRUE(m.has("VClassifyLogReg::train_classifier - can only train with binary data\n"));
    // The refusal comes before the model is touched, so it still counts as untrained.
    EXPECT_EQ(lr.inq_dimensions(), 0u);

    // The iteration count is cut to a whole number, not rounded, which would give 251.
    lr.set_parameter(VClassifyLogRegParam_max_opt_iterations, 250.7);
    EXPECT_EQ(lr.inq_parameter(VClassifyLogRegParam_max_opt_iterations), 250.0);
    EXPECT_EQ(lr.inq_parameter(static_cast<VClassifyLogRegParam>(7)), 0.0);

    // A constant feature gets scale 1.
    std::srand(2);
    // Feature 1 is overwritten with 4.0 in every sample, so its deviation is 0 and cannot be
    // inverted into a scale. The label depends on feature 0 alone.
    VArray X = VArray::randn_array(2, 30);
    VArray y(1, 30);
    for (unsigned int i = 0; i < 30; ++i) {
        *X.inq_data_ptr(1, i) = 4.0;
        y.inq_data_ptr()[i] = X.inq_new(0, i) > 0 ? 1 : 0;
    }
    ASSERT_TRUE(lr.train_classifier(X, y, 2));
    EXPECT_EQ(lr.inq_scales()[1], 1.0);
    EXPECT_TRUE(std::isfinite(lr.inq_weights()[1]));
    // A shorter input warns and gives [0.5, 0.5].
    const VArray half = lr.classify_one(VArray(1, 1));
    EXPECT_EQ(half.inq_data_ptr()[0], 0.5);
    EXPECT_EQ(half.inq_data_ptr()[1], 0.5);
    const VArray none = lr.classify_one(VArray());
    EXPECT_EQ(none.inq_data_ptr()[1], 0.5);
    EXPECT_TRUE(m.has("VClassifyLogReg::compute_activation - data pointer is not set"));
    // A null pointer gives 0.0 here, where classify_one answers 0.5 for an empty input.
    EXPECT_EQ(lr.classify_one_from_params(nullptr), 0.0);

    // The element has a dimension count but names no side file, so reading must stop at the
    // missing name. It is made the root of a second document, from which the reader is handed its
    // node.
    VXmlDoc doc;
    VXmlNode params(doc, "classifier_params");
    params.add_property("dimensions", 2u);
    VXmlDoc holder;
    holder.set_root(params);
    EXPECT_FALSE(lr.read_params_from_xml(holder.inq_root()));
    EXPECT_TRUE(m.has("VClassifyLogReg::read_params_from_xml - Cannot read binary filename"));
}

// Per-label Gaussian classifier: probabilities on the wine set against the
// normalised scipy densities of numpy's per-class fits (each covariance
// form), the XML files and side file through the factory, and the refusals.
#include "HLXVisionLib/Learning/VClassifyBayesian.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/Learning/LearningData.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

using namespace HLXVisionLib;

namespace {

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

// 178 samples of 13 features; labels 0, 1, 2.
learningtest::DataSet wine()
{
    // The first 13 columns are the features and column 13 is the label. load turns them so that
    // samples lie in columns, and gives back an empty set when the script fails.
    return learningtest::load(R"(
A = np.loadtxt(D + '/wine_data.csv', delimiter=',', skiprows=1)
X, Y = A[:, :13], A[:, 13]
)");
}

// The wine samples, then the midpoints of 40 pairs of samples of different
// labels, where the probabilities are not all 0 or 1.
VArray with_midpoints(const learningtest::DataSet& d)
{
    const unsigned int n = d.X.inq_no_cols(), D = d.X.inq_no_rows();
    // Column j < n is sample j and column n + k is midpoint k, so the 178 wine samples give 218
    // columns.
    VArray out(D, n + 40);
    for (unsigned int j = 0; j < n; ++j)
        for (unsigned int r = 0; r < D; ++r)
            *out.inq_data_ptr(r, j) = d.X.inq_new(r, j);
    unsigned int k = 0;
    // Takes every third sample as a and pairs it with one near the end: a = 0 gets b = 177, a = 3
    // gets 174, a = 9 gets 175. The inner loop sets b to 0 after one pass, so it acts as an if on
    // b > a. The limit k < 40 keeps the writes inside the extra columns.
    for (unsigned int a = 0; a < n && k < 40; a += 3)
        for (unsigned int b = n - 1 - a % 7; b > a && k < 40; b = 0) {
            // Two samples of one label would give a midpoint that is still clearly of that label,
            // so such pairs are left out.
            if (d.Y.inq_data_ptr()[a] != d.Y.inq_data_ptr()[b]) {
                for (unsigned int r = 0; r < D; ++r)
                    *out.inq_data_ptr(r, n + k) = 0.5 * (d.X.inq_new(r, a) + d.X.inq_new(r, b));
                ++k;
            }
        }
    return out;
}

}  // namespace

TEST(VClassifyBayesian, WineProbabilitiesEqualNormalisedScipyDensities)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    const learningtest::DataSet d = wine();
    // The Python expressions below have 13 written into them, and an empty set from a failed load
    // stops here as well.
    ASSERT_EQ(d.X.inq_no_rows(), 13u);
    const VArray probe = with_midpoints(d);
    // Each row pairs a covariance type with the Python form of the same fit. Variances are divided
    // by the sample count, not the count less one (bias=True), and r is added to the diagonal. The
    // last form uses one variance for all features, the mean of the squared deviations over the
    // whole class.
    const struct {
        int type;
        double r;
        const char* python_cov;
    } cases[] = {{0, 1e-9, "np.cov(Z, rowvar=False, bias=True) + r * np.eye(13)"},
                 {1, 1e-3, "np.diag(Z.var(axis=0) + r)"},
                 {2, 0.5, "np.eye(13) * (((Z - Z.mean(axis=0)) ** 2).mean() + r)"}};
    for (const auto& c : cases) {
        VClassifyBayesian b;
        b.set_parameter(VClassifyBayesianParam_covariance_type, c.type);
        b.set_parameter(VClassifyBayesianParam_regularisation, c.r);
        ASSERT_TRUE(b.train_classifier(d.X, d.Y, 3));
        ASSERT_EQ(b.inq_models().size(), 3u);
        char r_text[40];
        // 17 significant digits are enough for Python to read back exactly the same double.
        std::snprintf(r_text, sizeof r_text, "r = %.17g", c.r);
        // The largest log density is subtracted before the exponential because the densities
        // themselves can underflow. Logs of -800 and -802 become 0 and -2, then 1 and 0.135, and
        // after division by the sum 0.881 and 0.119; taken directly, both would be 0. The labels
        // get equal weight whatever their number of samples. The result has one row per probe
        // column.
        const arraytest::NumpyResult ref = arraytest::numpy_run(r_text + std::string(R"(
from scipy.stats import multivariate_normal
X, y, P = A[0].T, A[1].ravel(), A[2].T
L = []
for k in range(3):
    Z = X[y == k]
    L.append(multivariate_normal(Z.mean(axis=0), )" + std::string(c.python_cov) + R"().logpdf(P))
L = np.array(L)
L -= L.max(axis=0)
E = np.exp(L)
E /= E.sum(axis=0)
out(*E.T)
)"),
                                                                {d.X, d.Y, probe});
        ASSERT_TRUE(ref.ok) << ref.error;
        ASSERT_EQ(ref.rows.size(), probe.inq_no_cols());
        double worst = 0, spread = 0;
        for (unsigned int j = 0; j < probe.inq_no_cols(); ++j) {
            const VArray p = b.classify_one(probe.inq_col(j));
            ASSERT_EQ(p.inq_no_elements(), 3u);
            for (unsigned int k = 0; k < 3; ++k) {
                // worst is the largest error over all probes and labels. spread is the largest
                // distance of a reference probability from the nearer of 0 and 1.
                worst = std::max(worst, std::fabs(p.inq_data_ptr()[k] - ref.rows[j][k]));
                spread = std::max(spread, std::min(ref.rows[j][k], 1 - ref.rows[j][k]));
            }
        }
        EXPECT_LT(worst, 1e-9) << c.type;
        // The probe holds samples that are not decided outright.
        EXPECT_GT(spread, 0.01) << c.type;
    }
}

TEST(VClassifyBayesian, FilesRoundTripThroughTheFactory)
{
    kytest::ScratchDir dir;
    std::srand(5);
    VArray X = VArray::randn_array(3, 90);
    VArray y(1, 90);
    // Label k moves feature 0 by 2k and multiplies feature 1 by 1 + k, so the 30 samples of each
    // label differ in mean and in variance.
    for (unsigned int i = 0; i < 90; ++i) {
        y.inq_data_ptr()[i] = i % 3;
        *X.inq_data_ptr(0, i) += 2.0 * (i % 3);
        *X.inq_data_ptr(1, i) *= 1 + (i % 3);
    }
    VClassifyBayesian b;
    // Neither value is the default, so finding them after a load shows that they came from the
    // file.
    b.set_parameter(VClassifyBayesianParam_covariance_type, 1);
    b.set_parameter(VClassifyBayesianParam_regularisation, 0.25);
    ASSERT_TRUE(b.train_classifier(X, y, 3));
    const std::string path = dir.file("bayes.xml");
    ASSERT_TRUE(b.save(vs(path)));
    const std::string xml = visiontest::file_bytes(path).toStdString();
    // The file carries this name and not the class name, and the covariance type as a word and not
    // as a number.
    EXPECT_NE(xml.find("BayesianClassifier"), std::string::npos);
    EXPECT_NE(xml.find("diagonal"), std::string::npos);
    EXPECT_FALSE(visiontest::file_bytes(dir.file("bayes.bin")).isEmpty());

    // Both names make the kind; the one in the file reads it back.
    for (const char* name : {"VClassifyBayesian", "BayesianClassifier"}) {
        const auto fresh = VClassifyMultiClassBase::new_instance(name);
        ASSERT_TRUE(fresh) << name;
        ASSERT_TRUE(fresh->load(vs(path))) << name;
        // back points into the object held by fresh, so it is used within this turn of the loop
        // only.
        auto* back = dynamic_cast<VClassifyBayesian*>(fresh.get());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->inq_covariance_type(), V_GAUSS_DIAGONAL);
        EXPECT_EQ(back->inq_regularisation_value(), 0.25);
        for (unsigned int i = 0; i < 90; i += 7)
            EXPECT_EQ(back->classify_one(X.inq_col(i)), b.classify_one(X.inq_col(i))) << i;
    }
    const auto any = VClassifyBase::new_instance("BayesianClassifier");
    EXPECT_TRUE(any);

    // Well separated labels: a label's mean is classified as that label.
    for (unsigned int k = 0; k < 3; ++k) {
        // The mean is a column of three values, so it can be classified like any sample.
        const VArray p = b.classify_one(b.inq_models()[k].inq_mean());
        EXPECT_NEAR(p.inq_sum_all(), 1.0, 1e-12);
        for (unsigned int o = 0; o < 3; ++o) {
            if (o != k) {
                EXPECT_GT(p.inq_data_ptr()[k], p.inq_data_ptr()[o]);
            }
        }
    }

    // A side file cut anywhere, a count beyond its bytes, models of two
    // sizes or a missing file: false, the models as they were.
    visiontest::Messages quiet;
    const QByteArray full = visiontest::file_bytes(dir.file("bayes.bin"));
    VClassifyBayesian t;
    // t is given good models first; each refusal below can then be seen to leave them in place.
    ASSERT_TRUE(t.load_models(vs(dir.file("bayes.bin"))));
    // The file starts with a count of 4 bytes: 0 and 3 cut into it, 4 leaves it with no models
    // after it, and the rest cut into the models, the last by a single byte.
    for (int cut : {0, 3, 4, 20, full.size() / 2, full.size() - 1}) {
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("cut.bin"), full.left(cut)));
        EXPECT_FALSE(t.load_models(vs(dir.file("cut.bin")))) << cut;
        EXPECT_EQ(t.inq_models().size(), 3u);
    }
    // The top byte of the little-endian count turns 3 into 0x7f000003, more than two thousand
    // million models, which the few bytes present cannot hold.
    QByteArray huge = full;
    huge[3] = static_cast<char>(0x7f);
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("huge.bin"), huge));
    EXPECT_FALSE(t.load_models(vs(dir.file("huge.bin"))));
    EXPECT_FALSE(t.load_models(vs(dir.file("missing.bin"))));
    // Four zero bytes are a complete count of 0, and a file without models is refused too.
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("none.bin"), QByteArray(4, '\0')));
    EXPECT_FALSE(t.load_models(vs(dir.file("none.bin"))));
    VClassifyBayesian two;
    VArray X2 = VArray::randn_array(2, 20), y2 = VArray::zeros_array(1, 20);
    ASSERT_TRUE(two.train_classifier(X2, y2, 1));
    ASSERT_TRUE(two.save(vs(dir.file("two.xml"))));
    // Joins two files by hand. two.bin holds one model of two features; its count is raised to 2
    // and the models of the full file follow without their own count, so the second model read has
    // three features.
    QByteArray mixed = visiontest::file_bytes(dir.file("two.bin"));
    mixed[0] = 2;
    mixed.append(full.mid(4));
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("mixed.bin"), mixed));
    EXPECT_FALSE(t.load_models(vs(dir.file("mixed.bin"))));
    EXPECT_EQ(t.inq_models().size(), 3u);
    // After all the refusals the models still answer exactly as the trained classifier does.
    EXPECT_EQ(t.classify_one(X.inq_col(4)), b.classify_one(X.inq_col(4)));
}

TEST(VClassifyBayesian, SettingsEdgeCasesAndRefusals)
{
    kytest::ScratchDir dir;
    visiontest::Messages m;
    VClassifyBayesian b;
    EXPECT_EQ(b.inq_regularisation_value(), 1e-9);
    EXPECT_EQ(b.inq_covariance_type(), V_GAUSS_FULL);
    // Untrained: an empty result with a warning, and no parameters element.
    EXPECT_TRUE(b.classify_one(VArray(3, 1)).inq_is_empty());
    EXPECT_TRUE(m.has("VClassifyBayesian:: classify one - classifier is not trained\n"));
    // Saving without a model still succeeds, but it writes the settings alone and makes no side
    // file.
    ASSERT_TRUE(b.save(vs(dir.file("u.xml"))));
    EXPECT_EQ(visiontest::file_bytes(dir.file("u.xml")).indexOf("classifier_params"), -1);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.file("u.bin"))));

    // Covariance types other than 0, 1, 2 are ignored.
    for (double v : {3.0, -1.0, 1.5})
        b.set_parameter(VClassifyBayesianParam_covariance_type, v);
    EXPECT_EQ(b.inq_covariance_type(), V_GAUSS_FULL);
    // A valid number is taken, so the values above were ignored because of what they are and not
    // because the setting is fixed.
    b.set_parameter(VClassifyBayesianParam_covariance_type, 2);
    EXPECT_EQ(b.inq_covariance_type(), V_GAUSS_SPHERICAL);

    // The configuration: unknown or missing types warn and give full.
    const struct {
        const char* text;
        VGaussCovarType want;
        bool warns;
    } configs[] = {{"spherical", V_GAUSS_SPHERICAL, false},
                   {"diagonal", V_GAUSS_DIAGONAL, false},
                   {"full", V_GAUSS_FULL, false},
                   {"Diagonal", V_GAUSS_FULL, true},
                   {nullptr, V_GAUSS_FULL, true}};
    for (const auto& c : configs) {
        // The collector is shared by the whole test, so the count at this point marks where the
        // messages of this case begin.
        const size_t before = m.count();
        VXmlDoc doc;
        VXmlNode node(doc, "classifier_config");
        node.add_property("regularisation_value", 0.125);
        if (c.text)
            node.add_property("covariance_type", VString(c.text));
        // Set to spherical before each read, so a full result has to come from the read and cannot
        // be left over from the case before.
        b.set_parameter(VClassifyBayesianParam_covariance_type, 2);
        VXmlDoc holder;
        holder.set_root(node);
        // True is expected even where the type is not understood: the fallback to full is a
        // warning, not a failure, and the regularisation is taken all the same.
        EXPECT_TRUE(b.read_config_from_xml(holder.inq_root()));
        EXPECT_EQ(b.inq_covariance_type(), c.want) << (c.text ? c.text : "none");
        EXPECT_EQ(b.inq_regularisation_value(), 0.125) << (c.text ? c.text : "none");
        // Kept in a variable so that begin and end below belong to the same vector.
        const std::vector<std::string> said = m.texts();
        EXPECT_EQ(std::count(said.begin() + before, said.end(),
                             "VClassifyBayesian::read_config_from_xml -- could not understand covariance type, "
                             "defaulting to full\n"),
                  c.warns ? 1 : 0);
    }

    // The search's parameters.
    ASSERT_TRUE(b.register_opt_parameters());
    // The order matters to whoever sets the states by position: regularisation first, covariance
    // type second.
    ASSERT_EQ(b.opt_params.size(), 2u);
    EXPECT_EQ(b.opt_params[0].inq_name(), VString("regularisation"));
    EXPECT_EQ(b.opt_params[0].inq_values(), (std::vector<double>{0.1, 0.01, 0.001, 1e-4, 1e-5, 1e-6}));
    EXPECT_EQ(b.opt_params[1].inq_name(), VString("covariance_type"));
    EXPECT_EQ(b.opt_params[1].inq_values(), (std::vector<double>{0, 1, 2}));
    // States count from 1: state 3 is the third value, 0.001, and state 2 of the covariance types
    // is the value 1, diagonal.
    ASSERT_TRUE(b.opt_params[0].set_state_from_opt(3));
    ASSERT_TRUE(b.opt_params[1].set_state_from_opt(2));
    // Choosing states does not touch the classifier; this call carries the chosen values into its
    // settings.
    EXPECT_TRUE(b.update_from_opt_parameters());
    EXPECT_EQ(b.inq_regularisation_value(), 0.001);
    EXPECT_EQ(b.inq_covariance_type(), V_GAUSS_DIAGONAL);

    // Wrong sample sizes after training, and the clone that is not offered.
    std::srand(1);
    VArray X = VArray::randn_array(2, 30), y(1, 30);
    for (unsigned int i = 0; i < 30; ++i)
        y.inq_data_ptr()[i] = i % 2;
    ASSERT_TRUE(b.train_classifier(X, y, 2));
    // Trained on two features, it refuses too many rows, too few, the right number of elements
    // lying in a row, and two samples at once.
    for (const VArray& bad : {VArray(3, 1), VArray(1, 1), VArray(1, 2), VArray(2, 2)}) {
        EXPECT_TRUE(b.classify_one(bad).inq_is_empty());
    }
    EXPECT_TRUE(m.has("VClassifyBayesian:: classify one - data is not correct size"));
    // clone throws instead of returning null, so code that clones classifiers through the base
    // class has to expect an exception from this kind.
    try {
        b.clone();
        ADD_FAILURE() << "clone returned";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "The method or operation is not implemented.");
    }

    // A parameters element without its side file name.
    VXmlDoc doc;
    // The number of dimensions alone is not enough to read a model; the read fails and the two
    // models trained above stay.
    VXmlNode params(doc, "classifier_params");
    params.add_property("no_dimensions", 2u);
    VXmlDoc holder;
    holder.set_root(params);
    EXPECT_FALSE(b.read_params_from_xml(holder.inq_root()));
    EXPECT_EQ(b.inq_models().size(), 2u);
}

TEST(VClassifyBayesian, SideFileMatchesPythonStructBytes)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python");
    kytest::ScratchDir dir;
    // Two diagonal Gaussians in the array file form (five dimensions, columns first, then
    // the elements), packed by Python's struct; densities by scipy.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
import struct, math
from scipy.stats import multivariate_normal
def arr(v):
    return struct.pack('<6i', 5, 1, len(v), 1, 1, 1) + struct.pack('<%dd' % len(v), *v)
def gauss(m, s):
    return arr(m) + arr(s) + arr([1 / x for x in s]) + struct.pack('<d', sum(math.log(x) for x in s))
M = [[0.5, -1.0], [1.5, 0.0]]
S = [[2.0, 0.25], [1.0, 4.0]]
side = struct.pack('<I', 2) + gauss(M[0], S[0]) + gauss(M[1], S[1])
x = [1.0, -0.5]
l = np.array([multivariate_normal(M[k], np.diag(S[k])).logpdf(x) for k in range(2)])
p = np.exp(l - l.max())
out(list(side), x, p / p.sum())
)");
    ASSERT_TRUE(r.ok) << r.error;
    QByteArray side;
    // The bytes arrive as doubles from 0 to 255. Going through int first matters for those above
    // 127, which a signed char cannot take directly from a double.
    for (double v : r.rows[0])
        side.append(static_cast<char>(static_cast<int>(v)));
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("py.bin"), side));
    VClassifyBayesian b;
    ASSERT_TRUE(b.load_models(vs(dir.file("py.bin"))));
    ASSERT_EQ(b.inq_models().size(), 2u);
    // No covariance type is written in these bytes; it has to follow from the shape of the second
    // array, one column of two values.
    EXPECT_EQ(b.inq_models()[1].inq_type(), V_GAUSS_DIAGONAL);
    const VArray p = b.classify_one(VArray(r.rows[1].data(), 2, 1));
    ASSERT_EQ(p.inq_no_elements(), 2u);
    EXPECT_NEAR(p.inq_data_ptr()[0], r.rows[2][0], 1e-12);
    EXPECT_NEAR(p.inq_data_ptr()[1], r.rows[2][1], 1e-12);
    // Written back: the same bytes.
    ASSERT_TRUE(b.save(vs(dir.file("b.xml"))));
    // Equality of every byte also covers the stored reciprocals and the log sum, which must come
    // out as Python computed them.
    EXPECT_EQ(visiontest::file_bytes(dir.file("b.bin")), side);
}

TEST(VClassifyBayesian, FuzzSeedIsAReadableModel)
{
    kytest::ScratchDir dir;
    const QByteArray b =
        visiontest::file_bytes(kytest::source_dir() + "/fuzz/corpus/fuzz_classifier_models/bayes_frame.bin");
    // The two length bytes are read below, so a missing or tiny file has to stop here.
    ASSERT_GT(b.size(), 2);
    // The first two bytes are the length of the XML text, low byte first: 0x2c and 0x01 give 44 +
    // 256 = 300. The casts keep bytes above 127 from turning negative.
    const int n = static_cast<unsigned char>(b[0]) | (static_cast<unsigned char>(b[1]) << 8);
    std::string xml = b.mid(2, n).toStdString();
    const std::string side = dir.file("seed.bin");
    // The text holds the word SIDE where the path of the side file belongs; the real path is known
    // only once the scratch folder exists.
    xml.replace(xml.find("SIDE"), 4, side);
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("seed.xml"), QByteArray::fromStdString(xml)));
    // Everything after the XML text is the side file, and it has to be on disk before the load.
    ASSERT_TRUE(visiontest::put_file_bytes(side, b.mid(2 + n)));
    const auto c = VClassifyMultiClassBase::new_instance("BayesianClassifier");
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->load(vs(dir.file("seed.xml"))));
    // A sample of two zeros is enough here: an answer of two elements shows that the model was
    // read and accepts two features.
    EXPECT_EQ(c->classify_one(VArray(2, 1)).inq_no_elements(), 2u);
}

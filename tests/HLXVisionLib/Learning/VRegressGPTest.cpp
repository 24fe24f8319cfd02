// Gaussian-process regressors: posterior means and variances on diabetes
// against numpy's closed form and scikit-learn's GaussianProcessRegressor
// with the same fixed kernel, the marginal likelihood against scipy's
// multivariate normal, the fitted hyperparameters against scipy's L-BFGS-B
// on the same cost, the radial gradient against central differences, the
// files through the component factory, and the edge cases.
#include "HLXVisionLib/Learning/VRegressGPLinear.h"
#include "HLXVisionLib/Learning/VRegressGPPolynomial.h"
#include "HLXVisionLib/Learning/VRegressGPRBF.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/Learning/LearningData.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

using namespace HLXVisionLib;

namespace {

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

// Seventeen significant digits are enough for a double to survive the trip through text, so Python
// computes with exactly the same hyperparameters.
std::string num(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// The numbers 0, 1 and 2 for linear, polynomial and radial are shared with the kernel function in
// the Python text and with the name table of the file test.
std::shared_ptr<VRegressGPBase> make(int kind)
{
    if (kind == 0)
        return std::make_shared<VRegressGPLinear>();
    if (kind == 1)
        return std::make_shared<VRegressGPPolynomial>();
    return std::make_shared<VRegressGPRBF>();
}

// The first n diabetes samples (features x samples, one target row), and
// the next m as held-out samples.
struct Split {
    VArray X, y, Xt;
};

// Column ranges include both ends, so 200 and 20 give columns 0 to 199 and 200 to 219. Both counts
// must be at least 1, since they are unsigned and have 1 taken from them. With too few samples the
// arrays come back empty, which callers catch by checking the column count.
Split diabetes_split(unsigned int n, unsigned int m)
{
    const learningtest::DataSet d = learningtest::diabetes();
    Split s;
    if (d.X.inq_no_cols() < n + m)
        return s;
    s.X = d.X.inq_cols(0, n - 1);
    s.y = d.Y.inq_cols(0, n - 1);
    s.Xt = d.X.inq_cols(n, n + m - 1);
    return s;
}

// Python defining the whitened inputs Z, Zt and standardised targets t of
// A[0] (train), A[1] (targets), A[2] (held out), and the kernel function K.
const char* const whiten_python = R"(
X, y, Xt = A[0].T, A[1].ravel(), A[2].T
mu, sd = X.mean(axis=0), X.std(axis=0)
sd[sd == 0] = 1
Z, Zt = (X - mu) / sd, (Xt - mu) / sd
m, s = y.mean(), y.std()
t = (y - m) / s
def K(a, b):
    if kind == 0:
        return sp * (1 + a @ b.T)
    if kind == 1:
        return sp * (2 + a @ b.T) ** 3
    d2 = ((a[:, None, :] - b[None, :, :]) ** 2).sum(axis=2)
    return sp * np.exp(-0.5 * d2 / l ** 2)
)";

}  // namespace

TEST(VRegressGP, FixedKernelsMatchClosedFormScikitLearnAndScipy)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    const Split d = diabetes_split(200, 20);
    ASSERT_EQ(d.X.inq_no_cols(), 200u);
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        VSRand(7);
        auto gp = make(kind);
        // With the fit switched off, the variances set next are the ones used, and the references
        // can be given the same fixed kernel.
        gp->set_optimise_flag(false);
        // The cubic kernel gives much larger values: a whitened sample of the ten features has a
        // squared length of about 10, so (2 + 10)^3 = 1728, which 0.01 scales to about 17.
        gp->set_sigma_squared(kind == 1 ? 2.0 : 0.3);
        gp->set_sigma_p_squared(kind == 1 ? 0.01 : 1.5);
        ASSERT_TRUE(gp->train_regressor(d.X, d.y));
        EXPECT_TRUE(gp->inq_trained());
        // Only the radial kind has a length scale. The 1.0 for the others merely defines the name
        // in the script, where their kernels do not use it.
        const double l = kind == 2 ? static_cast<VRegressGPRBF&>(*gp).inq_length_scale() : 1.0;
        // The marginal is computed first and its log likelihood read afterwards; keep the two
        // calls in this order.
        gp->compute_marginal_gaussian();
        const double loglike = gp->compute_marginal_log_like();
        VArray second;
        const VArray mean = gp->predict_set(d.Xt, &second);
        // The script yields five rows: mean and variance in closed form, mean and variance from
        // scikit-learn, and the log likelihood. The bias row adds 1 to every inner product, hence
        // 1 + a.b and, cubed, 2 + a.b; DotProduct adds the square of its argument, so it gets 1
        // and sqrt(2). The deviation scikit-learn returns leaves out the noise, so s2 is added to
        // its square. Means are scaled back by s and m, variances by s squared.
        const arraytest::NumpyResult ref = arraytest::numpy_run(
            "kind = " + std::to_string(kind) + "\nsp = " + num(gp->inq_sigma_p_squared()) + "\ns2 = "
                + num(gp->inq_sigma_squared()) + "\nl = " + num(l) + whiten_python + R"(
from scipy.stats import multivariate_normal
from sklearn.gaussian_process import GaussianProcessRegressor
from sklearn.gaussian_process.kernels import ConstantKernel, DotProduct, RBF
C = K(Z, Z) + s2 * np.eye(len(t))
ks = K(Zt, Z)
mean = ks @ np.linalg.solve(C, t)
var = np.diag(K(Zt, Zt)) - np.einsum('ij,ji->i', ks, np.linalg.solve(C, ks.T)) + s2
c = ConstantKernel(sp, 'fixed')
kern = [c * DotProduct(1.0, 'fixed'), c * DotProduct(np.sqrt(2.0), 'fixed') ** 3, c * RBF(l, 'fixed')][kind]
g = GaussianProcessRegressor(kernel=kern, alpha=s2, optimizer=None).fit(Z, t)
gm, gs = g.predict(Zt, return_std=True)
out(mean * s + m, var * s * s, gm * s + m, (gs ** 2 + s2) * s * s,
    [multivariate_normal(np.zeros(len(t)), C).logpdf(t)])
)",
            {d.X, d.y, d.Xt});
        ASSERT_TRUE(ref.ok) << ref.error;
        for (unsigned int i = 0; i < 20; ++i) {
            // Rows 0 and 2 hold the two reference means, rows 1 and 3 the two variances. Each is
            // checked separately, so a failure shows which reference disagrees.
            for (int r : {0, 2}) {
                const double want = ref.rows[r][i];
                EXPECT_NEAR(mean.inq_data_ptr()[i], want, 1e-8 * std::max(1.0, std::fabs(want))) << i << " " << r;
            }
            for (int r : {1, 3}) {
                const double want = ref.rows[r][i];
                EXPECT_NEAR(second.inq_data_ptr()[i], want, 1e-8 * std::max(1.0, std::fabs(want))) << i << " " << r;
            }
        }
        // Both likelihoods are for the standardised targets, so no scaling back is applied.
        EXPECT_NEAR(loglike, ref.rows[4][0], 1e-9 * std::max(1.0, std::fabs(ref.rows[4][0])));
        // The mean alone when the variance is not asked for.
        EXPECT_EQ(gp->predict(d.Xt.inq_col(3), nullptr), mean.inq_data_ptr()[3]);
    }
}

TEST(VRegressGP, FittedHyperparametersReachScipysMinimum)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    // The single held-out sample is there only because the shared script whitens a third array;
    // the cost does not use it.
    const Split d = diabetes_split(120, 1);
    ASSERT_EQ(d.X.inq_no_cols(), 120u);
    // The polynomial kind is left out; for the linear kind the noise is the only parameter scipy
    // searches.
    for (int kind : {0, 2}) {
        SCOPED_TRACE(kind);
        VSRand(3);
        auto gp = make(kind);
        visiontest::Messages quiet;
        // Fitting is on by default, so training itself searches for the hyperparameters.
        ASSERT_TRUE(gp->train_regressor(d.X, d.y));
        const double l = kind == 2 ? static_cast<VRegressGPRBF&>(*gp).inq_length_scale() : 1.0;
        gp->compute_marginal_gaussian();
        // The sign is turned because scipy minimises the negative log likelihood.
        const double ours = -gp->compute_marginal_log_like();
        // The kernel scale is held at 1.0, the regressor's default, so both sides search the same
        // parameters. The kernel function reads l as a global, so the cost has to assign the
        // global one; a local l would leave the length scale at 1.
        const arraytest::NumpyResult ref = arraytest::numpy_run(
            "kind = " + std::to_string(kind) + "\nsp = 1.0\nl = 1.0" + whiten_python + R"(
from scipy.optimize import minimize
from scipy.stats import multivariate_normal
def cost(p):
    global l
    if kind == 2:
        l = p[1]
    C = K(Z, Z) + p[0] * np.eye(len(t))
    return -multivariate_normal(np.zeros(len(t)), C).logpdf(t)
x0 = [0.1, 3.0] if kind == 2 else [0.1]
b = [(1e-6, 100), (1e-2, 100)] if kind == 2 else [(1e-6, 100)]
r = minimize(cost, x0, method='L-BFGS-B', bounds=b, options={'ftol': 1e-14, 'gtol': 1e-10})
out([r.fun], r.x)
)",
            {d.X, d.y, d.Xt});
        ASSERT_TRUE(ref.ok) << ref.error;
        // The costs are compared, not the parameters: near a flat minimum quite different
        // parameters can give almost the same cost. The parameters appear only in the failure
        // text.
        EXPECT_NEAR(ours, ref.rows[0][0], 1e-4) << "sigma^2 " << gp->inq_sigma_squared() << " vs " << ref.rows[1][0]
                                                << ", l " << l;
    }
}

TEST(VRegressGP, RadialGradientMatchesCentralDifferences)
{
    VSRand(11);
    VArray X = VArray::randn_array(3, 60);
    VArray y(1, 60);
    for (unsigned int i = 0; i < 60; ++i)
        y.inq_data_ptr()[i] = std::sin(X.inq_new(0, i)) + 0.3 * X.inq_new(1, i) * X.inq_new(2, i);
    VRegressGPRBF gp;
    // Training is needed only to give the regressor its data; the hyperparameters are set by hand
    // at each of the four points below.
    gp.set_optimise_flag(false);
    ASSERT_TRUE(gp.train_regressor(X, y));
    for (const double s2 : {0.05, 0.4})
        for (const double l : {0.7, 1.9}) {
            gp.set_sigma_squared(s2);
            gp.set_length_scale(l);
            double g0 = 0, g1 = 0;
            // The first result is the slope along the noise variance, the second the slope along
            // the length scale.
            gp.compute_hyper_gradient(&g0, &g1);
            const double h = 1e-5;
            // This changes the regressor's own hyperparameters and does not restore them, so the
            // analytic gradient has to be taken before the first call, and each pass of the loops
            // sets both values again.
            auto cost_at = [&gp](double a, double b) {
                gp.set_sigma_squared(a);
                gp.set_length_scale(b);
                return gp.compute_cost_function();
            };
            const double f0 = (cost_at(s2 + h, l) - cost_at(s2 - h, l)) / (2 * h);
            const double f1 = (cost_at(s2, l + h) - cost_at(s2, l - h)) / (2 * h);
            // The tolerance is purely relative, so the chosen points must lie away from a minimum;
            // a slope near zero would leave almost no room for rounding.
            EXPECT_NEAR(g1, f1, 1e-5 * std::fabs(f1)) << s2 << " " << l;
            EXPECT_NEAR(g0, f0, 1e-5 * std::fabs(f0)) << s2 << " " << l;
        }
}

TEST(VRegressGP, FilesRoundTripThroughTheComponentFactory)
{
    kytest::ScratchDir dir;
    VSRand(5);
    VArray X = VArray::randn_array(2, 40);
    VArray y(1, 40);
    for (unsigned int i = 0; i < 40; ++i)
        y.inq_data_ptr()[i] = 3 * X.inq_new(0, i) - X.inq_new(1, i) * X.inq_new(1, i) + 10;
    const char* names[] = {"VRegressGPLinear", "VRegressGPPolynomial", "VRegressGPRBF"};
    visiontest::Messages quiet;
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        auto gp = make(kind);
        // A value other than the default 1.0, so that finding 0.75 after loading shows it was read
        // from the file.
        gp->set_sigma_p_squared(0.75);
        gp->set_max_iterations(20);
        ASSERT_TRUE(gp->train_regressor(X, y));
        const std::string path = dir.file(std::string(names[kind]) + ".xml");
        VXmlDoc doc;
        // The path is passed along because writing the component also writes the side file, whose
        // name comes from that path: VRegressGPRBF.xml leads to VRegressGPRBF_gp_base.bin.
        doc.set_root(gp->write_component_to_xml(doc, vs(path)));
        ASSERT_TRUE(doc.save(vs(path)));
        const std::string side = dir.file(std::string(names[kind]) + "_gp_base.bin");
        ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(side)));

        VXmlDoc in;
        ASSERT_TRUE(in.load(vs(path)));
        // The component is created from the XML alone, and the cast and name check below confirm
        // which kind was made.
        const auto comp = VPipelineComponentBase::read_component_from_xml(in.inq_root(), true);
        auto* back = dynamic_cast<VRegressGPBase*>(comp.get());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->inq_sub_component_name(), VString(names[kind]));
        EXPECT_TRUE(back->inq_trained());
        EXPECT_EQ(back->inq_sigma_p_squared(), 0.75);
        EXPECT_EQ(back->inq_sigma_squared(), gp->inq_sigma_squared());
        if (kind == 2) {
            // The fit must have moved the length scale off its default of 3.0; otherwise the
            // comparison that follows would also pass if the value were never read.
            EXPECT_NE(static_cast<VRegressGPRBF&>(*gp).inq_length_scale(), 3.0);
            EXPECT_EQ(static_cast<VRegressGPRBF*>(back)->inq_length_scale(),
                      static_cast<VRegressGPRBF&>(*gp).inq_length_scale());
        }
        for (unsigned int i = 0; i < 40; i += 3) {
            double v1 = 0, v2 = 0;
            // Scaling by 1.1 moves the samples off the training points. Mean and variance must
            // still match exactly, so nothing may be lost in the files.
            const VArray x = X.inq_col(i) * 1.1;
            EXPECT_EQ(back->predict(x, &v1), gp->predict(x, &v2));
            EXPECT_EQ(v1, v2);
        }

        // A side file cut short: false, the loaded regressor unchanged.
        const QByteArray full = visiontest::file_bytes(side);
        VXmlDoc pdoc;
        const VXmlNode params = gp->write_params_to_xml(pdoc, vs(path));
        pdoc.set_root(params);
        const double before = back->predict(X.inq_col(0), nullptr);
        // The cuts run from an empty file to one missing its last 8 bytes, the size of a double,
        // and one missing a single byte. After each refusal the prediction must be the same as
        // before.
        for (int cut : {0, 10, 30, full.size() / 2, full.size() - 8, full.size() - 1}) {
            ASSERT_TRUE(visiontest::put_file_bytes(side, full.left(cut)));
            EXPECT_FALSE(back->read_params_from_xml(pdoc.inq_root())) << cut;
            EXPECT_EQ(back->predict(X.inq_col(0), nullptr), before);
        }
        // A side file that is gone is refused like a damaged one, and the regressor stays trained.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(side)));
        EXPECT_FALSE(back->read_params_from_xml(pdoc.inq_root()));
        EXPECT_TRUE(back->inq_trained());
    }

    // Untrained: the side file holds empty arrays and reads back untrained;
    // without "length_scale" a radial regressor keeps its own.
    VRegressGPRBF fresh;
    VXmlDoc doc;
    const VXmlNode p = fresh.write_params_to_xml(doc, vs(dir.file("u.xml")));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(dir.file("u_gp_base.bin"))));
    doc.set_root(p);
    VRegressGPRBF other;
    // Set to something other than the default, so that the 3.0 found after reading can only have
    // come from the untrained regressor's file.
    other.set_length_scale(1.25);
    ASSERT_TRUE(other.read_params_from_xml(doc.inq_root()));
    EXPECT_FALSE(other.inq_trained());
    EXPECT_EQ(other.inq_length_scale(), 3.0);
    other.set_length_scale(1.25);
    VXmlDoc bare;
    // This node has no length scale, so the value set just above must stay, while the noise
    // variance is still taken from the node.
    VXmlNode q(bare, "VRegressGPBase_params");
    q.add_property("sigma_squared", 0.5);
    q.add_property("data_file", vs(dir.file("u_gp_base.bin")));
    bare.set_root(q);
    ASSERT_TRUE(other.read_params_from_xml(bare.inq_root()));
    EXPECT_EQ(other.inq_length_scale(), 1.25);
    EXPECT_EQ(other.inq_sigma_squared(), 0.5);
    // The dot in the directory name must not be taken for the start of an extension; with no
    // extension the suffix is simply appended, as the next case shows.
    EXPECT_EQ(VRegressGPBase::side_file_name(VString("/a.b/model.xml")), VString("/a.b/model_gp_base.bin"));
    EXPECT_EQ(VRegressGPBase::side_file_name(VString("/a.b/model")), VString("/a.b/model_gp_base.bin"));
}

TEST(VRegressGP, DefaultsEdgeCasesAndRefusals)
{
    visiontest::Messages m;
    VRegressGPRBF rbf;
    VRegressGPLinear lin;
    VRegressGPPolynomial poly;
    EXPECT_EQ(rbf.inq_length_scale(), 3.0);
    EXPECT_FALSE(rbf.inq_bias_flag());
    EXPECT_EQ(rbf.inq_sigma_squared(), 0.1);
    EXPECT_EQ(rbf.inq_sigma_p_squared(), 1.0);
    EXPECT_EQ(rbf.inq_max_iterations(), 100);
    EXPECT_TRUE(rbf.inq_optimise_flag());
    EXPECT_TRUE(lin.inq_bias_flag());
    EXPECT_TRUE(poly.inq_bias_flag());
    EXPECT_EQ(poly.inq_degree(), 3);
    EXPECT_FALSE(rbf.inq_trained());
    // The kernels of two whitened columns with the bias row.
    const double a[] = {1, 0.5, -2}, b[] = {1, 1.5, 0.25};
    // The leading 1 in each column is the bias row: 1 * 1 + 0.5 * 1.5 - 2 * 0.25 = 1.25. The
    // polynomial kernel adds 1 and cubes, giving 2.25^3.
    EXPECT_DOUBLE_EQ(lin.compute_kernel_element(VArray(a, 3, 1), VArray(b, 3, 1)), 1 + 0.75 - 0.5);
    EXPECT_DOUBLE_EQ(poly.compute_kernel_element(VArray(a, 3, 1), VArray(b, 3, 1)), std::pow(2.25, 3));

    // Untrained, a wrong-sized sample, and the const form.
    double second = 7;
    // Untrained, this form returns 0 and also writes 0 over the 7 in the second value.
    EXPECT_EQ(rbf.predict(VArray(2, 1), &second), 0.0);
    EXPECT_EQ(second, 0.0);
    EXPECT_TRUE(m.has("VRegressGPBase::predict -- the regressor is not trained\n"));
    // The const reference selects the other overload, which only reports and returns 0; it leaves
    // the second value at 7.
    const VRegressGPBase& c = rbf;
    second = 7;
    EXPECT_EQ(c.predict(VArray(2, 1), &second), 0.0);
    EXPECT_EQ(second, 7.0);
    EXPECT_TRUE(m.has("VRegressGPBase::predict const method not implemented\n"));

    // Fewer than two samples for the radial kind; mismatched targets.
    EXPECT_FALSE(rbf.train_regressor(VArray(2, 1), VArray(1, 1)));
    EXPECT_TRUE(m.has("VRegressGPRBF::train_regressor -- at least two samples are needed\n"));
    EXPECT_FALSE(rbf.inq_trained());
    // Four samples against three targets are refused, and so are empty arrays.
    EXPECT_FALSE(lin.train_regressor(VArray(2, 4), VArray(1, 3)));
    EXPECT_FALSE(lin.train_regressor(VArray(), VArray()));

    // A constant input row and constant targets scale by 1: finite
    // predictions, the constant target predicted back.
    VSRand(2);
    VArray X = VArray::randn_array(2, 12);
    // The second row is the same for all samples, so its deviation is 0 and dividing by it would
    // give 0 / 0.
    for (unsigned int i = 0; i < 12; ++i)
        *X.inq_data_ptr(1, i) = 4.0;
    const VArray y = VArray::ones_array(1, 12) * 5.0;
    for (VRegressGPBase* gp : {static_cast<VRegressGPBase*>(&rbf), static_cast<VRegressGPBase*>(&lin)}) {
        gp->set_max_iterations(10);
        ASSERT_TRUE(gp->train_regressor(X, y));
        // The zero deviations of the constant row and of the constant targets are replaced by 1,
        // which keeps the scaling finite.
        EXPECT_EQ(gp->inq_input_deviations().inq_data_ptr()[1], 1.0);
        EXPECT_EQ(gp->inq_target_deviation(), 1.0);
        double v = 0;
        const double p = gp->predict(X.inq_col(0), &v);
        // Constant targets become zeros once their mean is taken off, so the predicted mean is 0 *
        // 1 + 5 = 5 wherever the sample lies.
        EXPECT_DOUBLE_EQ(p, 5.0);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GT(v, 0);
        // Training had two features, so a sample of three is refused with 0 and the message
        // checked below.
        EXPECT_EQ(gp->predict(VArray(3, 1), nullptr), 0.0);
    }
    EXPECT_TRUE(m.has("VRegressGPBase::predict -- the sample is not a column of the training dimension\n"));

    // The factory makes the three kinds by their lower-case keys.
    for (const char* name : {"VRegressGPLinear", "vregressgppolynomial", "VREGRESSGPRBF"})
        EXPECT_TRUE(dynamic_cast<VRegressGPBase*>(VRegressBase::new_instance(name).get())) << name;
}

TEST(VRegressGP, FuzzSeedIsAReadableSideFile)
{
    // Two samples of one feature: inputs (1, -1) and (1, 1) with the bias
    // row, kernel 1 + x.y = 2 I, noise 0.1; targets -1 and 1 standardised
    // with mean 5 and deviation 2. At x = 0.5 + 0.5 * 0.3 (whitened 0.3):
    // k* = (0.7, 1.3), mean 5 + 2 * k*.alpha.
    kytest::ScratchDir dir;
    const QByteArray b =
        visiontest::file_bytes(kytest::source_dir() + "/fuzz/corpus/fuzz_regressor_models/gp_linear_side.bin");
    ASSERT_GT(b.size(), 2);
    // The side file starts after the first two bytes of the seed, which are skipped here without
    // being read as a length.
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("s.bin"), b.mid(2)));
    VXmlDoc doc;
    VXmlNode node(doc, "VRegressGPBase_params");
    // The noise variance comes from the node, not from the seed, and the numbers below depend on
    // it being 0.1.
    node.add_property("sigma_squared", 0.1);
    node.add_property("data_file", vs(dir.file("s.bin")));
    doc.set_root(node);
    VRegressGPLinear gp;
    ASSERT_TRUE(gp.read_params_from_xml(doc.inq_root()));
    EXPECT_TRUE(gp.inq_trained());
    const double x[] = {0.65};
    double v = 0;
    const double p = gp.predict(VArray(x, 1, 1), &v);
    // The sample 0.65 whitens to (0.65 - 0.5) / 0.5 = 0.3. Kernel plus noise is 2.1 on the
    // diagonal and 0 elsewhere, so alpha is (-1, 1) / 2.1 and the mean is 5 + 2 * 0.6 / 2.1, about
    // 5.571.
    EXPECT_NEAR(p, 5 + 2 * (-0.7 + 1.3) / 2.1, 1e-12);
    // The sample's own kernel value is 1 + 0.3 * 0.3 = 1.09. Taking off (0.49 + 1.69) / 2.1 and
    // adding the noise leaves about 0.152, and the target deviation squared, 4, scales that to
    // about 0.608.
    EXPECT_NEAR(v, 4 * ((1 + 0.09) - (0.49 + 1.69) / 2.1 + 0.1), 1e-12);
}

// Ridge regressor: primal and dual fits against numpy's closed form on
// scikit-learn's diabetes set, the form chosen by the flag, flipping, the
// constant-row guard, the XML and side file round trip and the refusals of
// damaged side files.
#include "HLXVisionLib/Learning/VRegressLinear.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VRegressBase.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/Learning/LearningData.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace HLXVisionLib;

namespace {

VString vs(const std::string& s)
{
    // The conversion goes through a C string, as the library's string type is built from one.
    return VString(s.c_str());
}

// numpy: rows scaled by their population deviation, a row of ones on top,
// primal (constant unregularised) or dual solve; c, w / s and the mean
// squared residual.
arraytest::NumpyResult numpy_fit(const VArray& X, const VArray& y, double lambda, bool dual)
{
    // The Python helper accepts only arrays, so lambda and the choice of form share one 1 x 2
    // array, with the flag as 1 or 0.
    double v[] = {lambda, dual ? 1.0 : 0.0};
    // The two forms are different fits, not two routes to one answer: the primal leaves the
    // constant unpenalised through R[0, 0] = 0, while the dual adds lambda to the whole sample
    // matrix and so shrinks the constant too. The caller therefore has to ask for the form the
    // regressor used. Dividing by s returns the weights to the units of the raw rows.
    return arraytest::numpy_run(R"(
X, y, lam, dual = A[0], A[1].ravel(), A[2][0, 0], A[2][0, 1]
s = X.std(axis=1)
s[s == 0] = 1
Xp = np.vstack([np.ones(X.shape[1]), X / s[:, None]])
if dual:
    u = Xp @ np.linalg.solve(Xp.T @ Xp + lam * np.eye(X.shape[1]), y)
else:
    R = lam * np.eye(Xp.shape[0])
    R[0, 0] = 0
    u = np.linalg.solve(Xp @ Xp.T + R, Xp @ y)
r = u @ Xp - y
out([u[0]], u[1:] / s, [r @ r / X.shape[1]])
)",
                                {X, y, VArray(v, 1, 2)});
}

void expect_fit(const VRegressLinear& r, const arraytest::NumpyResult& ref, double tol)
{
    // A failed assertion returns from this helper only, and the calling test carries on; here it
    // keeps the empty rows of a failed run from being indexed.
    ASSERT_TRUE(ref.ok) << ref.error;
    // The tolerance is relative above 1 and absolute below it: a constant of 150 with tol 1e-9 may
    // differ by 1.5e-7, one of 0.01 by 1e-9.
    const double scale = std::max(1.0, std::fabs(ref.rows[0][0]));
    EXPECT_NEAR(r.inq_constant(), ref.rows[0][0], tol * scale);
    ASSERT_EQ(r.inq_weights().size(), ref.rows[1].size());
    for (size_t k = 0; k < ref.rows[1].size(); ++k)
        EXPECT_NEAR(r.inq_weights()[k], ref.rows[1][k], tol * std::max(1.0, std::fabs(ref.rows[1][k]))) << k;
    EXPECT_NEAR(r.inq_mean_sq_residual(), ref.rows[2][0], tol * std::max(1.0, ref.rows[2][0]));
}

}  // namespace

TEST(VRegressLinear, PrimalAndDualMatchNumpyOnDiabetes)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    const learningtest::DataSet d = learningtest::diabetes();
    // The sample counts in the cases are chosen around these 10 rows, and the prediction loop
    // below runs to 10 as well.
    ASSERT_EQ(d.X.inq_no_rows(), 10u);
    // The flag is the request and dual the form expected from it: 0 lets the sample count decide,
    // 1 forces the primal and 2 the dual.
    struct Case {
        const char* name;
        VArray X, y;
        double lambda;
        int flag;
        bool dual;
    };
    // The dual form on the first 8 samples (N <= d), chosen by flag 0.
    const Case cases[] = {
        {"primal by count", d.X, d.Y, 1e-5, 0, false},
        {"primal regularised", d.X, d.Y, 3.0, 1, false},
        {"dual forced", d.X, d.Y, 0.5, 2, true},
        {"dual by count", d.X.inq_cols(0, 7), d.Y.inq_cols(0, 7), 0.1, 0, true},
        {"N = d takes the dual form", d.X.inq_cols(0, 9), d.Y.inq_cols(0, 9), 0.1, 0, true},
        {"flag 1 with N < d stays primal", d.X.inq_cols(0, 5), d.Y.inq_cols(0, 5), 0.1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VRegressLinear r;
        r.set_parameter(VRegressLinearParam_regularisation, c.lambda);
        r.set_parameter(VRegressLinearParam_dual_flag, c.flag);
        ASSERT_TRUE(r.train_regressor(c.X, c.y));
        // The form is checked on its own, so that a wrong choice is reported as such and not only
        // as a numeric mismatch.
        EXPECT_EQ(r.inq_used_dual(), c.dual);
        expect_fit(r, numpy_fit(c.X, c.y, c.lambda, c.dual), 1e-9);
        // The prediction is c + w . x, its second value the residual.
        double second = -1;
        // The smallest case has six samples, so column 3 exists in all of them.
        const VArray x = c.X.inq_col(3);
        double f = r.inq_constant();
        for (unsigned int k = 0; k < 10; ++k)
            f += r.inq_weights()[k] * x.inq_data_ptr()[k];
        EXPECT_NEAR(r.predict(x, &second), f, 1e-9 * std::max(1.0, std::fabs(f)));
        EXPECT_EQ(second, r.inq_mean_sq_residual());
        // predict_one takes a bare pointer with no length, so the caller must supply as many
        // values as the model has weights.
        EXPECT_EQ(r.predict_one(x.inq_data_ptr(), nullptr), r.predict(x, nullptr));
    }
}

TEST(VRegressLinear, FlipConstantRowsAndParameters)
{
    VArray X(3, 6);
    // The 18 values fill X row by row: the second group of six, all 5, is the constant row.
    const double vals[] = {1, 2, 3, 4, 5, 7, 5, 5, 5, 5, 5, 5, -1, 0, 2, 1, 3, 2};
    for (unsigned int i = 0; i < 18; ++i)
        X.inq_data_ptr()[i] = vals[i];
    const double yv[] = {1, 3, 4, 6, 9, 12};
    const VArray y(yv, 1, 6);
    VRegressLinear r;
    ASSERT_TRUE(r.train_regressor(X, y));
    // The constant middle row keeps scale 1 and a finite weight.
    EXPECT_EQ(r.inq_scales()[1], 1.0);
    for (double w : r.inq_weights())
        EXPECT_TRUE(std::isfinite(w));
    // Without numpy only this comparison is skipped. The 1e-5 has to equal the regressor's
    // default, as no value was set. The constant row is five times the row of ones, so only lambda
    // keeps the system solvable; it is badly conditioned, which calls for the wider 1e-8.
    if (arraytest::have_numpy())
        expect_fit(r, numpy_fit(X, y, 1e-5, false), 1e-8);

    const VArray x = X.inq_col(2);
    const double f = r.predict(x, nullptr);
    VRegressLinear flipped;
    ASSERT_TRUE(flipped.train_regressor(X, y));
    // Flipping about a turns a prediction f into a - f. The second flip about 0 restores f, so the
    // flip about 10 has to give 10 - f; flips build on the current state, not on the trained one.
    flipped.flip_about(0);
    EXPECT_NEAR(flipped.predict(x, nullptr), -f, 1e-12);
    flipped.flip_about(0);
    flipped.flip_about(10);
    EXPECT_NEAR(flipped.predict(x, nullptr), 10 - f, 1e-12);

    // An unknown parameter number reads as -1.
    EXPECT_EQ(r.inq_parameter(static_cast<VRegressLinearParam>(5)), -1.0);
    // The flag is stored as a whole number, and the fraction is cut off, not rounded: 2.9 becomes
    // 2.
    r.set_parameter(VRegressLinearParam_dual_flag, 2.9);
    EXPECT_EQ(r.inq_parameter(VRegressLinearParam_dual_flag), 2.0);

    visiontest::Messages m;
    EXPECT_EQ(r.predict_one(nullptr, nullptr), 0.0);
    EXPECT_TRUE(m.has("VRegressLinear::ApplyClassifier - data pointer is not set"));
    // The model was trained on three rows, so a column of two is refused with 0.0, as a null
    // pointer is.
    EXPECT_EQ(r.predict(VArray(2, 1), nullptr), 0.0);
    EXPECT_FALSE(r.train_regressor(X, VArray(1, 5)));
}

TEST(VRegressLinear, FilesRoundTripAndDamagedSideFilesAreRefused)
{
    kytest::ScratchDir dir;
    VArray X = VArray::rand_test_array(4, 30, 2.0);
    VArray y(1, 30);
    for (unsigned int i = 0; i < 30; ++i)
        y.inq_data_ptr()[i] = 2 * X.inq_new(0, i) - X.inq_new(3, i) + 0.3;
    VRegressLinear r;
    r.set_parameter(VRegressLinearParam_regularisation, 0.25);
    ASSERT_TRUE(r.train_regressor(X, y));
    const std::string path = dir.file("lin.xml");
    ASSERT_TRUE(r.save(vs(path)));
    // The side file: d, c, the weights, the residual.
    const QByteArray side = visiontest::file_bytes(dir.file("lin.bin"));
    // That is 52 bytes: a 4-byte count, the constant, four weights and the residual, each of these
    // a double.
    ASSERT_EQ(side.size(), 4 + 8 + 4 * 8 + 8);
    EXPECT_EQ(side.left(4), visiontest::bytes({4, 0, 0, 0}));

    const std::shared_ptr<VRegressBase> back = VRegressBase::load_regressor(vs(path));
    auto lin = std::dynamic_pointer_cast<VRegressLinear>(back);
    ASSERT_TRUE(lin);
    EXPECT_EQ(lin->inq_parameter(VRegressLinearParam_regularisation), 0.25);
    for (unsigned int i = 0; i < 30; ++i) {
        double s1 = 0, s2 = 0;
        // The values are stored as doubles, so the reloaded model has to predict exactly the same,
        // with no tolerance.
        EXPECT_EQ(lin->predict(X.inq_col(i), &s1), r.predict(X.inq_col(i), &s2));
        EXPECT_EQ(s1, s2);
    }
    VXmlDoc doc;
    ASSERT_TRUE(doc.load(vs(path)));
    // The configuration element comes first, the parameters second.
    const VXmlNode params = doc.inq_root().inq_first_child().inq_next_sibling();
    EXPECT_EQ(params.inq_name().to_std_string(), "regressor_params");

    // Cut short, an oversized count, another dimension, no file, no src:
    // false with the model unchanged.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool write;
    };
    // The cut file ends after the count, the constant and one weight. The huge count claims
    // 2147483647 weights. The third file is consistent in itself, with 3 weights and a residual in
    // 44 bytes, and is wrong only against the 4 dimensions that the XML element declares.
    const Case cases[] = {
        {"cut", side.left(20), true},
        {"huge count", visiontest::bytes({0xff, 0xff, 0xff, 0x7f}) + side.mid(4), true},
        {"other dimension", visiontest::bytes({3, 0, 0, 0}) + side.mid(4, 8 + 24 + 8), true},
        {"missing", QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bin = dir.file(std::string(c.name) + ".bin");
        if (c.write) {
            ASSERT_TRUE(visiontest::put_file_bytes(bin, c.bytes));
        }
        VXmlDoc d2;
        VXmlNode node(d2, "regressor_params");
        node.add_property("dimensions", "4");
        node.add_property("src", vs(bin));
        VRegressLinear target;
        // Each case trains its own target, so the prediction taken before the load is a real one
        // that a partial load would change.
        ASSERT_TRUE(target.train_regressor(X, y));
        const double before = target.predict(X.inq_col(0), nullptr);
        // Creating the collector after training keeps training messages out of the count.
        visiontest::Messages m;
        EXPECT_FALSE(target.read_params_from_xml(node));
        EXPECT_GE(m.count(), 1u);
        EXPECT_EQ(target.predict(X.inq_col(0), nullptr), before);
    }
    VXmlDoc d3;
    VXmlNode bare(d3, "regressor_params");
    visiontest::Messages m;
    EXPECT_FALSE(r.read_params_from_xml(bare));
    EXPECT_TRUE(m.has("VRegressLinear::read_params_from_xml - Cannot read binary filename"));
}

TEST(VRegressLinear, ConfigurationAndSearchParameters)
{
    VRegressLinear r;
    VXmlDoc doc;
    r.set_parameter(VRegressLinearParam_regularisation, 0.5);
    r.set_parameter(VRegressLinearParam_dual_flag, 1);
    VXmlNode config = r.write_config_to_xml(doc);
    doc.set_root(config);
    VString text;
    ASSERT_TRUE(doc.inq_root().inq_prop_val("regularisation_factor", &text));
    // The factor is written with six decimals, so values below that resolution would not survive
    // the text; 0.5 does so exactly.
    EXPECT_EQ(text.to_std_string(), "0.500000");
    ASSERT_TRUE(doc.inq_root().inq_prop_val("dual_flag", &text));
    EXPECT_EQ(text.to_std_string(), "1");
    VRegressLinear back;
    EXPECT_TRUE(back.read_config_from_xml(doc.inq_root()));
    EXPECT_EQ(back.inq_parameter(VRegressLinearParam_regularisation), 0.5);
    EXPECT_EQ(back.inq_parameter(VRegressLinearParam_dual_flag), 1.0);

    ASSERT_TRUE(back.register_opt_parameters());
    ASSERT_EQ(back.opt_params.size(), 2u);
    EXPECT_EQ(back.opt_params[0].inq_name().to_std_string(), "regularisation_value");
    // These are the candidate values a parameter search steps through; the flag offers just one.
    EXPECT_EQ(back.opt_params[0].inq_values(), (std::vector<double>{0.0001, 0.001, 0.01, 0.1, 1}));
    EXPECT_EQ(back.opt_params[1].inq_values(), (std::vector<double>{0}));
    // States count from 1, so state 2 selects the second candidate, 0.001. The regressor takes it
    // over only in the update call that follows.
    ASSERT_TRUE(back.opt_params[0].set_state_from_opt(2));
    ASSERT_TRUE(back.update_from_opt_parameters());
    EXPECT_EQ(back.inq_parameter(VRegressLinearParam_regularisation), 0.001);
    // An entry whose name the regressor does not know is added by hand, and the update has to
    // report it by that name.
    back.opt_params.emplace_back();
    back.opt_params.back().initialise("bogus", VArray::ones_array(1, 1), 1);
    visiontest::Messages m;
    back.update_from_opt_parameters();
    EXPECT_TRUE(m.has("VRegressLinear::SetOptParameters - Could not parse parameter: bogus"));
}

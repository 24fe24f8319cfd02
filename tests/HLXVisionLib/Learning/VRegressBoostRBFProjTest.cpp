// Boosted RBF-projection regressor: its analytic gradient against central
// differences on one thread and several, held-out error on scikit-learn's
// diabetes set beside its Ridge regression, the binary file in both forms
// through the XML frame, flipping, and the refusals.
#include "HLXVisionLib/Learning/VRegressBoostRBFProj.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VFile.h"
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
    return VString(s.c_str());
}

// The features are 3 rows by n samples, and the target mixes a sine, a product of two features and
// an offset of 10. The draws come from the shared random generator, so callers seed it with VSRand
// first to get the same data on each run.
void small_set(VArray* X, VArray* y, unsigned int n)
{
    *X = VArray::randn_array(3, n);
    *y = VArray(1, n);
    for (unsigned int i = 0; i < n; ++i)
        y->inq_data_ptr()[i] = std::sin(X->inq_new(0, i)) + 0.5 * X->inq_new(1, i) * X->inq_new(2, i) + 10;
}

}  // namespace

TEST(VRegressBoostRBFProj, GradientMatchesCentralDifferencesOnAnyThreadCount)
{
    VSRand(6);
    VArray X, y;
    small_set(&X, &y, 50);
    VRegressBoostRBFProj r;
    r.set_parameter(VRegressBoostRBFProjParam_K, 2);
    r.set_parameter(VRegressBoostRBFProjParam_max_iterations, 10);
    visiontest::Messages quiet;
    ASSERT_TRUE(r.train_regressor(X, y));
    // Called after training and before the stage parameters, cost and gradient are used below; the
    // checks work on the last stage.
    r.prepare_last_stage_for_checks();
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        r.set_parameter(VRegressBoostRBFProjParam_no_processors, threads);
        const std::vector<double> v = r.inq_stage_params();
        // The gradient call takes no parameters, so the cost is evaluated at v first to set the
        // point at which the gradient is taken.
        r.compute_stage_cost(v);
        r.compute_cost_function_gradient();
        const std::vector<double> g = r.inq_last_gradient();
        ASSERT_EQ(g.size(), v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            // The step grows with the parameter but is at least 1e-6: a value of 50 moves by 5e-5,
            // a value of 0.01 by 1e-6. A fixed step would lose digits on large parameters.
            const double h = 1e-6 * std::max(1.0, std::fabs(v[i]));
            std::vector<double> up = v, down = v;
            up[i] += h;
            down[i] -= h;
            const double fd = (r.compute_stage_cost(up) - r.compute_stage_cost(down)) / (2 * h);
            // The tolerance is relative for large slopes and an absolute 1e-5 for slopes below 1,
            // where rounding in the difference quotient would swamp a relative one.
            EXPECT_NEAR(g[i], fd, 1e-5 * std::max(1.0, std::fabs(fd))) << "parameter " << i;
        }
        // The differences leave the regressor evaluated at a shifted point, so it is put back at v
        // before the next thread count reads the stage parameters.
        r.compute_stage_cost(v);
    }
}

TEST(VRegressBoostRBFProj, HeldOutErrorNearRidgeOnDiabetes)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    const learningtest::DataSet d = learningtest::diabetes();
    ASSERT_EQ(d.X.inq_no_cols(), 442u);
    VArray train_mask(1, 442), test_mask(1, 442);
    // Every fourth sample, from sample 0, is held out: 111 for testing and 331 for training.
    for (unsigned int i = 0; i < 442; ++i)
        (i % 4 == 0 ? test_mask : train_mask).inq_data_ptr()[i] = 1;
    const VArray Xtr = d.X.inq_cols(train_mask), ytr = d.Y.inq_cols(train_mask);
    const VArray Xte = d.X.inq_cols(test_mask), yte = d.Y.inq_cols(test_mask);
    VSRand(10);
    VRegressBoostRBFProj r;
    // Penalties that keep the stages smooth on 331 samples.
    r.set_parameter(VRegressBoostRBFProjParam_K, 3);
    r.set_parameter(VRegressBoostRBFProjParam_phi, 1.0);
    r.set_parameter(VRegressBoostRBFProjParam_alpha, 1.0);
    r.set_parameter(VRegressBoostRBFProjParam_max_iterations, 100);
    visiontest::Messages quiet;
    ASSERT_TRUE(r.train_regressor(Xtr, ytr));
    // The predictions are not kept; the call is made for the error statistics that
    // inq_mean_sq_error reads below.
    r.predict_set(Xte, yte, nullptr);
    // Ridge is fitted on the same training columns and scored on the same held-out ones. Samples
    // are columns here and rows in scikit-learn, hence the transposes.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from sklearn.linear_model import Ridge
m = Ridge(alpha=1).fit(A[0].T, A[1].ravel())
out([np.mean((m.predict(A[2].T) - A[3].ravel()) ** 2)])
)",
                                                            {Xtr, ytr, Xte, yte});
    ASSERT_TRUE(ref.ok) << ref.error;
    // The error may be up to a fifth above that of Ridge; a reference of 3000 would allow 3600.
    EXPECT_LE(r.inq_mean_sq_error(), 1.2 * ref.rows[0][0]);
}

TEST(VRegressBoostRBFProj, FilesRoundTripInBothForms)
{
    kytest::ScratchDir dir;
    VSRand(7);
    VArray X, y;
    small_set(&X, &y, 40);
    VRegressBoostRBFProj r;
    r.set_parameter(VRegressBoostRBFProjParam_K, 2);
    r.set_parameter(VRegressBoostRBFProjParam_max_iterations, 20);
    visiontest::Messages quiet;
    ASSERT_TRUE(r.train_regressor(X, y));
    // Saving writes the XML frame and, beside it, r.bin, which the path constructor and the byte
    // comparison below use directly.
    ASSERT_TRUE(r.save(vs(dir.file("r.xml"))));
    VRegressBoostRBFProj back;
    ASSERT_TRUE(back.load(vs(dir.file("r.xml"))));
    // Here the class is chosen from the type in the file, so the cast checks that choice as well
    // as the loading.
    const auto by_type = VRegressBase::load_regressor(vs(dir.file("r.xml")));
    auto* typed = dynamic_cast<VRegressBoostRBFProj*>(by_type.get());
    ASSERT_TRUE(typed);
    VRegressBoostRBFProj by_path(vs(dir.file("r.bin")));
    for (unsigned int i = 0; i < 40; ++i) {
        const VArray x = X.inq_col(i);
        // The file holds floats: close to the trained model, and every
        // reader of the file agrees exactly.
        EXPECT_NEAR(back.predict(x, nullptr), r.predict(x, nullptr), 1e-4 * std::fabs(r.predict(x, nullptr)));
        EXPECT_EQ(typed->predict(x, nullptr), back.predict(x, nullptr));
        EXPECT_EQ(by_path.predict(x, nullptr), back.predict(x, nullptr));
    }
    double var = 0;
    back.predict(X.inq_col(0), &var);
    EXPECT_GT(var, 0.0);
    // The loaded model already holds values that fit a float, so writing it again loses nothing
    // and must give the same bytes.
    ASSERT_TRUE(back.save_binary(vs(dir.file("again.bin"))));
    EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")), visiontest::file_bytes(dir.file("r.bin")));

    // The older form: D first, double arrays.
    {
        VRegressBoostRBFProj one;
        one.set_parameter(VRegressBoostRBFProjParam_K, 1);
        one.set_parameter(VRegressBoostRBFProjParam_R, 3);
        ASSERT_TRUE(one.train_regressor(X, y));
        ASSERT_TRUE(one.save_binary(vs(dir.file("one.bin"))));
        VRegressBoostRBFProj read_new(vs(dir.file("one.bin")));
        // Rewrite it in the older form from what the new form holds.
        VFile in(vs(dir.file("one.bin")), VFile::READ);
        // These mirror the file's fields: the int values are read as 4 bytes and the double values
        // as 8, so the order and widths in the chain below are the format itself.
        int marker, d, rr, stages, count;
        double range, width, my, sy, b, rv;
        VArray c, fm, fs, w, off, proj;
        // The && chain reads strictly left to right and stops at the first failure. Only one set
        // of stage fields, fm to rv, is read, so the model must have a single stage for this to
        // work.
        ASSERT_TRUE(in.read(&marker, 4, 1) && in.read(&d, 4, 1) && in.read(&rr, 4, 1) && in.read(&range, 8, 1)
                    && in.read(&width, 8, 1) && in.read(&c) && in.read(&stages, 4, 1) && in.read(&my, 8, 1)
                    && in.read(&sy, 8, 1) && fm.read_as_float(&in) && fs.read_as_float(&in) && in.read(&b, 8, 1)
                    && in.read(&count, 4, 1) && w.read_as_float(&in) && off.read_as_float(&in)
                    && proj.read_as_float(&in) && in.read(&rv, 8, 1));
        VFile out(vs(dir.file("old.bin")), VFile::WRITE);
        // The same fields in the same order, but without the leading marker, and with the arrays
        // that were read as floats written by the plain array write.
        ASSERT_TRUE(out.write(&d, 4, 1) && out.write(&rr, 4, 1) && out.write(&range, 8, 1) && out.write(&width, 8, 1)
                    && out.write(c) && out.write(&stages, 4, 1) && out.write(&my, 8, 1) && out.write(&sy, 8, 1)
                    && out.write(fm) && out.write(fs) && out.write(&b, 8, 1) && out.write(&count, 4, 1)
                    && out.write(w) && out.write(off) && out.write(proj) && out.write(&rv, 8, 1));
        // The file is closed before it is loaded again, so that nothing is left in a write buffer.
        out.close();
        VRegressBoostRBFProj old;
        ASSERT_TRUE(old.load_binary(vs(dir.file("old.bin"))));
        // Widening a float to a double is exact, so both forms must predict identically.
        EXPECT_EQ(old.predict(X.inq_col(2), nullptr), read_new.predict(X.inq_col(2), nullptr));
    }

    // Cut short anywhere: false, the model unchanged.
    const QByteArray file = visiontest::file_bytes(dir.file("r.bin"));
    visiontest::Messages m;
    const double before = back.predict(X.inq_col(1), nullptr);
    // The first three fields take 4 bytes each, so a cut at 4 keeps only the marker and one at 12
    // ends just before the range. The last cut drops a single byte, which a reader that ignored
    // its final read would miss.
    for (int cut : {0, 4, 12, 40, 100, file.size() / 2, file.size() - 1}) {
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("cut.bin"), file.left(cut)));
        EXPECT_FALSE(back.load_binary(vs(dir.file("cut.bin")))) << cut;
        EXPECT_EQ(back.predict(X.inq_col(1), nullptr), before);
    }
    EXPECT_FALSE(back.load_binary(vs(dir.file("none.bin"))));
    EXPECT_TRUE(m.has("VRegressBoostRBFProj::load_binary -- " + dir.file("none.bin") + " does not exist\n"));
}

TEST(VRegressBoostRBFProj, FlipsPredictsOneColumnAndRefuses)
{
    VSRand(8);
    VArray X, y;
    small_set(&X, &y, 30);
    VRegressBoostRBFProj r;
    r.set_parameter(VRegressBoostRBFProjParam_K, 1);
    r.set_parameter(VRegressBoostRBFProjParam_max_iterations, 10);
    visiontest::Messages m;
    ASSERT_TRUE(r.train_regressor(X, y));
    const double p = r.predict(X.inq_col(4), nullptr);
    r.flip_about(3.0);
    // Flipping about 3 turns a prediction p into 3 - p, so 10 would become -7.
    EXPECT_NEAR(r.predict(X.inq_col(4), nullptr), 3.0 - p, 1e-12);
    // Two columns are refused with a message and a return of 0, and the next call does the same
    // for a sample of two features against the three of training. A 0 can therefore mean a
    // refusal.
    EXPECT_EQ(r.predict(X.inq_cols(0, 1), nullptr), 0.0);
    EXPECT_TRUE(m.has("VRegressBoostRBFProj::predict_one - expected a single column vector\n"));
    EXPECT_EQ(r.predict(VArray(2, 1), nullptr), 0.0);
    VArray bad = X;
    // One NaN among the inputs is enough to refuse training; the message says infinite but covers
    // this case too.
    bad.inq_data_ptr()[3] = std::nan("");
    VRegressBoostRBFProj other;
    EXPECT_FALSE(other.train_regressor(bad, y));
    EXPECT_TRUE(m.has("VRegressBoostRBFProj::train_internal_partial -- the incoming data contains infinite values\n"));
    EXPECT_FALSE(other.set_parameter(VRegressBoostRBFProjParam_R, 1));
    EXPECT_EQ(other.inq_parameter(static_cast<VRegressBoostRBFProjParam>(12)), 1.0);
    // This factory accepts the all lower-case spelling of the class name.
    EXPECT_TRUE(std::dynamic_pointer_cast<VRegressBoostRBFProj>(VRegressBase::new_instance("vregressboostrbfproj")));
}

// The seed of the regressor harness holds this writer's file.
TEST(VRegressBoostRBFProj, FuzzSeedIsTheWritersFile)
{
    const std::string seed = kytest::source_dir() + "/fuzz/corpus/fuzz_regressor_models/rbf_regressor_frame.bin";
    const QByteArray b = visiontest::file_bytes(seed);
    ASSERT_GT(b.size(), 2);
    // The seed starts with a two-byte length, low byte first, then that many bytes, then the model
    // file. Bytes 44 and 1 mean 300, so the model would start at byte 302. The casts matter
    // because a plain char may be signed.
    const int n = static_cast<unsigned char>(b[0]) | (static_cast<unsigned char>(b[1]) << 8);
    kytest::ScratchDir dir;
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("s.bin"), b.mid(2 + n)));
    VRegressBoostRBFProj r;
    ASSERT_TRUE(r.load_binary(vs(dir.file("s.bin"))));
    ASSERT_TRUE(r.save_binary(vs(dir.file("again.bin"))));
    // Loading and saving must give back the seed's own bytes, so a change to the written format
    // makes this fail until the seed is made anew.
    EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")), b.mid(2 + n));
}

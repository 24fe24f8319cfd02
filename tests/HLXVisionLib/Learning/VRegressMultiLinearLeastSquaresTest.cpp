// Multi-output least squares: the fit against numpy's solve of the same
// uncentred moments on scikit-learn's diabetes and linnerud sets, streaming
// and weighting, both binary layouts against bytes made with Python's
// struct, the XML files, RANSAC on any number of threads, and the refusals.
#include "HLXVisionLib/Learning/VRegressMultiLinearLeastSquares.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/Learning/LearningData.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <string>

using namespace HLXVisionLib;

namespace {

void expect_close(const VArray& a, const std::vector<double>& b, double rel, const char* what)
{
    ASSERT_EQ(a.inq_no_elements(), b.size()) << what;
    // The allowance follows the largest reference value, not each element: with a largest of 900
    // and rel 1e-9, every element may be off by 9e-7. Small entries beside large ones are thus
    // held less tightly, and the floor of 1 covers references that are all near zero.
    double scale = 0;
    for (double v : b)
        scale = std::max(scale, std::fabs(v));
    for (size_t i = 0; i < b.size(); ++i)
        EXPECT_NEAR(a.inq_data_ptr()[i], b[i], rel * std::max(scale, 1.0)) << what << " element " << i;
}

// numpy: W from the uncentred moments plus lambda I, b from the means.
arraytest::NumpyResult numpy_fit(const VArray& X, const VArray& Y, double lambda)
{
    // The helper passes arrays only, so lambda goes in as a 1 x 1 array.
    VArray l(1, 1);
    l.inq_data_ptr()[0] = lambda;
    // The moments are divided by n before lambda is added, so its effect does not fade as samples
    // are added. W is solved without removing the means, and b is worked out afterwards from them;
    // this differs from an ordinary fit with an intercept, so a library's linear regression would
    // not serve as the reference.
    return arraytest::numpy_run(R"(
X, Y, lam = A[0], A[1], A[2][0, 0]
n = X.shape[1]
S = X @ X.T / n + lam * np.eye(X.shape[0])
C = X @ Y.T / n
W = np.linalg.solve(S, C).T
b = Y.mean(axis=1) - W @ X.mean(axis=1)
out(W, b)
)",
                                {X, Y, l});
}

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

}  // namespace

TEST(VRegressMultiLinearLeastSquares, FitMatchesNumpyOnDiabetesAndLinnerud)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    struct Case {
        const char* name;
        learningtest::DataSet data;
        double lambda;
    };
    // The linnerud set is run with lambda 0 for the plain solve and again with 3 for the penalised
    // one.
    const Case cases[] = {{"diabetes", learningtest::diabetes(), 0.5},
                          {"linnerud", learningtest::linnerud(), 0.0},
                          {"linnerud regularised", learningtest::linnerud(), 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty data set is stopped here, before training and the numpy run could fail in less
        // obvious ways.
        ASSERT_FALSE(c.data.X.inq_is_empty());
        VRegressMultiLinearLeastSquares r;
        r.set_regularisation_value(c.lambda);
        ASSERT_TRUE(r.train_regressor(c.data.X, c.data.Y));
        const arraytest::NumpyResult ref = numpy_fit(c.data.X, c.data.Y, c.lambda);
        ASSERT_TRUE(ref.ok) << ref.error;
        expect_close(r.inq_W(), ref.rows[0], 1e-9, "W");
        expect_close(r.inq_b(), ref.rows[1], 1e-9, "b");
        EXPECT_EQ(r.inq_no_outputs(), c.data.Y.inq_no_rows());
    }
}

TEST(VRegressMultiLinearLeastSquares, StreamedHalvesWeightsAndRegularisationSigns)
{
    // The fixed seed makes the samples and their noise the same on every run.
    VSRand(5);
    const VArray X = VArray::randn_array(4, 60);
    VArray Y(2, 60);
    for (unsigned int c = 0; c < 60; ++c) {
        *Y.inq_data_ptr(0, c) = 2 * X.inq_new(0, c) - X.inq_new(3, c) + 1 + 0.1 * VRandNormal();
        *Y.inq_data_ptr(1, c) = X.inq_new(1, c) + 0.5 * X.inq_new(2, c) - 2 + 0.1 * VRandNormal();
    }
    VRegressMultiLinearLeastSquares whole, halves;
    ASSERT_TRUE(whole.train_regressor(X, Y));
    ASSERT_TRUE(halves.train_incremental_add_samples(X.inq_cols(0, 29), Y.inq_cols(0, 29), nullptr));
    ASSERT_TRUE(halves.train_incremental_add_samples(X.inq_cols(30, 59), Y.inq_cols(30, 59), nullptr));
    // Adding samples only gathers the moments; W and b are solved here.
    ASSERT_TRUE(halves.train_incremental_finish());
    // Summing in two batches rounds differently from one pass, so the results are compared as
    // close, not equal.
    EXPECT_TRUE(whole.inq_W().inq_is_close(halves.inq_W(), 1e-10));
    EXPECT_TRUE(whole.inq_b().inq_is_close(halves.inq_b(), 1e-10));

    // Integer weights equal repeated samples.
    VArray w = VArray::ones_array(1, 60);
    // A weight of 3 on sample 7 stands for the original plus the two copies appended below, 62
    // samples in all.
    w.inq_data_ptr()[7] = 3;
    VArray Xr = X.inq_concat_right(X.inq_cols(7, 7)).inq_concat_right(X.inq_cols(7, 7));
    VArray Yr = Y.inq_concat_right(Y.inq_cols(7, 7)).inq_concat_right(Y.inq_cols(7, 7));
    VRegressMultiLinearLeastSquares weighted, repeated;
    ASSERT_TRUE(weighted.train_regressor_weighted(X, Y, w));
    ASSERT_TRUE(repeated.train_regressor(Xr, Yr));
    // With no regularisation a common factor in the moments cancels out of W, so this checks the
    // relative weights and not how they are normalised.
    EXPECT_TRUE(weighted.inq_W().inq_is_close(repeated.inq_W(), 1e-10));

    // -1 adds no identity, 0 a zero multiple of it.
    VRegressMultiLinearLeastSquares minus, zero;
    minus.set_regularisation_value(-1);
    ASSERT_TRUE(minus.train_regressor(X, Y));
    // This one keeps its default setting, which stands for a lambda of 0.
    ASSERT_TRUE(zero.train_regressor(X, Y));
    EXPECT_TRUE(minus.inq_W().inq_is_close(zero.inq_W(), 1e-12));

    // Another input length restarts the moments.
    VRegressMultiLinearLeastSquares restart;
    // The first batch has three inputs and the next four. Agreement with the full fit shows that
    // nothing of the first ten samples was kept.
    ASSERT_TRUE(restart.train_incremental_add_samples(VArray::randn_array(3, 10), Y.inq_cols(0, 9), nullptr));
    ASSERT_TRUE(restart.train_incremental_add_samples(X, Y, nullptr));
    ASSERT_TRUE(restart.train_incremental_finish());
    EXPECT_TRUE(restart.inq_W().inq_is_close(whole.inq_W(), 1e-10));

    // The prediction is W x + b.
    const VArray p = whole.predict(X.inq_col(3), nullptr);
    for (unsigned int k = 0; k < 2; ++k) {
        // The sum is written out by hand so that it does not depend on the library's own matrix
        // product.
        double e = whole.inq_b().inq_data_ptr()[k];
        for (unsigned int j = 0; j < 4; ++j)
            e += whole.inq_W().inq_new(k, j) * X.inq_new(j, 3);
        EXPECT_NEAR(p.inq_data_ptr()[k], e, 1e-12);
    }
}

TEST(VRegressMultiLinearLeastSquares, BinaryLayoutsMatchPythonStructBytes)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python");
    kytest::ScratchDir dir;
    // W = [[0.5, -1.25], [2, 4.75], [0.125, 3]] (3 x 2), b = [1, -2, 0.25].
    const double wv[] = {0.5, -1.25, 2, 4.75, 0.125, 3};
    const double bv[] = {1, -2, 0.25};
    // The float layout is a zero marker, then for each array six integers and its values, 88 bytes
    // in all. The double layout has no marker and starts straight with the integers, 120 bytes. In
    // each group of six the second integer is the column count and the third the row count.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
import struct
W = [0.5, -1.25, 2, 4.75, 0.125, 3]
b = [1, -2, 0.25]
f = struct.pack('<I', 0) + struct.pack('<6i', 5, 2, 3, 1, 1, 1) + struct.pack('<6f', *W) \
    + struct.pack('<6i', 5, 1, 3, 1, 1, 1) + struct.pack('<3f', *b)
d = struct.pack('<6i', 5, 2, 3, 1, 1, 1) + struct.pack('<6d', *W) + struct.pack('<6i', 5, 1, 3, 1, 1, 1) \
    + struct.pack('<3d', *b)
out(list(f), list(d))
)");
    ASSERT_TRUE(r.ok) << r.error;
    QByteArray float_bytes, double_bytes;
    // The bytes come back from Python as numbers from 0 to 255. They go through int because
    // converting a double above 127 straight to a signed char is undefined.
    for (double v : r.rows[0])
        float_bytes.append(static_cast<char>(static_cast<int>(v)));
    for (double v : r.rows[1])
        double_bytes.append(static_cast<char>(static_cast<int>(v)));

    // A trained model writes the float layout's size.
    VRegressMultiLinearLeastSquares written;
    const VArray W(wv, 3, 2), b(bv, 3, 1);
    // Two inputs and three outputs give the same shapes as the sample W and b, so the file size
    // must match whatever the random fit yields.
    ASSERT_TRUE(written.train_regressor(VArray::randn_array(2, 20), VArray::randn_array(3, 20)));
    {
        // The block destroys the file object before the size is read.
        VFile f(vs(dir.file("w.bin")), VFile::WRITE);
        ASSERT_TRUE(written.write(&f));
    }
    EXPECT_EQ(visiontest::file_bytes(dir.file("w.bin")).size(), float_bytes.size());
    // Both layouts read to the same model, and it writes the float bytes
    // back exactly.
    VRegressMultiLinearLeastSquares from_float, from_double;
    // The extra four bytes check that the read stops at the end of the model and leaves the
    // position there, so that other data can follow in the same file.
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("f.bin"), float_bytes + QByteArray("tail")));
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("d.bin"), double_bytes));
    {
        VFile f(vs(dir.file("f.bin")), VFile::READ);
        ASSERT_TRUE(from_float.read(&f));
        EXPECT_EQ(f.inq_pos(), float_bytes.size());
        VFile g(vs(dir.file("d.bin")), VFile::READ);
        ASSERT_TRUE(from_double.read(&g));
    }
    EXPECT_EQ(from_float.inq_W(), W);
    EXPECT_EQ(from_double.inq_W(), W);
    EXPECT_EQ(from_float.inq_b(), b);
    EXPECT_EQ(from_float.inq_no_outputs(), 3u);
    const double xv[] = {0.5, -2};
    // For the first output this is 0.5 * 0.5 + (-2) * (-1.25) + 1 = 3.75.
    const VArray y = from_double.predict(VArray(xv, 2, 1), nullptr);
    for (unsigned int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(y.inq_data_ptr()[k], wv[2 * k] * 0.5 - 2 * wv[2 * k + 1] + bv[k]);
    {
        VFile f(vs(dir.file("again.bin")), VFile::WRITE);
        ASSERT_TRUE(from_double.write(&f));
    }
    // A model read from doubles is still written as floats.
    EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")), float_bytes);

    // Cut short anywhere, or b not fitting W: false and the model kept.
    visiontest::Messages quiet;
    // The cuts fall in each part in turn: 0 and 3 in the marker, 10 in the integers before W, 30
    // and 40 in its values, 60 in the integers before b, and the last one inside b's final float.
    for (int cut : {0, 3, 10, 30, 40, 60, float_bytes.size() - 1}) {
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("cut.bin"), float_bytes.left(cut)));
        VFile f(vs(dir.file("cut.bin")), VFile::READ);
        EXPECT_FALSE(from_float.read(&f)) << cut;
        EXPECT_EQ(from_float.inq_W(), W);
    }
    QByteArray bad = float_bytes;
    // b's integers start at byte 52, after the marker, W's integers and its six floats, and the
    // row count sits 8 bytes further on.
    bad[4 + 24 + 24 + 8] = 2;  // b's rows: 2
    // Dropping one float makes b complete for its two rows. Nothing is cut short any more, so only
    // comparing it with the three rows of W can reject it.
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("bad.bin"), bad.left(bad.size() - 4)));
    VFile f(vs(dir.file("bad.bin")), VFile::READ);
    EXPECT_FALSE(from_float.read(&f));
    EXPECT_EQ(from_float.inq_b(), b);
    // The model takes two inputs, so a column of three gives an empty result.
    EXPECT_TRUE(from_float.predict(VArray(3, 1), nullptr).inq_is_empty());
}

TEST(VRegressMultiLinearLeastSquares, XmlFilesRoundTripThroughBothLoaders)
{
    kytest::ScratchDir dir;
    VSRand(9);
    const VArray X = VArray::randn_array(3, 40);
    const VArray Y = VArray::randn_array(2, 40);
    VRegressMultiLinearLeastSquares r;
    r.set_regularisation_value(0.5);
    r.set_ransac(0, 0.3, 12);
    // The index becomes part of the side file's name, hence ls_4.bin below; regressors saved next
    // to the same XML file can be kept apart that way.
    r.component_index = 4;
    ASSERT_TRUE(r.train_regressor(X, Y));
    const std::string path = dir.file("ls.xml");
    {
        visiontest::Messages m;
        ASSERT_TRUE(r.save(vs(path)));
        EXPECT_TRUE(m.has("Saving regressor"));
    }
    EXPECT_FALSE(visiontest::file_bytes(dir.file("ls_4.bin")).isEmpty());
    VRegressMultiLinearLeastSquares back;
    // This loads into an existing object of the known class, while load_regressor below has to
    // find the class from the file.
    ASSERT_TRUE(back.load(vs(path)));
    EXPECT_EQ(back.inq_W(), r.inq_W());
    EXPECT_EQ(back.inq_b(), r.inq_b());
    EXPECT_EQ(back.inq_regularisation_value(), 0.5);
    EXPECT_EQ(back.inq_ransac_min_no_inliers(), 12);
    EXPECT_EQ(back.inq_ransac_inlier_error(), 0.3);
    const std::shared_ptr<VRegressBase> loaded = VRegressBase::load_regressor(vs(path));
    ASSERT_TRUE(loaded);
    auto ls = std::dynamic_pointer_cast<VRegressMultiLinearLeastSquares>(loaded);
    ASSERT_TRUE(ls);
    EXPECT_EQ(ls->predict(X.inq_col(5), nullptr), r.predict(X.inq_col(5), nullptr));
    // clone carries the settings and the model.
    auto c = std::dynamic_pointer_cast<VRegressMultiLinearLeastSquares>(r.clone());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->inq_regularisation_value(), 0.5);
    EXPECT_EQ(c->predict(X.inq_col(5), nullptr), r.predict(X.inq_col(5), nullptr));

    // An untrained regressor writes an empty parameters element, and its
    // file no longer loads.
    VRegressMultiLinearLeastSquares untrained;
    // Saving without a model succeeds, so a good result from save does not mean that the file can
    // be loaded.
    ASSERT_TRUE(untrained.save(vs(dir.file("empty.xml"))));
    visiontest::Messages m;
    EXPECT_FALSE(back.load(vs(dir.file("empty.xml"))));
    EXPECT_TRUE(m.has("VRegressBase::load - Cannot find classifier parameter field"));
    VXmlDoc doc;
    VXmlNode params(doc, "regressor_params");
    EXPECT_FALSE(back.read_params_from_xml(params));
    EXPECT_TRUE(m.has("VRegressMultiLinearLeastSquare::read_params_from_xml - Cannot read binary filename\n"));
    // Now the source is named but does not exist, which is a different failure from having no name
    // at all.
    params.add_property("src", vs(dir.file("missing.bin")));
    EXPECT_FALSE(back.read_params_from_xml(params));
    // This covers the three failed loads together: the model from the first file is still there.
    EXPECT_EQ(back.inq_W(), r.inq_W());
}

TEST(VRegressMultiLinearLeastSquares, RansacIgnoresOutliersAndTheThreadCount)
{
    VSRand(21);
    // Every fifth sample is raised by 40, which makes 40 outliers in 200. They lift the mean
    // target by 8, so a plain fit would put b near 8, not near 0.
    const unsigned int n = 200;
    const VArray X = VArray::randn_array(2, n);
    VArray Y(1, n);
    for (unsigned int c = 0; c < n; ++c)
        *Y.inq_data_ptr(0, c) = 3 * X.inq_new(0, c) - X.inq_new(1, c) + 0.01 * VRandNormal()
                                 + (c % 5 == 0 ? 40.0 : 0.0);
    VArray models[2][2];
    const int threads[] = {1, 4};
    for (int t = 0; t < 2; ++t) {
        omp_set_num_threads(threads[t]);
        // The generator is seeded again before each training, so both runs start from the same
        // random state and only the thread count differs.
        VSRand(77);
        VRegressMultiLinearLeastSquares r;
        r.set_ransac(30, 0.2, 5);
        visiontest::Messages m;
        ASSERT_TRUE(r.train_regressor(X, Y));
        ASSERT_TRUE(r.inq_trained());
        models[t][0] = r.inq_W();
        models[t][1] = r.inq_b();
        EXPECT_GE(m.count(), 1u);
    }
    // The thread count outlasts this test, so it is set back to the processor count for later
    // ones.
    omp_set_num_threads(omp_get_num_procs());
    // The models have to be equal to the last bit, which holds only if neither the random choices
    // nor the order of summation depends on the threads.
    EXPECT_EQ(models[0][0], models[1][0]);
    EXPECT_EQ(models[0][1], models[1][1]);
    EXPECT_NEAR(models[0][0].inq_data_ptr()[0], 3.0, 0.02);
    EXPECT_NEAR(models[0][0].inq_data_ptr()[1], -1.0, 0.02);
    EXPECT_NEAR(models[0][1].inq_data_ptr()[0], 0.0, 0.02);

    // No more samples than the subset: untrained.
    VRegressMultiLinearLeastSquares small;
    // The subset is 200 and so are the samples, which leaves none outside it to check a model
    // against.
    small.set_ransac(5, 0.2, 200);
    small.train_regressor(X, Y);
    EXPECT_FALSE(small.inq_trained());

    // An inlier error equal to a sample's error counts it out.
    VRegressMultiLinearLeastSquares exact;
    const double xv[] = {0, 1, 2, 3}, yv[] = {0, 1, 2, 4};
    VArray Xe(xv, 1, 4), Ye(yv, 1, 4);
    // The fit gives W = 17 / 14 and b of about -0.071. The errors are then about 0.071, 0.143,
    // 0.357 and 0.429, so the last sample is the worst.
    ASSERT_TRUE(exact.train_regressor(Xe, Ye));
    const VArray P = exact.predict_set(Xe, nullptr);
    // The limit is taken from the model's own prediction, so it equals the last sample's error
    // exactly; a sample is kept only when its error is strictly below the limit.
    const double e3 = std::fabs(P.inq_data_ptr()[3] - 4.0);
    // remove_outliers shrinks the arrays it is given, so it works on copies.
    VArray Xk = Xe, Yk = Ye;
    exact.remove_outliers(Xk, Yk, e3, nullptr);
    EXPECT_LT(Xk.inq_no_cols(), 4u);
    for (unsigned int c = 0; c < Xk.inq_no_cols(); ++c)
        EXPECT_NE(Xk.inq_data_ptr()[c], 3.0);
}

TEST(VRegressMultiLinearLeastSquares, RefusesMismatchedShapes)
{
    visiontest::Messages m;
    VRegressMultiLinearLeastSquares r;
    EXPECT_FALSE(r.train_regressor(VArray(3, 10), VArray(2, 9)));
    EXPECT_FALSE(r.train_regressor_weighted(VArray(3, 10), VArray(2, 10), VArray(1, 4)));
    EXPECT_FALSE(r.inq_trained());
    // No samples have been accepted, so there is nothing to solve.
    EXPECT_FALSE(r.train_incremental_finish());
    EXPECT_TRUE(r.predict(VArray(3, 1), nullptr).inq_is_empty());
    // Five calls were refused, and at least four messages are expected for them.
    EXPECT_GE(m.count(), 4u);
}

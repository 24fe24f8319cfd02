// Nearest-neighbour regressor and classifier: predictions against
// scikit-learn's KNeighborsRegressor on the whitened diabetes set (uniform,
// exponential weights, Manhattan distance), the classifier's classes
// against cv2.ml.KNearest on iris, both side-file layouts, the guards and
// the XML round trips.
#include "HLXVisionLib/Learning/VClassifyNearestNeighbour.h"
#include "HLXVisionLib/Learning/VRegressKNN.h"

#include "HLXVisionLib/InputOutput/VFile.h"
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

// Scratch paths are built as std::string, while the library's file calls take a VString, so every
// path passes through here.
VString vs(const std::string& s)
{
    return VString(s.c_str());
}

// Query points off the training samples: midpoints of neighbouring
// columns, every seventh.
VArray midpoints(const VArray& X)
{
    // The last pair read is columns 7(n-1) and 7(n-1)+1, which this bound keeps inside X: the 150
    // iris samples give n = 21 and a last pair of 140 and 141. X needs at least one column,
    // because the subtraction is unsigned and would wrap at zero.
    const unsigned int n = (X.inq_no_cols() - 1) / 7;
    VArray Q(X.inq_no_rows(), n);
    // An exact midpoint is equally far from both of its columns, which would leave their order to
    // rounding. The shift of 0.01 per row index moves the query off that tie; row 0 gets no shift.
    for (unsigned int j = 0; j < n; ++j)
        for (unsigned int r = 0; r < X.inq_no_rows(); ++r)
            *Q.inq_data_ptr(r, j) = 0.5 * (X.inq_new(r, 7 * j) + X.inq_new(r, 7 * j + 1)) + 0.01 * r;
    return Q;
}

}  // namespace

TEST(VRegressKNN, PredictionsMatchScikitLearnOnWhitenedDiabetes)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    const learningtest::DataSet d = learningtest::diabetes();
    const VArray Q = midpoints(d.X);
    // The sk text is spliced into the Python constructor call, so it has to describe the same
    // weighting and metric as the two fields before it.
    struct Case {
        const char* name;
        bool weighted;
        int metric;
        const char* sk;
    };
    // Metric 2 is checked against scikit-learn's default Euclidean distance and 1 against
    // Manhattan. The weight exp(-D / 0.5) falls to about 0.37 at distance 0.5 and to about 0.14 at
    // distance 1, so a different bandwidth would show clearly in the weighted cases.
    const Case cases[] = {
        {"uniform", false, 2, "weights='uniform'"},
        {"exponential weights", true, 2, "weights=lambda D: np.exp(-D / 0.5)"},
        {"manhattan", false, 1, "weights='uniform', metric='manhattan'"},
        {"manhattan weighted", true, 1, "weights=lambda D: np.exp(-D / 0.5), metric='manhattan'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the weighting and the metric are set. The neighbour count and the bandwidth stay at
        // their defaults, which therefore have to agree with the 3 and the 0.5 written into the
        // Python side; changing a default breaks this test.
        VRegressKNN r;
        r.set_parameter(VRegressKNNParam_weighted, c.weighted ? 1 : 0);
        r.set_parameter(VRegressKNNParam_distance_metric, c.metric);
        ASSERT_TRUE(r.train_regressor(d.X, d.Y));
        // Samples are columns here and rows in scikit-learn, hence the transposes. The queries are
        // whitened with the mean and population deviation of the training set, not with their own,
        // and the targets are standardised too, so the prediction is scaled back before it is
        // compared.
        const arraytest::NumpyResult ref = arraytest::numpy_run(std::string(R"(
from sklearn.neighbors import KNeighborsRegressor
X, y, Q = A[0], A[1].ravel(), A[2]
m, s = X.mean(axis=1), X.std(axis=1)
ym, ys = y.mean(), y.std()
knn = KNeighborsRegressor(n_neighbors=3, )") + c.sk + R"().fit(((X.T - m) / s), (y - ym) / ys)
out(knn.predict((Q.T - m) / s) * ys + ym)
)",
                                                                {d.X, d.Y, Q});
        // A failed Python run has no rows to index, so this has to stop the test before the size
        // check.
        ASSERT_TRUE(ref.ok) << ref.error;
        ASSERT_EQ(ref.rows[0].size(), Q.inq_no_cols());
        for (unsigned int j = 0; j < Q.inq_no_cols(); ++j) {
            // Starting at -1 shows that predict really writes the second value, which is 0 for
            // this regressor.
            double second = -1;
            // The bound is absolute, 3e-7, sized to targets that run into the hundreds.
            EXPECT_NEAR(r.predict(Q.inq_col(j), &second), ref.rows[0][j], 1e-9 * 300) << j;
            EXPECT_EQ(second, 0.0);
        }
    }
}

TEST(VRegressKNN, GuardsAndConstantRows)
{
    // Row 1 is constant, the targets of the three nearest are 1, 2, 6.
    const double xv[] = {0, 1, 2, 10, 11, 3, 3, 3, 3, 3};
    // The arrays are filled row by row: the first five numbers of xv are row 0 and the last five
    // row 1, giving five samples of two values with one target each.
    const double yv[] = {1, 2, 6, 40, 50};
    VRegressKNN r;
    r.set_parameter(VRegressKNNParam_weighted, 0);
    ASSERT_TRUE(r.train_regressor(VArray(xv, 2, 5), VArray(yv, 1, 5)));
    const double q[] = {1.1, 3};
    // In row 0 the query 1.1 lies 1.1, 0.1 and 0.9 from the first three samples and more than 8
    // from the others, so the result is (1 + 2 + 6) / 3 = 3. Row 1 has zero deviation, and
    // whitening it by a plain division would give 0 / 0 and a NaN.
    const double f = r.predict(VArray(q, 2, 1), nullptr);
    EXPECT_TRUE(std::isfinite(f));
    EXPECT_NEAR(f, 3.0, 1e-12);
    visiontest::Messages m;
    // The same two numbers laid out as a row are refused: the shape counts, not just the element
    // count. A refusal returns 0.0, which is also a possible prediction, so the message is what
    // tells the two apart.
    EXPECT_EQ(r.predict(VArray(q, 1, 2), nullptr), 0.0);
    EXPECT_TRUE(m.has("VRegressKNN::predict_one - expected a single column vector\n"));
    EXPECT_EQ(r.predict(VArray(3, 1), nullptr), 0.0);
    EXPECT_TRUE(m.has("VRegressKNN:predict one -- the data is not the correct size or the classifier was not "
                      "learned\n"));
    EXPECT_EQ(VRegressKNN().predict(VArray(q, 2, 1), nullptr), 0.0);
    // k above the sample count averages them all.
    r.set_parameter(VRegressKNNParam_k, 50);
    // The new k takes effect without training again. The divisor is the five samples present, not
    // 50, so the mean is 99 / 5 = 19.8.
    EXPECT_NEAR(r.predict(VArray(q, 2, 1), nullptr), (1 + 2 + 6 + 40 + 50) / 5.0, 1e-12);
    // An unknown parameter number is answered with 1.0 rather than an error.
    EXPECT_EQ(r.inq_parameter(static_cast<VRegressKNNParam>(9)), 1.0);
}

TEST(VRegressKNN, BothSideFileLayoutsReadBack)
{
    kytest::ScratchDir dir;
    const VArray X = VArray::rand_test_array(3, 25, 4.0);
    VArray y(1, 25);
    for (unsigned int i = 0; i < 25; ++i)
        y.inq_data_ptr()[i] = X.inq_new(0, i) * 3 - X.inq_new(2, i);
    VRegressKNN r;
    r.set_parameter(VRegressKNNParam_k, 4);
    ASSERT_TRUE(r.train_regressor(X, y));
    // The side file takes its name from the XML file, so knn.xml puts its arrays in knn.bin, which
    // is opened directly further down.
    const std::string path = dir.file("knn.xml");
    ASSERT_TRUE(r.save(vs(path)));
    // The loader returns the base class; the cast gives null both when loading failed and when the
    // file produced another kind of regressor.
    auto back = std::dynamic_pointer_cast<VRegressKNN>(VRegressBase::load_regressor(vs(path)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->inq_parameter(VRegressKNNParam_k), 4.0);
    // The arrays are stored as floats: the reloaded model predicts within
    // float precision, and a second round trip predicts identically.
    ASSERT_TRUE(back->save(vs(dir.file("again.xml"))));
    auto again = std::dynamic_pointer_cast<VRegressKNN>(VRegressBase::load_regressor(vs(dir.file("again.xml"))));
    ASSERT_TRUE(again);
    const QByteArray side = visiontest::file_bytes(dir.file("knn.bin"));
    // A zero marker comes first, then the dimension 3 in little-endian order. The older layout
    // starts with the dimension itself, so a leading zero tells the two apart.
    EXPECT_EQ(side.left(8), visiontest::bytes({0, 0, 0, 0, 3, 0, 0, 0}));
    // Widening a float to double and narrowing it again loses nothing, so once the arrays have
    // been rounded the second save gives the same bytes.
    EXPECT_EQ(side, visiontest::file_bytes(dir.file("again.bin")));

    // The older layout: the dimension first, the arrays as doubles.
    VArray in, tn, im, id;
    {
        // The inner block destroys both file objects before old.bin is opened again for loading.
        VFile f(vs(dir.file("knn.bin")), VFile::READ);
        unsigned int marker = 0, dim = 0;
        double mean = 0, dev = 0;
        ASSERT_TRUE(f.read(&marker, 4, 1) && f.read(&dim, 4, 1) && f.read(&mean, 8, 1) && f.read(&dev, 8, 1));
        // Nothing in the file names the arrays, so the order of these reads is the layout, and the
        // writes below have to follow the same order.
        ASSERT_TRUE(in.read_as_float(&f) && tn.read_as_float(&f) && im.read_as_float(&f) && id.read_as_float(&f));
        VFile o(vs(dir.file("old.bin")), VFile::WRITE);
        ASSERT_TRUE(o.write(&dim, 4, 1) && o.write(&mean, 8, 1) && o.write(&dev, 8, 1) && o.write(in)
                    && o.write(tn) && o.write(im) && o.write(id));
    }
    VRegressKNN old;
    // Neither layout holds k, so a model filled through load_binary alone needs it set by hand to
    // match the others.
    old.set_parameter(VRegressKNNParam_k, 4);
    ASSERT_TRUE(old.load_binary(vs(dir.file("old.bin"))));
    for (unsigned int i = 0; i < 25; ++i) {
        // Scaling by 1.01 moves the query off the stored sample, so its distance to that sample is
        // not simply zero.
        const VArray x = X.inq_col(i) * 1.01;
        // The three reloaded models share the same float-rounded arrays and have to agree exactly.
        // Only r still holds the unrounded doubles, hence the tolerance in its comparison.
        EXPECT_EQ(again->predict(x, nullptr), back->predict(x, nullptr));
        EXPECT_EQ(old.predict(x, nullptr), back->predict(x, nullptr));
        EXPECT_NEAR(back->predict(x, nullptr), r.predict(x, nullptr), 1e-5);
    }

    // Missing, cut short, arrays that do not fit: false, unchanged.
    visiontest::Messages m;
    EXPECT_FALSE(old.load_binary(vs(dir.file("none.bin"))));
    EXPECT_TRUE(m.has("VRegressKNN::load_binary -- " + dir.file("none.bin") + " does not exist\n"));
    // The header stays intact and only the end is lost, so the load fails after it has already
    // read good data. That is the case where a half-filled model could be left behind.
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("cut.bin"), side.left(side.size() - 9)));
    EXPECT_FALSE(old.load_binary(vs(dir.file("cut.bin"))));
    QByteArray wrong = side;
    // Byte 4 is the low byte of the dimension, so the file now claims 7 while its arrays still
    // have 3 rows.
    wrong[4] = 7;
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("wrong.bin"), wrong));
    EXPECT_FALSE(old.load_binary(vs(dir.file("wrong.bin"))));
    // One comparison after all the failed loads covers them together: any of them that had touched
    // the model would show here.
    EXPECT_EQ(old.predict(X.inq_col(1), nullptr), back->predict(X.inq_col(1), nullptr));
    VXmlDoc doc;
    VXmlNode bare(doc, "regressor_params");
    EXPECT_FALSE(old.read_params_from_xml(bare));
    EXPECT_TRUE(m.has("VRegressKNN::read_params_from_xml - Cannot read binary filename\n"));
}

TEST(VClassifyNearestNeighbour, ClassesMatchOpenCVsKNearestOnIris)
{
    KYTEST_REQUIRE(learningtest::have_sklearn(), "no scikit-learn data");
    const learningtest::DataSet d = learningtest::iris();
    const VArray Q = midpoints(d.X);
    for (int k : {1, 5}) {
        SCOPED_TRACE(k);
        VClassifyNearestNeighbour c;
        c.set_no_k_neighbours(k);
        ASSERT_TRUE(c.train_classifier(d.X, d.Y, 3));
        VArray kv(1, 1);
        // The Python helper takes arrays only, so k travels as a 1 x 1 array and is turned back
        // into an integer in the script.
        kv.inq_data_ptr()[0] = k;
        // OpenCV trains on float32 samples laid out as rows, hence the casts and transposes. The
        // labels go in as floats and come back as floats.
        const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
import cv2
X, y, Q, k = A[0].T.astype(np.float32), A[1].ravel().astype(np.float32), A[2].T.astype(np.float32), int(A[3][0, 0])
m = cv2.ml.KNearest_create()
m.train(X, cv2.ml.ROW_SAMPLE, y)
_, res, _, _ = m.findNearest(Q, k)
out(res)
)",
                                                                {d.X, d.Y, Q, kv});
        ASSERT_TRUE(ref.ok) << ref.error;
        ASSERT_EQ(ref.rows[0].size(), Q.inq_no_cols());
        for (unsigned int j = 0; j < Q.inq_no_cols(); ++j) {
            // The result has one element per class, 1 for the winner and 0 for the rest. Checking
            // the winner's element and the sum together rules out a second class being marked as
            // well.
            const VArray p = c.classify_one(Q.inq_col(j));
            ASSERT_EQ(p.inq_no_elements(), 3u);
            const int expected = static_cast<int>(ref.rows[0][j]);
            EXPECT_EQ(c.closest_class(Q.inq_col(j)), expected) << j;
            EXPECT_EQ(p.inq_data_ptr()[expected], 1.0);
            EXPECT_EQ(p.inq_sum_all(), 1.0);
        }
    }
}

TEST(VClassifyNearestNeighbour, LimitsGuardsAndFiles)
{
    kytest::ScratchDir dir;
    visiontest::Messages m;
    VClassifyNearestNeighbour c;
    c.set_no_k_neighbours(40);
    EXPECT_EQ(c.inq_no_k_neighbours(), 32);
    EXPECT_TRUE(m.has("VClassifyNearestNeighbour::set_no_k_neighbors - maximum allowed number of neighbors is 32. "
                      "Using 32.\n"));
    // The count goes back to 1 so that the single nearest sample decides the class below.
    c.set_no_k_neighbours(1);
    const double xv[] = {0, 0.2, 5, 5.3, 10, 10.1, 0, 0.1, 0, 0.3, 0, 0.2};
    const double lv[] = {0, 0, 1, 1, 2, 2};
    const VArray X(xv, 2, 6), L(lv, 1, 6);
    ASSERT_TRUE(c.train_classifier(X, L, 3));
    const double q[] = {5.1, 0.2};
    // The query (5.1, 0.2) is about 0.224 from both (5, 0) and (5.3, 0.3). Both carry class 1, so
    // the tie cannot change the answer.
    EXPECT_EQ(c.closest_class(VArray(q, 2, 1)), 1);
    EXPECT_TRUE(c.classify_one(VArray(q, 1, 2)).inq_is_empty());
    EXPECT_TRUE(m.has("VClassifyNearestNeighbour::classify_one -- expects input variable data to be a column "
                      "vector\n"));
    // The two calls signal refusal differently: classify_one returns an empty array, closest_class
    // returns -1.
    EXPECT_EQ(c.closest_class(VArray(q, 1, 2)), -1);
    EXPECT_TRUE(m.has("VClassifyNearestNeighbour::closest_class -- expects input variable data to be a column "
                      "vector\n"));
    EXPECT_TRUE(c.classify_one(VArray(3, 1)).inq_is_empty());
    EXPECT_TRUE(VClassifyNearestNeighbour().classify_one(VArray(q, 2, 1)).inq_is_empty());
    // With three classes the labels run from 0 to 2, so the 3 is out of range. The model written
    // below is still the one trained earlier, so the refused call must not disturb it.
    const double bad[] = {0, 0, 1, 1, 3, 2};
    EXPECT_FALSE(c.train_classifier(X, VArray(bad, 1, 6), 3));
    EXPECT_THROW(c.clone(), std::exception);

    // The component element round trip through the OpenCV model file.
    VXmlDoc doc;
    // The XML path is passed in because the model goes to a file named after it: nn.xml gives
    // nn_knn.bin.
    VXmlNode element = c.write_component_to_xml(doc, vs(dir.file("nn.xml")));
    doc.set_root(element);
    ASSERT_TRUE(doc.save(vs(dir.file("nn.xml"))));
    EXPECT_FALSE(visiontest::file_bytes(dir.file("nn_knn.bin")).isEmpty());
    VXmlDoc read;
    ASSERT_TRUE(read.load(vs(dir.file("nn.xml"))));
    // The configuration element comes first and the parameters second. The parameters only refer
    // to the model file, so rewriting nn_knn.bin below changes what this same element loads.
    const VXmlNode params = read.inq_root().inq_first_child().inq_next_sibling();
    EXPECT_EQ(params.inq_name().to_std_string(), "VClassifyNearestNeighbour_params");
    VClassifyNearestNeighbour back;
    ASSERT_TRUE(back.read_config_from_xml(read.inq_root().inq_first_child()));
    ASSERT_TRUE(back.read_params_from_xml(params));
    for (unsigned int i = 0; i < 6; ++i)
        EXPECT_EQ(back.closest_class(X.inq_col(i)), c.closest_class(X.inq_col(i)));
    EXPECT_EQ(back.inq_n_labels(), 3u);

    // A hostile model file: false, the model unchanged.
    const QByteArray written = visiontest::file_bytes(dir.file("nn_knn.bin"));
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("nn_knn.bin"), QByteArray("%YAML:1.0\nopencv_ml_knn:\n  x: [")));
    EXPECT_FALSE(back.read_params_from_xml(params));
    EXPECT_EQ(back.closest_class(VArray(q, 2, 1)), 1);

    // Matrices whose stored size is not what their data holds. OpenCV
    // allocates by the size before it reads (a size that is no number counts
    // as the largest int, 16 GB here): each is refused with its cause named
    // and the model kept.
    const std::string samples_head = "rows: 6\n      cols: 2\n      dt: f";
    const std::string responses_head = "rows: 6\n      cols: 1\n      dt: f";
    // The replacements below rely on the exact spacing of OpenCV's YAML output. Without these
    // checks a change in that format would surface as an exception from replace, not as a clear
    // failure.
    ASSERT_NE(written.toStdString().find(samples_head), std::string::npos) << written.toStdString();
    ASSERT_NE(written.toStdString().find(responses_head), std::string::npos);
    // Each entry defeats a different simple check. Six rows of two need 12 numbers: 7 x 2 asks for
    // 14, while -6 times -2 is again 12, so comparing the product alone would accept it. The dt: d
    // entry keeps the size and changes only the element type.
    const struct {
        std::string from, to;
    } damaged[] = {
        {samples_head, "rows: j 6\n      cols: 2\n      dt: f"},
        {samples_head, "rows: 300000000\n      cols: 2000000\n      dt: f"},
        {samples_head, "rows: 7\n      cols: 2\n      dt: f"},
        {samples_head, "rows: -6\n      cols: -2\n      dt: f"},
        {samples_head, "rows: 6\n      cols: 2\n      dt: d"},
        {samples_head, "rows: 6.5\n      cols: 2\n      dt: f"},
        {responses_head, "rows: 6\n      cols: x\n      dt: f"},
        {responses_head, "rows: 3\n      cols: 1\n      dt: f"},
    };
    // Counting one particular wording, and expecting exactly one more per load, shows that the
    // refusal came from the size check and not from some later failure.
    const auto refusals = [&m] {
        int n = 0;
        for (const std::string& t : m.texts())
            n += t.find("(its samples or responses do not hold the numbers their size gives)") != std::string::npos;
        return n;
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.to);
        // Each case starts from the good text, so damage does not add up from one to the next.
        std::string text = written.toStdString();
        text.replace(text.find(d.from), d.from.size(), d.to);
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("nn_knn.bin"), QByteArray::fromStdString(text)));
        const int before = refusals();
        EXPECT_FALSE(back.read_params_from_xml(params));
        EXPECT_EQ(refusals(), before + 1);
        EXPECT_EQ(back.closest_class(VArray(q, 2, 1)), 1);
    }

    // Text OpenCV's YAML parser fails on with a standard library exception
    // rather than its own (a key that starts with its colon; the exception
    // escaped and ended the program): refused with a warning naming the
    // file, the model kept.
    const std::string cols_key = "cols: 2";
    ASSERT_NE(written.toStdString().find(cols_key), std::string::npos);
    for (const std::string& to : {std::string(":ols: 2"), std::string(": 2")}) {
        SCOPED_TRACE(to);
        std::string text = written.toStdString();
        // The first replacement only swaps the key's first letter for a colon; the second removes
        // the key's name altogether.
        text.replace(text.find(cols_key), cols_key.size(), to);
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("nn_knn.bin"), QByteArray::fromStdString(text)));
        const std::size_t before = m.texts().size();
        EXPECT_FALSE(back.read_params_from_xml(params));
        // A message must have been added by this load, or the last one inspected below would
        // belong to an earlier case.
        ASSERT_GT(m.texts().size(), before);
        EXPECT_NE(m.texts().back().find("could not read the model file " + dir.file("nn_knn.bin")), std::string::npos)
            << m.texts().back();
        EXPECT_EQ(back.closest_class(VArray(q, 2, 1)), 1);
    }
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("nn_knn.bin"), written));
    // After all the refusals the same object still loads the restored file.
    EXPECT_TRUE(back.read_params_from_xml(params));
}

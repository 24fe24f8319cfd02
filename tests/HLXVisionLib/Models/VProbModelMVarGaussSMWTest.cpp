/*
 * Tests a Gaussian described by factors, with covariance diag(1/a) + W^T diag(1/d) W, where a has
 * D elements and d has K. Its answers are compared with a case worked by hand and with scipy on
 * the full matrix. The model also holds an inner inverse, a log determinant and B, which follow
 * from a, W and d but not from the mean, so the tests check when these are recomputed, kept or
 * read back from a file. The rest covers shapes that disagree and files cut short, where queries
 * must answer with fixed refusal values.
 */
#include "HLXVisionLib/Models/VProbModelMVarGaussSMW.h"

#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Fills the array in storage order. The loop runs over v, so v must not hold more than rows * cols
// values.
VArray filled(unsigned int rows, unsigned int cols, const std::vector<double>& v)
{
    VArray x(rows, cols);
    for (size_t i = 0; i < v.size(); ++i)
        x.inq_data_ptr()[i] = v[i];
    return x;
}

// Shapes for D dimensions and K factors: mean and a are D x 1, W is K x D and d is K x 1. Both a
// and d act as inverse variances.
struct Params {
    VArray mean, a, W, d;
};

// Drawing a and d from 0.3 to 3 keeps them positive, so their inverses stay between about 0.33 and
// 3.33 and the covariance is positive definite. All draws share one generator, so their order is
// part of what a seed means.
Params random_params(unsigned int D, unsigned int K, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    std::uniform_real_distribution<double> u(0.3, 3.0);
    Params p{VArray(D, 1), VArray(D, 1), VArray(K, D), VArray(K, 1)};
    for (unsigned int i = 0; i < D; ++i) {
        p.mean.inq_data_ptr()[i] = 2.0 * g(gen);
        p.a.inq_data_ptr()[i] = u(gen);
    }
    for (unsigned int i = 0; i < K * D; ++i)
        p.W.inq_data_ptr()[i] = g(gen);
    for (unsigned int k = 0; k < K; ++k)
        p.d.inq_data_ptr()[k] = u(gen);
    return p;
}

// rows x cols x 1 x n: the shape of a matrix in its first three extents.
VArray fourth_extent(unsigned int rows, unsigned int cols, unsigned int n)
{
    // An array of 4 x 3 x 1 x 2 holds 24 elements although its first three extents suggest 12;
    // with n = 0 it holds none while those extents still look right.
    VArray x(rows * cols * n, 1);
    x.reshape(rows, cols, 1, n, 1);
    return x;
}

// Compares in storage order; after a difference in size, which counts as a failure, only the
// common length is compared.
double max_abs_diff(const VArray& a, const std::vector<double>& b)
{
    EXPECT_EQ(a.inq_no_elements(), b.size());
    double m = 0.0;
    for (size_t i = 0; i < b.size() && i < a.inq_no_elements(); ++i)
        m = std::max(m, std::fabs(a.inq_data_ptr()[i] - b[i]));
    return m;
}

}  // namespace

TEST(VProbModelMVarGaussSMWTest, SmallCaseInClosedForm)
{
    const VProbModelMVarGaussSMW g(VArray(2, 1), filled(2, 1, {1, 1}), filled(1, 2, {1, 1}), filled(1, 1, {1}));
    EXPECT_TRUE(g.inq_covariance() == filled(2, 2, {2, 1, 1, 2}));
    EXPECT_TRUE(g.inq_information().inq_is_close(filled(2, 2, {2 / 3., -1 / 3., -1 / 3., 2 / 3.}), 1e-15));
    EXPECT_NEAR(g.inq_log_det(), std::log(3.0), 1e-15);
    // At the mean the quadratic term vanishes, leaving -D/2 log(2 pi) - 1/2 log 3 with D = 2.
    EXPECT_NEAR(g.inq_one_log_prob(VArray(2, 1)), -std::log(2 * M_PI) - 0.5 * std::log(3.0), 1e-15);
    EXPECT_EQ(g.inq_covariance(1, 0), 1.0);
    EXPECT_EQ(g.inq_covariance(1, 1), 2.0);
    Messages m;
    // Row 2 is out of range for two dimensions; the answer is 0 with one message.
    EXPECT_EQ(g.inq_covariance(2, 0), 0.0);
    EXPECT_EQ(m.count(), 1u);
}

// Densities, covariance, information and log determinant against scipy's
// multivariate_normal and numpy on the full covariance.
TEST(VProbModelMVarGaussSMWTest, MatchesTheFullCovarianceInScipy)
{
    for (const auto& size : {std::make_pair(5u, 1u), std::make_pair(8u, 3u), std::make_pair(20u, 6u)}) {
        SCOPED_TRACE(size.first);
        const unsigned int D = size.first, K = size.second;
        const Params p = random_params(D, K, D + K);
        const VProbModelMVarGaussSMW g(p.mean, p.a, p.W, p.d);
        std::mt19937 gen(3);
        std::normal_distribution<double> n(0.0, 2.0);
        // The model takes one data point per column, while scipy expects one per row, hence X.T in
        // the script.
        VArray X(D, 30);
        for (unsigned int i = 0; i < D * 30; ++i)
            X.inq_data_ptr()[i] = n(gen);
        const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import multivariate_normal
m, a, W, d, X = A[0].ravel(), A[1].ravel(), A[2], A[3].ravel(), A[4]
C = np.diag(1 / a) + W.T @ np.diag(1 / d) @ W
l = multivariate_normal(m, C).logpdf(X.T)
out(C, np.linalg.inv(C), [np.linalg.slogdet(C)[1]], l, [l.sum()])
)",
                                                                {p.mean, p.a, p.W, p.d, X});
        ASSERT_TRUE(ref.ok) << ref.error;
        EXPECT_LT(max_abs_diff(g.inq_covariance(), ref.rows[0]), 1e-12);
        EXPECT_LT(max_abs_diff(g.inq_information(), ref.rows[1]), 1e-9);
        EXPECT_NEAR(g.inq_log_det(), ref.rows[2][0], 1e-9);
        EXPECT_LT(max_abs_diff(g.inq_log_prob(X), ref.rows[3]), 1e-9);
        // Column 4 alone must give element 4 of the batch result.
        EXPECT_NEAR(g.inq_one_log_prob(X.inq_col(4)), ref.rows[3][4], 1e-9);
        // The tolerance is relative because the total sums 30 log densities. An array with no
        // columns is still valid data, and its empty sum is 0.
        EXPECT_NEAR(g.inq_total_log_prob(X), ref.rows[4][0], 1e-9 * std::fabs(ref.rows[4][0]));
        EXPECT_EQ(g.inq_total_log_prob(VArray(D, 0)), 0.0);
    }
}

// The density depends on x - mu alone; set_mean keeps the derived members
// and set_covariance recomputes them.
TEST(VProbModelMVarGaussSMWTest, MeanAndCovarianceReplacements)
{
    const Params p = random_params(6, 2, 7);
    VProbModelMVarGaussSMW g(p.mean, p.a, p.W, p.d);
    const VArray x = p.mean + 0.7;
    const double l = g.inq_one_log_prob(x);
    const VArray Minv = g.inq_inner_inverse(), B = g.inq_B();
    const double ld = g.inq_log_det();
    ASSERT_TRUE(g.set_mean(p.mean * 3.0));
    EXPECT_TRUE(g.inq_inner_inverse() == Minv);
    EXPECT_TRUE(g.inq_B() == B);
    EXPECT_EQ(g.inq_log_det(), ld);
    // The same offset of 0.7 from a mean three times as large gives the same density; the
    // tolerance allows for rounding in the subtraction.
    EXPECT_NEAR(g.inq_one_log_prob(p.mean * 3.0 + 0.7), l, 1e-12);

    const Params q = random_params(6, 2, 8);
    ASSERT_TRUE(g.set_covariance(q.a, q.W, q.d));
    // A model built afresh from the same parameters must match exactly, so nothing derived from
    // the old a, W or d may survive set_covariance.
    const VProbModelMVarGaussSMW h(p.mean * 3.0, q.a, q.W, q.d);
    EXPECT_TRUE(g.inq_inner_inverse() == h.inq_inner_inverse());
    EXPECT_TRUE(g.inq_B() == h.inq_B());
    EXPECT_EQ(g.inq_log_det(), h.inq_log_det());
    // Makes sure the new parameters really change the log determinant; otherwise the comparisons
    // above would prove little.
    EXPECT_NE(g.inq_log_det(), ld);
}

// Parameters of shapes that disagree are refused; a mean of another
// dimension set alone leaves a model whose queries warn.
TEST(VProbModelMVarGaussSMWTest, ShapesAreChecked)
{
    const Params p = random_params(4, 2, 1);
    VProbModelMVarGaussSMW g(p.mean, p.a, p.W, p.d);
    const VArray W_before = g.inq_W();
    struct Case {
        const char* name;
        VArray mean, a, W, d;
    };
    // Each case spoils the agreement of shapes in its own way. The row mean has the right number
    // of elements but the wrong orientation, and a model without factors is refused too.
    const Case cases[] = {
        {"mean of five", VArray(5, 1), p.a, p.W, p.d},
        {"mean a row", p.mean.inq_transpose(), p.a, p.W, p.d},
        {"a of three", p.mean, VArray(3, 1), p.W, p.d},
        {"W transposed", p.mean, p.a, p.W.inq_transpose(), p.d},
        {"d of three", p.mean, p.a, p.W, VArray(3, 1)},
        {"no factors", p.mean, p.a, VArray(), VArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Messages m;
        EXPECT_FALSE(g.set(c.mean, c.a, c.W, c.d));
        EXPECT_TRUE(m.has("VProbModelMVarGaussSMW::set -- the mean and a must be D x 1, W K x D and d K x 1\n"));
        // A refused set leaves the stored parameters as they were.
        EXPECT_TRUE(g.inq_W() == W_before);
    }
    {
        Messages m;
        EXPECT_FALSE(g.set_covariance(VArray(3, 1), p.W, p.d));
        EXPECT_TRUE(m.has("VProbModelMVarGaussSMW::set_covariance -- a must be D x 1, W K x D and d K x 1\n"));
        EXPECT_FALSE(g.set_mean(VArray(2, 2)));
        EXPECT_TRUE(m.has("VProbModelMVarGaussSMW::set_mean -- the mean must be a column vector\n"));
    }
    Messages m;
    // -1e30 stands in for a log density that cannot be computed.
    EXPECT_EQ(g.inq_one_log_prob(VArray(5, 1)), -1e30);
    EXPECT_TRUE(m.has("VProbModelMVarGaussSMW::inq_one_log_prob -- the data do not have the dimension of the model\n"));
    EXPECT_TRUE(g.inq_log_prob(VArray(3, 4)).inq_is_empty());
    // The first extent matches the four dimensions, yet data with a fourth extent are refused.
    EXPECT_TRUE(g.inq_log_prob(fourth_extent(4, 3, 2)).inq_is_empty());
    ASSERT_TRUE(g.set_mean(VArray(5, 1)));
    // The data now fit the new mean of five, but a and W still have four dimensions, so the
    // message blames the model and not the data.
    EXPECT_EQ(g.inq_one_log_prob(VArray(5, 1)), -1e30);
    EXPECT_TRUE(
        m.has("VProbModelMVarGaussSMW::inq_one_log_prob -- the model's parameters do not have matching shapes\n"));
    EXPECT_TRUE(g.inq_information().inq_is_empty());

    // A default model has a log determinant of 0 and an empty covariance, but density queries are
    // refused.
    const VProbModelMVarGaussSMW empty;
    EXPECT_EQ(empty.inq_log_det(), 0.0);
    EXPECT_TRUE(empty.inq_covariance().inq_is_empty());
    EXPECT_EQ(empty.inq_total_log_prob(VArray(1, 1)), -1e30);
}

// The seven members come back as stored, without recomputation; a file cut
// anywhere reads back false; arrays of disagreeing shapes leave no model.
TEST(VProbModelMVarGaussSMWTest, FileRoundTripTruncationAndShapes)
{
    const Params p = random_params(5, 2, 4);
    const VProbModelMVarGaussSMW g(p.mean, p.a, p.W, p.d);
    kytest::ScratchDir dir;
    const VString path(dir.file("smw.bin").c_str());
    // A stored log determinant that recompute would not give.
    {
        // The record's order is mean, a, W, d, inner inverse, log determinant, B. The braces end
        // each VFile before the next one opens the same path.
        VFile f(path, VFile::WRITE);
        ASSERT_TRUE(f.write(p.mean) && f.write(p.a) && f.write(p.W) && f.write(p.d) &&
                    f.write(g.inq_inner_inverse()) && f.write(7.25) && f.write(g.inq_B()));
    }
    {
        VFile f(path, VFile::READ);
        VProbModelMVarGaussSMW back;
        ASSERT_TRUE(back.read(f));
        EXPECT_EQ(back.inq_log_det(), 7.25);
        EXPECT_TRUE(back.inq_inner_inverse() == g.inq_inner_inverse());
    }
    {
        VFile f(path, VFile::WRITE);
        ASSERT_TRUE(g.write(f));
        // The second record follows directly on the first, so reading both also checks that a read
        // stops exactly where its record ends.
        ASSERT_TRUE(f.write(g));  // the file layer's overload: the same record
    }
    {
        VFile f(path, VFile::READ);
        VProbModelMVarGaussSMW back, again;
        ASSERT_TRUE(back.read(f));
        ASSERT_TRUE(f.read(&again));
        for (const VProbModelMVarGaussSMW* b : {&back, &again}) {
            EXPECT_TRUE(b->inq_mean() == g.inq_mean());
            EXPECT_TRUE(b->inq_a() == g.inq_a());
            EXPECT_TRUE(b->inq_W() == g.inq_W());
            EXPECT_TRUE(b->inq_d() == g.inq_d());
            EXPECT_TRUE(b->inq_inner_inverse() == g.inq_inner_inverse());
            EXPECT_EQ(b->inq_log_det(), g.inq_log_det());
            EXPECT_TRUE(b->inq_B() == g.inq_B());
        }
    }

    {
        VFile f(path, VFile::WRITE);
        ASSERT_TRUE(g.write(f));
    }
    const QByteArray bytes = visiontest::file_bytes(dir.file("smw.bin"));
    const QString cut_path = QString::fromStdString(dir.file("cut.bin"));
    // Starts from an empty file and stays below the full size, so the record is incomplete in
    // every pass.
    for (int cut = 0; cut < bytes.size(); cut += 5) {
        SCOPED_TRACE(cut);
        QFile qf(cut_path);
        ASSERT_TRUE(qf.open(QIODevice::WriteOnly));
        qf.write(bytes.left(cut));
        qf.close();
        VFile f(VString(dir.file("cut.bin").c_str()), VFile::READ);
        VProbModelMVarGaussSMW back;
        Messages m;
        EXPECT_FALSE(back.read(f));
        EXPECT_EQ(back.inq_one_log_prob(p.mean), -1e30);
        // Even when the cut lies beyond the mean, a model that started empty must not keep a mean
        // from the partial read.
        EXPECT_TRUE(back.inq_mean().inq_is_empty());
    }
    // A cut inside the log determinant leaves B unread: a model that held
    // the same shapes keeps them, yet the failure is reported.
    {
        {
            VFile f(VString(dir.file("b.bin").c_str()), VFile::WRITE);
            ASSERT_TRUE(f.write(g.inq_B()));
        }
        // B is written alone to learn how many bytes it takes. It closes the record, so dropping
        // those bytes and three more cuts into the log determinant just before it.
        const int b_size = visiontest::file_bytes(dir.file("b.bin")).size();
        QFile qf(cut_path);
        ASSERT_TRUE(qf.open(QIODevice::WriteOnly));
        qf.write(bytes.left(bytes.size() - b_size - 3));
        qf.close();
        VFile f(VString(dir.file("cut.bin").c_str()), VFile::READ);
        // Starting from a copy of g means that the arrays read before the cut equal those already
        // held, and B stays from the copy.
        VProbModelMVarGaussSMW back = g;
        Messages m;
        EXPECT_FALSE(back.read(f));
        EXPECT_TRUE(back.inq_B() == g.inq_B());
        EXPECT_NEAR(back.inq_one_log_prob(p.mean), g.inq_one_log_prob(p.mean), 1e-12);
    }

    const VArray Minv = g.inq_inner_inverse(), B = g.inq_B();
    struct Case {
        const char* name;
        std::vector<VArray> arrays;  // mean, a, W, d, M^-1, B
    };
    // Each case replaces a single array and leaves the others valid. The last three keep B at 5 x
    // 2 in its first two extents, so checking rows and columns alone would let them pass.
    const Case cases[] = {
        {"mean of six", {VArray(6, 1), p.a, p.W, p.d, Minv, B}},
        {"a of four", {p.mean, VArray(4, 1), p.W, p.d, Minv, B}},
        {"W of three factors", {p.mean, p.a, VArray(3, 5), p.d, Minv, B}},
        {"d of one", {p.mean, p.a, p.W, VArray(1, 1), Minv, B}},
        {"inner inverse 3 x 3", {p.mean, p.a, p.W, p.d, VArray(3, 3), B}},
        {"B transposed", {p.mean, p.a, p.W, p.d, Minv, B.inq_transpose()}},
        {"B layered", {p.mean, p.a, p.W, p.d, Minv, VArray::zeros_array(5, 2, 2)}},
        {"B of a fourth extent", {p.mean, p.a, p.W, p.d, Minv, fourth_extent(5, 2, 2)}},
        {"B of a fourth extent 0", {p.mean, p.a, p.W, p.d, Minv, fourth_extent(5, 2, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            VFile f(path, VFile::WRITE);
            // The log determinant goes between the fifth and sixth arrays. It has no shape, so an
            // arbitrary 1.0 serves.
            ASSERT_TRUE(f.write(c.arrays[0]) && f.write(c.arrays[1]) && f.write(c.arrays[2]) &&
                        f.write(c.arrays[3]) && f.write(c.arrays[4]) && f.write(1.0) && f.write(c.arrays[5]));
        }
        VFile f(path, VFile::READ);
        // The target starts as a complete model, so an empty W afterwards shows that the failed
        // read cleared it.
        VProbModelMVarGaussSMW back = g;
        Messages m;
        EXPECT_FALSE(back.read(f));
        EXPECT_TRUE(m.has("VProbModelMVarGaussSMW::read -- the arrays read do not have matching shapes\n"));
        EXPECT_TRUE(back.inq_W().inq_is_empty());
        // Data of 5 x 3 would have suited g, so the refusal comes from the emptied model.
        EXPECT_EQ(back.inq_total_log_prob(VArray(5, 3)), -1e30);
        EXPECT_TRUE(back.inq_information().inq_is_empty());
    }
}

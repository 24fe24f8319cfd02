/*
 * Exercises the matrix side of VArray: products, inverses, Cholesky factors, means and variances,
 * transposition, rounding, and operations that apply one vector entry to each row. Larger random
 * cases are compared with Eigen through a view on the array's own buffer, and small ones with
 * results worked out by hand. Refusals are checked twice, by the returned value and by the text
 * that a Messages object picks up, so that object has to exist before the call under test runs.
 */
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace HLXVisionLib;
using arraytest::IntArray;
using arraytest::make;
using arraytest::values;

namespace {

using RowMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Fills one layer with values from [-1, 1). The caller owns the generator, and its state carries
// over from call to call, so the order of calls decides which matrix each test size gets.
VArray random_matrix(unsigned int r, unsigned int c, std::mt19937* gen)
{
    std::uniform_real_distribution<double> u(-1, 1);
    VArray a;
    a.create(r, c, 1);
    for (unsigned int i = 0; i < r * c; ++i)
        a.inq_data_ptr()[i] = u(*gen);
    return a;
}

// Wraps the array's buffer without copying, which works because both sides store rows one after
// another. The array must outlive the returned map and must not be resized while the map is in
// use.
Eigen::Map<const RowMat> as_eigen(const VArray& a)
{
    return Eigen::Map<const RowMat>(a.inq_data_ptr(), a.inq_no_rows(), a.inq_no_cols());
}

// Returns the largest absolute element difference. EXPECT_EQ does not stop the function, so a
// shape mismatch leaves explicitly with 1e300, which fails the callers' limits and keeps Eigen
// from subtracting matrices of different sizes.
double max_diff(const VArray& a, const RowMat& m)
{
    EXPECT_EQ(a.inq_no_rows(), static_cast<unsigned int>(m.rows()));
    EXPECT_EQ(a.inq_no_cols(), static_cast<unsigned int>(m.cols()));
    if (a.inq_no_rows() != m.rows() || a.inq_no_cols() != m.cols())
        return 1e300;
    return (as_eigen(a) - m).cwiseAbs().maxCoeff();
}

}  // namespace

TEST(VArrayMatrixEigen, ProductsInversesAndCholesky)
{
    std::mt19937 gen(7);
    for (unsigned int n : {1u, 2u, 3u, 4u, 17u, 64u, 200u}) {
        SCOPED_TRACE(n);
        // The operands are not square, so a mix-up of rows and columns would show in the product's
        // shape or values.
        const VArray a = random_matrix(n, n + 3, &gen), b = random_matrix(n + 3, n, &gen);
        const VArray p = a * b;
        EXPECT_LT(max_diff(p, as_eigen(a) * as_eigen(b)), 1e-10);

        // Well-conditioned: diagonally dominant.
        VArray s = random_matrix(n, n, &gen) + VArray::eye_array(n) * (2.0 * n);
        // Each diagonal entry of s is at least 2n - 1, while the others in its row add up to at
        // most n - 1 in magnitude, so an inverse exists. Assigning to a RowMat evaluates it here,
        // independently of the in-place inversion that follows.
        const RowMat expect_inv = as_eigen(s).inverse();
        VArray inv = s;
        EXPECT_TRUE(inv.invert());
        EXPECT_LT(max_diff(inv, expect_inv), 1e-10);

        VArray spd = s;
        VArray st = s;
        st.transpose();
        // An invertible matrix times its own transpose is symmetric and positive definite, which
        // is what a Cholesky factor requires.
        spd = s * st;
        if (n == 1)
            continue;
        const RowMat expect_l = Eigen::LLT<RowMat>(as_eigen(spd)).matrixL();
        // The entries of spd grow roughly with n squared, so the tolerance does too: 4e-6 at n =
        // 200. The expected factor has zeros above the diagonal, so inq_cholesky must deliver them
        // as well.
        EXPECT_LT(max_diff(spd.inq_cholesky(), expect_l), 1e-10 * n * n);
    }
}

TEST(VArrayMatrixInvert, SmallCasesAndRefusals)
{
    VArray one = make(1, 1, {4});
    EXPECT_TRUE(one.invert());
    EXPECT_EQ(one.inq_data_ptr()[0], 0.25);
    VArray d = make(2, 2, {2, 0, 0, 4});
    EXPECT_TRUE(d.invert());
    EXPECT_EQ(values(d), (std::vector<double>{0.5, 0, 0, 0.25}));
    // The determinant is 1*4 - 2*2 = 0, yet invert() still returns true. The result tells a caller
    // that the shape was accepted, not that the values are finite.
    VArray singular = make(2, 2, {1, 2, 2, 4});
    EXPECT_TRUE(singular.invert());
    EXPECT_FALSE(std::isfinite(singular.inq_data_ptr()[0]));

    visiontest::Messages m;
    // A 1 by 3 row is turned down for its dimensions, a 3 by 2 matrix for not being square, while
    // the 1 by 1 array above inverts normally.
    VArray row = make(1, 3, {1, 2, 3});
    EXPECT_FALSE(row.invert());
    EXPECT_TRUE(m.has("VArrayMatrixBase::inverse - can only invert matrices of two dimensions\n"));
    VArray rect(3, 2);
    EXPECT_FALSE(rect.invert());
    EXPECT_TRUE(m.has("VArrayMatrixBase::inverse - matrix must be square\n"));
    VArray cube(2, 2, 2u);
    EXPECT_FALSE(cube.invert_sym_def());
    EXPECT_TRUE(m.has("VArrayMatrixBase::inverse_sym_def - can only invert matrices of two dimensions\n"));
    EXPECT_FALSE(rect.invert_sym_def());
    EXPECT_TRUE(m.has("VArrayMatrixBase::inverse_sym_def - matrix must be square\n"));

    // This matrix is not symmetric (its determinant is 25). invert_sym_def must still agree with
    // the general inverse, and multiplying back must give the identity.
    VArray ns = make(3, 3, {1, 2, 0, 0, 1, 3, 4, 0, 1});
    VArray gen = ns;
    EXPECT_TRUE(ns.invert_sym_def());
    gen.invert();
    EXPECT_TRUE(ns.inq_is_close(gen, 1e-15));
    EXPECT_TRUE((ns * make(3, 3, {1, 2, 0, 0, 1, 3, 4, 0, 1})).inq_is_close(VArray::eye_array(3), 1e-14));
}

TEST(VArrayMatrixStats, MeansAndVariances)
{
    const VArray a = make(3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // Dimension 0 averages down the rows, e.g. (1 + 5 + 9) / 3 = 5, and dimension 1 along them,
    // e.g. (1 + 2 + 3 + 4) / 4 = 2.5.
    const VArray m0 = a.inq_mean(0);
    EXPECT_EQ(m0.inq_no_rows(), 1u);
    EXPECT_EQ(values(m0), (std::vector<double>{5, 6, 7, 8}));
    const VArray m1 = a.inq_mean(1);
    EXPECT_EQ(m1.inq_no_cols(), 1u);
    EXPECT_EQ(values(m1), (std::vector<double>{2.5, 6.5, 10.5}));
    // With a single layer, averaging over the layers gives the values back.
    EXPECT_EQ(values(a.inq_mean(2)), values(a));
    VArray keep = make(1, 1, {9});
    // Dimension 3 does not exist, and the target keeps its old content.
    keep.set_data_mean(a, 3);
    EXPECT_EQ(values(keep), (std::vector<double>{9}));

    VArray var;
    // The divisor is the number of elements, not one less: the squared deviations from 2.5 sum to
    // 5, and 5 / 4 = 1.25.
    var.set_data_var(make(1, 4, {1, 2, 3, 4}), 1);
    EXPECT_EQ(values(var), (std::vector<double>{1.25}));
    VArray sd;
    sd.set_data_std(make(4, 1, {1, 2, 3, 4}), 0);
    EXPECT_EQ(values(sd), (std::vector<double>{std::sqrt(1.25)}));
    // The first layer is {1, 10} and the second {3, 30}. Across layers the means are 2 and 20,
    // which gives the variances 1 and 100.
    const VArray layers = make(1, 2, {1, 10, 3, 30}, 2);
    VArray lv;
    lv.set_data_var(layers, 2);
    EXPECT_EQ(values(lv), (std::vector<double>{1, 100}));

}

TEST(VArrayMatrixOps, TransposeRoundingAndSigmoid)
{
    VArray row = make(1, 5, {1, 2, 3, 4, 5});
    // Transposing a vector changes only its shape, because the element order is the same either
    // way. The unchanged pointer shows that no new buffer is used.
    const double* buf = row.inq_data_ptr();
    row.transpose();
    EXPECT_EQ(row.inq_no_rows(), 5u);
    EXPECT_EQ(row.inq_data_ptr(), buf);
    // Each layer is transposed by itself: the first, {1, 2, 3 / 4, 5, 6}, becomes {1, 4 / 2, 5 /
    // 3, 6}.
    VArray layered = make(2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 2);
    layered.transpose();
    EXPECT_EQ(layered.inq_no_rows(), 3u);
    EXPECT_EQ(layered.inq_no_layers(), 2u);
    EXPECT_EQ(values(layered), (std::vector<double>{1, 4, 2, 5, 3, 6, 7, 10, 8, 11, 9, 12}));

    // Halves round away from zero. The last element may be -0, which compares equal to 0.
    VArray r = make(1, 3, {2.5, -2.5, -0.4});
    r.round();
    EXPECT_EQ(values(r), (std::vector<double>{3, -3, 0}));
    VArray fl = make(1, 2, {-1.5, 1.2});
    fl.floor();
    EXPECT_EQ(values(fl), (std::vector<double>{-2, 1}));
    VArray ce = make(1, 2, {1.2, -1.5});
    ce.ceil();
    EXPECT_EQ(values(ce), (std::vector<double>{2, -1}));
    VArray u = make(1, 3, {-3.7, 254.6, 300});
    u.force_to_uchar();
    EXPECT_EQ(values(u), (std::vector<double>{0, 255, 255}));
    // Bytes: halves away from zero, then clipped; NaN and the infinities
    // land on the ends. The largest double below a half rounds up, since
    // adding the half already rounds to 1 in double.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double below_half = std::nextafter(0.5, 0.0);
    // 1e10 and 3e9 lie beyond the range of a 32-bit int, so clipping must not depend on a plain
    // conversion to int first.
    const std::vector<double> in = {nan, inf, -inf, -0.0, -0.5, 0.5, below_half, 1.49, 2.5, 127.5,
                                    254.49, 254.5, 255.4, 1e10, -1e10, 3e9};
    const std::vector<double> want = {0, 255, 0, 0, 0, 1, 1, 1, 3, 128, 254, 255, 255, 255, 0, 255};
    VArray bytes = make(1, static_cast<unsigned int>(in.size()), in);
    bytes.force_to_uchar();
    EXPECT_EQ(values(bytes), want);
    // The same expectations apply in single precision. below_half becomes exactly 0.5f when cast,
    // so it still rounds to 1.
    VArrayF single(1, static_cast<unsigned int>(in.size()), 1);
    for (size_t i = 0; i < in.size(); ++i)
        single.inq_data_ptr()[i] = static_cast<float>(in[i]);
    single.force_to_uchar();
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(single.inq_data_ptr()[i], static_cast<float>(want[i])) << in[i];
    VArray s = make(1, 2, {0, 2});
    s.logistic_sigmoid();
    EXPECT_EQ(s.inq_data_ptr()[0], 0.5);
    // Compared exactly, so even a rearranged formula that is equal on paper could fail in the last
    // bit.
    EXPECT_EQ(s.inq_data_ptr()[1], 1 / (std::exp(-2.0) + 1));

    // The 2 above the diagonal overwrites the 3 below it.
    VArray sym = make(2, 2, {1, 2, 3, 4});
    sym.copy_upper_triangle_to_lower();
    EXPECT_EQ(values(sym), (std::vector<double>{1, 2, 2, 4}));
    visiontest::Messages m;
    VArray rect(2, 3);
    rect.copy_upper_triangle_to_lower();
    EXPECT_TRUE(m.has("VArrayMatrixBase::copy_upper_triangle_to_lower -- matrix must be square\n"));
}

TEST(VArrayMatrixOps, ColumnBroadcastsAndWhitening)
{
    // What is removed is the column of row means: row {1, 3} loses 2 and row {2, 6} loses 4. The
    // columns' own averages play no part.
    VArray a = make(2, 2, {1, 3, 2, 6});
    a.remove_column_mean();
    EXPECT_EQ(values(a), (std::vector<double>{-1, 1, -2, 2}));
    EXPECT_EQ(values(make(2, 2, {1, 3, 2, 6}).inq_remove_column_mean()), (std::vector<double>{-1, 1, -2, 2}));
    // One entry per row: 10 applies to both elements of the first row and 20 to both of the
    // second.
    const VArray v = make(2, 1, {10, 20});
    EXPECT_EQ(values(make(2, 2, {1, 2, 3, 4}).inq_add_to_columns(v)), (std::vector<double>{11, 12, 23, 24}));
    EXPECT_EQ(values(make(2, 2, {1, 2, 3, 4}).inq_subtract_from_columns(v)), (std::vector<double>{-9, -8, -17, -16}));
    VArray pm = make(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(values(pm.inq_pointwise_multiply_columns(v)), (std::vector<double>{10, 20, 60, 80}));

    // Rows are shifted by their mean and divided by the deviation with divisor n. The first has
    // mean 2.5 and variance 1.25; the second has mean 20 and deviation 10, so its first element is
    // (10 - 20) / 10 = -1.
    const VArray w = make(2, 4, {1, 2, 3, 4, 10, 10, 30, 30}).inq_whiten_rows();
    EXPECT_NEAR(w.inq_data_ptr()[0], -1.5 / std::sqrt(1.25), 1e-15);
    EXPECT_NEAR(w.inq_data_ptr()[4], -1.0, 1e-15);
    VArray div = make(1, 3, {1, 4, 9});
    div.pointwise_divide(make(1, 3, {1, 2, 0}));
    EXPECT_EQ(div.inq_data_ptr()[1], 2.0);
    EXPECT_TRUE(std::isinf(div.inq_data_ptr()[2]));

    visiontest::Messages m;
    VArray cube(2, 2, 2u);
    cube.remove_column_mean();
    EXPECT_TRUE(m.has("Varray::remove_column_mean -- not implemented for dimensions greater than two\n"));
    EXPECT_TRUE(cube.inq_remove_column_mean().inq_is_empty());
    EXPECT_TRUE(m.has("Varray::inq_remove_column_mean -- not implemented for dimensions greater than two\n"));

    // Vectors shorter than the rows serve the rows they reach.
    VArray big = make(3, 1, {1, 1, 1});
    big.add_to_columns(make(1, 1, {5}));
    EXPECT_EQ(values(big), (std::vector<double>{6, 1, 1}));
    EXPECT_TRUE(m.has("VArrayMatrixBase::add_to_columns -- the vector has fewer entries than the matrix has rows\n"));
    // The form that returns a new array sets the rows beyond the vector to 0, where the in-place
    // form above leaves them as they were.
    VArray sub = make(3, 1, {1, 1, 1}).inq_subtract_from_columns(make(1, 1, {1}));
    EXPECT_EQ(values(sub), (std::vector<double>{0, 0, 0}));
    VArray shortdiv = make(1, 2, {4, 4});
    shortdiv.pointwise_divide(make(1, 1, {2}));
    EXPECT_EQ(values(shortdiv), (std::vector<double>{2, 4}));
}

TEST(VArrayMatrixOps, CholeskyCases)
{
    // Check by multiplying back: 2*2 = 4, 2*1 = 2, and 1*1 + 2 = 3.
    const VArray l = make(2, 2, {4, 2, 2, 3}).inq_cholesky();
    EXPECT_TRUE(l.inq_is_close(make(2, 2, {2, 0, 1, std::sqrt(2.0)}), 1e-15));
    // Symmetric but not positive definite: the second pivot would be 1 - 2*2 = -3, and the answer
    // is an empty array.
    EXPECT_TRUE(make(2, 2, {1, 2, 2, 1}).inq_cholesky().inq_is_empty());
    visiontest::Messages m;
    EXPECT_TRUE(VArray(2, 3).inq_cholesky().inq_is_empty());
    EXPECT_TRUE(m.has("VArray::inq_is_cholesky() -- the matrix must be square\n"));
    VArray c = make(2, 2, {4, 2, 2, 3});
    c.cholesky();
    EXPECT_EQ(c.inq_data_ptr()[0], 2.0);
}

TEST(VArrayMatrixOps, ConvertFromTakesOnlyMatrixArrays)
{
    std::unique_ptr<VArrayBase> d(new VArray(2, 2));
    // The source pointer is emptied in both outcomes. After a null result for an array of another
    // kind, the caller no longer holds that array either.
    auto m = VArrayMatrixBase::convert_from(&d);
    EXPECT_NE(m, nullptr);
    EXPECT_EQ(d, nullptr);
    std::unique_ptr<VArrayBase> i(new IntArray());
    EXPECT_EQ(VArrayMatrixBase::convert_from(&i), nullptr);
    EXPECT_EQ(i, nullptr);
}

// Runs each operation with an operand that is one entry too short and checks both the values and
// the warning. In-place calls keep the unreached 5, while calls that build a new array leave 0
// there.
TEST(VArrayMatrixOps, ShortStatisticsWarnAndServeTheRowsTheyReach)
{
    const struct {
        const char* text;
        std::function<VArray()> run;
        // For the whitening cases the value is (5 - 1) / 2 = 2; the first has too few means and
        // the second too few deviations.
        std::vector<double> expect;
    } cases[] = {
        {"VArrayMatrixBase::subtract_from_columns -- the vector has fewer entries than the matrix has rows\n",
         [] { VArray a = make(2, 1, {5, 5}); a.subtract_from_columns(make(1, 1, {1})); return a; }, {4, 5}},
        {"VArrayMatrixBase::pointwise_multiply_columns -- the vector has fewer entries than the matrix has rows\n",
         [] { VArray a = make(2, 1, {5, 5}); a.pointwise_multiply_columns(make(1, 1, {2})); return a; }, {10, 5}},
        {"VArrayMatrixBase::whiten_rows -- the statistics have fewer entries than the matrix has rows\n",
         [] { VArray a = make(2, 1, {5, 5}); a.whiten_rows(make(1, 1, {1}), make(2, 1, {2, 2})); return a; }, {2, 5}},
        {"VArrayMatrixBase::set_data_whiten_rows -- the statistics have fewer entries than the matrix has rows\n",
         [] { return make(2, 1, {5, 5}).inq_whiten_rows(make(2, 1, {1, 1}), make(1, 1, {2})); }, {2, 0}},
        {"VArrayMatrixBase::set_data_subtract_from_columns -- the vector has fewer entries than the matrix has rows\n",
         [] { return make(2, 1, {5, 5}).inq_subtract_from_columns(make(1, 1, {1})); }, {4, 0}},
        {"VArrayMatrixBase::pointwise_divide -- the divisor has fewer elements, only those are divided\n",
         [] { VArray a = make(1, 2, {4, 4}); a.pointwise_divide(make(1, 1, {2})); return a; }, {2, 4}},
    };
    for (const auto& c : cases) {
        // A recorder per case, created before run(), ties the warning to the operation that has
        // just been called.
        visiontest::Messages m;
        EXPECT_EQ(values(c.run()), c.expect) << c.text;
        EXPECT_TRUE(m.has(c.text)) << c.text;
    }
}

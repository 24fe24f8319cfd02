/*
 * Checks VArrayF, the single-precision array, through its basic life: construction, moves,
 * arithmetic, reductions, matrix products and a round trip through a file. Two helpers carry
 * values in and out of the flat buffer, so most results are compared exactly as vectors. Matrix
 * products are held against Eigen with a tolerance. Operands of other element types have to give
 * what a plain loop gives that converts each value to float first.
 */
#include "HLXVisionLib/Arrays/VArrayF.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <opencv2/core.hpp>

#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <random>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Values go in row by row, into one layer. The caller must pass no more than rows * cols of them,
// because the loop does not check.
VArrayF from_values(unsigned int rows, unsigned int cols, std::initializer_list<float> v)
{
    VArrayF a(rows, cols, 1);
    int i = 0;
    for (float x : v)
        a.inq_data_ptr()[i++] = x;
    return a;
}

std::vector<float> values_of(const VArrayF& a)
{
    return std::vector<float>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

}  // namespace

TEST(VArrayFTest, ShapesOfConstructionClearAndEye)
{
    // An array can be empty in two forms. Default construction gives 0 rows with the other extents
    // at 1, while clear() sets all five to 0, so emptiness should not be judged by comparing the
    // extents.
    VArrayF empty;
    EXPECT_EQ(empty.inq_dims(0), 0u);
    EXPECT_EQ(empty.inq_dims(1), 1u);
    EXPECT_EQ(empty.inq_dims(4), 1u);
    VArrayF a(2, 3, 1);
    EXPECT_EQ(a.inq_no_rows(), 2u);
    EXPECT_EQ(a.inq_no_cols(), 3u);
    EXPECT_EQ(values_of(a), std::vector<float>(6, 0.0f));
    a.clear();
    for (unsigned int d = 0; d < 5; ++d)
        EXPECT_EQ(a.inq_dims(d), 0u);

    // The ones stop at the shorter side. In the 2 x 3 array they sit at flat positions 0 and 4, in
    // the 3 x 2 array at 0 and 3.
    EXPECT_EQ(values_of(VArrayF::eye_array(2, 3)), (std::vector<float>{1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(values_of(VArrayF::eye_array(3, 2)), (std::vector<float>{1, 0, 0, 1, 0, 0}));
}

TEST(VArrayFTest, SignsNaNComparisonAndMoves)
{
    VArrayF a = from_values(1, 3, {-0.0f, -2.5f, std::numeric_limits<float>::quiet_NaN()});
    VArrayF b(a);
    EXPECT_FALSE(a == b);  // a NaN equals nothing
    // Closeness differs from equality here: a pair of NaNs is not counted as a difference, even
    // with a tolerance of 0.
    EXPECT_TRUE(a.inq_is_close(b, 0.0));
    a.fabs();
    // -0.0f == 0.0f holds, so the sign bit has to be looked at directly.
    EXPECT_FALSE(std::signbit(a.inq_data_ptr()[0]));
    EXPECT_EQ(a.inq_data_ptr()[1], 2.5f);

    VArrayF c = from_values(2, 2, {1, 2, 3, 4});
    VArrayF d;
    d = std::move(c);
    // The source gives up its buffer and is left with no elements and a null pointer, so it no
    // longer shares the data that d now owns.
    EXPECT_EQ(c.inq_no_elements(), 0u);
    EXPECT_EQ(c.inq_data_ptr(), nullptr);
    EXPECT_EQ(values_of(d), (std::vector<float>{1, 2, 3, 4}));
    VArrayF e(std::move(d));
    EXPECT_EQ(d.inq_no_elements(), 0u);
    EXPECT_EQ(e.inq_no_rows(), 2u);
}

TEST(VArrayFTest, ArithmeticConvertsOperandsToFloat)
{
    VArrayF a = from_values(2, 2, {1, 2, 3, 4});
    VArray d(2, 2);
    for (int i = 0; i < 4; ++i)
        d.inq_data_ptr()[i] = 0.1 * (i + 1);
    // Each double is rounded to float before the addition, and the sum is then taken in float.
    // Adding in double and rounding at the end could differ in the last bit. The long literal is
    // what 0.1 * 3 gives in double.
    EXPECT_EQ(values_of(a + d), (std::vector<float>{1 + 0.1f, 2 + 0.2f, 3 + float(0.30000000000000004), 4 + 0.4f}));
    EXPECT_EQ(values_of(a - d)[3], 4.0f - 0.4f);
    EXPECT_EQ(values_of(a * 2.0f), (std::vector<float>{2, 4, 6, 8}));
    EXPECT_EQ(values_of(a / 4.0f), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    VArrayF b(a);
    // The two steps run in place on a copy: doubling gives 2, 4, 6, 8, and subtracting 1 gives 1,
    // 3, 5, 7.
    b += a;
    b -= 1.0f;
    EXPECT_EQ(values_of(b), (std::vector<float>{1, 3, 5, 7}));
    EXPECT_EQ(values_of(a.inq_clip_below(2.5f)), (std::vector<float>{2.5f, 2.5f, 3, 4}));
    // A conversion from double rounds every element to the nearest float.
    EXPECT_EQ(VArrayF(d).inq_data_ptr()[0], 0.1f);
}

TEST(VArrayFTest, ArrayArithmeticKeepsShapeTailAndEveryOperandType)
{
    // A four-dimensional left operand keeps every dimension in the result.
    VArray four(2, 3);
    four.reshape(1, 3, 1, 2, 1);
    for (unsigned int i = 0; i < 6; ++i)
        four.inq_data_ptr()[i] = 0.5 * i;
    const VArrayF f(four);
    ASSERT_EQ(f.inq_no_dims(), 4u);
    // A result built from rows, columns and layers alone would hold 1 * 3 * 1 = 3 elements instead
    // of 6 and lose the fourth extent.
    for (const VArrayF& r : {f + f, f - f, f + 1.0f, f - 1.0f}) {
        EXPECT_EQ(r.inq_no_dims(), 4u);
        EXPECT_EQ(r.inq_dims(3), 2u);
        EXPECT_EQ(r.inq_no_elements(), 6u);
    }
    EXPECT_EQ(values_of(f + f), (std::vector<float>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(values_of(f - 1.0f), (std::vector<float>{-1, -0.5f, 0, 0.5f, 1, 1.5f}));

    // Every element type of the right operand, against the plain loop.
    const VArrayF a = from_values(2, 2, {1.5f, -2.25f, 3.0f, 1e-3f});
    // The right operands cover int, unsigned char and double. The integers run from -7 to 8 to
    // include both signs, the bytes lie above 127, where a signed char would turn negative, and
    // the thirds need rounding.
    VArrayInt ints(2, 2, 1);
    VImage bytes(2, 2, 1);
    VArray doubles(2, 2);
    for (int i = 0; i < 4; ++i) {
        ints.inq_data_ptr()[i] = -7 + 5 * i;
        bytes.inq_data_ptr()[i] = static_cast<unsigned char>(250 - i);
        doubles.inq_data_ptr()[i] = 1.0 / 3.0 + i;
    }
    const std::vector<float> A = values_of(a);
    std::vector<float> plus_int, minus_byte, plus_double;
    for (int i = 0; i < 4; ++i) {
        plus_int.push_back(static_cast<float>(ints.inq_data_ptr()[i]) + A[i]);
        minus_byte.push_back(A[i] - static_cast<float>(bytes.inq_data_ptr()[i]));
        plus_double.push_back(static_cast<float>(doubles.inq_data_ptr()[i]) + A[i]);
    }
    EXPECT_EQ(values_of(a + ints), plus_int);
    EXPECT_EQ(values_of(a - bytes), minus_byte);
    EXPECT_EQ(values_of(a + doubles), plus_double);
    VArrayF in_place(a);
    in_place += doubles;
    EXPECT_EQ(values_of(in_place), plus_double);
    // Both sides are the same object. This works as long as each element is read before it is
    // overwritten and the buffer is not released first.
    in_place -= in_place;
    EXPECT_EQ(values_of(in_place), std::vector<float>(4, 0.0f));

    // A shorter operand pairs what it holds; the rest keeps this array's
    // values, with a warning.
    const VArrayF longer = from_values(1, 5, {1, 2, 3, 4, 5});
    const VArrayF shorter = from_values(1, 2, {10, 20});
    Messages msgs;
    EXPECT_EQ(values_of(longer + shorter), (std::vector<float>{11, 22, 3, 4, 5}));
    EXPECT_EQ(values_of(longer - shorter), (std::vector<float>{-9, -18, 3, 4, 5}));
    EXPECT_EQ(msgs.count(), 2u);
    EXPECT_TRUE(msgs.has("VArrayF::operator -- the arrays are not the same size\n"));
}

TEST(VArrayFTest, ThreeChannelMatrixSplitsIntoReversedLayers)
{
    // The scalar sets channels 0, 1 and 2 to 10, 20 and 30. Layer 0 takes channel 2 and so holds
    // 30. Unlike 16-bit samples, bytes are not rescaled.
    cv::Mat m(1, 2, CV_8UC3, cv::Scalar(10, 20, 30));
    VArrayF a;
    a.from_cv_mat(m);
    ASSERT_EQ(a.inq_no_layers(), 3u);
    EXPECT_EQ(*a.inq_data_ptr(0, 0, 0), 30.0f);
    EXPECT_EQ(*a.inq_data_ptr(0, 0, 1), 20.0f);
    EXPECT_EQ(*a.inq_data_ptr(0, 1, 2), 10.0f);
}

TEST(VArrayFTest, ReductionsAlongEachDimension)
{
    const VArrayF a = from_values(2, 3, {1, 2, 3, 4, 5, 6});
    // The argument names the dimension that collapses: 0 adds down the columns, 1 + 4 = 5, and 1
    // adds along the rows, 1 + 2 + 3 = 6.
    EXPECT_EQ(values_of(a.inq_sum(0)), (std::vector<float>{5, 7, 9}));
    EXPECT_EQ(a.inq_sum(1).inq_no_rows(), 2u);
    EXPECT_EQ(values_of(a.inq_sum(1)), (std::vector<float>{6, 15}));
    EXPECT_EQ(values_of(a.inq_mean(1)), (std::vector<float>{2, 5}));
    EXPECT_EQ(values_of(a.inq_max(0)), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(values_of(a.inq_min(1)), (std::vector<float>{1, 4}));
    // The variance divides by n, not n - 1: for 1, 2, 3 it is (1 + 0 + 1) / 3 = 2/3. The deviation
    // follows suit: 1 and 4 lie 1.5 from their mean.
    EXPECT_EQ(values_of(a.inq_var(1)), (std::vector<float>{float(2.0 / 3.0), float(2.0 / 3.0)}));
    EXPECT_EQ(values_of(a.inq_std(0)), (std::vector<float>{1.5f, 1.5f, 1.5f}));
    EXPECT_TRUE(a.inq_sum(3).inq_is_empty());
    EXPECT_EQ(a.inq_sum_all(), 21.0f);
    // Ranges include both ends, so columns 1 to 2 are two columns and rows 1 to 1 are one row. For
    // the same reason rows 1 to 2 reach past the last row below and are refused.
    EXPECT_EQ(values_of(a.inq_cols(1, 2)), (std::vector<float>{2, 3, 5, 6}));
    EXPECT_EQ(values_of(a.inq_rows(1, 1)), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(values_of(a.inq_col(2)), (std::vector<float>{3, 6}));
    Messages m;
    EXPECT_TRUE(a.inq_col(3).inq_is_empty());
    EXPECT_TRUE(a.inq_rows(1, 2).inq_is_empty());
    EXPECT_EQ(m.count(), 2u);
}

TEST(VArrayFTest, ProductsAgreeWithEigen)
{
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> u(-1, 1);
    using RowMat = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    // Eigen stores by column unless told otherwise. The row-major type matches the layout of
    // VArrayF, so the buffers can be copied and compared by flat index.
    RowMat A(7, 5), B(5, 9);
    for (int i = 0; i < A.size(); ++i)
        A.data()[i] = u(gen);
    for (int i = 0; i < B.size(); ++i)
        B.data()[i] = u(gen);
    VArrayF a(7, 5, 1), b(5, 9, 1);
    std::copy(A.data(), A.data() + A.size(), a.inq_data_ptr());
    std::copy(B.data(), B.data() + B.size(), b.inq_data_ptr());
    const RowMat P = A * B;
    const VArrayF p = a * b;
    ASSERT_EQ(p.inq_no_rows(), 7u);
    ASSERT_EQ(p.inq_no_cols(), 9u);
    // A tolerance is needed because the two implementations may add the products in a different
    // order.
    for (int i = 0; i < P.size(); ++i)
        EXPECT_NEAR(p.inq_data_ptr()[i], P.data()[i], 1e-5);
    // A double right-hand side gives the same product to float rounding.
    const VArrayF q = a * VArray(b);
    EXPECT_TRUE(q.inq_is_close(p, 1e-5));
    // A^T * (A * B) through the transposed product.
    const RowMat T = A.transpose() * P;
    // The call is made on the right factor, and a is passed as it is, not transposed: (5 x 7) * (7
    // x 9) gives 5 x 9. The wider tolerance allows for the error carried over from the first
    // product.
    const VArrayF t = p.inq_premultiply_by_transpose_of(a);
    ASSERT_EQ(t.inq_no_rows(), 5u);
    for (int i = 0; i < T.size(); ++i)
        EXPECT_NEAR(t.inq_data_ptr()[i], T.data()[i], 1e-4);
    Messages m;
    // Swapped, the factors are 5 x 9 and 7 x 5, and the inner dimensions 9 and 7 do not agree.
    EXPECT_TRUE((b * a).inq_is_empty());
    EXPECT_TRUE(m.has("VArrayF::operator* -- inner dimensions of the matrix product do not agree\n"));
}

TEST(VArrayFTest, FileEncodingIsSharedWithTheDoubleArray)
{
    QTemporaryDir dir;
    const VString path = VString((dir.path() + "/a.bin").toUtf8().constData());
    const VArrayF a = from_values(2, 2, {1.5f, -2, 3, 4});
    {
        // The inner scope ends the writer before the file's size is taken and the file is opened
        // again for reading.
        VFile f(path, VFile::WRITE);
        ASSERT_TRUE(a.write(&f));
    }
    // 4-byte dimension count, five dimensions, four floats.
    EXPECT_EQ(visiontest::file_bytes(path.to_std_string()).size(), 4 + 5 * 4 + 4 * 4);
    // The target starts empty, so its shape has to come from the dimensions stored in the file.
    VArrayF b;
    VFile f(path, VFile::READ);
    ASSERT_TRUE(b.read(&f));
    EXPECT_TRUE(b == a);
}

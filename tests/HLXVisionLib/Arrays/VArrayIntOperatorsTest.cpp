/*
 * Checks integer arrays in two ways: against short literal cases whose answers can be worked by
 * hand, and against numpy on seeded random data. In the numpy tests the results go into a vector,
 * the inputs are flattened into double rows, a Python script computes the same expressions, and
 * each returned row is compared with the result at the same index. That pairing is by position
 * only, so an expression added to one list must be added at the same place in the other. Shapes
 * are checked apart from values, because the flattened rows carry none.
 */
#include "HLXVisionLib/Arrays/VArrayInt.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayF;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VPoint2D;
using visiontest::Messages;

namespace {

constexpr int int_max = std::numeric_limits<int>::max();
constexpr int int_min = std::numeric_limits<int>::min();

// Copies the values in storage order and drops the shape, so two arrays of different shape can
// compare equal here; tests that care about extents also call shape().
std::vector<int> elements(const VArrayInt& a)
{
    return std::vector<int>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

std::vector<unsigned int> shape(const VArrayInt& a)
{
    return {a.inq_no_rows(), a.inq_no_cols(), a.inq_no_layers()};
}

VArrayInt row_of(const std::vector<int>& v)
{
    return VArrayInt(v.data(), 1, static_cast<unsigned int>(v.size()));
}

VArray double_row(const std::vector<double>& v)
{
    return VArray(v.data(), 1, static_cast<unsigned int>(v.size()));
}

// rows x cols x layers of uniform values in [lo, hi] from a fixed seed.
VArrayInt random_ints(unsigned int rows, unsigned int cols, unsigned int layers, int lo, int hi, unsigned seed)
{
    // The seed makes runs repeatable with one standard library, but the standard does not fix how
    // uniform_int_distribution draws its values. Expected results are therefore computed from the
    // array and not written as literals.
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> dist(lo, hi);
    VArrayInt a(rows, cols, layers);
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        a.set(i, dist(engine));
    return a;
}

// The storage order as one double row, for the numpy scripts.
VArray flat(const VArrayInt& a)
{
    // Reshapes a copy, so the caller's array keeps its extents. The change to double loses
    // nothing, since a double holds every 32-bit integer exactly.
    VArrayInt row(a);
    row.reshape_to_row_vector();
    VArray d;
    d.copy(row);
    return d;
}

// Goes through long long because converting a double outside the int range straight to int is
// undefined. Numpy's rows are expected to hold whole numbers, so the cast drops no fraction.
std::vector<int> as_ints(const std::vector<double>& v)
{
    std::vector<int> out;
    for (double x : v)
        out.push_back(static_cast<int>(static_cast<long long>(x)));
    return out;
}

// Folds a 64-bit result into the signed 32-bit range. For 2147483648: adding 2**31 gives
// 4294967296, the remainder is 0, and subtracting 2**31 gives -2147483648. Numpy's % takes the
// sign of the divisor, so negative input folds correctly too.
const char* const numpy_wrap = "def wrap(x):\n    return ((np.asarray(x, dtype=np.int64) + 2**31) % 2**32) - 2**31\n";

TEST(VArrayIntOperatorsTest, ArithmeticWrapsAsNumpyInt32)
{
    // Operands span the whole int range so that many of the sums and products overflow.
    const VArrayInt a = random_ints(3, 4, 2, int_min, int_max, 11);
    std::mt19937 engine(5);
    // Within 1e9 of zero each value still fits an int once its fraction is dropped, so this
    // operand tests truncation and not saturation.
    std::uniform_real_distribution<double> real(-1e9, 1e9);
    std::vector<double> reals(24);
    for (double& x : reals)
        x = real(engine);
    // 4 x 6 holds the same 24 elements as the 3 x 4 x 2 array. Elements pair by storage order, and
    // the result takes the left operand's shape.
    VArray b(reals.data(), 4, 6);

    VArrayInt plus_assign(a), minus_assign(a), times_assign(a);
    plus_assign += b;
    minus_assign -= b;
    times_assign *= -3;
    // The order must match the arguments of out() in the script, which is why a + b and a - b
    // appear there twice: once for the operator and once for the compound assignment.
    const std::vector<VArrayInt> ours = {a + 7, a - 7, a * 3, a + b, a - b, plus_assign, minus_assign, times_assign};
    for (const VArrayInt& r : ours)
        EXPECT_EQ(shape(r), shape(a));

    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const std::string body = std::string(numpy_wrap)
                             + "a = A[0].astype(np.int64)\nb = np.trunc(A[1]).astype(np.int64)\n"
                               "out(wrap(a + 7), wrap(a - 7), wrap(a * 3), wrap(a + b), wrap(a - b), wrap(a + b),"
                               " wrap(a - b), wrap(a * -3))\n";
    const arraytest::NumpyResult ref = arraytest::numpy_run(body, {flat(a), double_row(reals)});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), ours.size());
    for (size_t k = 0; k < ours.size(); ++k)
        EXPECT_EQ(elements(ours[k]), as_ints(ref.rows[k])) << k;
}

TEST(VArrayIntOperatorsTest, ArithmeticEdgeCasesAndOperandTypes)
{
    // Truncation is toward zero: 1.9 becomes 1 and -1.9 becomes -1, giving 4 and 6. Rounding down
    // would turn -1.9 into -2 and give 7.
    EXPECT_EQ(elements(row_of({5, 5}) - double_row({1.9, -1.9})), (std::vector<int>{4, 6}));
    EXPECT_EQ(elements(row_of({int_max}) + 1), (std::vector<int>{int_min}));
    EXPECT_EQ(elements(row_of({int_min}) - 1), (std::vector<int>{int_max}));

    // Float operands truncate; NaN and out-of-range values saturate.
    VArrayF f(1, 3, 1);
    f.inq_data_ptr()[0] = -2.75f;
    f.inq_data_ptr()[1] = std::numeric_limits<float>::quiet_NaN();
    f.inq_data_ptr()[2] = 1e20f;
    // NaN counts as 0, so the 4 is unchanged. The last left element is 0 so that the saturated
    // 1e20 shows as int_max and the addition itself does not wrap.
    EXPECT_EQ(elements(row_of({0, 4, 0}) + f), (std::vector<int>{-2, 4, int_max}));

    // Bytes are zero-extended; the operand's shape is not consulted.
    const arraytest::ByteArray bytes(1, 3, 1, {200, 255, 1});
    const VArrayInt ones = VArrayInt::ones_array(3, 1, 1);
    const VArrayInt sum = ones + bytes;
    EXPECT_EQ(shape(sum), (std::vector<unsigned int>{3, 1, 1}));
    // Read as a signed byte, 200 would be -56 and the first sum -55.
    EXPECT_EQ(elements(sum), (std::vector<int>{201, 256, 2}));
    EXPECT_EQ(elements(ones - bytes), (std::vector<int>{-199, -254, 0}));

    // An operand of an element type outside the four: an empty result, or
    // this array unchanged.
    const arraytest::TypedArray<short, 's', 3> shorts(1, 3, 1, {1, 2, 3});
    EXPECT_TRUE((ones + shorts).inq_is_empty());
    EXPECT_TRUE((ones - shorts).inq_is_empty());
    VArrayInt kept(ones);
    kept += shorts;
    kept -= shorts;
    EXPECT_EQ(elements(kept), elements(ones));

    // Both operands are the same object, so no element may be read again after it has been
    // overwritten.
    VArrayInt self = row_of({3, -4});
    self += self;
    EXPECT_EQ(elements(self), (std::vector<int>{6, -8}));
    self -= self;
    EXPECT_EQ(elements(self), (std::vector<int>{0, 0}));

    // A short operand pairs what it holds and warns.
    Messages m;
    VArrayInt longer = row_of({1, 2, 3});
    EXPECT_EQ(elements(longer + double_row({10.0})), (std::vector<int>{11, 2, 3}));
    longer -= row_of({1, 1});
    EXPECT_EQ(elements(longer), (std::vector<int>{0, 1, 3}));
    // One warning from each of the two short operations.
    EXPECT_EQ(m.count(), 2u);

    EXPECT_EQ(elements(row_of({2, -3, 4}).inq_pointwise_multiply(double_row({2.0, 3.0, -1.0}))),
              (std::vector<int>{4, -9, -4}));
}

TEST(VArrayIntOperatorsTest, ComparisonsAgainstNumpy)
{
    const VArrayInt a = random_ints(4, 5, 2, -6, 6, 3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Whole and fractional thresholds are mixed, and 1e10 lies beyond the int range.
    const std::vector<VArrayInt> ours = {a == 2, a != 2, a > 2, a >= 2, a < 2, a <= 2,
                                         a == 2.5, a != -1.5, a > -1.5, a >= 3.0, a < 0.5, a <= 1e10};
    for (const VArrayInt& r : ours) {
        EXPECT_EQ(shape(r), shape(a));
        EXPECT_TRUE(r.inq_is_binary());
    }
    EXPECT_EQ(elements(row_of({1, 2, 3}) > 2), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(elements(row_of({1, 2, 3}) > 1.5), (std::vector<int>{0, 1, 1}));
    // Truncating the threshold to 2 would wrongly match the first element.
    EXPECT_EQ(elements(row_of({2, 3}) == 2.5), (std::vector<int>{0, 0}));
    // Comparisons with NaN are false, except != which is true for each element.
    for (const VArrayInt& r : {row_of({1, 2}) == nan, row_of({1, 2}) < nan, row_of({1, 2}) >= nan})
        EXPECT_EQ(elements(r), (std::vector<int>{0, 0}));
    EXPECT_EQ(elements(row_of({1, 2}) != nan), (std::vector<int>{1, 1}));

    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const std::string body = "a = A[0]\nout(a == 2, a != 2, a > 2, a >= 2, a < 2, a <= 2, a == 2.5, a != -1.5,"
                             " a > -1.5, a >= 3.0, a < 0.5, a <= 1e10)\n";
    const arraytest::NumpyResult ref = arraytest::numpy_run(body, {flat(a)});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), ours.size());
    for (size_t k = 0; k < ours.size(); ++k)
        EXPECT_EQ(elements(ours[k]), as_ints(ref.rows[k])) << k;
}

// Between two arrays == and != yield a single bool, unlike the element-by-element 0/1 array that a
// scalar operand gives.
TEST(VArrayIntOperatorsTest, WholeArrayEquality)
{
    VArrayInt a = row_of({1, 2, 3, 4});
    VArrayInt same = row_of({1, 2, 3, 4});
    VArrayInt other = row_of({1, 2, 3, 5});
    VArrayInt reshaped = a.inq_reshape(2, 2, 1);
    EXPECT_TRUE(a == same);
    EXPECT_TRUE(a.inq_is_equal(same));
    EXPECT_FALSE(a != same);
    EXPECT_FALSE(a == other);
    EXPECT_TRUE(a != other);
    EXPECT_FALSE(a == reshaped);
    EXPECT_FALSE(a.inq_is_equal(a.inq_reshape_to_column_vector()));
    EXPECT_TRUE(VArrayInt() == VArrayInt());
    // Neither array holds an element, so the extents alone make them differ.
    EXPECT_FALSE(VArrayInt() == VArrayInt(0, 3));
}

TEST(VArrayIntOperatorsTest, ElementFunctionsAndPredicates)
{
    EXPECT_EQ(elements(row_of({-3, 3}).inq_abs()), (std::vector<int>{3, 3}));
    VArrayInt extremes = row_of({int_min, int_max, -1, 0});
    extremes.abs();
    // int_min has no positive counterpart in 32 bits, so abs leaves it negative.
    EXPECT_EQ(elements(extremes), (std::vector<int>{int_min, int_max, 1, 0}));

    const VArrayInt a = row_of({-5, 0, 3, 8});
    EXPECT_EQ(elements(a.inq_clip_above(2)), (std::vector<int>{-5, 0, 2, 2}));
    EXPECT_EQ(elements(a.inq_clip_below(2)), (std::vector<int>{2, 2, 3, 8}));
    EXPECT_EQ(elements(a.inq_clip(-1, 4)), (std::vector<int>{-1, 0, 3, 4}));
    // With crossed bounds the upper one wins: -5 is raised to 5 and then cut to 2.
    EXPECT_EQ(elements(a.inq_clip(5, 2)), (std::vector<int>{2, 2, 2, 2}));
    EXPECT_EQ(elements(a), (std::vector<int>{-5, 0, 3, 8}));

    EXPECT_FALSE(row_of({0, 1, -1}).inq_is_binary());
    EXPECT_TRUE(row_of({0, 1, 1}).inq_is_binary());
    EXPECT_TRUE(VArrayInt().inq_is_binary());
    EXPECT_TRUE(a.inq_in_range(-5, 8));
    EXPECT_FALSE(a.inq_in_range(-4, 8));
    EXPECT_FALSE(a.inq_in_range(-5, 7));
    // No element breaks the condition, so an empty array passes even an inverted range.
    EXPECT_TRUE(VArrayInt().inq_in_range(1, 0));
}

TEST(VArrayIntOperatorsTest, ReductionsAgainstNumpy)
{
    const VArrayInt a = random_ints(4, 5, 3, -1000, 1000, 7);
    const std::vector<VArrayInt> ours = {a.inq_sum(0), a.inq_sum(1), a.inq_sum(2), a.inq_max(0), a.inq_max(1),
                                         a.inq_max(2), a.inq_min(0), a.inq_min(1), a.inq_min(2)};
    // The reduced dimension shrinks to 1. The list above cycles through dimensions 0, 1, 2 for
    // each operation, so k % 3 picks the shape: k = 4 is inq_max(1), giving {4, 1, 3}.
    const std::vector<std::vector<unsigned int>> shapes = {{1, 5, 3}, {4, 1, 3}, {4, 5, 1}};
    for (size_t k = 0; k < ours.size(); ++k)
        EXPECT_EQ(shape(ours[k]), shapes[k % 3]) << k;
    EXPECT_EQ(shape(VArrayInt(2, 3).inq_sum(0)), (std::vector<unsigned int>{1, 3, 1}));
    {
        Messages m;
        // A dimension past 2 gives an empty result with no warning.
        EXPECT_TRUE(a.inq_sum(3).inq_is_empty());
        EXPECT_TRUE(a.inq_max(3).inq_is_empty());
        EXPECT_EQ(m.count(), 0u);
    }
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // Storage runs layer by layer, so numpy sees (layers, rows, columns): dimension 0 here is axis
    // 1 there, 1 is axis 2, and 2 is axis 0.
    const std::string body = "X = A[0].reshape(3, 4, 5)\n"
                             "out(X.sum(axis=1), X.sum(axis=2), X.sum(axis=0), X.max(axis=1), X.max(axis=2),"
                             " X.max(axis=0), X.min(axis=1), X.min(axis=2), X.min(axis=0))\n"
                             "out([X.sum(), X.max(), X.min(), np.argmax(X), np.argmin(X)])\n";
    const arraytest::NumpyResult ref = arraytest::numpy_run(body, {flat(a)});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), ours.size() + 1);
    for (size_t k = 0; k < ours.size(); ++k)
        EXPECT_EQ(elements(ours[k]), as_ints(ref.rows[k])) << k;
    const std::vector<int> whole = as_ints(ref.rows.back());
    EXPECT_EQ(a.inq_sum_all(), whole[0]);
    EXPECT_EQ(a.inq_max_val(), whole[1]);
    EXPECT_EQ(a.inq_min_val(), whole[2]);
    // Positions run on through the rows of later layers.
    const VPoint2D pmax = a.inq_max_position(), pmin = a.inq_min_position();
    // With 5 columns and 4 rows, flat index 37 gives x = 2 and y = 7, which is row 3 of the second
    // layer.
    EXPECT_EQ(pmax.x, whole[3] % 5);
    EXPECT_EQ(pmax.y, whole[3] / 5);
    EXPECT_EQ(pmin.x, whole[4] % 5);
    EXPECT_EQ(pmin.y, whole[4] / 5);
}

TEST(VArrayIntOperatorsTest, ReductionEdgeCases)
{
    const VPoint2D p = row_of({4, 9, 9}).inq_max_position();
    EXPECT_TRUE(p.inq_is_set());
    // The first of equal extremes is reported: index 1, not 2.
    EXPECT_EQ(p.x, 1.0);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_EQ(row_of({4, 1, 1}).inq_min_position().x, 1.0);
    {
        Messages m;
        EXPECT_FALSE(VArrayInt().inq_max_position().inq_is_set());
        EXPECT_FALSE(VArrayInt().inq_min_position().inq_is_set());
        EXPECT_EQ(m.texts(), (std::vector<std::string>{"VArrayInt::inq_max_position -- no data to take max of\n",
                                                       "VArrayInt::inq_min_position -- no data to take min of\n"}));
    }
    // An empty array answers 0, which the value alone cannot tell from a real extreme of 0.
    EXPECT_EQ(VArrayInt().inq_max_val(), 0);
    EXPECT_EQ(VArrayInt().inq_min_val(), 0);
    EXPECT_EQ(VArrayInt().inq_sum_all(), 0);
    // Sums beyond the int range saturate rather than wrap.
    EXPECT_EQ(row_of({int_max, int_max}).inq_sum_all(), int_max);
    // The column shape puts both values in one sum. Wrapping would give 0 here.
    EXPECT_EQ(elements((row_of({int_min, int_min}).inq_reshape(2, 1, 1)).inq_sum(0)), (std::vector<int>{int_min}));
    // A dimension of extent 0 gives zeros.
    EXPECT_EQ(elements(VArrayInt(0, 3).inq_max(0)), (std::vector<int>{0, 0, 0}));
}

TEST(VArrayIntOperatorsTest, HistogramsAgainstNumpyBincount)
{
    // The upper bound comes first. Values outside 2..5 are counted in the end bins: 0 goes to bin
    // 2, 3 to bin 3 and 9 to bin 5.
    EXPECT_EQ(elements(VArrayInt(std::vector<int>{0, 3, 9}).inq_histogram_int(5, 2)),
              (std::vector<int>{1, 1, 0, 1}));
    // Without bounds the bins run from the smallest value to the largest, here -1, 0 and 1.
    const VArrayInt three = VArrayInt(std::vector<int>{-1, 1, 1}).inq_histogram_int();
    EXPECT_EQ(shape(three), (std::vector<unsigned int>{3, 1, 1}));
    EXPECT_EQ(elements(three), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(elements(VArrayInt().inq_histogram_int()), (std::vector<int>{0}));
    {
        Messages m;
        // An inverted range at its widest: max - min + 1 is -4294967294, which would wrap to a
        // plausible 2 in 32-bit arithmetic.
        EXPECT_TRUE(row_of({0}).inq_histogram_int(int_min, int_max).inq_is_empty());
        EXPECT_EQ(m.count(), 1u);
    }

    const VArrayInt a = random_ints(6, 7, 2, -20, 40, 19);
    const VArrayInt ranged = a.inq_histogram_int(30, -5);
    const VArrayInt full = a.inq_histogram_int();
    // 6 * 7 * 2 elements: clipping moves values into the end bins but drops none.
    EXPECT_EQ(ranged.inq_sum_all(), 84);
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // bincount needs indices from 0, so the lower bound is subtracted first; minlength keeps
    // trailing empty bins, 36 of them for -5..30.
    const std::string body = "v = A[0].astype(np.int64).ravel()\n"
                             "out(np.bincount(np.clip(v, -5, 30) + 5, minlength=36))\n"
                             "out(np.bincount(v - v.min(), minlength=int(v.max() - v.min() + 1)))\n";
    const arraytest::NumpyResult ref = arraytest::numpy_run(body, {flat(a)});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 2u);
    EXPECT_EQ(elements(ranged), as_ints(ref.rows[0]));
    EXPECT_EQ(elements(full), as_ints(ref.rows[1]));
}

}  // namespace

/*
 * Exercises VArray's arithmetic, comparison and logical operators, then its static factory
 * functions. Operators differ in how strict they are about shape: sums go by element count and
 * accept other element types, while masks and pointwise division need identical shapes and
 * otherwise return an empty array. Comparing an array with a scalar gives a 0/1 mask, but ==
 * between two arrays gives a single bool. Random fills share one process-wide generator that
 * VSRand resets, apart from rand_test_array, which takes its own seed.
 */
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VRgb.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace HLXVisionLib;
using arraytest::ByteArray;
using arraytest::FloatArray;
using arraytest::IntArray;
using arraytest::make;
using arraytest::values;

TEST(VArrayOperators, Scalars)
{
    const VArray a = make(1, 3, {1, -2.5, 7});
    EXPECT_EQ(a * 2.0, a / 0.5);
    const VArray third = a / 3.0;
    // Division by a scalar is multiplication by its reciprocal. The comparison is exact, so a true
    // division could differ in the last bit.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(third.inq_data_ptr()[i], a.inq_data_ptr()[i] * (1.0 / 3.0));
    EXPECT_EQ(values(a + 1.0), (std::vector<double>{2, -1.5, 8}));
    EXPECT_EQ(values(a - 1.0), (std::vector<double>{0, -3.5, 6}));
    VArray b = a;
    // The steps run 0, then 4, then 3, then 1.5, so each compound operator must update the array
    // itself.
    b *= 0.0;
    b += 4;
    b -= 1;
    b /= 2;
    EXPECT_EQ(values(b), (std::vector<double>{1.5, 1.5, 1.5}));
    EXPECT_TRUE(std::isinf((a / 0.0).inq_data_ptr()[0]));
}

TEST(VArrayOperators, SumsWithEveryElementType)
{
    const VArray a = make(2, 3, {1, 2, 3, 4, 5, 6});
    const VArray s = a + IntArray(2, 3, 1, {1, 1, 1, -1, -1, -1});
    EXPECT_EQ(s.inq_no_rows(), 2u);
    EXPECT_EQ(values(s), (std::vector<double>{2, 3, 4, 3, 4, 5}));
    EXPECT_EQ(values(a - IntArray(2, 3, 1, {1, 1, 1, 1, 1, 1})), (std::vector<double>{0, 1, 2, 3, 4, 5}));
    // A 1 by 6 array can be added to a 2 by 3 one, as elements are paired in storage order and the
    // counts match.
    EXPECT_EQ(values(a + FloatArray(1, 6, 1, {0.5f, 0, 0, 0, 0, 0})).front(), 1.5);
    VArray c = a;
    // The bytes are widened before adding: 1 + 255 gives 256 and does not wrap round to 0.
    c += ByteArray(1, 6, 1, {255, 0, 0, 0, 0, 1});
    EXPECT_EQ(values(c), (std::vector<double>{256, 2, 3, 4, 5, 7}));
    c -= a;
    EXPECT_EQ(values(c), (std::vector<double>{255, 0, 0, 0, 0, 1}));

    visiontest::Messages m;
    // With a short right-hand side, + fills the unreached elements of the new array with 0,
    // whereas -= below leaves them at their old values.
    const VArray shorter = a + make(1, 2, {10, 10});
    EXPECT_EQ(values(shorter), (std::vector<double>{11, 12, 0, 0, 0, 0}));
    VArray d = a;
    d -= make(1, 1, {1});
    EXPECT_EQ(values(d), (std::vector<double>{0, 2, 3, 4, 5, 6}));
    // One warning for the short sum and one for the short difference.
    EXPECT_EQ(m.count(), 2u);
}

TEST(VArrayOperators, MatrixProduct)
{
    const VArray a = make(2, 3, {1, 2, 3, 4, 5, 6});
    const VArray b = make(3, 4, {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1});
    const VArray p = a * b;
    EXPECT_EQ(p.inq_no_rows(), 2u);
    EXPECT_EQ(p.inq_no_cols(), 4u);
    // The last column of b is all ones, so it yields the row sums 6 and 15.
    EXPECT_EQ(values(p), (std::vector<double>{1, 2, 3, 6, 4, 5, 6, 15}));

    VArray f;
    f.create(3, 1, 1);
    const double col[3] = {0.1, 0.2, 0.3};
    f.set_data(const_cast<double*>(col));
    VArray ff = a;
    // The compound product may change the shape of its left side, here from 2 by 3 to 2 by 1. The
    // first element is 0.1 + 0.4 + 0.9 = 1.4.
    ff *= f;
    EXPECT_EQ(ff.inq_no_cols(), 1u);
    EXPECT_NEAR(ff.inq_data_ptr()[0], 1.4, 1e-15);

    visiontest::Messages m;
    // Two 2 by 3 matrices have the inner dimensions 3 and 2, so no product exists.
    EXPECT_TRUE((a * a).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::operator* -- inner dimensions of the matrix product do not agree\n"));
}

TEST(VArrayOperators, MasksAndEquality)
{
    const VArray a = make(1, 3, {0.2, 0.7, 0.5});
    // The element equal to 0.5 separates the strict comparisons from the inclusive ones.
    EXPECT_EQ(values(a > 0.5), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(values(a >= 0.5), (std::vector<double>{0, 1, 1}));
    EXPECT_EQ(values(a == 0.5), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(values(a != 0.5), (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(values(a < 0.5), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(values(a <= 0.5), (std::vector<double>{1, 0, 1}));
    const double nan_v = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(values(make(1, 1, {nan_v}) != 1.0), (std::vector<double>{1}));
    const VArray b = make(1, 3, {0.3, 0.7, 0.1});
    EXPECT_EQ(values(a > b), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(values(a >= b), (std::vector<double>{0, 1, 1}));
    EXPECT_EQ(values(a < b), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(values(a <= b), (std::vector<double>{1, 1, 0}));
    // NaN counts as true in the logical operators, since it is not equal to 0.
    EXPECT_EQ(values(make(1, 3, {0, nan_v, 2}) && make(1, 3, {1, 1, 0})), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(values(make(1, 3, {0, nan_v, 0}) || make(1, 3, {0, 0, 3})), (std::vector<double>{0, 1, 1}));

    visiontest::Messages m;
    // Both arrays have four elements, but masks need equal rows and columns, not just equal
    // counts.
    EXPECT_TRUE((VArray(2, 2) && VArray(4, 1)).inq_is_empty());
    EXPECT_TRUE((VArray(2, 2) || VArray(4, 1)).inq_is_empty());
    EXPECT_TRUE((VArray(2, 2) > VArray(4, 1)).inq_is_empty());
    EXPECT_TRUE((VArray(2, 2) >= VArray(4, 1)).inq_is_empty());
    EXPECT_TRUE((VArray(2, 2) < VArray(4, 1)).inq_is_empty());
    EXPECT_TRUE((VArray(2, 2) <= VArray(4, 1)).inq_is_empty());
    for (const char* text :
         {"VArray::operator && -- arrays not the same size\n", "VArray::operator || -- arrays not the same size\n",
          "VArray::operator> -- arrays must be same size\n", "VArray::operator>= -- arrays must be same size\n",
          "VArray::operator< -- arrays must be same size\n", "VArray::operator<= -- arrays must be same size\n"})
        EXPECT_TRUE(m.has(text)) << text;

    // Equality includes the shape, so the same six values arranged differently are unequal.
    EXPECT_FALSE(make(2, 3, {1, 2, 3, 4, 5, 6}) == make(3, 2, {1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(make(2, 3, {1, 2, 3, 4, 5, 6}) != make(3, 2, {1, 2, 3, 4, 5, 6}));
    // NaN never equals itself, so an array containing one is unequal even to an identical array.
    EXPECT_FALSE(make(1, 1, {nan_v}) == make(1, 1, {nan_v}));
    // A tolerance of 0 accepts identical values, so the limit itself counts as close.
    EXPECT_TRUE(a.inq_is_close(a, 0));
    // The largest gap is 0.25 - 0.2 = 0.05; the extra 1e-15 absorbs rounding in that subtraction.
    EXPECT_TRUE(a.inq_is_close(make(1, 3, {0.25, 0.7, 0.5}), 0.05 + 1e-15));
    EXPECT_FALSE(a.inq_is_close(make(1, 3, {0.25, 0.7, 0.5}), 0.04));
}

TEST(VArrayOperators, PointwiseDivisionAndPoints)
{
    visiontest::Messages m;
    EXPECT_EQ(values(make(1, 2, {4, 9}) / make(1, 2, {2, 3})), (std::vector<double>{2, 3}));
    EXPECT_TRUE((VArray(3, 2) / VArray(2, 3)).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::operator/ -- arrays are not same size - can't do pointwise division\n"));
    VArray a(3, 2);
    // The refused in-place division empties the left operand, so its old values are gone
    // afterwards.
    a /= VArray(2, 3);
    EXPECT_TRUE(a.inq_is_empty());
    EXPECT_TRUE(m.has("VArray::operator/= -- arrays are not same size - can't do pointwise division\n"));
    VArray b = make(1, 2, {4, 9});
    b /= make(1, 2, {4, 3});
    EXPECT_EQ(values(b), (std::vector<double>{1, 3}));

    // A point acts as a two-element vector, x first and then y.
    EXPECT_EQ(values(make(2, 1, {1, 2}) + VPoint2D(10, 20)), (std::vector<double>{11, 22}));

    VArray moved = make(1, 2, {1, 2});
    VArray target = make(3, 3, {});
    // The target takes over the 1 by 2 shape along with the data, replacing its own 3 by 3, and
    // the source is left empty.
    target = std::move(moved);
    EXPECT_TRUE(moved.inq_is_empty());
    EXPECT_EQ(values(target), (std::vector<double>{1, 2}));
}

TEST(VArrayFactories, ShapesAndFills)
{
    // A single size gives a square array.
    EXPECT_EQ(VArray::zeros_array(3).inq_no_rows(), 3u);
    EXPECT_EQ(VArray::zeros_array(3).inq_no_cols(), 3u);
    EXPECT_EQ(values(VArray::indexed_column_vector(3)), (std::vector<double>{0, 1, 2}));
    EXPECT_TRUE(VArray::indexed_column_vector(3).inq_is_column_vector());
    EXPECT_EQ(VArray::indexed_row_vector(4).inq_no_cols(), 4u);
    EXPECT_TRUE(VArray::indexed_row_vector(0).inq_is_empty());
    // Off-square identities put ones where row and column index agree and leave the surplus row or
    // column at zero.
    EXPECT_EQ(values(VArray::eye_array(2, 3)), (std::vector<double>{1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(values(VArray::eye_array(3, 2)), (std::vector<double>{1, 0, 0, 1, 0, 0}));
    // An array argument supplies only its shape; its contents do not matter.
    EXPECT_EQ(values(VArray::eye_array(VArray(2, 2))), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(values(VArray::ones_array(2, 1, 2)), (std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(VArray::ones_array(VArray(2, 3, 4u)).inq_no_layers(), 4u);
    EXPECT_EQ(VArray::create_array(VArray(2, 3)).inq_no_cols(), 3u);
    EXPECT_EQ(VArray::zeros_array(VArray(2, 3, 4u)).inq_no_zeros(), 24u);

    // Only rows and columns are taken over, so the three layers of the model become one.
    const auto z = VArray::zeros_arrays({VArray(4, 5, 3u)});
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0].inq_no_rows(), 4u);
    EXPECT_EQ(z[0].inq_no_cols(), 5u);
    EXPECT_EQ(z[0].inq_no_layers(), 1u);
    // The nesting is preserved, and the empty inner list keeps its place, so index 2 still refers
    // to the third group.
    const auto zz = VArray::zeros_arrays(std::vector<std::vector<VArray>>{{VArray(1, 2)}, {}, {VArray(2, 2), VArray(3, 1)}});
    ASSERT_EQ(zz.size(), 3u);
    EXPECT_EQ(zz[2][1].inq_no_rows(), 3u);

    const VArray rgb = VArray::rgb_array(2, 2, VRgb(10, 20, 30));
    // Colours are stored by plane, one layer per channel, not interleaved by pixel.
    EXPECT_EQ(values(rgb), (std::vector<double>{10, 10, 10, 10, 20, 20, 20, 20, 30, 30, 30, 30}));
    EXPECT_EQ(rgb.inq_no_layers(), 3u);

    // The arguments are the x limits, the y limits, and then the number of columns and rows. The
    // first layer holds x, running 0, 1, 2 along each row, and the second holds y, constant within
    // a row.
    EXPECT_EQ(values(VArray::grid_xy_array(0, 2, 0, 1, 3, 2)), (std::vector<double>{0, 1, 2, 0, 1, 2, 0, 0, 0, 1, 1, 1}));
    // A single column with equal limits is allowed and takes that limit as its x.
    EXPECT_EQ(values(VArray::grid_xy_array(3, 3, 0, 1, 1, 2)), (std::vector<double>{3, 3, 0, 1}));
}

TEST(VArrayFactories, RefusalsWarn)
{
    visiontest::Messages m;
    VArray deep(2, 2, 2u);
    // Eight elements fit both shapes, and the trailing arguments raise the number of dimensions
    // past the three that the factories accept.
    deep.reshape(2, 2, 1, 2, 1);
    EXPECT_TRUE(VArray::create_array(deep).inq_is_empty());
    EXPECT_TRUE(VArray::zeros_array(deep).inq_is_empty());
    EXPECT_TRUE(VArray::ones_array(deep).inq_is_empty());
    EXPECT_TRUE(VArray::randn_array(deep).inq_is_empty());
    EXPECT_TRUE(VArray::rand_array(deep).inq_is_empty());
    // The shape-taking identity refuses even a 1 by 1 array, with the same message as for a 2 by 3
    // one.
    EXPECT_TRUE(VArray::eye_array(VArray(1, 1)).inq_is_empty());
    EXPECT_TRUE(VArray::eye_array(VArray(2, 3)).inq_is_empty());
    EXPECT_TRUE(VArray::grid_xy_array(1, 0, 0, 1, 2, 2).inq_is_empty());
    for (const char* text : {"VArray::create_array -- the number of dimensions must be less than or equal to three\n",
                             "VArray::zeros_array -- the number of dimensions must be less than or equal to three\n",
                             "VArray::ones_array -- the number of dimensions must be less than or equal to three\n",
                             "VArray::randn_array -- the number of dimensions must be less than or equal to three\n",
                             "VArray::rand_array -- the number of dimensions must be less than or equal to three\n",
                             "VArray::eye_array -- the matrix must be two dimensional and square\n",
                             "VArray::grid_xy_array -- arguments are incorrectly specified.\n"})
        EXPECT_TRUE(m.has(text)) << text;
    // Eight refused calls, eight messages: the identity text appears twice, and preparing the
    // arrays adds none.
    EXPECT_EQ(m.count(), 8u);
}

TEST(VArrayFactories, RandomFills)
{
    // The same seed must give the same array even though the shared generator is used in between.
    const VArray t1 = VArray::rand_test_array(2, 3, 5);
    (void)VArray::rand_array(4, 4, 1);
    const VArray t2 = VArray::rand_test_array(2, 3, 5);
    EXPECT_EQ(t1, t2);
    // The sequence by hand: s = rem(s * 214013 + 2531011, 2e32), first
    // element from the second value.
    double s = std::fmod(5 * 214013.0 + 2531011, 2e32);
    // With seed 5 the first value is 3601076 and the second about 7.7e11. Both are far below 2e32,
    // so the remainder leaves them as they are.
    s = std::fmod(s * 214013 + 2531011, 2e32);
    EXPECT_EQ(t1.inq_data_ptr()[0], s / 2e32);

    const VArray u = VArray::rand_array(50, 50, 1);
    for (unsigned int i = 0; i < u.inq_no_elements(); ++i) {
        // The interval is open at 0 and closed at 1.
        EXPECT_GT(u.inq_data_ptr()[i], 0.0);
        EXPECT_LE(u.inq_data_ptr()[i], 1.0);
    }
    const VArray n = VArray::randn_array(100, 100, 1);
    // Averaging over the rows leaves 100 column means, and averaging those leaves one number.
    const double mean = n.inq_mean(0).inq_mean(1).inq_data_ptr()[0];
    // The mean of 10000 standard normal values has a standard deviation of 0.01, so the limit is
    // five times that.
    EXPECT_NEAR(mean, 0.0, 0.05);
    // The fills follow the seeded process generator.
    VSRand(11);
    const VArray r1 = VArray::randn_array(3);
    // Seeding again directly before the second draw restarts the sequence; a draw in between would
    // make the arrays differ.
    VSRand(11);
    const VArray r2 = VArray::randn_array(3);
    EXPECT_EQ(r1, r2);
}

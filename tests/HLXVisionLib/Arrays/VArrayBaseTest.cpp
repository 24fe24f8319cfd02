/*
 * Checks the behaviour that double, float, int and byte arrays share through VArrayBase: shape
 * queries, size limits, extrema, copies between element types, column selection and joining. The
 * tests build small arrays from literal lists and compare the stored values, so the expected lists
 * also fix the layout: row by row, then layer by layer. Warnings are observed through a Messages
 * object, which has to exist before the call under test. The double class holds five dimensions
 * and the int class three, which is why some tests reshape a VArray before comparing or copying
 * it.
 */
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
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
using arraytest::shape;
using arraytest::values;

TEST(VArrayBaseShape, DefaultAndClearedArrays)
{
    // A default array is one row of no columns, so it is empty and yet counts as a row vector.
    // After clear() both counts are 0, which makes it square and no vector at all.
    VArray a;
    EXPECT_TRUE(a.inq_is_empty());
    EXPECT_EQ(a.inq_no_cols(), 0u);
    EXPECT_EQ(a.inq_no_rows(), 1u);
    EXPECT_EQ(a.inq_no_dims(), 0u);
    EXPECT_TRUE(a.inq_is_row_vector());
    EXPECT_FALSE(a.inq_is_column_vector());
    EXPECT_FALSE(a.inq_is_square());
    EXPECT_TRUE(a.inq_is_grayscale());
    a.clear();
    EXPECT_EQ(a.inq_no_rows(), 0u);
    EXPECT_EQ(a.inq_no_cols(), 0u);
    EXPECT_FALSE(a.inq_is_vector());
    EXPECT_TRUE(a.inq_is_square());
}

TEST(VArrayBaseShape, CreateAndIndexing)
{
    VArray a;
    a.create(2, 3, 1);
    EXPECT_EQ(a.inq_no_cols(), 3u);
    EXPECT_EQ(a.inq_no_rows(), 2u);
    // Indices run along a row first: row 1, column 2 of a 2 x 3 array is 1 * 3 + 2 = 5.
    EXPECT_EQ(a.inq_sub_to_ind(1, 2), 5u);
    EXPECT_EQ(a.inq_dims_matrix_order(0), 2u);
    EXPECT_EQ(a.inq_dims_matrix_order(1), 3u);
    // A dimension index past the stored ones reads as 1 and is not an error.
    EXPECT_EQ(a.inq_dims(7), 1u);
    EXPECT_TRUE(a.inq_is_landscape());
    EXPECT_FALSE(a.inq_is_portrait());

    // Same count: the buffer and its values stay, only the shape changes.
    for (int i = 0; i < 6; ++i)
        a.inq_data_ptr()[i] = i;
    const double* before = a.inq_data_ptr();
    a.create(3, 2, 1);
    EXPECT_EQ(a.inq_data_ptr(), before);
    EXPECT_EQ(values(a), (std::vector<double>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(a.inq_is_portrait());

    a.create(4);
    EXPECT_EQ(a.inq_no_rows(), 4u);
    EXPECT_EQ(a.inq_no_cols(), 4u);
}

// Shapes whose element count leaves the 32-bit count, or wraps an unsigned
// product to a small or zero count, are refused by every array class: a
// warning, an empty array (whatever it held before), no buffer.
TEST(VArrayBaseShape, OverflowingSizesAreRefused)
{
    struct Case {
        unsigned int r, c, l;
    };
    const Case cases[] = {
        {16384, 16384, 8},        // 2^31: one past the largest signed count
        {46341, 46341, 1},        // 2147488281, just past 2^31 - 1
        {65536, 65536, 1},        // 2^32: wraps an unsigned product to 0
        {65536, 65536, 2},        // 2^33: wraps to 0 again
        {2, 2, 1073741825u},      // 2^32 + 4: wraps to 4
        {4294967295u, 4294967295u, 4294967295u},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.r << " x " << k.c << " x " << k.l);
        // Each array starts with six elements, so an empty result shows that the refused create
        // dropped the old contents.
        VArray d(2, 3);
        VArrayF f(2, 3, 1);
        VArrayInt i(2, 3);
        VImage c;
        c.zeros(2, 3, 1);
        for (VArrayBase* a : std::vector<VArrayBase*>{&d, &f, &i, &c}) {
            SCOPED_TRACE(a->inq_type());
            visiontest::Messages messages;
            EXPECT_FALSE(a->create(k.r, k.c, k.l));
            EXPECT_EQ(messages.count(), 1u);
            EXPECT_TRUE(a->inq_is_empty());
            EXPECT_EQ(a->inq_no_elements(), 0u);
            EXPECT_EQ(a->inq_no_rows() * a->inq_no_cols() * a->inq_no_layers(), 0u);
            EXPECT_EQ(a->inq_void_ptr(), nullptr);
        }
        // The fillers and the sized constructors give empty arrays too.
        visiontest::Messages quiet;
        EXPECT_FALSE(d.zeros(k.r, k.c, k.l));
        EXPECT_FALSE(f.ones(k.r, k.c, k.l));
        EXPECT_FALSE(i.zeros(k.r, k.c, k.l));
        EXPECT_TRUE(d.inq_is_empty() && f.inq_is_empty() && i.inq_is_empty());
        const VArray dc(k.r, k.c, k.l);
        const VArrayF fc(k.r, k.c, k.l);
        const VArrayInt ic(k.r, k.c, k.l);
        for (const VArrayBase* a : std::vector<const VArrayBase*>{&dc, &fc, &ic}) {
            EXPECT_EQ(a->inq_no_elements(), 0u);
            EXPECT_EQ(a->inq_no_rows() * a->inq_no_cols() * a->inq_no_layers(), 0u);
        }
    }
    // The element counter itself, against the products counted by hand.
    size_t n = 1;
    EXPECT_TRUE(VArrayBase::s_element_count(46340, 46340, 1, 8, &n));
    EXPECT_EQ(n, size_t(2147395600));
    // A zero dimension is a valid size: the call succeeds with a count of 0. A refusal also writes
    // 0, so only the return value tells the two apart.
    EXPECT_TRUE(VArrayBase::s_element_count(0, 65536, 65536, 8, &n));
    EXPECT_EQ(n, size_t(0));
    EXPECT_FALSE(VArrayBase::s_element_count(16384, 16384, 8, 1, &n));
    EXPECT_EQ(n, size_t(0));
    // The fourth argument is the element size in bytes. Two elements of max / 2 + 1 bytes make one
    // more than size_t can hold, so the byte total is refused although the element count is tiny.
    EXPECT_FALSE(VArrayBase::s_element_count(2, 1, 1, std::numeric_limits<size_t>::max() / 2 + 1, &n));
    // A two-dimensional VArray(R, C) wrapping to a small count.
    visiontest::Messages quiet;
    // 65537 * 65535 = 4294967295 still fits an unsigned int, so looking for a wrapped product
    // would not catch it; the limit on the count does.
    const VArray wrapped(65537u, 65535u);  // 2^32 - 1 elements
    EXPECT_EQ(wrapped.inq_no_elements(), 0u);
    EXPECT_EQ(wrapped.inq_no_rows() * wrapped.inq_no_cols(), 0u);
}

TEST(VArrayBaseShape, Predicates)
{
    struct Case {
        unsigned int r, c, l;
        unsigned int dims;
        bool row, column, square, rgb, gray;
    };
    // The dimension count drops trailing ones in the order columns, rows, layers: 1 x 5 has one
    // dimension but 5 x 1 has two. A 1 x 1 array is a row, a column and a square at once. Three
    // layers mean rgb, one means grayscale, and two are neither.
    const Case cases[] = {
        {1, 5, 1, 1, true, false, false, false, true},  {5, 1, 1, 2, false, true, false, false, true},
        {1, 1, 1, 1, true, true, true, false, true},    {3, 4, 3, 3, false, false, false, true, false},
        {3, 4, 2, 3, false, false, false, false, false}, {4, 4, 1, 2, false, false, true, false, true},
    };
    for (const Case& k : cases) {
        VArray a;
        a.create(k.r, k.c, k.l);
        SCOPED_TRACE(testing::Message() << k.r << "x" << k.c << "x" << k.l);
        EXPECT_EQ(a.inq_no_dims(), k.dims);
        EXPECT_EQ(a.inq_is_row_vector(), k.row);
        EXPECT_EQ(a.inq_is_column_vector(), k.column);
        EXPECT_EQ(a.inq_is_square(), k.square);
        EXPECT_EQ(a.inq_is_rgb(), k.rgb);
        EXPECT_EQ(a.inq_is_grayscale(), k.gray);
        EXPECT_EQ(a.inq_length(), std::max({k.r, k.c, k.l}));
        EXPECT_EQ(a.inq_min_dimension(), std::min({k.r, k.c, k.l}));
    }
}

TEST(VArrayBaseShape, InImageBoundsAndRects)
{
    VArray a(4, 6);
    // Points are (x, y) against columns and rows, with the far border included: (6, 4) is still
    // inside 4 rows by 6 columns. The overload with three indices takes row, column, layer and
    // stops one earlier, at (3, 5, 0).
    EXPECT_TRUE(a.inq_in_image(VPoint2D(6, 4)));
    EXPECT_FALSE(a.inq_in_image(VPoint2D(6.01, 4)));
    EXPECT_FALSE(a.inq_in_image(VPoint2D(-0.01, 0)));
    EXPECT_FALSE(a.inq_in_image(4, 0, 0));
    EXPECT_TRUE(a.inq_in_image(3, 5, 0));
    EXPECT_FALSE(a.inq_in_image(0, 0, 1));
    EXPECT_FALSE(a.inq_pos_is_valid(0, 6));
    EXPECT_TRUE(a.inq_in_image(VRect(6, 4)));
    EXPECT_FALSE(a.inq_in_image(VRect(VPoint2D(3, 2), 6, 4, 0.1)));

    const VRect r = a.inq_rect();
    EXPECT_EQ(r.width, 6);
    EXPECT_EQ(r.height, 4);
    EXPECT_EQ(r.center, VPoint2D(3, 2));
    // This rectangle spans the element positions 0 to 5 and 0 to 3, so it is one shorter each way
    // than inq_rect() and its centre lies half a unit lower.
    const VRect v = a.inq_valid_indices_rect();
    EXPECT_EQ(v.width, 5);
    EXPECT_EQ(v.height, 3);
    EXPECT_EQ(v.center, VPoint2D(2.5, 1.5));
    VArray odd(5, 7);
    EXPECT_EQ(odd.inq_center(), VPoint2D(3, 2));
    EXPECT_TRUE(odd.inq_center().set_flag);
}

TEST(VArrayBaseElements, ZerosAndArgExtremaOverAllTypes)
{
    // On a tie the first position wins: 3 stands at 1 and 2, and 1 is returned.
    const VArray d = make(1, 4, {1, 3, 3, 2});
    EXPECT_EQ(d.inq_arg_max_index(), 1u);
    EXPECT_EQ(d.inq_arg_min_index(), 0u);
    // An empty array also answers 0, the same as a hit on the first element, so callers must check
    // for emptiness themselves.
    EXPECT_EQ(VArray().inq_arg_min_index(), 0u);
    EXPECT_EQ(make(1, 1, {7}).inq_arg_max_index(), 0u);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Negative zero compares equal to zero and NaN does not, so the four values split two and two.
    EXPECT_EQ(make(1, 4, {0.0, -0.0, nan, 1}).inq_no_zeros(), 2u);
    EXPECT_EQ(make(1, 4, {0.0, -0.0, nan, 1}).inq_no_non_zeros(), 2u);

    const FloatArray f(1, 4, 1, {-0.0f, 2, -3, 2});
    EXPECT_EQ(f.inq_no_zeros(), 1u);
    EXPECT_EQ(f.inq_arg_min_index(), 2u);
    EXPECT_EQ(f.inq_arg_max_index(), 1u);
    const IntArray i(2, 2, 1, {5, 0, 0, 9});
    EXPECT_EQ(i.inq_no_zeros(), 2u);
    EXPECT_EQ(i.inq_arg_max_index(), 3u);
    EXPECT_EQ(i.inq_arg_min_index(), 1u);
    // Bytes are compared unsigned. Read as signed, 200 and 255 would be negative and the maximum
    // would move to index 1.
    const ByteArray c(1, 3, 1, {200, 0, 255});
    EXPECT_EQ(c.inq_no_zeros(), 1u);
    EXPECT_EQ(c.inq_arg_max_index(), 2u);
}

TEST(VArrayBaseSize, SameSizeAcrossClasses)
{
    VArray d(3, 4);
    IntArray i;
    i.create(3, 4, 1);
    EXPECT_TRUE(d.inq_same_size(i));
    EXPECT_TRUE(i.inq_same_size(d));
    VArray d2(3, 4, 2);
    EXPECT_FALSE(d.inq_same_size(d2));
    VArray t(4, 3);
    EXPECT_FALSE(d.inq_same_size(t));
    // A fourth dimension of a 5-dimension array that the 3-dimension class
    // cannot hold makes the sizes differ.
    VArray deep(3, 4, 2u);
    deep.reshape(3, 4, 1, 2, 1);
    ASSERT_EQ(deep.inq_dims(3), 2u);
    EXPECT_FALSE(deep.inq_same_size(i));
}

TEST(VArrayBaseCopy, ConvertingCopiesBetweenTypes)
{
    // int -> double: exact values, three dimensions taken, the rest 1.
    const IntArray i(2, 2, 1, {-3, 0, 7, 2147483647});
    VArray d(i);
    EXPECT_EQ(values(d), (std::vector<double>{-3, 0, 7, 2147483647.0}));
    EXPECT_EQ(shape(d), (std::vector<unsigned int>{2, 2, 1, 1, 1}));

    // double -> int and -> bytes: VRound (half away from zero); bytes
    // clamped to 0 .. 255.
    const VArray src = make(1, 6, {2.5, -2.5, 254.6, 300.0, -0.4, -7.0});
    IntArray ii;
    ii.copy(src);
    EXPECT_EQ(ii.values(), (std::vector<int>{3, -3, 255, 300, 0, -7}));
    ByteArray cc;
    // The cast selects the assignment operator of the base class, which converts between element
    // types as copy() does.
    static_cast<VArrayBase&>(cc) = src;
    EXPECT_EQ(cc.values(), (std::vector<unsigned char>{3, 0, 255, 255, 0, 0}));

    // double -> float rounds to the nearest float; float -> double exact.
    FloatArray ff;
    ff.copy(make(1, 2, {0.1, 1e300}));
    EXPECT_EQ(ff.values()[0], 0.1f);
    EXPECT_TRUE(std::isinf(ff.values()[1]));
    VArray back(ff);
    EXPECT_EQ(back.inq_data_ptr()[0], static_cast<double>(0.1f));

    // bytes -> int and -> float as they are.
    const ByteArray c(1, 2, 1, {0, 255});
    IntArray ci;
    ci.copy(c);
    EXPECT_EQ(ci.values(), (std::vector<int>{0, 255}));
    FloatArray cf;
    cf.copy(c);
    EXPECT_EQ(cf.values(), (std::vector<float>{0, 255}));

    // A 5-dimension shape copied into a 3-dimension class keeps the first
    // three dimensions.
    VArray deep(2, 3);
    deep.reshape(2, 3, 1, 1, 1);
    IntArray di;
    di.copy(deep);
    EXPECT_EQ(shape(di), (std::vector<unsigned int>{3, 2, 1}));
}

TEST(VArrayBaseCopy, SelfAssignmentAndCreateFromSelf)
{
    VArray a = make(2, 2, {1, 2, 3, 4});
    VArrayBase& base = a;
    // Source and target are one object here; releasing the target first would destroy the values
    // still to be copied.
    base = a;
    EXPECT_EQ(values(a), (std::vector<double>{1, 2, 3, 4}));
    a.create(static_cast<const VArrayBase&>(a));
    EXPECT_EQ(a.inq_no_rows(), 2u);
    EXPECT_EQ(a.inq_no_cols(), 2u);
}

TEST(VArrayBaseCols, KeepsColumnsOfEveryRowAndLayer)
{
    VArray a = make(2, 4, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33}, 2);
    // Both bounds of cols() are included and the kept values are packed together: columns 1 and 2
    // of row 0 give 1, 2, then row 1 gives 11, 12, and the second layer follows the same way.
    a.cols(1, 2);
    EXPECT_EQ(a.inq_no_cols(), 2u);
    EXPECT_EQ(a.inq_no_rows(), 2u);
    EXPECT_EQ(a.inq_no_layers(), 2u);
    EXPECT_EQ(values(a), (std::vector<double>{1, 2, 11, 12, 21, 22, 31, 32}));

    IntArray i(2, 3, 1, {1, 2, 3, 4, 5, 6});
    i.cols(2, 2);
    EXPECT_EQ(i.values(), (std::vector<int>{3, 6}));

    // A range outside the columns warns and changes nothing.
    visiontest::Messages m;
    VArray b = make(1, 3, {1, 2, 3});
    b.cols(1, 3);
    EXPECT_EQ(values(b), (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(m.has("VArrayBase::cols - columns out of range\n"));
}

TEST(VArrayBaseMisc, DatatypeSizes)
{
    EXPECT_EQ(VArray().inq_datatype_size(), 8);
    EXPECT_EQ(FloatArray().inq_datatype_size(), 4);
    EXPECT_EQ(IntArray().inq_datatype_size(), 4);
    EXPECT_EQ(ByteArray().inq_datatype_size(), 1);
}

// An element-type code outside the four: every dispatching operation warns
// or does nothing, and never reads the buffer as a wrong type.
TEST(VArrayBaseUnknownType, DispatchRefusesQuietlyOrWithItsWarning)
{
    using Odd = arraytest::TypedArray<double, 'x', 5>;
    visiontest::Messages m;
    // The buffer does hold doubles, but dispatch goes by the code 'x', so the operations must
    // refuse without relying on the storage type.
    Odd odd(1, 3, 1, {1, 2, 3});
    EXPECT_EQ(odd.inq_no_zeros(), 0u);
    EXPECT_EQ(odd.inq_arg_min_index(), 0u);
    EXPECT_EQ(odd.inq_arg_max_index(), 0u);
    odd.cols(0, 1);
    EXPECT_EQ(odd.inq_no_cols(), 3u);
    odd.copy(make(1, 1, {5}));
    EXPECT_EQ(odd.inq_no_cols(), 3u);
    for (const char* text : {"VArrayBase::inq_no_zeros - Unrecognised type\n",
                             "VArrayBase::inq_arg_min_index - Unrecognised type\n",
                             "VArrayBase::inq_arg_max_index - Unrecognised type\n",
                             "VArrayBase::cols - Unrecognised type\n", "VArrayBase::copy - Unrecognised type\n"})
        EXPECT_TRUE(m.has(text)) << text;
    // Assignment through the base class stays silent where copy() warns, so the count must not
    // move.
    const size_t warned = m.count();
    static_cast<VArrayBase&>(odd) = make(1, 1, {5});
    EXPECT_EQ(m.count(), warned);

    // Into a known class: the shape and zeros.
    VArray d(odd);
    EXPECT_EQ(values(d), (std::vector<double>{0, 0, 0}));
    IntArray i;
    i.copy(odd);
    EXPECT_EQ(i.values(), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE((make(1, 3, {1, 2, 3}) + odd).inq_is_empty());
    VArray a = make(1, 3, {1, 2, 3});
    a.pointwise_multiply(odd);
    a.set_row(0, odd);
    EXPECT_EQ(values(a), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(odd.inq_bilin(0, 0, 0), 0.0);
    EXPECT_EQ(odd.convert_to_byte_data(false), nullptr);
    EXPECT_EQ(odd.convert_to_ushort_data(false), nullptr);
}

TEST(VArrayBaseShapeOps, ReshapeMeansAndJoins)
{
    visiontest::Messages m;
    VArray a = make(2, 3, {1, 2, 3, 4, 5, 6});
    a.reshape(3, 2, 1, 1, 1);
    EXPECT_EQ(a.inq_no_rows(), 3u);
    // Reshaping keeps the storage order: row 2, column 1 of 3 x 2 is element 2 * 2 + 1 = 5, the
    // last value. Eight elements do not match six, so the second reshape leaves 3 x 2 in place.
    EXPECT_EQ(*a.inq_data_ptr(2, 1), 6.0);
    a.reshape(4, 2, 1, 1, 1);
    EXPECT_EQ(a.inq_no_rows(), 3u);
    EXPECT_TRUE(m.has("VArray::resize - new dimensions are not compatible\n"));
    EXPECT_TRUE(a.inq_mean(3).inq_is_empty());

    const VArray row = make(1, 2, {1, 2});
    EXPECT_EQ(values(row.inq_concat_right(make(1, 1, {7}))), (std::vector<double>{1, 2, 7}));
    // A default array has one row and no columns, so it joins a one-row array without effect.
    // Against two rows the counts differ, and the result is empty with a warning.
    EXPECT_EQ(values(row.inq_concat_right(VArray())), (std::vector<double>{1, 2}));
    EXPECT_EQ(values(VArray().inq_concat_right(row)), (std::vector<double>{1, 2}));
    EXPECT_TRUE(make(2, 1, {1, 2}).inq_concat_right(VArray()).inq_is_empty());
    EXPECT_TRUE(m.has("VArrayBinaryFunctions::concat_right - dimensions not compatible\n"));
    VArray deep(2, 2, 2u);
    deep.reshape(2, 2, 1, 2, 1);
    EXPECT_TRUE(deep.inq_concat_right(deep).inq_is_empty());
    EXPECT_TRUE(m.has(
        "VArrayBinaryFunctions::concat_right - not yet implemented for arrays of greater than three dimensions\n"));
    // Layers are joined one by one, so layer 0 becomes 1, 3 and layer 1 becomes 2, 4, instead of
    // one buffer being appended to the other.
    VArray two_layers = make(1, 1, {1, 2}, 2);
    two_layers.concat_right(make(1, 1, {3, 4}, 2));
    EXPECT_EQ(values(two_layers), (std::vector<double>{1, 3, 2, 4}));
}

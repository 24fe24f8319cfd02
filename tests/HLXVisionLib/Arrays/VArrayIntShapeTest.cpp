/*
 * Checks the construction, indexing, slicing, writing, joining, reshaping, OpenCV import, file
 * round trip and printing of VArrayInt. The helpers at the top flatten an array to its storage and
 * its dimensions, so the tests compare plain vectors. Index, slice and concatenation results are
 * also compared with numpy, for which the array's (row, col, layer) corresponds to C-order axes
 * (layer, row, col). Refused calls are checked by their result and, mostly, by the messages a
 * Messages object collected, often together with proof that the array kept its elements. The tests
 * share no state, so they can run in any order.
 */
#include "HLXVisionLib/Arrays/VArrayInt.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VString.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayF;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using visiontest::Messages;

namespace {

// Copies the storage as it lies in memory: columns vary fastest, then rows, then layers. Comparing
// this alone does not tell a 2x3 array from a 3x2 one, which is why the tests often pair it with
// shape(). An element count of zero gives an empty vector.
std::vector<int> elements(const VArrayInt& a)
{
    return std::vector<int>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

// The order is rows, columns, layers, whereas inq_ind_to_sub gives column first. Keep the two
// apart when writing expected values.
std::vector<unsigned int> shape(const VArrayInt& a)
{
    return {a.inq_no_rows(), a.inq_no_cols(), a.inq_no_layers()};
}

// rows x cols x layers holding 0, 1, 2, ... in storage order.
VArrayInt counting(unsigned int rows, unsigned int cols, unsigned int layers, int start = 0)
{
    VArrayInt a(rows, cols, layers);
    // Since the values run in storage order, an element's value tells its flat index: counting(2,
    // 2, 3, 100) holds 100 to 111, and 111 is the last column of the last row of layer 2.
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        a.set(i, start + static_cast<int>(i));
    return a;
}

// numpy_run is handed VArray arguments, so int arrays are converted first. A double represents any
// 32-bit int exactly, so the detour loses nothing.
VArray as_double(const VArrayInt& a)
{
    VArray d;
    d.copy(a);
    return d;
}

std::vector<int> as_ints(const std::vector<double>& v)
{
    std::vector<int> out;
    for (double x : v)
        out.push_back(static_cast<int>(std::lround(x)));
    return out;
}

TEST(VArrayIntShapeTest, ConstructorsFromRectanglesPointersAndCoreVectors)
{
    // Fractional sizes are cut, not rounded: width 10.9 gives 10 columns and height 4.2 gives 4
    // rows, hence the 40 zeros. Width maps to columns and height to rows.
    VRect rect;
    rect.width = 10.9;
    rect.height = 4.2;
    EXPECT_EQ(shape(VArrayInt(rect)), (std::vector<unsigned int>{4, 10, 1}));
    EXPECT_EQ(elements(VArrayInt(rect)), std::vector<int>(40, 0));
    // A rectangle with a NaN width and a negative height has to give an empty array rather than
    // some huge size.
    VRect bad;
    bad.width = std::numeric_limits<double>::quiet_NaN();
    bad.height = -3.0;
    EXPECT_TRUE(VArrayInt(bad).inq_is_empty());

    // The trailing 99 is a sentinel: a 2x3 array takes just the first six values, in row order,
    // and must not pick up the seventh.
    const int values[] = {7, -8, 9, 10, 11, 12, 99};
    const VArrayInt from_pointer(values, 2, 3);
    EXPECT_EQ(shape(from_pointer), (std::vector<unsigned int>{2, 3, 1}));
    EXPECT_EQ(elements(from_pointer), (std::vector<int>{7, -8, 9, 10, 11, 12}));
    {
        Messages m;
        // A null source still yields the requested 2x2 size, filled with zeros, and reports one
        // message. The cast is needed to pick the const int* constructor for a bare nullptr.
        const VArrayInt null_source(static_cast<const int*>(nullptr), 2, 2);
        EXPECT_EQ(elements(null_source), std::vector<int>(4, 0));
        EXPECT_EQ(m.count(), 1u);
    }

    // Orientation depends on the source type: a std::vector becomes a 3x1 column, while ZIntVector
    // and ZShortVectorN become 1x3 rows. Later tests rely on the column form when they pass one
    // value per layer.
    const VArrayInt column(std::vector<int>{4, 5, 6});
    EXPECT_EQ(shape(column), (std::vector<unsigned int>{3, 1, 1}));
    ZIntVector zi(3);
    zi[0] = 4;
    zi[1] = 5;
    zi[2] = 6;
    const VArrayInt row(zi);
    EXPECT_EQ(shape(row), (std::vector<unsigned int>{1, 3, 1}));
    EXPECT_EQ(elements(row), (std::vector<int>{4, 5, 6}));
    ZShortVectorN zs(3);
    // The extremes of short and -1 show that widening to int keeps the sign; an unsigned route
    // would turn -1 into 65535.
    zs[0] = -32768;
    zs[1] = -1;
    zs[2] = 32767;
    const VArrayInt shorts(zs);
    EXPECT_EQ(shape(shorts), (std::vector<unsigned int>{1, 3, 1}));
    EXPECT_EQ(elements(shorts), (std::vector<int>{-32768, -1, 32767}));

    // Conversion rounds halves away from zero.
    const double d[] = {2.5, -2.5, 0.49, -0.5};
    // 2.5 becomes 3 and -2.5 becomes -3, where rounding to even would give 2 and -2. 0.49 falls to
    // 0 and -0.5 goes to -1.
    EXPECT_EQ(elements(VArrayInt(VArray(d, 1, 4))), (std::vector<int>{3, -3, 0, -1}));
}

TEST(VArrayIntShapeTest, FactoriesAndRandomContents)
{
    EXPECT_EQ(elements(VArrayInt::zeros_array(2, 2, 2)), std::vector<int>(8, 0));
    // Given an array, the factories take only its dimensions: the source holds 0 to 11, yet the
    // result is twelve ones.
    const VArrayInt ones = VArrayInt::ones_array(counting(3, 2, 2));
    EXPECT_EQ(shape(ones), (std::vector<unsigned int>{3, 2, 2}));
    EXPECT_EQ(elements(ones), std::vector<int>(12, 1));
    EXPECT_EQ(shape(VArrayInt::zeros_array(ones)), shape(ones));
    EXPECT_EQ(elements(VArrayInt::ones_array(1, 3, 1)), std::vector<int>(3, 1));

    // The generator restarts on each call and draws as the standard
    // distribution over the minimal standard engine.
    VArrayInt a, b;
    // Arguments are rows, columns, layers, then the lowest and highest value, both inclusive. Two
    // separate arrays must come out equal, which fails if generator state is carried from one call
    // to the next.
    EXPECT_TRUE(a.rand(2, 3, 2, -4, 9));
    EXPECT_TRUE(b.rand(2, 3, 2, -4, 9));
    EXPECT_EQ(elements(a), elements(b));
    // The expected numbers are drawn here instead of written down because the standard leaves the
    // algorithm of uniform_int_distribution to each library. The engine uses its default seed, and
    // the draws fill storage order, 2 * 3 * 2 = 12 in total.
    std::minstd_rand engine;
    std::uniform_int_distribution<int> dist(-4, 9);
    std::vector<int> expected;
    for (int i = 0; i < 12; ++i)
        expected.push_back(dist(engine));
    EXPECT_EQ(elements(a), expected);
    EXPECT_EQ(shape(a), (std::vector<unsigned int>{2, 3, 2}));
}

TEST(VArrayIntShapeTest, AddAndBulkCopies)
{
    VArrayInt a(2, 3, 2);
    // In a 2x3x2 array flat index 4 and (1, 1) are the same element, as 1 * 3 + 1 = 4, so the
    // three additions sum to 5 + 7 - 2 = 10. The three-subscript form reaches index 2 + 1 * 3 + 1
    // * 6 = 11.
    EXPECT_TRUE(a.add(4u, 5));
    EXPECT_TRUE(a.add(1u, 1u, 7));
    EXPECT_TRUE(a.add(1u, 1u, -2));
    EXPECT_TRUE(a.add(1u, 2u, 1u, 3));
    // Adding 1 to the largest int is expected to succeed and wrap to the smallest int, with no
    // refusal and no clamping.
    EXPECT_TRUE(a.set(0u, std::numeric_limits<int>::max()));
    EXPECT_TRUE(a.add(0u, 1));
    EXPECT_EQ(elements(a), (std::vector<int>{std::numeric_limits<int>::min(), 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 3}));
    EXPECT_EQ(a.inq_data_ptr(11u), a.inq_data_ptr(1u, 2u, 1u));
    EXPECT_EQ(a.inq_data_ptr(1u, 2u, 1u) - a.inq_data_ptr(), 11);
    {
        Messages m;
        const std::vector<int> before = elements(a);
        // Each index is the first one past its limit: 12 elements, 2 rows, 3 columns, 2 layers. A
        // refused add must leave the elements alone, and the message differs with the number of
        // subscripts.
        EXPECT_FALSE(a.add(12u, 1));
        EXPECT_FALSE(a.add(2u, 0u, 1));
        EXPECT_FALSE(a.add(0u, 3u, 1));
        EXPECT_FALSE(a.add(0u, 0u, 2u, 1));
        EXPECT_EQ(elements(a), before);
        EXPECT_EQ(m.texts(), (std::vector<std::string>{"VArrayInt::add -- element exceeds size of array\n",
                                                       "VArrayInt::add(r,c) - element exceeds size of array\n",
                                                       "VArrayInt::add(r,c) - element exceeds size of array\n",
                                                       "VArrayInt::add(r,c,l) - element exceeds size of array\n"}));
    }

    std::vector<int> out(12, -1);
    EXPECT_TRUE(a.copy_data(out.data()));
    EXPECT_EQ(out, elements(a));
    const std::vector<int> src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // A count limits the copy to the leading elements. Index 3 held 0 before and must still do so;
    // a full copy would have put 4 there. A count of zero is accepted as well.
    EXPECT_TRUE(a.set_data(src.data(), 3));
    EXPECT_EQ(elements(a)[2], 3);
    EXPECT_EQ(elements(a)[3], 0);
    EXPECT_TRUE(a.set_data(src.data(), 0));
    EXPECT_TRUE(a.set_data(src.data()));
    EXPECT_EQ(elements(a), src);

    // Declared after the successful calls, so the list compared below covers just the five
    // refusals that follow.
    Messages m;
    EXPECT_FALSE(a.copy_data(nullptr));
    EXPECT_FALSE(VArrayInt().copy_data(out.data()));
    EXPECT_FALSE(a.set_data(nullptr));
    EXPECT_FALSE(a.set_data(nullptr, 2));
    // Thirteen values for twelve elements: the whole copy is refused instead of being cut to fit,
    // so the array still equals src.
    const std::vector<int> more(13, 9);
    EXPECT_FALSE(a.set_data(more.data(), 13));
    EXPECT_EQ(elements(a), src);
    EXPECT_EQ(m.texts(), (std::vector<std::string>{"VArrayInt::copy_data -- array to copy to is NULL\n",
                                                   "VArrayInt::copy_data -- this array is empty\n",
                                                   "VArrayInt::set_data -- pointer is null\n",
                                                   "VArrayInt::set_data -- pointer is null\n",
                                                   "VArrayInt::set_data -- too much data to fit in array\n"}));
}

TEST(VArrayIntShapeTest, IndexConversionAgainstNumpy)
{
    const VArrayInt a(2, 3, 4);
    // With 2 rows, 3 columns and 4 layers the flat index is c + r * 3 + l * 6, so (1, 2, 3) gives
    // 2 + 3 + 18 = 23. Without a layer, layer 0 is meant and the result is 5.
    EXPECT_EQ(a.inq_sub_to_ind(1u, 2u, 3u), 23u);
    EXPECT_EQ(a.inq_sub_to_ind(1u, 2u), 5u);
    // The vector form lists column, row, layer, the reverse of the first two separate arguments:
    // {2, 1, 3} is the same element as (1, 2, 3).
    EXPECT_EQ(a.inq_sub_to_ind(std::vector<unsigned int>{2, 1, 3}), 23u);
    EXPECT_EQ(a.inq_sub_to_ind(std::vector<unsigned int>{}), 0u);
    EXPECT_TRUE(a.inq_in_image(1u, 2u, 3u));
    EXPECT_FALSE(a.inq_in_image(2u, 0u, 0u));
    EXPECT_FALSE(a.inq_in_image(0u, 3u, 0u));
    EXPECT_FALSE(a.inq_in_image(0u, 0u, 4u));
    {
        Messages m;
        // Four subscripts are refused with 0, which is also a valid index and the result for an
        // empty list. Only the message tells these cases apart.
        EXPECT_EQ(a.inq_sub_to_ind(std::vector<unsigned int>{1, 1, 1, 1}), 0u);
        EXPECT_TRUE(m.has("VArrayInt::inq_sub_to_ind -- images cannot be more than three dimensions\n"));
    }
    // A single-layer array gives two subscripts, column then row, while the four-layer array below
    // gives three. Index 5 in 2x3 is column 2, row 1, which index_to_point2D returns as x and y.
    EXPECT_EQ(VArrayInt(2, 3).inq_ind_to_sub(5u), (std::vector<unsigned int>{2, 1}));
    EXPECT_TRUE(VArrayInt().inq_ind_to_sub(3u).empty());
    const VPoint2D p = VArrayInt(2, 3).index_to_point2D(5u);
    EXPECT_TRUE(p.inq_is_set());
    EXPECT_EQ(p.x, 2.0);
    EXPECT_EQ(p.y, 1.0);
    {
        Messages m;
        // An empty array has no columns to divide by, so the answer is an unset point plus one
        // message; inq_ind_to_sub answers with an empty vector.
        EXPECT_FALSE(VArrayInt().index_to_point2D(3u).inq_is_set());
        EXPECT_EQ(m.count(), 1u);
    }

    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // numpy's C order over (layers, rows, cols) is this array's storage.
    std::string body = "for n in range(24):\n    out(np.unravel_index(n, (4, 2, 3))[::-1])\n"
                       "out([np.ravel_multi_index((l, r, c), (4, 2, 3)) for l in range(4) for r in range(2) "
                       "for c in range(3)])\n";
    // The script emits 25 rows: 24 with the subscripts of one index each, reversed by [::-1] into
    // column, row, layer, and a last one with the flat indices of the whole grid.
    const arraytest::NumpyResult ref = arraytest::numpy_run(body);
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 25u);
    std::vector<unsigned int> inds;
    for (unsigned int n = 0; n < 24; ++n) {
        std::vector<unsigned int> expected;
        for (double v : ref.rows[n])
            expected.push_back(static_cast<unsigned int>(v));
        EXPECT_EQ(a.inq_ind_to_sub(n), expected) << n;
    }
    // The nesting must match the order of l, r and c in the Python comprehension, because the two
    // lists are compared position by position.
    for (unsigned int l = 0; l < 4; ++l)
        for (unsigned int r = 0; r < 2; ++r)
            for (unsigned int c = 0; c < 3; ++c)
                inds.push_back(a.inq_sub_to_ind(r, c, l));
    std::vector<unsigned int> expected;
    for (double v : ref.rows[24])
        expected.push_back(static_cast<unsigned int>(v));
    EXPECT_EQ(inds, expected);
}

TEST(VArrayIntShapeTest, SubArraysRowsColumnsLayersAgainstNumpy)
{
    const VArrayInt a = counting(4, 5, 3, -7);
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // The array is handed over as a single row, and the script restores its layers with reshape(3,
    // 4, 5). The copy is flattened so that a keeps its dimensions for the calls below.
    VArrayInt flat(a);
    flat.reshape_to_row_vector();
    const std::string body = "X = A[0].reshape(3, 4, 5)\n"
                             "out(X[0, 1:3, 2:5])\n"
                             "out(X[0, 2, :])\n"
                             "out(X[0, :, 3])\n"
                             "out(X[:, 1:4, :])\n"
                             "out(X[:, :, 0:2])\n"
                             "out(X[2])\n"
                             "out(X[0][[1, 2, 3], :])\n"
                             "out(X[0][:, [0, 4]])\n"
                             "out(X[:, :, ::-1])\n"
                             "out(X[:, ::-1, :])\n";
    const arraytest::NumpyResult ref = arraytest::numpy_run(body, {as_double(flat)});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 10u);
    // Bounds are first row, last row, first column, last column, all inclusive, so (1, 2, 2, 4)
    // matches numpy's [1:3, 2:5]. Only layer 0 is returned: with the start value -7 the result is
    // 0, 1, 2, 5, 6, 7.
    const VArrayInt sub = a.inq_sub_array(1, 2, 2, 4);
    EXPECT_EQ(shape(sub), (std::vector<unsigned int>{2, 3, 1}));
    EXPECT_EQ(elements(sub), as_ints(ref.rows[0]));
    EXPECT_EQ(shape(a.inq_row(2)), (std::vector<unsigned int>{1, 5, 1}));
    EXPECT_EQ(elements(a.inq_row(2)), as_ints(ref.rows[1]));
    EXPECT_EQ(shape(a.inq_col(3)), (std::vector<unsigned int>{4, 1, 1}));
    EXPECT_EQ(elements(a.inq_col(3)), as_ints(ref.rows[2]));
    // Ranges of rows or columns keep all three layers, unlike inq_row, inq_col and inq_sub_array
    // above, which return one.
    EXPECT_EQ(shape(a.inq_rows(1, 3)), (std::vector<unsigned int>{3, 5, 3}));
    EXPECT_EQ(elements(a.inq_rows(1, 3)), as_ints(ref.rows[3]));
    EXPECT_EQ(shape(a.inq_cols(0, 1)), (std::vector<unsigned int>{4, 2, 3}));
    EXPECT_EQ(elements(a.inq_cols(0, 1)), as_ints(ref.rows[4]));
    EXPECT_EQ(shape(a.inq_layer(2)), (std::vector<unsigned int>{4, 5, 1}));
    EXPECT_EQ(elements(a.inq_layer(2)), as_ints(ref.rows[5]));

    // Masks of every element type; NaN selects.
    const float fmask[] = {0.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f, -1.0f};
    VArrayF float_mask(4, 1, 1);
    std::copy(fmask, fmask + 4, float_mask.inq_data_ptr());
    const VArrayInt by_float = a.inq_rows(float_mask);
    EXPECT_EQ(shape(by_float), (std::vector<unsigned int>{3, 5, 1}));
    EXPECT_EQ(elements(by_float), as_ints(ref.rows[6]));
    const VArrayInt by_int = a.inq_cols(VArrayInt(std::vector<int>{3, 0, 0, 0, -1}));
    EXPECT_EQ(shape(by_int), (std::vector<unsigned int>{4, 2, 1}));
    EXPECT_EQ(elements(by_int), as_ints(ref.rows[7]));
    // The same row selection as a 1x4 row of doubles; the float mask was a 4x1 column, so
    // orientation does not matter.
    const double dmask[] = {0.0, 1.0, 1.0, 1.0};
    EXPECT_EQ(elements(a.inq_rows(VArray(dmask, 1, 4))), as_ints(ref.rows[6]));

    EXPECT_EQ(elements(a.inq_flip_x()), as_ints(ref.rows[8]));
    EXPECT_EQ(elements(a.inq_flip_y()), as_ints(ref.rows[9]));
    EXPECT_EQ(shape(a.inq_flip_y()), shape(a));
}

TEST(VArrayIntShapeTest, SelectionRefusals)
{
    const VArrayInt a = counting(3, 3, 1);
    const std::vector<int> before = elements(a);
    Messages m;
    // Refused are a reversed range, bounds one past the end, masks one element too short or too
    // long, a negative column and a missing layer. Each returns an empty array, and the ten calls
    // must give ten messages.
    EXPECT_TRUE(a.inq_sub_array(1, 0, 0, 0).inq_is_empty());
    EXPECT_TRUE(a.inq_sub_array(0, 3, 0, 0).inq_is_empty());
    EXPECT_TRUE(a.inq_sub_array(0, 0, 0, 3).inq_is_empty());
    EXPECT_TRUE(a.inq_rows(VArrayInt(std::vector<int>{1, 1})).inq_is_empty());
    EXPECT_TRUE(a.inq_cols(VArrayInt(std::vector<int>{1, 1, 1, 1})).inq_is_empty());
    EXPECT_TRUE(a.inq_row(3).inq_is_empty());
    EXPECT_TRUE(a.inq_col(-1).inq_is_empty());
    EXPECT_TRUE(a.inq_rows(2, 1).inq_is_empty());
    EXPECT_TRUE(a.inq_cols(0, 3).inq_is_empty());
    EXPECT_TRUE(a.inq_layer(1).inq_is_empty());
    const std::vector<std::string> texts = m.texts();
    // This has to be an ASSERT: with fewer messages, the indexed reads below would run past the
    // end of the vector.
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[0], "VArrayInt::inq_sub_array - input arguments are invalid\n");
    EXPECT_EQ(texts[2], "VArrayInt::inq_sub_array - input arguments are invalid\n");
    EXPECT_EQ(texts[3], "VArrayShapeFunctions::inq_rows -- input matrix is not appropriate size\n");
    EXPECT_EQ(texts[4], "VArrayShapeFunctions::inq_cols -- input matrix is not appropriate size\n");
    EXPECT_EQ(elements(a), before);
}

TEST(VArrayIntShapeTest, WritingRegionsAndLayers)
{
    VArrayInt a(3, 4, 3);
    // A vector with one value per layer fills the region with a constant in each layer: 7 in layer
    // 0, 8 in layer 1, 9 in layer 2. Here it is a row, and further down a column is accepted too.
    EXPECT_TRUE(a.set_sub_array(1, 2, 1, 3, VArrayInt(std::vector<int>{7, 8, 9}).inq_reshape_to_row_vector()));
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int r = 0; r < 3; ++r)
            for (unsigned int c = 0; c < 4; ++c)
                EXPECT_EQ(a.inq(r, c, l), (r >= 1 && c >= 1) ? 7 + static_cast<int>(l) : 0) << r << c << l;

    // A plain int fills the region in the deeper layers as well, which the check in layer 2 shows.
    // Column 2 lies just outside the region and stays 0.
    EXPECT_TRUE(a.set_sub_array(0, 0, 0, 1, -5));
    EXPECT_EQ(a.inq(0u, 1u, 2u), -5);
    EXPECT_EQ(a.inq(0u, 2u, 2u), 0);

    // A block with the size of the region and the same layer count is copied element by element:
    // its first value, 100, lands at (1, 2, 0) and its last, 111, at (2, 3, 2). The 8 at (1, 1, 1)
    // borders the region and survives.
    const VArrayInt block = counting(2, 2, 3, 100);
    EXPECT_TRUE(a.set_sub_array(1, 2, 2, 3, block));
    EXPECT_EQ(a.inq(1u, 2u, 0u), 100);
    EXPECT_EQ(a.inq(2u, 3u, 2u), 111);
    EXPECT_EQ(a.inq(1u, 1u, 1u), 8);

    // set_rows and set_columns take a row or column range and one value per layer: layer 2 of row
    // 0 becomes 3, then layer 1 of column 0 becomes 5.
    EXPECT_TRUE(a.set_rows(0, 0, VArrayInt(std::vector<int>{1, 2, 3})));
    EXPECT_EQ(a.inq(0u, 3u, 2u), 3);
    EXPECT_TRUE(a.set_columns(0, 0, VArrayInt(std::vector<int>{4, 5, 6})));
    EXPECT_EQ(a.inq(2u, 0u, 1u), 5);

    const VArrayInt layer = counting(3, 4, 1, 50);
    EXPECT_TRUE(a.set_layer(1, layer));
    EXPECT_EQ(elements(a.inq_layer(1)), elements(layer));

    const std::vector<int> before = elements(a);
    Messages m;
    // In turn: a row outside the array, two values for three layers, a matching region with one
    // layer instead of three, a reversed range, a column outside, a layer outside, and a 4x3
    // layer. That last one has the right twelve elements but the wrong shape, so a count check
    // alone would let it through.
    EXPECT_FALSE(a.set_sub_array(0, 3, 0, 0, VArrayInt(std::vector<int>{1, 2, 3})));
    EXPECT_FALSE(a.set_sub_array(0, 1, 0, 1, VArrayInt(std::vector<int>{1, 2})));
    EXPECT_FALSE(a.set_sub_array(0, 1, 0, 1, counting(2, 2, 1)));
    EXPECT_FALSE(a.set_sub_array(1, 0, 0, 0, 9));
    EXPECT_FALSE(a.set_sub_array(0, 0, 0, 4, 9));
    EXPECT_FALSE(a.set_layer(3, layer));
    EXPECT_FALSE(a.set_layer(0, counting(4, 3, 1)));
    EXPECT_EQ(elements(a), before);
    EXPECT_EQ(m.texts(),
              (std::vector<std::string>{
                  "VArrayInt::set_sub_array - trying to write outside the image region\n",
                  "VArrayInt::set_sub_array -- input must be vector with same number of layers as array or matrix "
                  "the same size as missing region\n",
                  "VArrayInt::set_sub_array -- input must be vector with same number of layers as array or matrix "
                  "the same size as missing region\n",
                  "VArrayInt::set_sub_array - range of arguments is zero\n",
                  "VArrayInt::set_sub_array - trying to write outside the image region\n",
                  "VArrayInt::set_layer -- the input arguments are invalid\n",
                  "VArrayInt::set_layer -- the input arguments are invalid\n"}));
}

TEST(VArrayIntShapeTest, ConcatenationAgainstNumpy)
{
    const VArrayInt a = counting(2, 3, 2);
    const VArrayInt b = counting(1, 3, 2, 100);
    const VArrayInt c = counting(2, 2, 2, 200);
    // Joining works layer by layer, so it is more than appending storage. Below must hold 0 to 5,
    // 100 to 102, 6 to 11, then 103 to 105. To the right, the first row becomes 0, 1, 2, 200, 201.
    VArrayInt below = a.inq_concat_below(b);
    VArrayInt right = a.inq_concat_right(c);
    VArrayInt above(a);
    above.concat_above(b);
    VArrayInt left(a);
    left.concat_left(c);
    EXPECT_EQ(shape(below), (std::vector<unsigned int>{3, 3, 2}));
    EXPECT_EQ(shape(right), (std::vector<unsigned int>{2, 5, 2}));
    if (arraytest::have_numpy()) {
        VArrayInt fa(a), fb(b), fc(c);
        fa.reshape_to_row_vector();
        fb.reshape_to_row_vector();
        fc.reshape_to_row_vector();
        // Axis 1 is rows and axis 2 is columns in numpy's (layer, row, col) layout. Swapping the
        // operands gives the above and left variants.
        const std::string body = "a = A[0].reshape(2, 2, 3)\nb = A[1].reshape(2, 1, 3)\nc = A[2].reshape(2, 2, 2)\n"
                                 "out(np.concatenate((a, b), axis=1))\nout(np.concatenate((b, a), axis=1))\n"
                                 "out(np.concatenate((a, c), axis=2))\nout(np.concatenate((c, a), axis=2))\n";
        const arraytest::NumpyResult ref = arraytest::numpy_run(body, {as_double(fa), as_double(fb), as_double(fc)});
        ASSERT_TRUE(ref.ok) << ref.error;
        ASSERT_EQ(ref.rows.size(), 4u);
        EXPECT_EQ(elements(below), as_ints(ref.rows[0]));
        EXPECT_EQ(elements(above), as_ints(ref.rows[1]));
        EXPECT_EQ(elements(right), as_ints(ref.rows[2]));
        EXPECT_EQ(elements(left), as_ints(ref.rows[3]));
    }

    // Joining below an empty array simply yields the operand, dimensions included, so an array can
    // be built up from nothing.
    VArrayInt empty;
    empty.concat_below(b);
    EXPECT_EQ(elements(empty), elements(b));
    EXPECT_EQ(shape(empty), shape(b));

    VArrayInt grow;
    // Single values extend a row: the first makes the empty array 1x1 and later ones add a column.
    // inq_concat_right returns the longer row and leaves grow at two elements, which is why
    // calling it twice gives the same answer.
    grow.concat_right(7);
    EXPECT_EQ(shape(grow), (std::vector<unsigned int>{1, 1, 1}));
    EXPECT_EQ(elements(grow), (std::vector<int>{7}));
    grow.concat_right(8);
    EXPECT_EQ(elements(grow.inq_concat_right(9)), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(shape(grow.inq_concat_right(9)), (std::vector<unsigned int>{1, 3, 1}));

    Messages m;
    // A failed in-place join empties the target, so its former contents are lost: wide goes in as
    // 2x3 and comes out empty. Callers who need the old data must keep a copy or compare sizes
    // first.
    VArrayInt wide = counting(2, 3, 1);
    wide.concat_below(counting(2, 4, 1));
    EXPECT_TRUE(wide.inq_is_empty());
    // Unlike concat_below, concat_above on an empty target does not take over the operand; it
    // stays empty and reports the same message as a failed concat_below.
    VArrayInt target;
    target.concat_above(counting(2, 2, 1));
    EXPECT_TRUE(target.inq_is_empty());
    VArrayInt tall = counting(2, 3, 1);
    tall.concat_right(counting(3, 3, 1));
    EXPECT_TRUE(tall.inq_is_empty());
    EXPECT_EQ(m.texts(), (std::vector<std::string>{"VArrayBinaryFunctions::concat_below - dimensions not compatible\n",
                                                   "VArrayBinaryFunctions::concat_below - dimensions not compatible\n",
                                                   "VArrayBinaryFunctions::concat_right - dimensions not compatible\n"}));
}

TEST(VArrayIntShapeTest, Reshaping)
{
    VArrayInt a = counting(2, 3, 2);
    // Reshaping changes only the dimensions and never moves elements, so this one snapshot serves
    // for the comparisons that follow.
    const std::vector<int> storage = elements(a);
    EXPECT_EQ(shape(a.inq_reshape_to_column_vector()), (std::vector<unsigned int>{12, 1, 1}));
    EXPECT_EQ(elements(a.inq_reshape_to_column_vector()), storage);
    EXPECT_EQ(shape(a.inq_reshape_to_row_vector()), (std::vector<unsigned int>{1, 12, 1}));
    const VArrayInt r = a.inq_reshape(3, 2, 2);
    EXPECT_EQ(shape(r), (std::vector<unsigned int>{3, 2, 2}));
    EXPECT_EQ(elements(r), storage);
    EXPECT_TRUE(a.reshape(6, 1, 2));
    EXPECT_EQ(shape(a), (std::vector<unsigned int>{6, 1, 2}));
    a.reshape_to_column_vector();
    EXPECT_EQ(shape(a), (std::vector<unsigned int>{12, 1, 1}));
    EXPECT_EQ(elements(a), storage);

    VArrayInt small = counting(1, 3, 1);
    Messages m;
    // 2 * 2 * 1 = 4 does not match the 3 elements. The in-place form returns false and keeps the
    // array as it was, while inq_reshape returns an empty one; their messages differ as well.
    EXPECT_FALSE(small.reshape(2, 2, 1));
    EXPECT_EQ(shape(small), (std::vector<unsigned int>{1, 3, 1}));
    EXPECT_TRUE(small.inq_reshape(2, 2, 1).inq_is_empty());
    EXPECT_EQ(m.texts(), (std::vector<std::string>{"VArrayInt::resize - new dimensions are not compatible\n",
                                                   "VArrayInt::reshape - new dimensions are not compatible\n"}));
}

TEST(VArrayIntShapeTest, FromCvMatAgainstSplit)
{
    cv::Mat colour(5, 7, CV_8UC3);
    // The upper bound of randu is exclusive, so 256 lets the bytes cover 0 to 255.
    cv::randu(colour, cv::Scalar::all(0), cv::Scalar::all(256));
    std::vector<cv::Mat> planes;
    cv::split(colour, planes);
    VArrayInt a;
    a.from_cv_mat(colour);
    ASSERT_EQ(shape(a), (std::vector<unsigned int>{5, 7, 3}));
    for (unsigned int l = 0; l < 3; ++l)
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 7; ++c)
                EXPECT_EQ(a.inq(r, c, l), planes[2 - l].at<unsigned char>(r, c)) << r << " " << c << " " << l;

    cv::Mat wide(1, 3, CV_16UC1);
    // Of a 16-bit value only the low byte is kept: 65535 gives 255, 256 gives 0, and 514 = 2 * 256
    // + 2 gives 2. Scaling down would have turned 256 into 1.
    wide.at<unsigned short>(0, 0) = 65535;
    wide.at<unsigned short>(0, 1) = 256;
    wide.at<unsigned short>(0, 2) = 514;
    {
        Messages m;
        a.from_cv_mat(wide);
        EXPECT_TRUE(m.has("VArrayIOFunctions::convert_from_cv_mat_internal_ushort -- May provide inaccurate results!"));
    }
    EXPECT_EQ(elements(a), (std::vector<int>{255, 0, 2}));

    const cv::Mat ints(2, 2, CV_32SC1, cv::Scalar(4));
    Messages m;
    // An unsupported element type is reported, yet the array still takes the 2x2 size of the
    // matrix. A changed shape is therefore no proof that the pixels were converted.
    a.from_cv_mat(ints);
    EXPECT_TRUE(m.has("VArrayIOFunctions:convert_from_cv_mat -- cannot interpret this type of opencv array:32SC1\n"));
    EXPECT_EQ(shape(a), (std::vector<unsigned int>{2, 2, 1}));
}

TEST(VArrayIntShapeTest, FilesHoldTheDimsAndTheInts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("a.bin");
    const HLXVisionLib::VString path(name.toUtf8().constData());
    const VArrayInt a = counting(2, 3, 1, -2);
    ASSERT_TRUE(a.save_binary(path, true));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // Six ints of 4 bytes take 24 of the 40 bytes, leaving 16 for everything else in the file.
    // Changing the layout alters this size and breaks reading of files already saved.
    EXPECT_EQ(bytes.size(), 40);
    VArrayInt back;
    ASSERT_TRUE(back.load_binary(path));
    EXPECT_EQ(shape(back), shape(a));
    EXPECT_EQ(elements(back), elements(a));

    // Cut short, the file is refused and no element is invented.
    const QString cut_name = dir.filePath("cut.bin");
    QFile cut(cut_name);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(30));
    cut.close();
    VArrayInt refused;
    // Refusal may show as a false return or as a VException; both end with loaded false, so the
    // test accepts either.
    bool loaded = false;
    try {
        loaded = refused.load_binary(HLXVisionLib::VString(cut_name.toUtf8().constData()));
    } catch (const HLXVisionLib::VException&) {
        loaded = false;
    }
    EXPECT_FALSE(loaded);
    // Checks only that the full contents did not appear from 30 of 40 bytes. It does not promise
    // that the target is empty after a failed load.
    EXPECT_NE(elements(refused), elements(a));
}

TEST(VArrayIntShapeTest, PrintWritesSizeLayersAndRows)
{
    const int values[] = {3, 4};
    const VArrayInt a(values, 1, 2);
    Messages m;
    // Output is split over two channels: the size and layer headings go through the message
    // system, the element rows to standard output. Both must be captured around the same call.
    testing::internal::CaptureStdout();
    a.print();
    const std::string printed = testing::internal::GetCapturedStdout();
    // The size line gives columns first: one row of two columns prints as 2 1 1. In the rows, a
    // space follows every value, the last one included.
    EXPECT_EQ(m.texts(), (std::vector<std::string>{"Array Size: 2 1 1\n", "Layer 0 \n"}));
    EXPECT_EQ(printed, "3 4 \n");
}

}  // namespace

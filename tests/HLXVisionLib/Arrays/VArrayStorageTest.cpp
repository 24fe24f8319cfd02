/*
 * Covers how a VArray gets, shares and gives up its storage: construction from sizes, raw buffers,
 * containers, points, rectangles and colours, then copying, moving and direct access. Data is laid
 * out row by row within a layer, and the tests check this by comparing the flat values. Copies own
 * separate memory, while a move hands over the buffer and leaves the source empty. Access that
 * can't be granted returns false, a null pointer or a fallback value, and many of these refusals
 * are also checked by their message.
 */
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VRgb.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace HLXVisionLib;
using arraytest::IntArray;
using arraytest::make;
using arraytest::shape;
using arraytest::values;

TEST(VArrayConstruction, SizesAndRawBuffers)
{
    VArray z(2, 3);
    EXPECT_EQ(z.inq_no_cols(), 3u);
    EXPECT_EQ(z.inq_no_rows(), 2u);
    EXPECT_EQ(values(z), std::vector<double>(6, 0.0));
    EXPECT_EQ(VArray(2, 3, 4u).inq_no_elements(), 24u);

    double raw[6] = {0, 1, 2, 3, 4, 5};
    // Raw values are read row by row: with two columns, element (1, 0) is raw[2] and (2, 1) is
    // raw[5].
    VArray a(3, 2, raw);
    EXPECT_EQ(*a.inq_data_ptr(1, 0), 2.0);
    EXPECT_EQ(a.inq_new(2, 1), 5.0);
    // The pointer-first form takes rows and then columns too, so (1, 2) is at 1 * 3 + 2 = 5.
    EXPECT_EQ(VArray(static_cast<const double*>(raw), 2u, 3u).inq_new(1, 2), 5.0);

    const float f[3] = {0.5f, 1.25f, -2};
    EXPECT_EQ(values(VArray(f, 3u)), (std::vector<double>{0.5, 1.25, -2}));
    const float fl[4] = {1, 2, 3, 4};
    const VArray layered(fl, 1u, 2u, 2u);
    EXPECT_EQ(layered.inq_no_layers(), 2u);
    // A layer here holds 1 * 2 elements, so row 0, column 1 of layer 1 is at index 2 + 1 = 3.
    EXPECT_EQ(*layered.inq_data_ptr(0, 1, 1), 4.0);
    const int iv[2] = {-7, 9};
    EXPECT_EQ(values(VArray(iv, 1u, 2u)), (std::vector<double>{-7, 9}));
    // 4000000000 doesn't fit a signed 32-bit int; a conversion passing through int would lose the
    // value, while a double holds it exactly.
    const unsigned int uv[2] = {4000000000u, 1};
    EXPECT_EQ(values(VArray(uv, 2u)), (std::vector<double>{4000000000.0, 1}));
    const bool bv[3] = {true, false, true};
    const VArray b(bv, 3u);
    EXPECT_TRUE(b.inq_is_column_vector());
    EXPECT_EQ(values(b), (std::vector<double>{1, 0, 1}));
}

TEST(VArrayConstruction, ContainersGiveColumnVectors)
{
    const VArray d(std::vector<double>{1, 2, 3});
    EXPECT_TRUE(d.inq_is_column_vector());
    EXPECT_EQ(d.inq_no_rows(), 3u);
    // std::vector<bool> packs its elements into bits and offers no bool array to read from, so it
    // can't share the path of a plain buffer.
    EXPECT_EQ(values(VArray(std::vector<bool>{false, true})), (std::vector<double>{0, 1}));
    EXPECT_EQ(values(VArray(std::vector<int>{-1, 2})), (std::vector<double>{-1, 2}));
    // A set iterates in ascending order, so the column is sorted whatever order the values were
    // given in.
    EXPECT_EQ(values(VArray(std::set<double>{3, -1, 2})), (std::vector<double>{-1, 2, 3}));
    EXPECT_EQ(values(VArray(QVector<double>{4, 5})), (std::vector<double>{4, 5}));
    EXPECT_TRUE(VArray(std::vector<double>{}).inq_is_empty());
}

TEST(VArrayConstruction, ValueTypes)
{
    const VArray p{VPoint2D(4, 5)};
    EXPECT_EQ(p.inq_no_rows(), 2u);
    EXPECT_EQ(values(p), (std::vector<double>{4, 5}));

    const VArray pts(std::vector<VPoint2D>{{1, 2}, {3, 4}, {5, 6}});
    EXPECT_EQ(pts.inq_no_rows(), 2u);
    EXPECT_EQ(pts.inq_no_cols(), 3u);
    // Each point becomes a column, so the flat data lists all x values and then all y values.
    EXPECT_EQ(values(pts), (std::vector<double>{1, 3, 5, 2, 4, 6}));
    const VArray none{std::vector<VPoint2D>{}};
    // No points give zero in every dimension, not a 2 by 0 array.
    EXPECT_EQ(shape(none), (std::vector<unsigned int>{0, 0, 0, 0, 0}));

    // Width comes first and fractions are dropped, so 10.7 by 4.2 gives 10 columns and 4 rows, all
    // zeros.
    VRect r(10.7, 4.2);
    const VArray ra(r);
    EXPECT_EQ(ra.inq_no_rows(), 4u);
    EXPECT_EQ(ra.inq_no_cols(), 10u);
    EXPECT_EQ(ra.inq_no_zeros(), 40u);
    // Shrinking by more than either side leaves no area, and the array made from it is empty.
    r.dilate(-20);
    EXPECT_TRUE(VArray(r).inq_is_empty());

    EXPECT_EQ(values(VArray(VRgb(1, 2, 3))), (std::vector<double>{1, 2, 3}));
    const VArray colours(std::vector<VRgb>{VRgb(1, 2, 3), VRgb(4, 5, 6)});
    EXPECT_EQ(colours.inq_no_rows(), 3u);
    // Colours are stored one per column as well: the first row holds the first component of both.
    EXPECT_EQ(values(colours), (std::vector<double>{1, 4, 2, 5, 3, 6}));
}

// The lists are joined in order into one 2-row array, so lists of two and one points give 2 + 1 =
// 3 columns.
TEST(VArrayConstruction, NestedPointListsAppendEachListOnce)
{
    const std::vector<std::vector<VPoint2D>> lists{{{1, 2}, {3, 4}}, {{5, 6}}};
    const VArray a(lists);
    EXPECT_EQ(a.inq_no_rows(), 2u);
    EXPECT_EQ(a.inq_no_cols(), 3u);
    EXPECT_EQ(values(a), (std::vector<double>{1, 3, 5, 2, 4, 6}));
    EXPECT_EQ(shape(VArray(std::vector<std::vector<VPoint2D>>{})), (std::vector<unsigned int>{0, 0, 0, 0, 0}));
}

TEST(VArrayConstruction, HorizontalStack)
{
    // Joining side by side interleaves the flat data: row 0 is 1, 2, 3 followed by 7, row 1 is 4,
    // 5, 6 followed by 8.
    const VArray s(std::vector<VArray>{make(2, 3, {1, 2, 3, 4, 5, 6}), make(2, 1, {7, 8})});
    EXPECT_EQ(s.inq_no_cols(), 4u);
    EXPECT_EQ(values(s), (std::vector<double>{1, 2, 3, 7, 4, 5, 6, 8}));
    EXPECT_EQ(shape(VArray(std::vector<VArray>{})), (std::vector<unsigned int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(shape(VArray(std::vector<VArray>{VArray(), VArray()})), (std::vector<unsigned int>{0, 0, 0, 0, 0}));
    // An array with fewer rows than the first contributes what it holds;
    // the rest of its columns are zeros.
    const VArray short_rows(std::vector<VArray>{make(2, 1, {1, 2}), make(1, 1, {9})});
    EXPECT_EQ(values(short_rows), (std::vector<double>{1, 9, 2, 0}));
}

TEST(VArrayLifecycle, CopyMoveAndConvertingCopy)
{
    VArray a = make(2, 2, {1, 2, 3, 4});
    VArray c(a);
    // Writing to the copy must not reach the original, which shows that the two have separate
    // buffers.
    c.inq_data_ptr()[0] = 9;
    EXPECT_EQ(a.inq_data_ptr()[0], 1.0);

    const double* buffer = a.inq_data_ptr();
    VArray b(std::move(a));
    // The same address after the move proves that the buffer changed owner without being copied.
    // The source must then drop its pointer and sizes, or two objects would own one buffer.
    EXPECT_EQ(b.inq_data_ptr(), buffer);
    EXPECT_EQ(values(b), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_TRUE(a.inq_is_empty());
    EXPECT_EQ(a.inq_data_ptr(), nullptr);
    EXPECT_EQ(shape(a), (std::vector<unsigned int>{0, 0, 0, 0, 0}));

    const IntArray i(1, 3, 1, {1, -2, 3});
    const VArray from_int(i);
    EXPECT_EQ(values(from_int), (std::vector<double>{1, -2, 3}));

    // Asking for zero elements returns false and also discards the current buffer.
    EXPECT_FALSE(b.create_memory(0));
    EXPECT_EQ(b.inq_data_ptr(), nullptr);
}

TEST(VArrayAccess, LastColumnAndRowPointers)
{
    visiontest::Messages m;
    // The fallback of -1 is also a legal element value, so only the message tells an empty array
    // from one that ends in -1.
    EXPECT_EQ(VArray().inq_last(), -1.0);
    EXPECT_TRUE(m.has("VArray::inq_last -- array is empty\n"));
    VArray a = make(2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(a.inq_last(), 6.0);
    EXPECT_EQ(*a.inq_col_ptr(2), 3.0);
    // The column pointer points into the row-major buffer, so going down one row means a step of
    // three, the number of columns.
    EXPECT_EQ(a.inq_col_ptr(2)[3], 6.0);
    EXPECT_EQ(*a.inq_row_ptr(1), 4.0);
    VArray row = make(1, 5, {1, 2, 3, 4, 5});
    // An array with a single row doesn't count as 2D here, so even a valid index gives null.
    EXPECT_EQ(row.inq_col_ptr(0), nullptr);
    EXPECT_TRUE(m.has("VArray::inq_col_ptr - this is not a 2D array\n"));
    EXPECT_EQ(row.inq_row_ptr(0), nullptr);
    EXPECT_TRUE(m.has("VArray::inq_row_ptr - this is not a 2D array\n"));
}

TEST(VArrayAccess, SetAndCopyData)
{
    visiontest::Messages m;
    VArray a(2, 2);
    double v[5] = {1, 2, 3, 4, 5};
    // Five values don't fit in four elements, and the call is refused before anything is written:
    // the zeros stay.
    EXPECT_FALSE(a.set_data(v, 5));
    EXPECT_EQ(values(a), std::vector<double>(4, 0.0));
    EXPECT_TRUE(m.has("VArray::set_data -- too much data to fit in array\n"));
    // A shorter count fills the front and leaves the rest of the array alone.
    EXPECT_TRUE(a.set_data(v, 2));
    EXPECT_EQ(values(a), (std::vector<double>{1, 2, 0, 0}));
    // Without a count the call reads as many values as the array holds, so the source must have at
    // least that many; the fifth is ignored.
    EXPECT_TRUE(a.set_data(v));
    EXPECT_EQ(values(a), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_FALSE(a.set_data(nullptr));
    EXPECT_FALSE(a.set_data(nullptr, 1));
    EXPECT_TRUE(m.has("VArray::set_data -- pointer is null\n"));

    double col[2] = {8, 9};
    EXPECT_TRUE(a.set_col_data(col, 1));
    EXPECT_EQ(values(a), (std::vector<double>{1, 8, 3, 9}));
    // The row write comes after the column write and overwrites their shared element (0, 1),
    // turning 8 into 9.
    EXPECT_TRUE(a.set_row_data(col, 0));
    EXPECT_EQ(values(a), (std::vector<double>{8, 9, 3, 9}));
    EXPECT_FALSE(a.set_col_data(nullptr, 0));
    EXPECT_FALSE(a.set_row_data(nullptr, 0));

    double out[4] = {};
    // No size is passed, so the caller must provide room for every element of the array.
    EXPECT_TRUE(a.copy_data(out));
    EXPECT_EQ(out[2], 3.0);
    EXPECT_FALSE(a.copy_data(nullptr));
    EXPECT_TRUE(m.has("VArray::copy_data -- array to copy to is NULL\n"));
    EXPECT_FALSE(VArray().copy_data(out));
    EXPECT_TRUE(m.has("VArray::copy_data -- this array is empty\n"));
}

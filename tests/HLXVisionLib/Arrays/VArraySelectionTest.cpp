/*
 * Checks how VArray picks out and overwrites parts of an array: ranges, masks, index lists, random
 * picks, decimation, nearest columns and rectangular regions. Ranges include both ends and count
 * from 0. Methods with the inq_ prefix return a new array and give an empty one when refused,
 * while the writing methods change the array in place, and those tested for a result return false
 * on refusal. The tests pair refusals with a look at the recorded messages or at the data, to show
 * that nothing was written.
 */
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VRgb.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace HLXVisionLib;
using arraytest::ByteArray;
using arraytest::FloatArray;
using arraytest::IntArray;
using arraytest::make;
using arraytest::shape;
using arraytest::values;

namespace {

// 3 x 4 x 2: element (r, c, l) = 100 l + 10 r + c.
VArray cube()
{
    // Each value spells out its own position, so an expected 123 can be read as layer 1, row 2,
    // column 3.
    VArray a;
    a.create(3, 4, 2);
    for (unsigned int l = 0; l < 2; ++l)
        for (unsigned int r = 0; r < 3; ++r)
            for (unsigned int c = 0; c < 4; ++c)
                *a.inq_data_ptr(r, c, l) = 100 * l + 10 * r + c;
    return a;
}

}  // namespace

TEST(VArraySelection, Extraction)
{
    const VArray a = cube();
    // inq_row and inq_col read the first layer only, whereas inq_rows and inq_cols keep every
    // layer, even for a range of one. The shape is listed as columns, rows, layers, so {4, 1, 2,
    // 1, 1} is one row of four in two layers.
    EXPECT_EQ(values(a.inq_row(1)), (std::vector<double>{10, 11, 12, 13}));
    EXPECT_EQ(shape(a.inq_rows(1, 1)), (std::vector<unsigned int>{4, 1, 2, 1, 1}));
    EXPECT_EQ(values(a.inq_rows(1, 1)), (std::vector<double>{10, 11, 12, 13, 110, 111, 112, 113}));
    EXPECT_EQ(values(a.inq_col(2)), (std::vector<double>{2, 12, 22}));
    EXPECT_EQ(values(a.inq_layer(1)).front(), 100);
    EXPECT_EQ(a.inq_layers(0, 1).inq_no_layers(), 2u);
    EXPECT_EQ(values(a.inq_stack(2, 3)), (std::vector<double>{23, 123}));
    EXPECT_EQ(values(a.inq_cols(1, 2)), (std::vector<double>{1, 2, 11, 12, 21, 22, 101, 102, 111, 112, 121, 122}));
    // The arguments are first and last row, then first and last column. Without a layer range the
    // first layer is used; the next call adds layers 0 to 1 and gets one value from each.
    EXPECT_EQ(values(a.inq_sub_array(0, 1, 1, 2)), (std::vector<double>{1, 2, 11, 12}));
    EXPECT_EQ(values(a.inq_sub_array(1, 1, 0, 0, 0, 1)), (std::vector<double>{10, 110}));
    VArray b = a;
    // The form without inq_ cuts down the array itself, so it is run on a copy and a stays whole
    // for the checks below.
    b.rows(2, 2);
    EXPECT_EQ(b.inq_no_rows(), 1u);

    visiontest::Messages m;
    // Three kinds of bad range: reversed rows, a last row of 3 where the rows end at 2, and a last
    // layer of 2 where the layers end at 1.
    EXPECT_TRUE(a.inq_sub_array(2, 1, 0, 0).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::inq_sub_array - input arguments are invalid\n"));
    EXPECT_TRUE(a.inq_sub_array(0, 3, 0, 0).inq_is_empty());
    EXPECT_TRUE(a.inq_sub_array(0, 0, 0, 0, 1, 2).inq_is_empty());
    // Outside the array: refused, nothing read beyond the buffer.
    EXPECT_TRUE(a.inq_row(3).inq_is_empty());
    EXPECT_TRUE(a.inq_col(4).inq_is_empty());
    EXPECT_TRUE(a.inq_layer(2).inq_is_empty());
    EXPECT_TRUE(a.inq_layers(-1, 0).inq_is_empty());
    EXPECT_TRUE(a.inq_stack(3, 0).inq_is_empty());
    EXPECT_TRUE(a.inq_rows(2, 1).inq_is_empty());
    EXPECT_TRUE(a.inq_cols(0, 4).inq_is_empty());
    // Ten refused calls since m was created, ten messages: three from inq_sub_array and seven from
    // the row, column, layer and stack selectors.
    EXPECT_EQ(m.count(), 10u);
}

TEST(VArraySelection, MasksOfEveryElementType)
{
    const VArray a = make(4, 3, {0, 1, 2, 10, 11, 12, 20, 21, 22, 30, 31, 32});
    // A mask has one entry per row and a non-zero entry keeps that row. It may lie along a row or
    // a column, as the next call shows with a 4 x 1 mask of floats.
    EXPECT_EQ(values(a.inq_rows(make(1, 4, {0, 1, 0, 1}))), (std::vector<double>{10, 11, 12, 30, 31, 32}));
    EXPECT_EQ(values(a.inq_rows(FloatArray(4, 1, 1, {0, 1, 0, 1}))), (std::vector<double>{10, 11, 12, 30, 31, 32}));
    EXPECT_EQ(values(a.inq_rows(IntArray(1, 4, 1, {1, 0, 0, 0}))), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(values(a.inq_cols(ByteArray(1, 3, 1, {0, 0, 1}))), (std::vector<double>{2, 12, 22, 32}));
    // NaN is not equal to 0, so it selects its column like any other non-zero entry.
    EXPECT_EQ(values(a.inq_cols(make(1, 3, {std::nan(""), 0, 0}))), (std::vector<double>{0, 10, 20, 30}));
    // Rows 0 and 3 crossed with columns 1 and 2 leave the four elements where both masks are set.
    EXPECT_EQ(values(a.inq_rows_cols(make(1, 4, {1, 0, 0, 1}), make(1, 3, {0, 1, 1}))),
              (std::vector<double>{1, 2, 31, 32}));
    VArray c = a;
    c.cols(make(1, 3, {1, 0, 1}));
    EXPECT_EQ(c.inq_no_cols(), 2u);
    visiontest::Messages m;
    // The mask length must match exactly: three entries do not fit four rows, and four do not fit
    // three columns.
    EXPECT_TRUE(a.inq_rows(make(1, 3, {1, 1, 1})).inq_is_empty());
    EXPECT_TRUE(m.has("VArrayShapeFunctions::inq_rows -- input matrix is not appropriate size\n"));
    EXPECT_TRUE(a.inq_cols(make(1, 4, {1, 1, 1, 1})).inq_is_empty());
    EXPECT_TRUE(m.has("VArrayShapeFunctions::inq_cols -- input matrix is not appropriate size\n"));

    // Stacks: one column per selected pixel, through the layers.
    const VArray s = cube().inq_stacks(make(3, 4, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(shape(s), (std::vector<unsigned int>{2, 2, 1, 1, 1}));
    EXPECT_EQ(values(s), (std::vector<double>{1, 23, 101, 123}));
}

TEST(VArraySelection, ByIndexRandomAndDecimation)
{
    const VArray a = make(2, 3, {0, 1, 2, 10, 11, 12});
    // The index list sets the order of the output and may name a column twice.
    EXPECT_EQ(values(a.inq_cols_by_index(make(1, 3, {2, 0, 2}))), (std::vector<double>{2, 0, 2, 12, 10, 12}));
    // Fractional indices are cut down, not rounded: 2.9 picks column 2. Rounding would give 3,
    // which is out of range here.
    EXPECT_EQ(values(a.inq_cols_by_index(make(1, 1, {2.9}))), (std::vector<double>{2, 12}));
    EXPECT_EQ(values(a.inq_rows_by_index(make(2, 1, {1, 1}))), (std::vector<double>{10, 11, 12, 10, 11, 12}));
    {
        visiontest::Messages m;
        EXPECT_TRUE(a.inq_cols_by_index(make(1, 1, {-1})).inq_is_empty());
        EXPECT_TRUE(a.inq_cols_by_index(make(1, 1, {3})).inq_is_empty());
        EXPECT_TRUE(a.inq_cols_by_index(make(2, 2, {0, 0, 0, 0})).inq_is_empty());
        EXPECT_TRUE(m.has("VArray::inq_cols_by_index -- input vector is not of appropriate form\n"));
        EXPECT_TRUE(a.inq_rows_by_index(make(1, 1, {2})).inq_is_empty());
        EXPECT_TRUE(m.has("VArray::inq_rows_by_index -- input vector is not of appropriate form\n"));
    }
    // A fixed seed makes the random picks below repeatable.
    VSRand(21);
    const VArray wide = VArray::indexed_row_vector(20);
    const VArray pick = wide.inq_cols_random(5);
    // This has to stop the test on failure, because the next line reads five elements through a
    // raw pointer.
    ASSERT_EQ(pick.inq_no_cols(), 5u);
    std::set<double> distinct(pick.inq_data_ptr(), pick.inq_data_ptr() + 5);
    // Five different values show that columns are drawn without repeats.
    EXPECT_EQ(distinct.size(), 5u);
    // Asking for as many columns as there are returns them in their original order, so this call
    // cannot serve as a shuffle.
    EXPECT_EQ(values(wide.inq_cols_random(20)), values(wide));

    VArray five;
    five.create(5, 5, 1);
    for (int i = 0; i < 25; ++i)
        five.inq_data_ptr()[i] = i;
    // The output size is rounded down: 5 / 2 gives 2, so rows and columns 0 and 2 are sampled and
    // index 4 is left out.
    EXPECT_EQ(values(five.inq_decimate(2)), (std::vector<double>{0, 2, 10, 12}));
    VArray three = make(3, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    // 3 / 1.5 gives two samples per axis, at 0 and 1.5, and the latter is cut to 1. A factor of 4
    // leaves 3 / 4, no samples at all, hence the empty result next.
    EXPECT_EQ(values(three.inq_decimate(1.5)), (std::vector<double>{0, 1, 3, 4}));
    EXPECT_TRUE(three.inq_decimate(4).inq_is_empty());
    visiontest::Messages m;
    // Factors of 1 and below are reported but leave the data as it was, instead of giving an empty
    // array.
    EXPECT_EQ(values(three.inq_decimate(1)), values(three));
    three.decimate(0.5);
    EXPECT_EQ(three.inq_no_elements(), 9u);
    EXPECT_TRUE(m.has("VArray::inq_decimate -- decimation factor should be greater than 1\n"));
    EXPECT_TRUE(m.has("VArray::decimate -- decimation factor should be greater than 1\n"));
}

TEST(VArraySelection, ClosestColumns)
{
    // Columns at squared distances 5, 1, 9, 1, 0 from v = (0, 0).
    const VArray a = make(2, 5, {1, 1, 3, 0, 0, 2, 0, 0, 1, 0});
    const VArray v = make(2, 1, {0, 0});
    // The nearest column comes first. Columns 1 and 3 tie at distance 1, and the lower index is
    // the one returned.
    EXPECT_EQ(values(a.inq_closest_column_indices(v, 2)), (std::vector<double>{4, 1}));
    EXPECT_EQ(values(a.inq_closest_columns(v, 2)), (std::vector<double>{0, 1, 0, 0}));
    // When every column is wanted they come in array order, not by distance, so callers must not
    // rely on the first being the nearest. Asking for more than exist does the same and adds a
    // message.
    EXPECT_EQ(values(a.inq_closest_column_indices(v, 5)), (std::vector<double>{0, 1, 2, 3, 4}));
    visiontest::Messages m;
    EXPECT_EQ(values(a.inq_closest_column_indices(v, 7)), (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(m.has("VArray::inq_closest_columns -- more columns required than are present\n"));
    // The vector must be a column as tall as the matrix; the same two values laid out as a row are
    // refused.
    EXPECT_TRUE(a.inq_closest_columns(make(1, 2, {0, 0}), 2).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::inq_closest_columns -- vector and matrix sizes are incompatible\n"));
}

TEST(VArraySelection, WritingRegions)
{
    VArray a = VArray::zeros_array(4, 4);
    visiontest::Messages m;
    EXPECT_FALSE(a.set_sub_array(0, 4, 0, 0, 7.0));
    EXPECT_TRUE(m.has("VArray::set_sub_array - trying to write outside the image region\n"));
    EXPECT_FALSE(a.set_sub_array(2, 1, 0, 0, 7.0));
    EXPECT_TRUE(m.has("VArray::set_sub_array - range of arguments is zero\n"));
    // The sum is still zero, so neither refused call wrote part of its region first.
    EXPECT_EQ(a.inq_sum_all(), 0);
    EXPECT_TRUE(a.set_sub_array(1, 2, 1, 2, 7.0));
    // Rows 1 to 2 by columns 1 to 2 are four elements: 4 * 7 = 28.
    EXPECT_EQ(a.inq_sum_all(), 28);
    EXPECT_FALSE(a.set_sub_array(0, 0, 0, 0, 1.0, 2.0, 3.0));
    EXPECT_TRUE(m.has("VArray::set_sub_array -- input array must have three layers\n"));

    VArray rgb = VArray::zeros_array(3, 3, 3);
    // A column vector with one value per layer is spread over the whole region, so each of the
    // four pixels gets 5, 6 and 7.
    EXPECT_TRUE(rgb.set_sub_array(0, 1, 0, 1, make(3, 1, {5, 6, 7})));
    EXPECT_EQ(values(rgb.inq_stack(1, 1)), (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(values(rgb.inq_stack(2, 2)), (std::vector<double>{0, 0, 0}));
    EXPECT_TRUE(rgb.set_sub_array(2, 2, 2, 2, VRgb(1, 2, 3)));
    EXPECT_EQ(values(rgb.inq_stack(2, 2)), (std::vector<double>{1, 2, 3}));
    // The three-value form reports success for a reversed range, unlike the single-value form
    // above, which returns false.
    EXPECT_TRUE(rgb.set_sub_array(2, 1, 0, 0, 9.0, 9.0, 9.0));  // reversed: nothing written
    EXPECT_EQ(values(rgb.inq_stack(2, 0)), (std::vector<double>{0, 0, 0}));
    // A 2 x 2 input is neither the size of the 1 x 2 region nor a vector of three layer values.
    EXPECT_FALSE(rgb.set_sub_array(0, 0, 0, 1, make(2, 2, {})));
    EXPECT_TRUE(m.has("VArray::set_sub_array -- input must be vector with same number of layers as array or matrix "
                      "the same size as missing region\n"));

    VArray b = VArray::zeros_array(3, 4);
    // The two numbers are the row and column of the top-left corner. The block fills rows 1 to 2
    // and columns 2 to 3, just inside 3 x 4; starting at (2, 3) it would run past both edges and
    // is refused.
    EXPECT_TRUE(b.insert_sub_array(1, 2, make(2, 2, {1, 2, 3, 4})));
    EXPECT_EQ(values(b.inq_sub_array(1, 2, 2, 3)), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_FALSE(b.insert_sub_array(2, 3, make(2, 2, {1, 2, 3, 4})));
    EXPECT_EQ(b.inq_insert_sub_array(0, 0, make(1, 1, {9})).inq_data_ptr()[0], 9);
    // The inq_ form put its 9 into a copy, so b keeps its 0.
    EXPECT_EQ(b.inq_data_ptr()[0], 0);
    EXPECT_TRUE(b.set_rows(0, 0, make(1, 4, {1, 1, 1, 1})));
    EXPECT_TRUE(b.set_columns(0, 0, make(3, 1, {5, 5, 5})));
    // The corner belongs to both writes, and the later one, the column of fives, wins.
    EXPECT_EQ(values(b.inq_row(0)), (std::vector<double>{5, 1, 1, 1}));

    VArray r = VArray::zeros_array(4, 4);
    // The rectangle is given by centre, width, height and angle. Centre 2 with size 2 starts at 2
    // - 1 = 1 and covers indices 1 and 2 on both axes.
    EXPECT_TRUE(r.set_sub_array(VRect(VPoint2D(2, 2), 2, 2, 0), make(2, 2, {1, 2, 3, 4})));
    EXPECT_EQ(values(r.inq_sub_array(1, 2, 1, 2)), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_FALSE(r.set_sub_array(VRect(VPoint2D(2, 2), 2, 2, 0.3), make(2, 2, {})));
    EXPECT_TRUE(m.has("VArray::set_sub_array -- rectangle is not axis aligned\n"));
    // Around (0, 0) the same size would start at -1, so it is refused rather than clipped.
    EXPECT_FALSE(r.set_sub_array(VRect(VPoint2D(0, 0), 2, 2, 0), make(2, 2, {})));

    VArray rc = VArray::zeros_array(3, 3);
    // Source values go in row by row where both masks are set: 1 and 2 into row 0, 3 and 4 into
    // row 2, each at columns 1 and 2.
    rc.set_rows_cols(make(1, 3, {1, 0, 1}), make(1, 3, {0, 1, 1}), make(2, 2, {1, 2, 3, 4}));
    EXPECT_EQ(values(rc), (std::vector<double>{0, 1, 2, 0, 0, 0, 0, 3, 4}));
    // An entry of 2 makes the mask invalid here, although the reading masks accept any non-zero
    // entry tried above. Element 1 keeps its old value, so nothing is overwritten.
    rc.set_rows_cols(make(1, 3, {1, 0, 2}), make(1, 3, {0, 1, 1}), make(2, 2, {9, 9, 9, 9}));
    EXPECT_TRUE(m.has("VArray::set_rows_cols -- input arguments are not valid\n"));
    EXPECT_EQ(rc.inq_data_ptr()[1], 1);

    VArray layers = VArray::zeros_array(2, 2, 2);
    EXPECT_TRUE(layers.set_layer(1, make(2, 2, {1, 2, 3, 4})));
    EXPECT_EQ(values(layers.inq_layer(1)), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_FALSE(layers.set_layer(2, make(2, 2, {})));
    EXPECT_FALSE(layers.set_layer(0, make(2, 1, {})));
    EXPECT_TRUE(m.has("VArray::set_layer -- the input arguments are invalid\n"));
    layers.set_stack(0, 1, make(2, 1, {8, 9}));
    EXPECT_EQ(values(layers.inq_stack(0, 1)), (std::vector<double>{8, 9}));
    // Row 2 lies outside the array, and the next vector has one value for two layers. Nothing is
    // expected of these calls except that they return.
    layers.set_stack(2, 0, make(2, 1, {8, 9}));
    layers.set_stack(0, 0, make(1, 1, {8}));

    VArray one = make(1, 1, {5});
    // A single pixel is top, bottom, left and right edge at once and still has to be cleared.
    one.set_border_pixels(0);
    EXPECT_EQ(values(one), (std::vector<double>{0}));
    VArray border = VArray::ones_array(3, 3, 2);
    border.set_border_pixels(0);
    // In each 3 x 3 layer eight of nine pixels are border, so one centre pixel per layer stays 1.
    EXPECT_EQ(border.inq_sum_all(), 2);
    EXPECT_EQ(border.inq_data_ptr(1, 1, 1)[0], 1);
}

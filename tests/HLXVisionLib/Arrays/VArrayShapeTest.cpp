/*
 * Checks operations that rearrange, join, sort, permute, pad or add to VArray data, and the
 * building of arrays from point lists. Expected values are listed row by row within each layer,
 * and shapes as columns, rows, layers and two further sizes. Most operations come in two forms:
 * inq_ returns a result and leaves its source alone, the plain name changes the array itself. What
 * a refusal does to the array differs between methods, so the tests check the contents afterwards
 * as well as the message. Random inputs are seeded, which keeps those runs repeatable.
 */
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using namespace HLXVisionLib;
using arraytest::make;
using arraytest::shape;
using arraytest::values;

TEST(VArrayShape, ReshapeAndTriangles)
{
    VArray a = make(2, 3, {1, 2, 3, 4, 5, 6});
    // Reshaping keeps the elements in storage order and changes only the sizes, so the last of the
    // three rows is 5, 6.
    a.reshape(3, 2, 1, 1, 1);
    EXPECT_EQ(a.inq_no_rows(), 3u);
    EXPECT_EQ(values(a.inq_row(2)), (std::vector<double>{5, 6}));
    {
        visiontest::Messages m;
        // 4 * 2 = 8 elements do not match the 6 held. The in-place form then keeps the old shape,
        // while the inq_ form returns an empty array, and the two report different texts.
        a.reshape(4, 2, 1, 1, 1);
        EXPECT_EQ(a.inq_no_rows(), 3u);
        EXPECT_TRUE(m.has("VArray::resize - new dimensions are not compatible\n"));
        EXPECT_TRUE(a.inq_reshape(4, 2, 1, 1, 1).inq_is_empty());
        EXPECT_TRUE(m.has("VArray::reshape - new dimensions are not compatible\n"));
    }
    EXPECT_EQ(shape(a.inq_reshape(1, 1, 6, 1, 1)), (std::vector<unsigned int>{1, 1, 6, 1, 1}));
    EXPECT_EQ(a.inq_reshape_to_row_vector().inq_no_cols(), 6u);
    EXPECT_EQ(a.inq_reshape_to_column_vector().inq_no_rows(), 6u);

    const VArray sq = make(2, 2, {1, 2, 3, 4});
    // The lower triangle is read row by row, diagonal included: 1, then 3 and 4. The reverse call
    // puts zeros above the diagonal, so the 2 cannot be recovered.
    EXPECT_EQ(values(sq.inq_reshape_lower_triangular_to_column()), (std::vector<double>{1, 3, 4}));
    EXPECT_EQ(values(make(3, 1, {1, 3, 4}).inq_reshape_to_lower_triangular()), (std::vector<double>{1, 0, 3, 4}));
    EXPECT_EQ(values(sq.inq_upper_triangle()), (std::vector<double>{1, 2, 4}));
    VSRand(3);
    const VArray big = VArray::randn_array(5, 5);
    // The 5 x 5 triangle passes through a column of 5 * 6 / 2 = 15 values and back.
    const VArray back = big.inq_reshape_lower_triangular_to_column().inq_reshape_to_lower_triangular();
    for (unsigned int r = 0; r < 5; ++r)
        for (unsigned int c = 0; c < 5; ++c)
            EXPECT_EQ(back.inq_new(r, c), c <= r ? big.inq_new(r, c) : 0.0);
    visiontest::Messages m;
    // Only lengths of the form d(d+1)/2 can be unpacked. Four falls between 3 (d = 2) and 6 (d =
    // 3).
    EXPECT_TRUE(make(1, 4, {1, 2, 3, 4}).inq_reshape_to_lower_triangular().inq_is_empty());
    EXPECT_TRUE(m.has("VArray::inq_reshape_to_lower_triangular -- expects vector containsin d(d+1)/2 entries\n"));
    EXPECT_TRUE(make(2, 3, {}).inq_reshape_lower_triangular_to_column().inq_is_empty());
    EXPECT_TRUE(m.has("VArray::inq_reshape_lower_triangular_to_column - matrix must be square\n"));
    EXPECT_TRUE(make(2, 3, {}).inq_upper_triangle().inq_is_empty());
    EXPECT_TRUE(m.has("VArray::inq_upper_triangle - must be a square matrix\n"));
}

TEST(VArrayShape, Joining)
{
    const VArray b = make(2, 2, {1, 2, 3, 4});
    VArray e;
    // An empty array accepts anything below it and simply takes on its contents.
    e.concat_below(b);
    EXPECT_EQ(values(e), values(b));
    visiontest::Messages m;
    VArray a = b;
    // The reverse is not true: putting an empty array below a filled one is refused, and the
    // refusal empties the target. Callers lose their data here, whereas concat_above with an empty
    // array keeps it.
    a.concat_below(VArray());
    EXPECT_TRUE(a.inq_is_empty());
    EXPECT_TRUE(m.has("VArrayBinaryFunctions::concat_below - dimensions not compatible\n"));
    a = b;
    a.concat_above(VArray());
    EXPECT_EQ(values(a), values(b));
    // The target is set back to b before each join, because the joins work in place.
    a = b;
    a.concat_above(make(1, 2, {7, 8}));
    EXPECT_EQ(values(a), (std::vector<double>{7, 8, 1, 2, 3, 4}));
    a = b;
    a.concat_left(make(2, 1, {7, 8}));
    EXPECT_EQ(values(a), (std::vector<double>{7, 1, 2, 8, 3, 4}));

    VArray row = make(1, 2, {1, 2});
    // A scalar acts as a 1 x 1 array, so it fits to the right of one row. Below the row, by then
    // three wide, it does not fit and the row is emptied.
    row.concat_right(7.0);
    EXPECT_EQ(values(row), (std::vector<double>{1, 2, 7}));
    row.concat_below(7.0);
    EXPECT_TRUE(row.inq_is_empty());
    VArray empty;
    // On an empty array concat_left with a scalar starts a 1 x 1 array, but concat_above with a
    // scalar leaves it empty.
    empty.concat_left(7.0);
    EXPECT_EQ(values(empty), (std::vector<double>{7}));
    VArray empty2;
    empty2.concat_above(7.0);
    EXPECT_TRUE(empty2.inq_is_empty());
    EXPECT_EQ(values(make(2, 1, {1, 2}).inq_concat_below(3.0)), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(values(make(2, 1, {1, 2}).inq_concat_above(3.0)), (std::vector<double>{3, 1, 2}));
    EXPECT_EQ(values(make(1, 2, {1, 2}).inq_concat_left(3.0)), (std::vector<double>{3, 1, 2}));
    // Layers join layer by layer.
    const VArray l2 = make(1, 1, {1, 2}, 2);
    // Layer 0 joins 1 and 3, layer 1 joins 2 and 4, and the flat list shows one whole layer after
    // the other.
    EXPECT_EQ(values(l2.inq_concat_below(make(1, 1, {3, 4}, 2))), (std::vector<double>{1, 3, 2, 4}));
    VArray four;
    four.create(1, 2, 2);
    // The four elements are regrouped as 1 x 1 x 2 x 2 to get a fourth dimension larger than 1,
    // which joining refuses.
    four.reshape(1, 1, 2, 2, 1);
    EXPECT_TRUE(b.inq_concat_below(four).inq_is_empty());
    EXPECT_TRUE(m.has("VArrayBinaryFunctions::concat_below - not yet implemented for arrays of greater than three "
                      "dimensions\n"));

    // The blocks meet corner to corner, so 1 x 1 and 2 x 2 make 3 x 3 with zeros elsewhere.
    const VArray bd = make(1, 1, {1}).inq_concat_block_diagonal(make(2, 2, {2, 3, 4, 5}));
    EXPECT_EQ(values(bd), (std::vector<double>{1, 0, 0, 0, 2, 3, 0, 4, 5}));
    EXPECT_EQ(values(VArray().inq_concat_block_diagonal(b)), values(b));
    EXPECT_EQ(values(b.inq_concat_block_diagonal(VArray())), values(b));
    // "Below" here means further along the layer axis: one layer plus two gives three.
    EXPECT_EQ(shape(b.inq_concat_layer_below(make(2, 2, {5, 6, 7, 8}, 2))), (std::vector<unsigned int>{2, 2, 3, 1, 1}));
    // A smaller layer is placed at the top left and filled up with zeros to the size of the
    // others.
    EXPECT_EQ(values(b.inq_concat_layer_below(make(1, 1, {9}))), (std::vector<double>{1, 2, 3, 4, 9, 0, 0, 0}));

    // The counts are copies down, then copies across: 1 x 2 repeated 2 by 3 gives two rows of six.
    EXPECT_EQ(shape(make(1, 2, {1, 2}).inq_repmat(2, 3)), (std::vector<unsigned int>{6, 2, 1, 1, 1}));
    EXPECT_EQ(values(make(1, 2, {1, 2}).inq_repmat(2, 2)), (std::vector<double>{1, 2, 1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(values(make(1, 1, {3}).inq_block_diagonal(2)), (std::vector<double>{3, 0, 0, 3}));
    EXPECT_TRUE(make(1, 1, {}, 2).inq_repmat(2, 2).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::inq_repmat -- input array must be two dimensional\n"));
    EXPECT_TRUE(make(1, 1, {}, 2).inq_block_diagonal(2).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::inq_block_diagonal -- input array must be two dimensional\n"));
}

TEST(VArrayShape, Diagonals)
{
    // inq_diag works both ways: a square matrix gives its diagonal as a column, a vector gives a
    // square matrix with the vector on the diagonal. A 1 x 1 array is both, and either reading
    // gives 5.
    EXPECT_EQ(values(make(2, 2, {1, 2, 3, 4}).inq_diag()), (std::vector<double>{1, 4}));
    EXPECT_EQ(make(2, 2, {1, 2, 3, 4}).inq_diag().inq_no_cols(), 1u);
    EXPECT_EQ(values(make(1, 2, {1, 2}).inq_diag()), (std::vector<double>{1, 0, 0, 2}));
    EXPECT_EQ(values(make(1, 1, {5}).inq_diag()), (std::vector<double>{5}));
    // With sizes given, the vector needs as many values as the shorter side: two for 2 x 3, which
    // is why three are refused below.
    EXPECT_EQ(values(make(1, 2, {5, 6}).inq_diag(2, 3)), (std::vector<double>{5, 0, 0, 0, 6, 0}));
    visiontest::Messages m;
    EXPECT_TRUE(make(2, 3, {}).inq_diag().inq_is_empty());
    EXPECT_TRUE(m.has("VArray::diag - must be either square matrix or vector\n"));
    EXPECT_TRUE(make(1, 3, {}).inq_diag(2, 3).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::inq_diag(r,c) -- input must be a vector of correct size\n"));
}

TEST(VArraySort, ColumnsRowsAndIndex)
{
    VArray a = make(3, 2, {3, 1, 1, 2, 2, 0});
    // Only column 0 is reordered. Column 1 stays 1, 2, 0, so rows do not travel together and
    // values that belonged to one row are separated.
    EXPECT_TRUE(a.sort_col(0));
    EXPECT_EQ(values(a), (std::vector<double>{1, 1, 2, 2, 3, 0}));
    EXPECT_TRUE(a.sort_cols());
    EXPECT_EQ(values(a), (std::vector<double>{1, 0, 2, 1, 3, 2}));
    VArray b = make(2, 3, {3, 1, 2, 9, 7, 8});
    EXPECT_TRUE(b.sort_rows());
    EXPECT_EQ(values(b), (std::vector<double>{1, 2, 3, 7, 8, 9}));
    // The result lists where each value in ascending order sits in the source: 1 is at index 1, 2
    // at index 2 and 3 at index 0.
    EXPECT_EQ(values(make(1, 3, {3, 1, 2}).inq_sort_index()), (std::vector<double>{1, 2, 0}));
    // A single row leaves nothing to reorder, and that counts as success.
    EXPECT_TRUE(make(1, 3, {3, 1, 2}).sort_col(1));
    visiontest::Messages m;
    EXPECT_FALSE(VArray().sort_col(0));
    EXPECT_TRUE(m.has("VArray::sort_col - array is empty\n"));
    EXPECT_FALSE(a.sort_col(2));
    EXPECT_TRUE(m.has("VArray::sort_col - column is out of range\n"));
    // The end column is included in the range, so 2 is already outside a two-column array.
    EXPECT_FALSE(a.sort_cols(0, 2));
    EXPECT_FALSE(VArray().sort_cols());
    EXPECT_TRUE(m.has("VArray::sort_cols(b,e) - columns out of range\n"));
    EXPECT_FALSE(a.sort_row(3));
    EXPECT_FALSE(a.sort_rows(0, 3));

    // Against std::sort on random values, NaN included.
    VSRand(8);
    VArray r = VArray::randn_array(1, 1000);
    // One NaN is planted to pin where the index sort puts a value that has no order: at the end.
    r.inq_data_ptr()[17] = std::nan("");
    const VArray idx = r.inq_sort_index();
    std::vector<double> sorted;
    for (unsigned int i = 0; i < 1000; ++i)
        sorted.push_back(r.inq_data_ptr()[static_cast<unsigned int>(idx.inq_data_ptr()[i])]);
    EXPECT_TRUE(std::isnan(sorted.back()));
    // The NaN is dropped so that the order check covers the 999 real numbers.
    sorted.pop_back();
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    // Sorted values alone could hide an index used twice. Sorting the indices and matching them to
    // 0 to 999 shows that each appears exactly once.
    std::vector<double> ids(idx.inq_data_ptr(), idx.inq_data_ptr() + 1000);
    std::sort(ids.begin(), ids.end());
    for (unsigned int i = 0; i < 1000; ++i)
        ASSERT_EQ(ids[i], i);
}

TEST(VArrayShape, Permutations)
{
    // Entry i of the index vector says where element i goes: 10 moves to place 2, 20 to 0 and 30
    // to 1. The inverse reads from those places and restores the order.
    EXPECT_EQ(values(make(1, 3, {10, 20, 30}).inq_permute(make(1, 3, {2, 0, 1}))), (std::vector<double>{20, 30, 10}));
    EXPECT_EQ(values(make(1, 3, {20, 30, 10}).inq_permute_inverse(make(3, 1, {2, 0, 1}))),
              (std::vector<double>{10, 20, 30}));
    {
        visiontest::Messages m;
        EXPECT_TRUE(make(1, 3, {}).inq_permute(make(1, 2, {0, 1})).inq_is_empty());
        EXPECT_TRUE(m.has("VArray::inq_permute -- both arrays must be vectors of same size\n"));
        EXPECT_TRUE(make(1, 3, {}).inq_permute_inverse(make(1, 2, {0, 1})).inq_is_empty());
        EXPECT_TRUE(m.has("VArray::inq_permute_inverse -- both arrays must be vectors of same size\n"));
        // Indices are checked against the length too: 2 is past the end of two elements, and -1 is
        // before the start.
        EXPECT_TRUE(make(1, 2, {}).inq_permute(make(1, 2, {0, 2})).inq_is_empty());
        EXPECT_TRUE(make(1, 2, {}).inq_permute_inverse(make(1, 2, {-1, 0})).inq_is_empty());
    }
    VSRand(4);
    const VArray a = make(4, 2, {0, 1, 10, 11, 20, 21, 30, 31});
    const VArray p = a.inq_rand_permute_rows();
    std::vector<double> firsts;
    for (unsigned int r = 0; r < 4; ++r) {
        // Each source row is a pair x, x + 1, so this shows that rows move as a whole.
        EXPECT_EQ(p.inq_new(r, 1), p.inq_new(r, 0) + 1);
        firsts.push_back(p.inq_new(r, 0));
    }
    // Sorted first entries must match the source, which rules out rows lost or repeated, whatever
    // the order drawn.
    std::sort(firsts.begin(), firsts.end());
    EXPECT_EQ(firsts, (std::vector<double>{0, 10, 20, 30}));
    const VArray q = a.inq_transpose().inq_rand_permute_cols();
    EXPECT_EQ(q.inq_no_cols(), 4u);
    EXPECT_EQ(q.inq_sum_all(), a.inq_sum_all());
    const VArray two = a.inq_transpose().inq_rand_cols(2);
    EXPECT_EQ(two.inq_no_cols(), 2u);
    // The first entries 0, 10, 20 and 30 all differ, so unequal values mean two different columns
    // were drawn.
    EXPECT_NE(two.inq_new(0, 0), two.inq_new(0, 1));
    // Layers beyond the first come back as zeros.
    EXPECT_EQ(make(2, 1, {1, 2, 3, 4}, 2).inq_rand_permute_rows().inq_layer(1).inq_sum_all(), 0);
}

TEST(VArrayShape, ExtensionPaddingAndAdditions)
{
    const VArray a = make(2, 3, {1, 2, 3, 4, 5, 6});
    // A target smaller than the present width does not cut columns off; the array comes back
    // unchanged.
    EXPECT_EQ(values(a.inq_extend_cols(2, 9)), values(a));
    EXPECT_EQ(values(a.inq_extend_cols(4, 9)), (std::vector<double>{1, 2, 3, 9, 4, 5, 6, 9}));
    EXPECT_EQ(values(a.inq_extend_rows(3, 0)), (std::vector<double>{1, 2, 3, 4, 5, 6, 0, 0, 0}));

    VArray nine;
    nine.create(3, 3, 1);
    for (int i = 0; i < 9; ++i)
        nine.inq_data_ptr()[i] = i;
    // Centre 1 with size 4 starts at 1 - 2 = -1, so one row and one column lie before the source
    // and have to be mirrored in.
    const VArray pad = nine.inq_pad_reflect(VRect(VPoint2D(1, 1), 4, 4, 0));
    ASSERT_EQ(pad.inq_no_rows(), 4u);
    ASSERT_EQ(pad.inq_no_cols(), 4u);
    // First row: source row 1, source columns 1, 0, 1, 2.
    EXPECT_EQ(values(pad.inq_row(0)), (std::vector<double>{4, 3, 4, 5}));
    // The mapping of a five-element axis for t = -6 .. 9 (the aligned
    // rectangle has even sides).
    VArray line = VArray::indexed_row_vector(5);
    // Centre 2 and width 16 start the axis at 2 - 8 = -6. The height of 2 also asks for a second
    // row, which a one-row source must supply by reflection.
    const VArray wide = line.inq_pad_reflect(VRect(VPoint2D(2, 1), 16, 2, 0));
    ASSERT_EQ(wide.inq_no_cols(), 16u);
    ASSERT_EQ(wide.inq_no_rows(), 2u);
    // The two ends mirror differently. On the left t = -1 to -4 reads element -t, so element 0 is
    // not repeated; on the right t = 5 to 9 reads 9 - t, so element 4 appears twice. Further left,
    // -5 gives 0 and -6 gives 3.
    EXPECT_EQ(values(wide.inq_row(1)), (std::vector<double>{3, 0, 4, 3, 2, 1, 0, 1, 2, 3, 4, 4, 3, 2, 1, 0}));

    VArray b = a;
    b.add_to_col(1, make(2, 1, {10, 20}));
    // These additions build on one another in b: column 1 goes from 2 and 5 to 12 and 25, and the
    // row and scalar additions below start from there.
    EXPECT_EQ(values(b), (std::vector<double>{1, 12, 3, 4, 25, 6}));
    b.add_to_row(0, make(1, 3, {1, 1, 1}));
    EXPECT_EQ(values(b), (std::vector<double>{2, 13, 4, 4, 25, 6}));
    b.add_to_col(0, 1.0);
    b.add_to_row(1, -1.0);
    EXPECT_EQ(values(b), (std::vector<double>{3, 13, 4, 4, 24, 5}));
    VArray l = VArray::zeros_array(2, 2, 2);
    l.add_to_layer(1, make(2, 2, {1, 2, 3, 4}));
    EXPECT_EQ(values(l), (std::vector<double>{0, 0, 0, 0, 1, 2, 3, 4}));
    visiontest::Messages m;
    // Two values would be enough for the column, but they must stand as a column vector, not a
    // row.
    b.add_to_col(0, make(1, 2, {1, 1}));
    EXPECT_TRUE(m.has("VArray::add_to_col -- input is not vector of valid size\n"));
    b.add_to_col(3, make(2, 1, {1, 1}));
    EXPECT_TRUE(m.has("VArray::add_to_col -- column requested is invalid\n"));
    VArray c = make(2, 1, {}, 2);
    c.add_to_col(0, make(2, 1, {1, 1}));
    EXPECT_TRUE(m.has("VArray::add_to_col -- only valid for 2D arrays\n"));
    b.add_to_row(0, make(3, 1, {1, 1, 1}));
    EXPECT_TRUE(m.has("VArray::add_to_row -- input is not vector of valid size\n"));
    make(1, 2, {}, 2).add_to_row(0, make(1, 2, {1, 1}));
    EXPECT_TRUE(m.has("VArray::add_to_row -- only valid for 2D arrays\n"));
    // Row 2, column 3 and layer 2 are each one past the end, and the last input has the wrong
    // width.
    b.add_to_row(2, make(1, 3, {1, 1, 1}));
    b.add_to_row(2, 1.0);
    b.add_to_col(3, 1.0);
    l.add_to_layer(2, make(2, 2, {}));
    l.add_to_layer(0, make(2, 1, {}));
    EXPECT_TRUE(m.has("VArray::add_to_layer -- inputs invalid size\n"));
    // b still holds the values from before the first refused call, so none of them changed it in
    // part.
    EXPECT_EQ(values(b), (std::vector<double>{3, 13, 4, 4, 24, 5}));
}

TEST(VArrayShape, PointVectors)
{
    VPoint2DVec pts;
    EXPECT_EQ(VArray(pts, false).inq_no_elements(), 0u);
    pts.push_back(VPoint2D(1, 2));
    pts.push_back(VPoint2D(3, 4));
    EXPECT_EQ(pts.inq_no_points(), 2u);
    EXPECT_EQ(pts.inq(1).x, 3);
    const VArray flat(pts, false);
    EXPECT_EQ(shape(flat), (std::vector<unsigned int>{2, 2, 1, 1, 1}));
    // With false the points become columns: the first row holds the x values 1 and 3, the second
    // the y values 2 and 4.
    EXPECT_EQ(values(flat), (std::vector<double>{1, 3, 2, 4}));
    const VArray inter(pts, true);
    EXPECT_EQ(shape(inter), (std::vector<unsigned int>{1, 4, 1, 1, 1}));
    // With true they form a single row in which x and y alternate, point after point.
    EXPECT_EQ(values(inter), (std::vector<double>{1, 2, 3, 4}));
}

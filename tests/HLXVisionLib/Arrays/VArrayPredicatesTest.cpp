/*
 * Checks VArray's yes/no queries, index arithmetic, element search, rounding and diagonal scaling
 * against small literal arrays. Inputs come from make(rows, columns, values, layers), where layers
 * may be left out for a single one, and results are read back as a flat list, row after row within
 * a layer. Where a call is refused, a Messages object declared beforehand collects the report that
 * the test then looks up.
 */
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace HLXVisionLib;
using arraytest::make;
using arraytest::values;

namespace {
// NaN compares unequal to everything, itself included, so it shows which way each predicate is
// phrased: inq_is_binary rejects it, while inq_in_range lets it through.
const double nan_v = std::numeric_limits<double>::quiet_NaN();
}

TEST(VArrayPredicates, Predicates)
{
    EXPECT_TRUE(make(1, 3, {0, 1, 1}).inq_is_binary());
    EXPECT_FALSE(make(1, 2, {0, 2}).inq_is_binary());
    EXPECT_FALSE(make(1, 1, {nan_v}).inq_is_binary());
    EXPECT_TRUE(VArray().inq_is_binary());
    EXPECT_TRUE(make(1, 3, {0, 1, 0.5}).inq_in_range(0, 1));
    EXPECT_FALSE(make(1, 1, {-1e-9}).inq_in_range(0, 1));
    EXPECT_TRUE(make(1, 1, {nan_v}).inq_in_range(0, 1));
    EXPECT_FALSE(make(1, 2, {1, std::numeric_limits<double>::infinity()}).inq_is_finite());
    EXPECT_FALSE(make(1, 1, {nan_v}).inq_is_finite());
    EXPECT_TRUE(make(2, 2, {1, 2, 3, 4}).inq_is_finite());
    EXPECT_TRUE(make(2, 2, {1, 0, 0, 1}).inq_is_identity());
    // 1 + 1e-12 is still distinct from 1 in a double, so this pins an exact comparison with no
    // tolerance of that size.
    EXPECT_FALSE(make(2, 2, {1, 0, 0, 1 + 1e-12}).inq_is_identity());
    EXPECT_FALSE(make(2, 3, {1, 0, 0, 0, 1, 0}).inq_is_identity());
    EXPECT_TRUE(make(3, 1, {0, 0, 0}).inq_is_zeros());
    EXPECT_FALSE(make(3, 1, {0, 1e-300, 0}).inq_is_zeros());
    EXPECT_TRUE(make(1, 2, {0, 0, 5, 5}, 2).inq_is_zeros());  // the first layer only
    // Two of the four elements are zero, which gives 100 * 2 / 4 = 50. An empty array gives NaN,
    // so callers need isnan to detect it.
    EXPECT_EQ(make(1, 4, {0, 1, 0, 2}).inq_sparseness_percent(), 50.0);
    EXPECT_TRUE(std::isnan(VArray().inq_sparseness_percent()));
    // One or three layers count as an image; two do not.
    EXPECT_TRUE(make(2, 2, {}, 3).inq_is_image());
    EXPECT_TRUE(make(2, 2, {}).inq_is_image());
    EXPECT_FALSE(make(2, 2, {}, 2).inq_is_image());
}

TEST(VArrayPredicates, IndexConversion)
{
    const VArray a = make(2, 3, {1, 2, 3, 4, 5, 6});
    // Separate arguments go row, column, layer: 1 * 3 + 2 = 5. The vector form takes the column
    // first, so {2, 1} is the same element, and the _matrix form goes back to row first.
    EXPECT_EQ(a.inq_sub_to_ind(1u, 2u, 0u), 5u);
    EXPECT_EQ(a.inq_sub_to_ind(std::vector<unsigned int>{2, 1}), 5u);
    EXPECT_EQ(a.inq_sub_to_ind_matrix({1, 2}), 5u);
    EXPECT_EQ(a.inq_sub_to_ind(std::vector<unsigned int>{}), 0u);
    EXPECT_EQ(a.inq_ind_to_sub(5), (std::vector<int>{2, 1}));
    EXPECT_EQ(a.inq_ind_to_sub_matrix(5), (std::vector<int>{1, 2}));
    const VPoint2D p = a.index_to_point2D(5);
    EXPECT_EQ(p.x, 2.0);
    EXPECT_EQ(p.y, 1.0);
    EXPECT_TRUE(p.inq_is_set());
    const VArray row = make(1, 4, {});
    // Trailing dimensions of size 1 are dropped, so a single row needs one subscript. The _matrix
    // form still gives both row and column.
    EXPECT_EQ(row.inq_ind_to_sub(3), (std::vector<int>{3}));
    EXPECT_EQ(row.inq_ind_to_sub_matrix(3), (std::vector<int>{0, 3}));
    EXPECT_EQ(make(4, 1, {}).inq_ind_to_sub(3), (std::vector<int>{0, 3}));
    EXPECT_EQ(values(a.inq_dims_all()), (std::vector<double>{3, 2, 1, 1, 1}));
    EXPECT_EQ(a.inq_dims_all().inq_no_cols(), 1u);
    // Three and more subscripts round-trip through the index.
    const VArray c = make(2, 3, {}, 4);
    for (unsigned int i = 0; i < c.inq_no_elements(); ++i) {
        const std::vector<int> s = c.inq_ind_to_sub_matrix(i);
        ASSERT_EQ(s.size(), 3u);
        EXPECT_EQ(c.inq_sub_to_ind(unsigned(s[0]), unsigned(s[1]), unsigned(s[2])), i);
        EXPECT_EQ(c.inq_sub_to_ind(unsigned(s[0]), unsigned(s[1]), unsigned(s[2]), 0u), i);
        EXPECT_EQ(c.inq_sub_to_ind(unsigned(s[0]), unsigned(s[1]), unsigned(s[2]), 0u, 0u), i);
    }
    EXPECT_TRUE(VArray().inq_ind_to_sub(0).empty());
    visiontest::Messages m;
    // One subscript is too few for the matrix form. The 0 it returns is also a valid index, so
    // only the message tells the failure apart.
    EXPECT_EQ(a.inq_sub_to_ind_matrix({1}), 0u);
    EXPECT_EQ(m.count(), 1u);
}

TEST(VArrayPredicates, FindCeilFloorAndDiagonals)
{
    EXPECT_EQ(make(1, 3, {1, 2, 2}).find_index(2.0), 1u);
    // 4294967295 is the largest 32-bit unsigned value and means "not found"; a test for a negative
    // result would miss it.
    EXPECT_EQ(make(1, 3, {1, 2, 2}).find_index(7.0), 4294967295u);
    EXPECT_EQ(make(1, 1, {nan_v}).find_index(nan_v), 4294967295u);
    EXPECT_EQ(values(make(1, 3, {-1.5, 1.2, 3.0}).inq_ceil()), (std::vector<double>{-1, 2, 3}));
    EXPECT_EQ(values(make(1, 3, {-1.5, 1.2, 3.0}).inq_floor()), (std::vector<double>{-2, 1, 3}));
    const VArray a = make(2, 2, {1, 2, 3, 4});
    // The right-hand diagonal scales columns (2 * 100 = 200), the left-hand one scales rows (2 *
    // 10 = 20).
    EXPECT_EQ(values(a.inq_multiply_by_diagonal(make(1, 2, {10, 100}))), (std::vector<double>{10, 200, 30, 400}));
    EXPECT_EQ(values(a.inq_premultiply_by_diagonal(make(2, 1, {10, 100}))), (std::vector<double>{10, 20, 300, 400}));
    visiontest::Messages m;
    EXPECT_TRUE(a.inq_multiply_by_diagonal(make(1, 3, {1, 1, 1})).inq_is_empty());
    EXPECT_TRUE(a.inq_premultiply_by_diagonal(make(1, 1, {1})).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::multiply_by_diagonal: dims don't match"));
    EXPECT_TRUE(m.has("VArray::premultiply_by_diagonal: dims don't match"));
}

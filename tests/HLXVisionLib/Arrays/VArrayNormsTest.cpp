/*
 * Covers the norms, distances, correlation, normalisation and vector products of VArray, mostly
 * with 3-4-5 triangles and other small inputs whose answers are exact. Unsuitable shapes are
 * expected to yield a fixed fallback value or an empty array, usually along with a message. Only
 * the correlation is also compared with numpy, on seeded random data.
 */
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace HLXVisionLib;
using arraytest::make;
using arraytest::values;

TEST(VArrayNorms, NormsAndDistances)
{
    // The root of the summed squares over the whole matrix: sqrt(9 + 16) = 5.
    EXPECT_EQ(make(2, 2, {3, 0, 0, 4}).inq_frobenius_norm(), 5);
    EXPECT_EQ(VArray().inq_frobenius_norm(), 0);
    // Row and column vectors are treated alike: 1 + 4 + 4 = 9.
    EXPECT_EQ(make(1, 3, {1, 2, 2}).inq_norm_squared(), 9);
    EXPECT_EQ(make(3, 1, {1, 2, 2}).inq_norm_squared(), 9);
    EXPECT_EQ(make(2, 1, {0, 0}).inq_dist_squared(make(2, 1, {3, 4})), 25);
    EXPECT_EQ(make(2, 1, {0, 0}).inq_dist(make(2, 1, {3, 4})), 5);
    visiontest::Messages m;
    // A refused norm returns 0, the same number as for an empty array, so only the message tells
    // the two apart.
    EXPECT_EQ(make(2, 2, {}, 2).inq_frobenius_norm(), 0);
    EXPECT_TRUE(m.has("VArray::inq_frobenius_norm -- norm not defined for arrays of greater than two dimensions\n"));
    EXPECT_EQ(make(2, 2, {1, 1, 1, 1}).inq_norm_squared(), 0);
    EXPECT_TRUE(m.has("VArray::inq_norm_squared -- the norm is only defined for vectors\n"));
    // Both vectors have two elements, but a column against a row counts as a size mismatch. The
    // fallback is a huge distance, 1e30, and the plain distance is its root, 1e15.
    EXPECT_EQ(make(2, 1, {}).inq_dist_squared(make(1, 2, {})), 1e30);
    EXPECT_EQ(make(2, 1, {}).inq_dist(make(1, 2, {})), 1e15);
    EXPECT_TRUE(m.has("VArray::inq_dist_squared -- inputs must be vectors of same size"));
}

TEST(VArrayNorms, Correlation)
{
    // Scaling does not affect the coefficient, so proportional vectors give 1 and reversed ones
    // -1.
    EXPECT_NEAR(make(1, 3, {1, 2, 3}).inq_cross_corr_coeff(make(1, 3, {2, 4, 6})), 1, 1e-15);
    EXPECT_NEAR(make(1, 3, {1, 2, 3}).inq_cross_corr_coeff(make(1, 3, {3, 2, 1})), -1, 1e-15);
    visiontest::Messages m;
    // The fallback 0 is also a valid result for uncorrelated data; the message marks the
    // difference.
    EXPECT_EQ(make(1, 3, {1, 2, 3}).inq_cross_corr_coeff(make(3, 1, {3, 2, 1})), 0);
    EXPECT_TRUE(m.has("VArray::inq_cross_corr_coeff -- the arrays must be the same size"));
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VSRand(2);
    // a must be drawn before b, which contains half of it. The shared part makes the expected
    // correlation about 0.5 / sqrt(1.25) = 0.45, well away from 0 and 1.
    const VArray a = VArray::randn_array(1, 50), b = a * 0.5 + VArray::randn_array(1, 50);
    // corrcoef returns a 2 by 2 matrix, and the element at [0, 1] relates the two inputs.
    const arraytest::NumpyResult r = arraytest::numpy_run("out(np.corrcoef(A[0].ravel(), A[1].ravel())[0, 1])", {a, b});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NEAR(a.inq_cross_corr_coeff(b), r.rows[0][0], 1e-13);
}

TEST(VArrayNorms, Normalisation)
{
    // Columns are divided by their plain sum, 1 / (1 + 3) = 0.25, and a column that sums to 0
    // stays unchanged.
    EXPECT_EQ(values(make(2, 2, {1, 0, 3, 0}).inq_normalise_columns()), (std::vector<double>{0.25, 0, 0.75, 0}));
    // The sum is signed, not a sum of magnitudes: -1 + 2 = 1, so the second row keeps its values.
    EXPECT_EQ(values(make(2, 2, {1, 3, -1, 2}).inq_normalise_rows()), (std::vector<double>{0.25, 0.75, -1, 2}));
    // The Euclidean forms divide by the length, 3 / 5 and 4 / 5. In a 2 by 2 matrix an all-zero
    // row or column stays zero.
    EXPECT_EQ(values(make(2, 2, {3, 4, 0, 0}).inq_normalise_rows_euclidean()), (std::vector<double>{0.6, 0.8, 0, 0}));
    EXPECT_EQ(values(make(2, 2, {3, 0, 4, 0}).inq_normalise_columns_euclidean()), (std::vector<double>{0.6, 0, 0.8, 0}));
    const VArray unit = make(2, 1, {3, 4}).inq_normalise_columns_euclidean();
    EXPECT_NEAR(unit.inq_data_ptr()[0], 0.6, 1e-15);
    EXPECT_NEAR(unit.inq_data_ptr()[1], 0.8, 1e-15);
    // A lone zero column behaves differently from a zero column inside a matrix: its elements
    // become NaN, so callers must expect that for a zero vector.
    for (double v : values(make(2, 1, {0, 0}).inq_normalise_columns_euclidean()))
        EXPECT_TRUE(std::isnan(v));
    VArray a = make(2, 2, {1, 0, 3, 0});
    a.normalise_columns();
    EXPECT_EQ(values(a), (std::vector<double>{0.25, 0, 0.75, 0}));
    visiontest::Messages m;
    VArray c = make(2, 2, {}, 2);
    // In-place normalisation of a layered array discards its contents and leaves it empty. The
    // Euclidean form reports under the name normalise_columns.
    c.normalise_columns_euclidean();
    EXPECT_TRUE(c.inq_is_empty());
    EXPECT_TRUE(m.has("VArray::normalise_columns -- operation undefined for arrays of more than two dimensions\n"));
    c = make(2, 2, {}, 2);
    c.normalise_rows();
    EXPECT_TRUE(c.inq_is_empty());
    EXPECT_TRUE(m.has("VArray::normalise_rows -- operation undefined for arrays of more than two dimensions\n"));
}

TEST(VArrayNorms, Products)
{
    // Unlike the distance, the dot product accepts a column with a row: 4 + 10 + 18 = 32.
    EXPECT_EQ(make(3, 1, {1, 2, 3}).inq_dot_product(make(1, 3, {4, 5, 6})), 32);
    EXPECT_NEAR(make(1, 2, {1, 0}).inq_dot_product_normalised(make(1, 2, {1, 1})), 1 / std::sqrt(2.0), 1e-15);
    // The operands may differ in orientation, and the result is a column even though the left one
    // is a row.
    EXPECT_EQ(values(make(1, 3, {1, 0, 0}).inq_cross_product(make(3, 1, {0, 1, 0}))), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(make(1, 3, {1, 0, 0}).inq_cross_product(make(3, 1, {0, 1, 0})).inq_no_cols(), 1u);
    EXPECT_EQ(VArray::eye_array(2).inq_quadratic_product(make(2, 1, {3, 4})), 25);
    // With a vector of ones the product is the sum of the matrix entries, 1 + 2 + 3 + 4 = 10.
    EXPECT_EQ(make(2, 2, {1, 2, 3, 4}).inq_quadratic_product(make(2, 1, {1, 1})), 10);
    // With two vectors the difference is used: equal ones give 0, and (3, 4) - (2, 3) = (1, 1)
    // gives 10 again.
    EXPECT_EQ(make(2, 2, {1, 2, 3, 4}).inq_quadratic_product(make(2, 1, {3, 4}), make(2, 1, {3, 4})), 0);
    EXPECT_EQ(make(2, 2, {1, 2, 3, 4}).inq_quadratic_product(make(2, 1, {3, 4}), make(2, 1, {2, 3})), 10);
    // A row and a column of the same values both give the full 2 by 2 product, never a single
    // number.
    EXPECT_EQ(values(make(1, 2, {1, 2}).inq_outer_product()), (std::vector<double>{1, 2, 2, 4}));
    EXPECT_EQ(values(make(2, 1, {1, 2}).inq_outer_product()), (std::vector<double>{1, 2, 2, 4}));
    EXPECT_EQ(values(make(1, 1, {3}).inq_outer_product()), (std::vector<double>{9}));
    visiontest::Messages m;
    EXPECT_EQ(make(1, 3, {}).inq_dot_product(make(1, 2, {})), 0);
    EXPECT_TRUE(m.has("VArray::inq_dot_product -- the arrays are not a suitable size"));
    EXPECT_EQ(make(1, 3, {}).inq_dot_product_normalised(make(2, 2, {})), 0);
    EXPECT_TRUE(m.has("VArray::inq_dot_product_normalised -- the arrays are not a suitable size"));
    EXPECT_TRUE(make(1, 4, {}).inq_cross_product(make(1, 3, {})).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::inq_cross_product -- both inputs must be length 3 vectors\n"));
    EXPECT_TRUE(make(2, 2, {}).inq_outer_product().inq_is_empty());
    EXPECT_TRUE(m.has("VArray::inq_outer_product -- should be a vector\n"));
    // A vector whose length does not fit the matrix gives 0.
    EXPECT_EQ(make(3, 3, {}).inq_quadratic_product(make(2, 1, {1, 1})), 0);
}

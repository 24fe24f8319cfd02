// The object form of the distance transform: the Euclidean map of a mask
// against scipy's exact transform (within the 5 x 5 mask's 2% plus a pixel's
// fraction), the mask kept as given, and nothing computed without a mask.
#include "HLXVisionLib/Processing/VDistanceTransform.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace HLXVisionLib;

namespace {

VArray ring_mask(unsigned int rows, unsigned int cols)
{
    VArray m(rows, cols);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c) {
            const double d = std::hypot(r - rows / 2.0, c - cols / 2.0);
            if ((d < rows * 0.45 && d > rows * 0.15) || (r > 3 && r < 9 && c > cols - 12 && c < cols - 2))
                *m.inq_data_ptr(r, c) = 255.0;
        }
    return m;
}

}  // namespace

TEST(VDistanceTransform, EuclideanMapNearScipy)
{
    if (!arraytest::have_numpy())
        GTEST_SKIP() << "no Python with numpy";
    const VArray mask = ring_mask(61, 83);
    VDistanceTransform dt;
    dt.calculate_distance_transform(mask);
    const VArray d = dt.inq_distance_transform();
    ASSERT_EQ(d.inq_no_rows(), 61u);
    ASSERT_EQ(d.inq_no_cols(), 83u);
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy import ndimage
out(ndimage.distance_transform_edt(A[0] != 0))
)",
                                                            {mask});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 1u);
    ASSERT_EQ(ref.rows[0].size(), d.inq_no_elements());
    double max_value = 0.0;
    for (unsigned int i = 0; i < d.inq_no_elements(); ++i) {
        const double ours = d.inq_data_ptr()[i], exact = ref.rows[0][i];
        max_value = std::max(max_value, ours);
        if (mask.inq_data_ptr()[i] == 0.0)
            ASSERT_EQ(ours, 0.0) << i;
        else
            ASSERT_NEAR(ours, exact, 0.02 * exact + 0.1) << i;
    }
    EXPECT_GT(max_value, 5.0);
}

TEST(VDistanceTransform, MaskKeptAndLayerZeroUsed)
{
    VImage two_layers(8, 9, 3);
    for (unsigned int r = 2; r < 6; ++r)
        for (unsigned int c = 2; c < 7; ++c)
            two_layers.set(r, c, 0, 200);
    for (unsigned int r = 0; r < 8; ++r)
        for (unsigned int c = 0; c < 9; ++c)
            two_layers.set(r, c, 1, 255);
    VDistanceTransform dt;
    dt.calculate_distance_transform(two_layers);
    const VArray d = dt.inq_distance_transform();
    ASSERT_EQ(d.inq_no_rows(), 8u);
    EXPECT_EQ(*d.inq_data_ptr(0, 0), 0.0);
    EXPECT_FLOAT_EQ(*d.inq_data_ptr(2, 2), 1.0f);
    EXPECT_FLOAT_EQ(*d.inq_data_ptr(3, 4), 2.0f);
    EXPECT_EQ(dt.inq_shape_mask().inq_no_elements(), 8u * 9u * 3u);
    EXPECT_EQ(*dt.inq_shape_mask().inq_data_ptr(3, 3), 200.0);

    VDistanceTransform copy(dt);
    dt.set_shape_mask(VArray(2, 2));
    EXPECT_EQ(copy.inq_distance_transform().inq_no_rows(), 8u);
    dt.calculate_distance_transform();
    EXPECT_EQ(dt.inq_distance_transform().inq_no_rows(), 2u);
    EXPECT_EQ(*dt.inq_distance_transform().inq_data_ptr(1, 1), 0.0);
}

TEST(VDistanceTransform, NothingWithoutMask)
{
    VDistanceTransform dt;
    EXPECT_TRUE(dt.inq_distance_transform().inq_is_empty());
    EXPECT_TRUE(dt.inq_shape_mask().inq_is_empty());
    dt.calculate_distance_transform();
    EXPECT_TRUE(dt.inq_distance_transform().inq_is_empty());
    dt.calculate_distance_transform(VArray());
    EXPECT_TRUE(dt.inq_distance_transform().inq_is_empty());
}

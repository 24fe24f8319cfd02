// The object form of the distance transform: the Euclidean map of a mask
// against scipy's exact transform (within the 5 x 5 mask's 2% plus a pixel's
// fraction), the mask kept as given, and nothing computed without a mask.
// The static forms: city-block maps, arg-mins and signed maps against
// OpenCV and scipy on horse.png's silhouette and on drawn cases (ties, no
// source, the centre pixel), index arrays of other sizes, mask expansion.
#include "HLXVisionLib/Processing/VDistanceTransform.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// Draws a ring around the centre, its radii scaled by the row count, and a separate small block
// near the top right corner. Only the shape is written, as 255.0, so the background relies on a
// new VArray holding zeros.
VArray ring_mask(unsigned int rows, unsigned int cols)
{
    VArray m(rows, cols);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c) {
            // Dividing by 2.0 moves the subtraction into double, so pixels above or left of the
            // centre give negative offsets instead of wrapping around as unsigned values would.
            const double d = std::hypot(r - rows / 2.0, c - cols / 2.0);
            // For 61 x 83 the ring lies between radii 9.15 and 27.45, and the block covers rows 4
            // to 8 and columns 72 to 80. The column bounds are unsigned: with fewer than 12
            // columns, cols - 12 wraps to a huge number and no block is drawn.
            if ((d < rows * 0.45 && d > rows * 0.15) || (r > 3 && r < 9 && c > cols - 12 && c < cols - 2))
                *m.inq_data_ptr(r, c) = 255.0;
        }
    return m;
}

}  // namespace

// Compares the object form pixel by pixel with a reference. Background must be exactly 0, while
// shape pixels get a tolerance that grows with the distance, because a 5 x 5 mask only
// approximates Euclidean lengths.
TEST(VDistanceTransform, EuclideanMapNearScipy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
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
    // The sizes must agree before the loop, which indexes both maps with the same flat i.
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
    // Guards against a comparison of nearly flat maps. The ring is about 18 pixels thick, so its
    // middle lies about 9 from the background, well above 5.
    EXPECT_GT(max_value, 5.0);
}

// Three things are pinned: a layered mask is measured on layer 0 alone, the stored mask keeps its
// layers and values, and a copied object holds a result of its own.
TEST(VDistanceTransform, MaskKeptAndLayerZeroUsed)
{
    VImage two_layers(8, 9, 3);
    for (unsigned int r = 2; r < 6; ++r)
        for (unsigned int c = 2; c < 7; ++c)
            two_layers.set(r, c, 0, 200);
    // Layer 1 is non-zero everywhere. If it took part in the measurement, pixel (0, 0) would no
    // longer be background and its distance would not be 0.
    for (unsigned int r = 0; r < 8; ++r)
        for (unsigned int c = 0; c < 9; ++c)
            two_layers.set(r, c, 1, 255);
    VDistanceTransform dt;
    dt.calculate_distance_transform(two_layers);
    const VArray d = dt.inq_distance_transform();
    ASSERT_EQ(d.inq_no_rows(), 8u);
    EXPECT_EQ(*d.inq_data_ptr(0, 0), 0.0);
    EXPECT_FLOAT_EQ(*d.inq_data_ptr(2, 2), 1.0f);
    // Layer 0's rectangle covers rows 2 to 5 and columns 2 to 6. From (3, 4) the nearest
    // background is row 1, two straight steps up; row 6 and columns 1 and 7 are three away.
    EXPECT_FLOAT_EQ(*d.inq_data_ptr(3, 4), 2.0f);
    EXPECT_EQ(dt.inq_shape_mask().inq_no_elements(), 8u * 9u * 3u);
    EXPECT_EQ(*dt.inq_shape_mask().inq_data_ptr(3, 3), 200.0);

    // The copy is taken after the calculation and before dt gets another mask, so its 8 rows show
    // that later changes to dt do not reach it.
    VDistanceTransform copy(dt);
    dt.set_shape_mask(VArray(2, 2));
    EXPECT_EQ(copy.inq_distance_transform().inq_no_rows(), 8u);
    // The call without an argument works on the mask set before it, so the result shrinks to 2 x
    // 2. That mask has no shape pixel, hence distance 0.
    dt.calculate_distance_transform();
    EXPECT_EQ(dt.inq_distance_transform().inq_no_rows(), 2u);
    EXPECT_EQ(*dt.inq_distance_transform().inq_data_ptr(1, 1), 0.0);
}

// Neither a new object, a calculation without a mask nor an empty mask may produce a map; the
// result stays empty in the three cases.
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

// --- The static operations ---------------------------------------------------

namespace {

// Builds a one-layer image from row-major values. The list must not be longer than rows * cols,
// and values must lie in 0 to 255 to survive the cast to unsigned char.
VImage image_of(unsigned int rows, unsigned int cols, const std::vector<int>& values)
{
    VImage im(rows, cols);
    for (size_t i = 0; i < values.size(); ++i)
        im.inq_data_ptr()[i] = static_cast<unsigned char>(values[i]);
    return im;
}

// Flattens an array of several element types into doubles, so that maps of different types can be
// compared with one EXPECT_EQ. Bytes, ints and floats convert without rounding, so equality stays
// exact.
std::vector<double> doubles(const VArrayBase& a)
{
    std::vector<double> out;
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i) {
        // The type code decides how the untyped buffer is read. Codes other than 'd', 'f' and 'i'
        // are read as bytes, which is the branch a VImage needs.
        switch (a.inq_type()) {
        case 'd':
            out.push_back(static_cast<const double*>(a.inq_void_ptr())[i]);
            break;
        case 'f':
            out.push_back(static_cast<const float*>(a.inq_void_ptr())[i]);
            break;
        case 'i':
            out.push_back(static_cast<const int*>(a.inq_void_ptr())[i]);
            break;
        default:
            out.push_back(static_cast<const unsigned char*>(a.inq_void_ptr())[i]);
            break;
        }
    }
    return out;
}

// horse.png's silhouette (grey below 128) as 1 / 0; empty without the
// sample.
VImage horse_silhouette()
{
    const std::string path = visiontest::skimage_sample("horse.png");
    const cv::Mat grey = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_GRAYSCALE);
    // An absent sample and an unreadable one both end here as an empty image, which the caller
    // tests before using the mask.
    if (grey.empty())
        return VImage();
    VImage mask(static_cast<unsigned int>(grey.rows), static_cast<unsigned int>(grey.cols));
    for (int r = 0; r < grey.rows; ++r)
        for (int c = 0; c < grey.cols; ++c)
            mask.inq_data_ptr()[r * grey.cols + c] = grey.at<unsigned char>(r, c) < 128 ? 1 : 0;
    return mask;
}

// The first cv::Mat only borrows the image's buffer. The clone owns its pixels, so the result
// stays valid after the image is gone and OpenCV works on separate memory.
cv::Mat as_mat(const VImage& im)
{
    return cv::Mat(static_cast<int>(im.inq_no_rows()), static_cast<int>(im.inq_no_cols()), CV_8UC1,
                   im.inq_data_ptr())
        .clone();
}

}  // namespace

// Runs small images whose distances and arg-mins can be worked out by hand, including ties, where
// the result depends on the order in which neighbours are visited.
TEST(VDistanceTransform, CityBlockSmallCases)
{
    // One case: pixels equal to value are the sources, distances holds the expected map, and
    // arg_min the flat row-major index of the chosen source. Without a source a pixel keeps its
    // own index.
    struct Case {
        const char* name;
        unsigned int rows, cols;
        std::vector<int> image;
        unsigned char value;
        std::vector<double> distances;
        std::vector<int> arg_min;
    };
    const Case cases[] = {
        {"1x5 row, source in column 2", 1, 5, {0, 0, 7, 0, 0}, 7, {2, 1, 0, 1, 2}, {2, 2, 2, 2, 2}},
        // Columns 0 and 4 are both 2 away from column 2: the forward pass
        // reaches it from the left first and the backward test is strict.
        {"tie keeps the earlier source", 1, 5, {3, 0, 0, 0, 3}, 3, {0, 1, 2, 1, 0}, {0, 0, 0, 4, 4}},
        // Pixel (1, 1) is 1 from (0, 1) above and from (1, 0) on the left:
        // above is visited first. Pixel (0, 0) is first reached from below.
        {"tie between above and left", 2, 2, {9, 0, 0, 9}, 0, {1, 0, 0, 1}, {2, 1, 2, 1}},
        {"no source gives W + H", 2, 3, {1, 1, 1, 1, 1, 1}, 0, {5, 5, 5, 5, 5, 5}, {0, 1, 2, 3, 4, 5}},
        {"one pixel source", 1, 1, {4}, 4, {0}, {0}},
        {"column", 4, 1, {0, 0, 0, 2}, 2, {3, 2, 1, 0}, {3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VImage im = image_of(c.rows, c.cols, c.image);
        // Runs once without and once with the index array, because asking for the optional output
        // must not change the distances.
        EXPECT_EQ(doubles(VDistanceTransform::calculate_L1_distance_transform(im, c.value)), c.distances);
        VArrayInt arg_min(c.rows, c.cols);
        EXPECT_EQ(doubles(VDistanceTransform::calculate_L1_distance_transform(im, c.value, &arg_min)), c.distances);
        EXPECT_EQ(doubles(arg_min), std::vector<double>(c.arg_min.begin(), c.arg_min.end()));
    }
}

// Fixes the sign rule: positive inside the mask, negative outside, with the size being the
// city-block distance to the nearest pixel of the other side. Neighbours across the border
// therefore have 1 and -1, and 0 does not occur here.
TEST(VDistanceTransform, SignedCityBlockOfTheCentrePixel)
{
    const VImage mask = image_of(3, 3, {0, 0, 0, 0, 1, 0, 0, 0, 0});
    VArrayInt nearest(3, 3);
    const VArrayInt v = VDistanceTransform::signed_L1_distance_transform(mask, &nearest);
    EXPECT_EQ(doubles(v), (std::vector<double>{-2, -1, -2, -1, 1, -1, -2, -1, -2}));
    // The centre's last neighbour visited is the right one; the edge
    // neighbours come from the centre; each corner from the first of its
    // two edge neighbours reached (below or right in the backward pass).
    EXPECT_EQ(nearest.inq(4), 5);
    for (unsigned int i : {1u, 3u, 5u, 7u})
        EXPECT_EQ(nearest.inq(i), 4) << i;
    // An index is handed on along the path: a corner takes over the centre's index 4 from its edge
    // neighbour, not that neighbour's own index, and lies 1 + 1 = 2 away from it.
    for (unsigned int i : {0u, 2u, 6u, 8u})
        EXPECT_EQ(nearest.inq(i), 4) << i;
    EXPECT_EQ(doubles(VDistanceTransform::signed_L1_distance_transform(mask)), doubles(v));

    // All inside stays large, all outside minus large.
    EXPECT_EQ(doubles(VDistanceTransform::signed_L1_distance_transform(image_of(2, 3, {1, 1, 1, 1, 1, 1}))),
              std::vector<double>(6, 5.0));
    EXPECT_EQ(doubles(VDistanceTransform::signed_L1_distance_transform(image_of(2, 3, {0, 0, 0, 0, 0, 0}))),
              std::vector<double>(6, -5.0));
}

// An index array of the wrong shape must not spoil the call: the distances equal those of a call
// without it, one warning is given, and the array keeps its contents.
TEST(VDistanceTransform, IndexArraysOfAnotherSizeWarnAndStayUntouched)
{
    const VImage mask = image_of(3, 4, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0});
    const std::vector<double> l1 = doubles(VDistanceTransform::calculate_L1_distance_transform(mask, 1));
    const std::vector<double> s = doubles(VDistanceTransform::signed_L1_distance_transform(mask));
    struct Size {
        unsigned int rows, cols, layers;
    };
    // 4 x 3 has the same 12 elements as the 3 x 4 mask, so comparing element counts would not be
    // enough, and 3 x 4 x 2 differs in its layers alone. The empty array also warns, unlike a null
    // pointer.
    for (const Size& z : {Size{3, 3, 1}, Size{2, 4, 1}, Size{4, 3, 1}, Size{3, 4, 2}, Size{1, 1, 1}, Size{0, 0, 0}}) {
        SCOPED_TRACE(std::to_string(z.rows) + "x" + std::to_string(z.cols) + "x" + std::to_string(z.layers));
        VArrayInt idx(z.rows, z.cols, z.layers);
        // Valid indices run from 0 to 11, so -9 cannot be mistaken for a written result.
        for (unsigned int i = 0; i < idx.inq_no_elements(); ++i)
            idx.set(i, -9);
        const std::vector<double> before = doubles(idx);
        {
            visiontest::Messages messages;
            EXPECT_EQ(doubles(VDistanceTransform::calculate_L1_distance_transform(mask, 1, &idx)), l1);
            EXPECT_TRUE(messages.has("VDistanceTransform::calculate_L1_distance_transform -- optional argument "
                                     "out_arg_min has wrong size\n"));
        }
        {
            // A second collector in its own block keeps the first call's warning out of this
            // count.
            visiontest::Messages messages;
            EXPECT_EQ(doubles(VDistanceTransform::signed_L1_distance_transform(mask, &idx)), s);
            EXPECT_EQ(messages.count(), 1u);
        }
        EXPECT_EQ(doubles(idx), before);
    }
    // Empty images give empty maps.
    EXPECT_TRUE(VDistanceTransform::calculate_L1_distance_transform(VImage(), 0).inq_is_empty());
    EXPECT_TRUE(VDistanceTransform::signed_L1_distance_transform(VImage()).inq_is_empty());
    EXPECT_TRUE(VDistanceTransform::calculate_L2_distance_transform(VImage(), 0, 3).inq_is_empty());
    EXPECT_TRUE(VDistanceTransform::expand_mask_l1(VImage(), 3).inq_is_empty());
}

// A pixel joins the expanded mask when its distance to a non-zero pixel is strictly below the
// radius. The output is 0 or 1 whatever the input value, as 200 and 9 both become 1.
TEST(VDistanceTransform, MaskExpansion)
{
    const VImage mask = image_of(4, 5, {0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9});
    const std::vector<double> binary = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(doubles(VDistanceTransform::expand_mask_l1(mask, 1)), binary);
    // No distance is below 0, so even the mask's own pixels, at distance 0, drop out for these
    // radii.
    for (int radius : {0, -2}) {
        EXPECT_EQ(doubles(VDistanceTransform::expand_mask_l1(mask, radius)), std::vector<double>(20, 0.0));
        EXPECT_EQ(doubles(VDistanceTransform::expand_mask_l2(mask, radius)), std::vector<double>(20, 0.0));
    }
    // Radius 2: the city-block diamond of 1 around each pixel.
    EXPECT_EQ(doubles(VDistanceTransform::expand_mask_l1(mask, 2)),
              (std::vector<double>{0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1}));
    // The Euclidean form keeps OpenCV's 3 x 3 mask: its steps of 0.955 and
    // 1.3693 truncate to 0 and 1, so radius 1 already takes the edge
    // neighbours and radius 2 the diagonal ones.
    cv::Mat source, d;
    // OpenCV measures to the nearest zero pixel, so the comparison turns the mask round: mask
    // pixels become 0, the sources, and the rest 255.
    cv::compare(as_mat(mask), cv::Scalar(0), source, cv::CMP_EQ);
    cv::distanceTransform(source, d, cv::DIST_L2, 3, CV_32F);
    for (int radius : {1, 2, 3}) {
        std::vector<double> expected;
        for (int i = 0; i < 20; ++i)
            expected.push_back(std::trunc(d.at<float>(i / 5, i % 5)) < radius ? 1.0 : 0.0);
        EXPECT_EQ(doubles(VDistanceTransform::expand_mask_l2(mask, radius)), expected) << radius;
    }
    // The same picture as the city-block form at radius 2: a straight step truncates to 0 and is
    // below 1, while a diagonal one truncates to 1 and is not.
    EXPECT_EQ(doubles(VDistanceTransform::expand_mask_l2(mask, 1)),
              (std::vector<double>{0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1}));
    // An empty mask: no source, every city-block distance is W + H (6
    // here), so radii up to 6 give nothing and larger ones everything.
    EXPECT_EQ(doubles(VDistanceTransform::expand_mask_l1(VImage(3, 3), 6)), std::vector<double>(9, 0.0));
    EXPECT_EQ(doubles(VDistanceTransform::expand_mask_l1(VImage(3, 3), 7)), std::vector<double>(9, 1.0));
    // The Euclidean form does not fall back to W + H: a distance of 6 would lie below 100 and fill
    // the picture, yet nothing is set.
    EXPECT_EQ(doubles(VDistanceTransform::expand_mask_l2(VImage(3, 3), 100)), std::vector<double>(9, 0.0));
}

// Checks a real silhouette in stages: first the maps and their index arrays against OpenCV and the
// definition of distance, then the maps against scipy.
TEST(VDistanceTransform, HorseAgainstOpenCVAndScipy)
{
    const VImage mask = horse_silhouette();
    KYTEST_REQUIRE(!mask.inq_is_empty(), "python3-skimage's horse.png is not installed");
    const int H = static_cast<int>(mask.inq_no_rows()), W = static_cast<int>(mask.inq_no_cols());
    const cv::Mat m = as_mat(mask);

    // City-block distance to the outside (value 0) against OpenCV's exact
    // 3 x 3 L1 transform; each arg-min pixel is a source at that distance.
    cv::Mat cv_l1;
    cv::distanceTransform(m, cv_l1, cv::DIST_L1, 3, CV_32F);
    VArrayInt arg_min(static_cast<unsigned int>(H), static_cast<unsigned int>(W));
    const VArray l1 = VDistanceTransform::calculate_L1_distance_transform(mask, 0, &arg_min);
    int mismatches = 0;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const int i = r * W + c;
            const double d = l1.inq_data_ptr()[i];
            // City-block distances are small whole numbers, which float holds exactly, so they are
            // compared without a tolerance. Counting the mismatches gives one summary instead of a
            // failure for each pixel.
            if (d != cv_l1.at<float>(r, c))
                ++mismatches;
            const int a = arg_min.inq(static_cast<unsigned int>(i));
            // The range is asserted before the index is used to read the mask, so a bad index ends
            // the test instead of reading outside the image.
            ASSERT_GE(a, 0);
            ASSERT_LT(a, W * H);
            ASSERT_EQ(mask.inq_data_ptr()[a], 0) << i;
            // A flat index splits into row a / W and column a % W; with W = 5, index 7 is row 1,
            // column 2. Any source at the right distance passes, so ties are left to the small
            // cases.
            ASSERT_EQ(std::abs(a / W - r) + std::abs(a % W - c), d) << i;
        }
    EXPECT_EQ(mismatches, 0);

    // Signed: nearest across the border at |value| away.
    VArrayInt nearest(static_cast<unsigned int>(H), static_cast<unsigned int>(W));
    const VArrayInt s = VDistanceTransform::signed_L1_distance_transform(mask, &nearest);
    for (int i = 0; i < W * H; ++i) {
        const int v = s.inq(static_cast<unsigned int>(i)), n = nearest.inq(static_cast<unsigned int>(i));
        ASSERT_NE(v, 0);
        // The nearest pixel must lie on the other side: for an outside pixel, with v negative, it
        // is a mask pixel, and for an inside pixel it is background.
        ASSERT_EQ(mask.inq_data_ptr()[n] != 0, v < 0) << i;
        ASSERT_EQ(std::abs(n / W - i / W) + std::abs(n % W - i % W), std::abs(v)) << i;
    }

    // Against scipy: the city-block map, the signed map as cdt(mask) -
    // cdt(not mask), the exact Euclidean map to value 0 and to value 1.
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VArray as_array(static_cast<unsigned int>(H), static_cast<unsigned int>(W));
    for (int i = 0; i < W * H; ++i)
        as_array.inq_data_ptr()[i] = mask.inq_data_ptr()[i];
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy import ndimage
m = A[0] != 0
out(ndimage.distance_transform_cdt(m, metric='taxicab'))
out(ndimage.distance_transform_cdt(m, metric='taxicab') - ndimage.distance_transform_cdt(~m, metric='taxicab'))
out(ndimage.distance_transform_edt(m))
out(ndimage.distance_transform_edt(~m))
)",
                                                            {as_array});
    ASSERT_TRUE(ref.ok) << ref.error;
    // One row for each out call, in script order: city-block, signed, Euclidean to value 0,
    // Euclidean to value 1. In the signed row one of the two terms is 0 at each pixel, so the
    // difference carries the sign.
    ASSERT_EQ(ref.rows.size(), 4u);
    EXPECT_EQ(doubles(l1), ref.rows[0]);
    EXPECT_EQ(doubles(s), ref.rows[1]);
    // The last argument 0 asks for the exact transform rather than a 3 x 3 or 5 x 5 approximation,
    // which is why the bound below can be as tight as 1e-4.
    const std::vector<double> e0 = doubles(VDistanceTransform::calculate_L2_distance_transform(mask, 0, 0));
    const std::vector<double> e1 = doubles(VDistanceTransform::calculate_L2_distance_transform(mask, 1, 0));
    ASSERT_EQ(e0.size(), ref.rows[2].size());
    ASSERT_EQ(e1.size(), ref.rows[3].size());
    double worst = 0.0;
    for (size_t i = 0; i < e0.size(); ++i)
        worst = std::max({worst, std::fabs(e0[i] - ref.rows[2][i]), std::fabs(e1[i] - ref.rows[3][i])});
    EXPECT_LE(worst, 1e-4);
}

// The static Euclidean form with a mask size must equal OpenCV's result for that size exactly,
// measured to pixels of a chosen value rather than to 0.
TEST(VDistanceTransform, EuclideanToAValueKeepsOpenCVsMaskSizes)
{
    // The only source is the 2 at index 9, which is row 1, column 4, on the right border.
    const VImage mask = image_of(3, 5, {5, 5, 5, 5, 5, 5, 5, 5, 5, 2, 5, 5, 5, 5, 5});
    for (int size : {3, 5}) {
        SCOPED_TRACE(size);
        const VArrayF d = VDistanceTransform::calculate_L2_distance_transform(mask, 2, size);
        cv::Mat ref;
        cv::Mat source;
        // Pixels equal to 2 become 0 and the others 255, which gives OpenCV the zero pixels it
        // measures to.
        cv::compare(as_mat(mask), cv::Scalar(2), source, cv::CMP_NE);
        cv::distanceTransform(source, ref, cv::DIST_L2, size, CV_32F);
        ASSERT_EQ(d.inq_no_elements(), 15u);
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(d.inq_data_ptr()[i], ref.at<float>(i / 5, i % 5)) << i;
        EXPECT_EQ(d.inq_data_ptr()[9], 0.0f);
        // The image is left as it was.
        EXPECT_EQ(doubles(mask), (std::vector<double>{5, 5, 5, 5, 5, 5, 5, 5, 5, 2, 5, 5, 5, 5, 5}));
    }
    visiontest::Messages messages;
    // A size of 4 is refused: the result is an empty map and exactly one warning, not a map
    // computed with some other size.
    EXPECT_TRUE(VDistanceTransform::calculate_L2_distance_transform(mask, 2, 4).inq_is_empty());
    EXPECT_EQ(messages.count(), 1u);
    // The object form's double map is the static one's.
    VDistanceTransform dt;
    dt.calculate_distance_transform(mask);
    EXPECT_EQ(doubles(VDistanceTransform::calculate_L2_distance_transform(mask)), doubles(dt.inq_distance_transform()));
}

/*
 * Checks blobs, which hold pixels as linear indices y * width + x, and vectors of such blobs.
 * Small helpers build blobs with chosen indices or sizes and reduce a vector to its list of sizes,
 * so filters and joins compare as plain lists. The first tests use numbers worked by hand,
 * including empty blobs, width 0 and positions out of range. The last one labels a real picture
 * with OpenCV and holds areas, means, bounds, filters and drawing against its statistics.
 */
#include "HLXVisionLib/Geometry/VBlob.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXVisionLib/SampleMasks.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

using namespace HLXVisionLib;

namespace {

// Nothing is checked, sorted or made unique, so a test can pass width 0 or indices that lie
// outside an image.
VBlob blob_of(int width, const std::vector<int>& indices)
{
    VBlob b(width);
    b.indices = indices;
    return b;
}

// The indices 0 to n - 1 at width 100 fill rows from the top; the tests look at the count alone.
VBlob blob_of_size(int n)
{
    VBlob b(100, n);
    for (int i = 0; i < n; ++i)
        b.indices[i] = i;
    return b;
}

// Keeps the vector's order, so a comparison also catches a filter that returns the right blobs in
// the wrong order.
std::vector<int> sizes(const VBlobVec& v)
{
    std::vector<int> out;
    for (const VBlob& b : v.blobs)
        out.push_back(b.inq_size());
    return out;
}

}  // namespace

TEST(VBlob, PixelsMeanAndBounds)
{
    // At width 10, index 23 is column 3, row 2 and index 47 is column 7, row 4; the mean is (5,
    // 3).
    const VBlob b = blob_of(10, {23, 47});
    EXPECT_EQ(b.inq_x(0), 3);
    EXPECT_EQ(b.inq_y(0), 2);
    EXPECT_EQ(b.inq_2D(1), VPoint2D(7, 4));
    EXPECT_TRUE(b.inq_2D(1).inq_is_set());
    const VPoint2D m = b.inq_mean_position();
    EXPECT_EQ(m, VPoint2D(5, 3));
    EXPECT_TRUE(m.inq_is_set());
    const VRect r = b.inq_bounds();
    EXPECT_DOUBLE_EQ(r.inq_min_x(), 3);
    EXPECT_DOUBLE_EQ(r.inq_min_y(), 2);
    // The extent runs between pixel positions, 7 - 3 = 4 plus 1e-10, and is not the count of
    // columns, which would be 5.
    EXPECT_DOUBLE_EQ(r.width, 4.0000000001);
    EXPECT_DOUBLE_EQ(r.height, 2.0000000001);
    EXPECT_EQ(r.angle, 0);
    EXPECT_TRUE(b.inq_contains(47));
    // Index 24 is column 4, row 2, inside the bounds but not listed: membership goes by index, not
    // by rectangle.
    EXPECT_FALSE(b.inq_contains(24));

    // One pixel: a rectangle of 1e-10 at that pixel.
    const VRect one = blob_of(10, {55}).inq_bounds();
    EXPECT_DOUBLE_EQ(one.width, 1e-10);
    EXPECT_DOUBLE_EQ(one.inq_min_x(), 5);
    EXPECT_DOUBLE_EQ(one.inq_min_y(), 5);

    // No pixels: 0 / 0 in both coordinates, still marked set; the default
    // rectangle.
    const VPoint2D e = VBlob(10).inq_mean_position();
    EXPECT_TRUE(std::isnan(e.x));
    EXPECT_TRUE(std::isnan(e.y));
    EXPECT_TRUE(e.inq_is_set());
    const VRect none = VBlob(10).inq_bounds();
    EXPECT_EQ(none.width, 0);
    // Width 0 and an unset centre tell an empty blob from a single pixel, whose width is 1e-10.
    EXPECT_FALSE(none.center.inq_is_set());

    // The second argument sizes the list with zeros to be overwritten, as blob_of_size does; the
    // size counts entries, even equal ones.
    const VBlob storage(7, 3);
    EXPECT_EQ(storage.inq_size(), 3);
    EXPECT_EQ(storage.indices, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(storage.width, 7);
}

TEST(VBlob, WidthZeroIsRefused)
{
    // Column and row divide by the width: a blob of width 0 warns and gives
    // neutral values instead of dividing by zero.
    const VBlob b = blob_of(0, {3, 8});
    EXPECT_EQ(b.inq_x(0), 0);
    EXPECT_EQ(b.inq_y(1), 0);
    EXPECT_FALSE(std::isnan(b.inq_mean_position().x));
    EXPECT_EQ(b.inq_bounds().width, 0);
    VBlobVec v;
    v.push_back(b);
    VImage im(3, 3, 3);
    const VArray px = v.inq_pixels(0, im);
    // One row per layer and one column per index, whatever the blob's width.
    EXPECT_EQ(px.inq_no_rows(), 3u);
    EXPECT_EQ(px.inq_no_cols(), 2u);
    // Indices outside the image are passed over.
    VImage small(2, 2);
    v.push_back(blob_of(2, {1, 400, -3}));
    v.set_pixels(9, &small);
    // Index 3 comes from the blob of width 0 and still lands at row 1, column 1: writing uses the
    // linear index in the image, not the blob's own width.
    EXPECT_EQ(small.inq(0, 1), 9);
    EXPECT_EQ(small.inq(1, 1), 9);
    EXPECT_EQ(small.inq_no_non_zeros(), 2u);  // index 3 of the first blob, index 1 of the second
}

TEST(VBlobVec, AccessAndSizeFilters)
{
    VBlobVec v;
    for (int n : {100, 3, 20})
        v.push_back(blob_of_size(n));
    // With false the blob at position 0 is left out although 100 > 10; that is the place of label
    // 0, the background, in a labelling.
    EXPECT_EQ(sizes(v.inq_larger_than(10, false)), (std::vector<int>{20}));
    EXPECT_EQ(sizes(v.inq_larger_than(10, true)), (std::vector<int>{100, 20}));
    EXPECT_EQ(sizes(v.inq_smaller_than(10, false)), (std::vector<int>{3}));
    // Here false does not drop position 0: 100 is below 101 and stays.
    EXPECT_EQ(sizes(v.inq_smaller_than(101, false)), (std::vector<int>{100, 3, 20}));
    EXPECT_EQ(sizes(v.inq_larger_than(20, true)), (std::vector<int>{100}));  // strict

    EXPECT_EQ(v.inq(-1).inq_size(), 0);
    EXPECT_EQ(v.inq(-1).width, 0);
    EXPECT_EQ(v.inq(3).width, 0);
    EXPECT_EQ(v.inq(2).inq_size(), 20);
    // Position 3 equals the size, so set cannot append; like -1 it leaves the vector unchanged.
    v.set(3, blob_of_size(1));
    v.set(-1, blob_of_size(1));
    EXPECT_EQ(sizes(v), (std::vector<int>{100, 3, 20}));
    v.set(1, blob_of_size(5));
    EXPECT_EQ(sizes(v), (std::vector<int>{100, 5, 20}));

    const VBlobVec sum = v + v.inq_larger_than(50, true);
    EXPECT_EQ(sizes(sum), (std::vector<int>{100, 5, 20, 100}));
    // Appending a vector to itself must read the three original blobs while the same storage
    // grows, and end with six.
    VBlobVec self = v;
    const VBlobVec copy = (self += self);
    EXPECT_EQ(sizes(self), (std::vector<int>{100, 5, 20, 100, 5, 20}));
    EXPECT_EQ(sizes(copy), sizes(self));

    VBlobVec f = self;
    f.push_back(blob_of_size(4));
    f.push_back(blob_of_size(6));
    // Works in place with both limits included: from 100, 5, 20, 100, 5, 20, 4, 6 the range 5 to 5
    // drops 4 and 6 on either side.
    f.filter_by_size(5, 5);
    EXPECT_EQ(sizes(f), (std::vector<int>{5, 5}));
    f = self;
    f.filter_by_size(5, 20);
    EXPECT_EQ(sizes(f), (std::vector<int>{5, 20, 5, 20}));

    const VBlobVec made(3, 12);
    ASSERT_EQ(made.inq_size(), 3);
    EXPECT_EQ(made.inq(2).width, 12);
    EXPECT_EQ(made.inq(2).inq_size(), 0);
    v.clear();
    EXPECT_EQ(v.inq_size(), 0);
}

TEST(VBlobVec, DrawAndPixelValues)
{
    VBlobVec v;
    v.push_back(blob_of(5, {7}));
    const VImage im = v.draw(4, 5, 255);
    ASSERT_EQ(im.inq_no_rows(), 4u);
    ASSERT_EQ(im.inq_no_cols(), 5u);
    EXPECT_EQ(im.inq_no_layers(), 1u);
    EXPECT_EQ(im.inq(1, 2), 255);
    EXPECT_EQ(im.inq_no_non_zeros(), 1u);

    // Two blobs of sizes 2 and 3 over a three-layer image: five columns,
    // the first blob's pixels first.
    VImage colour(4, 5, 3);
    // The 4 * 5 * 3 = 60 values all differ, since 7 and 251 share no factor, so a swapped row,
    // column or layer shows.
    for (unsigned int i = 0; i < colour.inq_no_elements(); ++i)
        colour.set(i, static_cast<unsigned char>(i * 7 % 251));
    VBlobVec two;
    two.push_back(blob_of(5, {0, 6}));
    two.push_back(blob_of(5, {19, 12, 3}));
    const VArray px = two.inq_pixels(0, colour);
    ASSERT_EQ(px.inq_no_rows(), 3u);
    ASSERT_EQ(px.inq_no_cols(), 5u);
    // Deliberately unsorted within the second blob: columns must follow the stored order of
    // indices.
    const int order[5] = {0, 6, 19, 12, 3};
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int k = 0; k < 5; ++k)
            EXPECT_EQ(px.inq_data_ptr()[l * 5 + k], colour.inq(order[k] / 5, order[k] % 5, l)) << l << " " << k;

    const std::vector<VRect> bounds = two.inq_bounds();
    ASSERT_EQ(bounds.size(), 2u);
    // At width 5 the indices 19, 12, 3 are (4, 3), (2, 2), (3, 0) as column and row, so the least
    // column is 2 and the greatest row 3.
    EXPECT_DOUBLE_EQ(bounds[1].inq_min_x(), 2);
    EXPECT_DOUBLE_EQ(bounds[1].inq_max_y(), 3 + 1e-10);
    const VPoint2DVec means = two.inq_mean_positions();
    ASSERT_EQ(means.inq_no_points(), 2u);
    EXPECT_DOUBLE_EQ(means[1].x, 3);  // columns 4, 2, 3
    EXPECT_DOUBLE_EQ(means[1].y, 5.0 / 3);  // rows 3, 2, 0
}

TEST(VBlobVec, CoinsAgainstOpenCVComponents)
{
    const cv::Mat mask = visiontest::skimage_mask("coins.png", 110, false);  // above 110
    KYTEST_REQUIRE(!mask.empty(), "python3-skimage's sample pictures are not installed");
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    // Counts the background too, and holds for this picture, threshold and 8-connectivity only.
    ASSERT_EQ(n, 88);

    // One blob per label, label 0 first, the pixels in raster order, as the
    // labelling builds them.
    const int rows = labels.rows, cols = labels.cols;
    // Labels run from 0 to n - 1, so each one is a valid slot, and the width is set before any
    // index is added.
    VBlobVec blobs(n, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            blobs.blobs[static_cast<size_t>(labels.at<int>(y, x))].indices.push_back(y * cols + x);

    const VPoint2DVec means = blobs.inq_mean_positions();
    const std::vector<VRect> bounds = blobs.inq_bounds();
    ASSERT_EQ(means.inq_no_points(), static_cast<unsigned int>(n));
    for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(blobs.inq(k).inq_size(), stats.at<int>(k, cv::CC_STAT_AREA));
        EXPECT_NEAR(means[k].x, centroids.at<double>(k, 0), 1e-9);
        EXPECT_NEAR(means[k].y, centroids.at<double>(k, 1), 1e-9);
        EXPECT_NEAR(bounds[k].inq_min_x(), stats.at<int>(k, cv::CC_STAT_LEFT), 1e-9);
        EXPECT_NEAR(bounds[k].inq_min_y(), stats.at<int>(k, cv::CC_STAT_TOP), 1e-9);
        // OpenCV counts pixels, the blob measures between them: columns 3 to 7 are 5 there and 4 +
        // 1e-10 here.
        EXPECT_NEAR(bounds[k].width, stats.at<int>(k, cv::CC_STAT_WIDTH) - 1 + 1e-10, 1e-9);
        EXPECT_NEAR(bounds[k].height, stats.at<int>(k, cv::CC_STAT_HEIGHT) - 1 + 1e-10, 1e-9);
    }

    // The size filters against the areas.
    int larger = 0, smaller = 0, within = 0;
    for (int k = 0; k < n; ++k) {
        const int a = stats.at<int>(k, cv::CC_STAT_AREA);
        // Only this count skips label 0, to match the false passed to inq_larger_than; the other
        // two filters consider the background as well.
        larger += k > 0 && a > 50;
        smaller += a < 50;
        within += a >= 10 && a <= 1000;
    }
    EXPECT_EQ(blobs.inq_larger_than(50, false).inq_size(), larger);
    EXPECT_EQ(blobs.inq_smaller_than(50, false).inq_size(), smaller);
    VBlobVec kept = blobs;
    kept.filter_by_size(10, 1000);
    EXPECT_EQ(kept.inq_size(), within);

    // Drawing the foreground blobs gives the thresholded picture back.
    const VImage drawn = blobs.inq_larger_than(0, false).draw(rows, cols, 255);
    // The matrix borrows the buffer of drawn without copying, so drawn must outlive it. Every
    // label has at least one pixel, so the filter above 0 removes just the background.
    const cv::Mat ours(rows, cols, CV_8UC1, drawn.inq_data_ptr());
    EXPECT_EQ(cv::countNonZero(ours != mask), 0);
}

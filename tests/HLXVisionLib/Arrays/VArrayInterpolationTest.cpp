/*
 * Tests reading between elements and locating peaks to a fraction of an element. Small
 * hand-computed arrays fix the edge cases, while scipy and OpenCV serve as independent references
 * on random and photographic data. Points carry x as the column and y as the row, whereas the
 * calls with separate coordinates take the row first, so many checks depend on that order. Refused
 * input is observed through a message collector that must be alive before the failing call.
 */
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <set>

using namespace HLXVisionLib;
using arraytest::make;
using arraytest::values;

TEST(VArrayInterpolation, LinearAndBilinear)
{
    const VArray v = make(1, 3, {0, 10, 20});
    // A quarter of the way from 10 to 20 plus one step: 10 * 0.75 + 20 * 0.25 gives 12.5.
    EXPECT_EQ(v.inq_lin(1.25), 12.5);
    EXPECT_EQ(v.inq_lin(2), 20);
    EXPECT_EQ(v.inq_lin_clip(2.5), 20);
    EXPECT_EQ(v.inq_lin_clip(-1), 0);
    {
        visiontest::Messages m;
        EXPECT_EQ(v.inq_lin(2.5), 0);
        EXPECT_EQ(v.inq_lin(std::nan("")), 0);
        EXPECT_EQ(VArray().inq_lin_clip(0), 0);
        // One warning per failed read: past the end, not a number, and the empty array, which has
        // no element to clamp to.
        EXPECT_EQ(m.count(), 3u);
        EXPECT_TRUE(m.has("VArray::inq_lin) - out of bounds\n"));
    }
    const VArray a = make(2, 2, {0, 10, 20, 30});
    // Row -3 clamps to 0 and column 0.5 lies midway between 0 and 10, giving 5. In the next check
    // column 7 clamps to 1, midway between 10 and 30.
    EXPECT_EQ(a.inq_bilin_clip(-3, 0.5, 0), 5);
    EXPECT_EQ(a.inq_bilin_clip(0.5, 7, 0), 20);
    // The point form takes x first: x 0.5 on row 1 lies midway between 20 and 30. Swapping the
    // coordinates would give 20 instead.
    EXPECT_EQ(a.inq_bilin(VPoint2D(0.5, 1), 0), 25);
    EXPECT_EQ(a.inq_bilin_clip(VPoint2D(-1, 0.25), 0), 5);

    // The clamped read gives the checked read's bits at the clamped
    // position, whole coordinates on the last row and column included; a
    // coordinate that is not a number or a missing layer warns.
    VSRand(21);
    const VArray b = VArray::randn_array(5, 6, 2);
    const VArrayBase& checked = b;
    for (int i = 0; i < 400; ++i) {
        // Every seventh y and every fifth x is a whole number, since purely random fractions would
        // hardly ever land exactly on an edge. The ranges start below 0 and run past the last row
        // and column.
        const double y = (i % 7 == 0) ? std::floor(VRandUniform() * 8) - 1 : VRandUniform() * 8 - 1.5;
        const double x = (i % 5 == 0) ? std::floor(VRandUniform() * 9) - 1 : VRandUniform() * 9 - 1.5;
        const int layer = i % 2;
        // The limits are the last row and column of the 5 x 6 array, 4 and 5.
        const double cy = std::min(std::max(y, 0.0), 4.0), cx = std::min(std::max(x, 0.0), 5.0);
        EXPECT_EQ(b.inq_bilin_clip(y, x, layer), checked.inq_bilin(cy, cx, layer)) << y << " " << x;
    }
    visiontest::Messages m;
    EXPECT_EQ(b.inq_bilin_clip(std::nan(""), 1, 0), 0);
    EXPECT_EQ(b.inq_bilin_clip(1, 1, 2), 0);
    EXPECT_EQ(b.inq_bilin_clip(1, 1, -1), 0);
    EXPECT_EQ(VArray().inq_bilin_clip(0, 0, 0), 0);
    EXPECT_EQ(m.count(), 4u);
    EXPECT_TRUE(m.has("VArrayBase::inq_bilin -- position is outside the array\n"));
}

TEST(VArrayInterpolation, BilinearAgreesWithScipy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VSRand(13);
    const VArray img = VArray::randn_array(12, 17);
    // The factors are rows - 1 and columns - 1 of the 12 x 17 image, which keeps the samples
    // within the range the unclamped read accepts.
    const VArray ys = VArray::rand_array(1, 200) * 11.0, xs = VArray::rand_array(1, 200) * 16.0;
    const arraytest::NumpyResult r = arraytest::numpy_run(
        "import scipy.ndimage as nd\nout(nd.map_coordinates(A[0], [A[1].ravel(), A[2].ravel()], order=1))", {img, ys, xs});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows[0].size(), 200u);
    // scipy was given rows before columns, while the point takes xs first; both describe the same
    // position.
    for (unsigned int i = 0; i < 200; ++i)
        EXPECT_NEAR(img.inq_bilin(VPoint2D(xs.inq_data_ptr()[i], ys.inq_data_ptr()[i]), 0), r.rows[0][i], 1e-12);
}

TEST(VArrayInterpolation, ExtremesAndSubpixel)
{
    const VArray a = make(2, 3, {1, 5, 5, 0, 5, 2});
    EXPECT_EQ(a.inq_max_val(), 5);
    EXPECT_EQ(a.inq_min_val(), 0);
    // The value 5 occurs three times; the first in row order, row 0 and column 1, wins.
    EXPECT_EQ(a.inq_max_position(), VPoint2D(1, 0));
    EXPECT_EQ(a.inq_min_position(), VPoint2D(0, 1));
    EXPECT_EQ(VArray().inq_max_val(), 0);
    // A first value that is not a number stays the maximum because no comparison with it succeeds.
    // Further along, the same failed comparison makes it drop out.
    EXPECT_TRUE(std::isnan(make(1, 2, {std::nan(""), 3}).inq_max_val()));
    EXPECT_EQ(make(1, 3, {1, std::nan(""), 3}).inq_max_val(), 3);
    // The parabola through 1, 3, 2 peaks at 1 + (1 - 2) / (2 * (1 - 6 + 2)) = 7/6. Equal
    // neighbours 3, 3 place the peak halfway between them.
    EXPECT_NEAR(make(1, 3, {1, 3, 2}).inq_local_max_subpixel(1), 7.0 / 6, 1e-12);
    EXPECT_EQ(make(1, 3, {3, 3, 1}).inq_local_max_subpixel(1), 0.5);
    EXPECT_EQ(make(1, 3, {1, 3, 3}).inq_local_max_subpixel(1), 1.5);
    // Three equal values have no curvature to divide by, so the index comes back unchanged. The
    // same holds at the ends and outside the array, where a neighbour is absent.
    EXPECT_EQ(make(1, 3, {2, 2, 2}).inq_local_max_subpixel(1), 1);
    EXPECT_EQ(make(1, 3, {1, 3, 2}).inq_local_max_subpixel(0), 0);
    EXPECT_EQ(make(1, 3, {1, 3, 2}).inq_local_max_subpixel(7), 7);
    EXPECT_EQ(make(1, 3, {1, 3, 2}).inq_local_max_subpixel(-2), -2);
    // The vertex of a parabola sampled away from its peak.
    const VArray par = make(1, 5, {-(0 - 2.3) * (0 - 2.3), -(1 - 2.3) * (1 - 2.3), -(2 - 2.3) * (2 - 2.3),
                                   -(3 - 2.3) * (3 - 2.3), -(4 - 2.3) * (4 - 2.3)});
    // The largest sample is at index 2 with neighbours -1.69 and -0.49 around -0.09. The offset is
    // -1.2 / (2 * -2) = 0.3, which recovers 2.3 up to rounding.
    EXPECT_NEAR(par.inq_arg_max_index_sub_pixel(), 2.3, 1e-10);
    EXPECT_NEAR((par * -1.0).inq_arg_min_index_sub_pixel(), 2.3, 1e-10);
    // A maximum at either end has just one neighbour, so its whole index is returned.
    EXPECT_EQ(make(1, 3, {9, 3, 2}).inq_arg_max_index_sub_pixel(), 0);
    EXPECT_EQ(make(3, 1, {1, 3, 9}).inq_arg_max_index_sub_pixel(), 2);
    VArray map = VArray::zeros_array(5, 5);
    for (unsigned int r = 0; r < 5; ++r)
        for (unsigned int c = 0; c < 5; ++c)
            map.inq_data_ptr()[r * 5 + c] = -(r - 1.8) * (r - 1.8) - (c - 3.2) * (c - 3.2);
    // The largest element is row 2, column 3. The surface is a sum of a row parabola and a column
    // parabola, so refining along each axis recovers the true peak.
    const VPoint2D p = map.inq_max_position_subpixel();
    EXPECT_NEAR(p.x, 3.2, 1e-10);
    EXPECT_NEAR(p.y, 1.8, 1e-10);
    const VPoint2D q = (map * -1.0).inq_min_position_subpixel();
    EXPECT_NEAR(q.x, 3.2, 1e-10);
    const VPoint2D l = map.inq_local_max_subpixel(2, 3);
    EXPECT_NEAR(l.x, 3.2, 1e-10);
    EXPECT_NEAR(l.y, 1.8, 1e-10);

    visiontest::Messages m;
    EXPECT_FALSE(VArray().inq_max_position().inq_is_set());
    EXPECT_FALSE(VArray().inq_min_position_subpixel().inq_is_set());
    EXPECT_FALSE(VArray().inq_max_position_subpixel().inq_is_set());
    EXPECT_TRUE(m.has("VArray::inq_max_position -- no data to take max of\n"));
    EXPECT_TRUE(m.has("VArray::inq_min_position -- no data to take min of\n"));
    EXPECT_EQ(make(2, 2, {}).inq_arg_max_index_sub_pixel(), -1);
    EXPECT_TRUE(m.has("VArray::inq_arg_max_index_sub_pixel -- only suitable for use on a vector\n"));
    EXPECT_EQ(make(2, 2, {}).inq_arg_min_index_sub_pixel(), -1);
    EXPECT_TRUE(m.has("VArray::inq_arg_min_index_sub_pixel -- only suitable for use on a vector\n"));
    EXPECT_FALSE(map.inq_local_max_subpixel(5, 0).inq_is_set());
    // Several layers: the refinement stays in the layer of the maximum.
    VArray two = VArray::zeros_array(5, 5, 2);
    // Elements 25 to 49 form the second layer. Raising them by 100 puts the overall maximum there,
    // at the same place within the layer.
    for (unsigned int i = 0; i < 25; ++i)
        two.inq_data_ptr()[25 + i] = map.inq_data_ptr()[i] + 100;
    const VPoint2D t = two.inq_max_position_subpixel();
    EXPECT_NEAR(t.x, 3.2, 1e-10);
    // Rows are counted on through the layers: 5 rows of the first layer plus 1.8 gives 6.8.
    EXPECT_NEAR(t.y, 6.8, 1e-10);
}

TEST(VArrayInterpolation, Maxima)
{
    VArray a = VArray::zeros_array(6, 7);
    auto set = [&a](unsigned int r, unsigned int c, double v) { a.inq_data_ptr()[r * 7 + c] = v; };
    set(2, 2, 5);
    set(3, 5, 8);
    set(0, 3, 9);  // border: ignored
    set(4, 1, 3);
    set(4, 2, 3);  // plateau: neither is a peak
    // Peaks come back highest first, so the 8 precedes the 5. Their side neighbours are all 0,
    // which leaves the refined positions on whole elements.
    const VPoint2DVec p = a.inq_maxima(1);
    ASSERT_EQ(p.inq_no_points(), 2u);
    EXPECT_EQ(p[0], VPoint2D(5, 3));
    EXPECT_EQ(p[1], VPoint2D(2, 2));
    EXPECT_EQ(a.inq_maxima(6).inq_no_points(), 1u);
    // Two rows leave no interior element, so nothing can be a peak.
    EXPECT_EQ(VArray::ones_array(2, 9).inq_maxima(0).inq_no_points(), 0u);
    visiontest::Messages m;
    EXPECT_EQ(VArray::zeros_array(4, 4, 2).inq_maxima(0).inq_no_points(), 0u);
    EXPECT_TRUE(m.has("VArray::inq_maxima() -- only works with arrays of one dimension\n"));
}

TEST(VArrayInterpolation, MaximaAgreeWithOpenCvDilation)
{
    const std::string path = std::string(KY_OPENCV_SAMPLES) + "/basketball1.png";
    KYTEST_REQUIRE(!(std::string(KY_OPENCV_SAMPLES).empty() || !QFileInfo::exists(QString::fromStdString(path))), "no opencv-doc samples");
    cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(grey.empty());
    cv::Mat f;
    // Grey levels 0 to 255 become 0 to 1 in double precision; the threshold of 0.3 below is on
    // this scale.
    grey.convertTo(f, CV_64F, 1.0 / 255);
    for (double sigma : {2.0, 5.0}) {
        cv::Mat heat;
        cv::GaussianBlur(f, heat, cv::Size(0, 0), sigma);
        cv::Mat kernel = cv::Mat::ones(3, 3, CV_8U);
        // With the centre cleared, dilation gives the largest of the eight neighbours. Were the
        // pixel itself included, no value could be strictly greater than the result and the
        // reference set would be empty.
        kernel.at<unsigned char>(1, 1) = 0;
        cv::Mat neighbours;
        cv::dilate(heat, neighbours, kernel);
        const double threshold = 0.3;
        std::set<std::pair<int, int>> want;
        for (int r = 1; r + 1 < heat.rows; ++r)
            for (int c = 1; c + 1 < heat.cols; ++c)
                if (heat.at<double>(r, c) > threshold && heat.at<double>(r, c) > neighbours.at<double>(r, c))
                    want.insert({r, c});
        // The array is given one pointer and the dimensions, which relies on the rows of heat
        // following one another without padding.
        const VArray a(heat.ptr<double>(0), static_cast<unsigned int>(heat.rows), static_cast<unsigned int>(heat.cols));
        const VPoint2DVec got = a.inq_maxima(threshold);
        ASSERT_EQ(got.inq_no_points(), want.size()) << sigma;
        // Guards against a comparison that passes because hardly any peaks were found.
        ASSERT_GT(want.size(), 3u);
        std::set<std::pair<int, int>> found;
        double last = 1e9;
        for (unsigned int i = 0; i < got.inq_no_points(); ++i) {
            const VPoint2D& p = got[i];
            // Refinement moves a peak by no more than half an element, so rounding leads back to
            // the pixel in the reference set.
            found.insert({static_cast<int>(std::lround(p.y)), static_cast<int>(std::lround(p.x))});
            EXPECT_LT(std::fabs(p.x - std::lround(p.x)), 0.5 + 1e-9);
            const double v = a.inq_bilin_clip(p.y, p.x, 0);
            EXPECT_LE(v, last + 1e-15);
            last = v;
        }
        EXPECT_EQ(found, want) << sigma;
        // The positions are the element refinement of each peak, bit for bit.
        std::multiset<std::pair<double, double>> refined, returned;
        // The reference runs by row and column, the returned points by height. Multisets make the
        // comparison independent of order while still counting duplicates.
        for (const auto& rc : want) {
            const VPoint2D q = a.inq_local_max_subpixel(rc.first, rc.second);
            refined.insert({q.y, q.x});
        }
        for (unsigned int i = 0; i < got.inq_no_points(); ++i)
            returned.insert({got[i].y, got[i].x});
        EXPECT_EQ(returned, refined) << sigma;
    }
}

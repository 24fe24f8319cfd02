// Image warping: the placement of a content rectangle in a target, the
// thread bands, the warps into new images (mesh, point lists, labels), the
// drawing into pixel maps and the pastes, checked against OpenCV's
// warpAffine and remap where they have a peer.
#include "HLXVisionLib/Processing/VWarpImage.h"

#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include "ZLibrary/Image/Z8_Pixel_tag.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <set>

using namespace HLXVisionLib;

namespace {

// A smooth colour picture: every layer a different slow wave.
VImage smooth_image(unsigned rows, unsigned cols, unsigned layers)
{
    VImage im(rows, cols, layers);
    for (unsigned l = 0; l < layers; ++l)
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned c = 0; c < cols; ++c)
                im.set(r, c, l,
                       static_cast<unsigned char>(std::lround(127.5 + 100 * std::sin(0.05 * c + 0.9 * l) *
                                                                          std::cos(0.07 * r - 0.4 * l))));
    return im;
}

// Largest absolute difference over the pixels (r, c) with r0 <= r < r1 and
// c0 <= c < c1, all layers.
int max_difference(const VImage& a, const VImage& b, unsigned r0, unsigned r1, unsigned c0, unsigned c1)
{
    int worst = 0;
    for (unsigned l = 0; l < a.inq_no_layers(); ++l)
        for (unsigned r = r0; r < r1; ++r)
            for (unsigned c = c0; c < c1; ++c)
                worst = std::max(worst, std::abs(int(a.inq(r, c, l)) - int(b.inq(r, c, l))));
    return worst;
}

using visiontest::Threads;
using visiontest::grid_mesh;

}  // namespace

TEST(VWarpImage, ContentIsFittedCentredAndTheOriginLandsOnAWholePixel)
{
    // Twice as wide as tall into a square: scaled by width, centred down.
    const VRect target(100, 100);
    const VRect content(VPoint2D(100, 50), 200, 100, 0);
    const VPoint2DVec p = VWarpImage::transform_to_target_image(
        VPoint2DVec(VPoint2D(0, 0), VPoint2D(200, 100), VPoint2D(100, 50)), target, content);
    ASSERT_EQ(p.inq_no_points(), 3u);
    EXPECT_DOUBLE_EQ(p[0].x, 0);
    EXPECT_DOUBLE_EQ(p[0].y, 25);
    EXPECT_DOUBLE_EQ(p[1].x, 100);
    EXPECT_DOUBLE_EQ(p[1].y, 75);
    EXPECT_DOUBLE_EQ(p[2].x, 50);
    EXPECT_DOUBLE_EQ(p[2].y, 50);

    // Scale 1 with the origin mapped to (10.75, -3.25): (0.75, -0.25) comes
    // off every point.
    const VRect shifted(VPoint2D(-10.75 + 50, 3.25 + 50), 100, 100, 0);
    const VPoint2DVec q = VWarpImage::transform_to_target_image(VPoint2DVec(VPoint2D(0, 0), VPoint2D(5, 5)),
                                                                target, shifted);
    ASSERT_EQ(q.inq_no_points(), 2u);
    EXPECT_DOUBLE_EQ(q[0].x, 10);
    EXPECT_DOUBLE_EQ(q[0].y, -3);
    EXPECT_DOUBLE_EQ(q[1].x, 15);
    EXPECT_DOUBLE_EQ(q[1].y, 2);

    visiontest::Messages messages;
    EXPECT_EQ(VWarpImage::transform_to_target_image(VPoint2DVec(VPoint2D(1, 1)), target, VRect(0, 10))
                  .inq_no_points(),
              0u);
    EXPECT_EQ(messages.count(), 1u);
}

TEST(VWarpImage, ContentRectangleWithinTheTarget)
{
    const VRect target(100, 100);
    const VRect content(VPoint2D(100, 50), 200, 100, 0);
    const VRect image(VPoint2D(50, 25), 100.6, 50.6, 0);
    const VRect plain = VWarpImage::inq_image_content_rect_within_target_image(image, target, content, false);
    EXPECT_NEAR(plain.inq_min_x(), -0.15, 1e-9);
    EXPECT_NEAR(plain.inq_max_x(), 50.15, 1e-9);
    EXPECT_NEAR(plain.inq_min_y(), 25 - 0.15, 1e-9);
    EXPECT_NEAR(plain.inq_max_y(), 50.15, 1e-9);
    // Corner 4 rounded after the placement.
    const VRect rounded = VWarpImage::inq_image_content_rect_within_target_image(image, target, content, true);
    EXPECT_NEAR(rounded.inq_min_x(), -0.15, 1e-9);
    EXPECT_NEAR(rounded.inq_max_x(), 50, 1e-9);
    EXPECT_NEAR(rounded.inq_max_y(), 50, 1e-9);
}

TEST(VWarpImage, ClippingBandsSplitTheRowsAmongTheThreads)
{
    const Threads four(4);
    const VRect target(30, 20);
    VRect area(VPoint2D(2.5, 3.2), VPoint2D(20.7, 12.9));
    const std::vector<ZIntRect> bands = VWarpImage::calculate_clipping_rects(area, target);
    ASSERT_EQ(bands.size(), 4u);
    const int heights[4] = {2, 3, 2, 3};
    int y = 20 - 12;
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(bands[t].x0, 2);
        EXPECT_EQ(bands[t].x1, 21);
        EXPECT_EQ(bands[t].y0, y);
        EXPECT_EQ(bands[t].y1 - bands[t].y0, heights[t]);
        y = bands[t].y1;
    }
    // The area is cut to the target.
    VRect wide(VPoint2D(-5, -5), VPoint2D(40, 10));
    const std::vector<ZIntRect> cut = VWarpImage::calculate_clipping_rects(wide, target);
    EXPECT_NEAR(wide.inq_min_x(), 0, 1e-9);
    EXPECT_NEAR(wide.inq_max_x(), 30, 1e-9);
    EXPECT_NEAR(wide.inq_max_y(), 10, 1e-9);
    EXPECT_EQ(cut.front().x0, 0);
    EXPECT_EQ(cut.front().x1, 31);
    EXPECT_EQ(cut.front().y0, 10);
    EXPECT_EQ(cut.back().y1, 21);
}

TEST(VWarpImage, ClippingBandsKeepTheEdgeRowOfAnAreaAHairShortOfAPixel)
{
    const Threads two(2);
    const VRect target(30, 20);
    // The area's bottom edge (image rows downwards) and the first
    // bottom-up row the bands must start at: a bottom a hair short of or
    // past row 20's edge is on it; one clearly inside row 12 keeps the
    // truncation (its row starts at 20 - 12).
    const struct
    {
        double bottom;
        int first_row, rows;
    } cases[] = {{20.0, 0, 21}, {20.0 - 4e-6, 0, 21}, {13.0 - 5e-7, 7, 14}, {13.0 + 5e-7, 7, 14}, {12.9, 8, 13}};
    for (const auto& c : cases) {
        VRect area(VPoint2D(0, 0), VPoint2D(30, c.bottom));
        const std::vector<ZIntRect> bands = VWarpImage::calculate_clipping_rects(area, target);
        ASSERT_EQ(bands.size(), 2u);
        EXPECT_EQ(bands.front().y0, c.first_row) << c.bottom;
        EXPECT_EQ(bands.back().y1 - bands.front().y0, c.rows) << c.bottom;
        EXPECT_EQ(bands.front().y1, bands.back().y0) << c.bottom;
    }
}

TEST(VWarpImage, RenderingAViewAHairLargerThanThePictureKeepsItsEdgeRows)
{
    const VImage image = smooth_image(40, 80, 3);
    ZGeneralPixelMap source = image.to_z_general_pixel_map(false, true);
    ZMipMap pyramid(&source, true, false);
    const Z8_Pixel_tag fill(45, 45, 45, 255);
    // The view's content a hair larger than the picture either way, as a
    // view animation that ends at 40.000004 instead of 40 leaves it: the
    // picture fills the target to its last row and column.
    for (const double hair : {0.0, 4e-6, 1e-7}) {
        ZGeneralPixelMap target(80, 40, zpf_bgra8);
        const VRect content(VPoint2D(0, 0), VPoint2D(80 * (1 + hair), 40 * (1 + hair)));
        VWarpImage::render_image(&pyramid, &target, content, fill);
        VImage shown;
        ASSERT_TRUE(shown.from_z_general_pixel_map(target, true));
        EXPECT_LE(max_difference(shown, image, 0, 40, 0, 80), 1) << hair;
        EXPECT_LE(max_difference(shown, image, 39, 40, 0, 80), 1) << "the bottom row, " << hair;
    }
}

TEST(VWarpImage, MeshWarpOfTheIdentityCutsTheRectangleOut)
{
    for (unsigned layers : {1u, 3u}) {
        const VImage image = smooth_image(60, 80, layers);
        const VMesh mesh = grid_mesh(80, 60, 8, 6);
        const VRect rect(VPoint2D(10, 5), VPoint2D(60, 45));
        const VImage out = VWarpImage::non_linear_warp(image, mesh, mesh.inq_point_vec(), rect);
        ASSERT_EQ(out.inq_no_rows(), 40u);
        ASSERT_EQ(out.inq_no_cols(), 50u);
        ASSERT_EQ(out.inq_no_layers(), layers);
        int worst = 0;
        for (unsigned l = 0; l < layers; ++l)
            for (unsigned r = 0; r < 40; ++r)
                for (unsigned c = 0; c < 50; ++c)
                    worst = std::max(worst, std::abs(int(out.inq(r, c, l)) - int(image.inq(r + 5, c + 10, l))));
        EXPECT_LE(worst, 1) << layers << " layers";
    }
}

TEST(VWarpImage, MeshWarpMatchesRemapOfTheSameMapInOneAndThreeLayers)
{
    // The grid's inner vertices pushed along a smooth field; the dense
    // inverse map of the same piecewise-affine warp goes to cv::remap.
    const unsigned rows = 90, cols = 120;
    const VImage colour = smooth_image(rows, cols, 3);
    VMesh mesh = grid_mesh(cols, rows, 12, 9);
    VPoint2DVec moved = mesh.inq_point_vec();
    for (unsigned k = 0; k < moved.inq_no_points(); ++k) {
        VPoint2D& p = moved[k];
        if (p.x > 0 && p.x < cols && p.y > 0 && p.y < rows) {
            p.x += 3 * std::sin(p.y / 17.0);
            p.y += 2 * std::cos(p.x / 23.0);
        }
    }
    VMesh after(mesh);
    ASSERT_TRUE(after.set_points(moved));
    cv::Mat mapx(rows, cols, CV_32F), mapy(rows, cols, CV_32F);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c) {
            // Pixel centres in both pictures.
            const VPoint2D s = after.transform_point(VPoint2D(c + 0.5, r + 0.5), mesh);
            mapx.at<float>(r, c) = static_cast<float>(s.x - 0.5);
            mapy.at<float>(r, c) = static_cast<float>(s.y - 0.5);
        }
    cv::Mat reference;
    cv::remap(colour.to_cv_mat_uchar(false), reference, mapx, mapy, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    const VImage expected(reference, false);

    const VImage warped = VWarpImage::non_linear_warp(colour, mesh, moved, VRect(colour));
    ASSERT_EQ(warped.inq_no_layers(), 3u);
    EXPECT_LE(max_difference(warped, expected, 2, rows - 2, 2, cols - 2), 2);

    // One layer goes through the unflipped wrap of its own rows.
    VImage grey(rows, cols, 1);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c)
            grey.set(r, c, 0, colour.inq(r, c, 1));
    const VImage warped_grey = VWarpImage::non_linear_warp(grey, mesh, moved, VRect(grey));
    ASSERT_EQ(warped_grey.inq_no_layers(), 1u);
    int worst = 0;
    for (unsigned r = 2; r < rows - 2; ++r)
        for (unsigned c = 2; c < cols - 2; ++c)
            worst = std::max(worst, std::abs(int(warped_grey.inq(r, c, 0)) - int(expected.inq(r, c, 1))));
    EXPECT_LE(worst, 2);
}

TEST(VWarpImage, MeshWarpDoesNotDependOnTheThreadCount)
{
    const VImage colour = smooth_image(97, 131, 3);
    VMesh mesh = grid_mesh(131, 97, 9, 7);
    VPoint2DVec moved = mesh.inq_point_vec();
    for (unsigned k = 0; k < moved.inq_no_points(); ++k)
        moved[k] = VPoint2D(moved[k].x * 0.93 + 0.04 * moved[k].y + 3, moved[k].y * 1.02 - 0.03 * moved[k].x + 2);
    VImage one, many;
    {
        const Threads single(1);
        one = VWarpImage::non_linear_warp(colour, mesh, moved, VRect(colour));
    }
    {
        const Threads four(4);
        many = VWarpImage::non_linear_warp(colour, mesh, moved, VRect(colour));
    }
    ASSERT_EQ(one.inq_no_elements(), many.inq_no_elements());
    EXPECT_EQ(max_difference(one, many, 0, 97, 0, 131), 0);
    EXPECT_GT(one.inq_no_non_zeros(), 97u * 131u * 2);
}

TEST(VWarpImage, PointListWarpOfATranslationMatchesWarpAffine)
{
    const VImage image = smooth_image(50, 70, 3);
    const std::vector<VPoint2D> from = VPoint2D::grid_vector(VRect(image), 6, 5);
    std::vector<VPoint2D> to = from;
    for (VPoint2D& p : to) {
        p.x += 3;
        p.y += 2;
    }
    const VImage out = VWarpImage::non_linear_warp(image, from, to, VRect(image));
    ASSERT_EQ(out.inq_no_rows(), 50u);
    ASSERT_EQ(out.inq_no_cols(), 70u);
    cv::Mat reference;
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, 3, 0, 1, 2);
    cv::warpAffine(image.to_cv_mat_uchar(false), reference, m, cv::Size(70, 50), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0));
    const VImage expected(reference, false);
    EXPECT_LE(max_difference(out, expected, 2, 50, 3, 70), 1);
    // What no triangle covers is 0.
    EXPECT_EQ(out.inq(0, 0, 0), 0);
    EXPECT_EQ(out.inq(30, 1, 2), 0);

    // A point given twice, and one that is not a number, change nothing
    // else: every triangle still goes with its own target points.
    std::vector<VPoint2D> from2 = from, to2 = to;
    from2.insert(from2.begin() + 6, from[5]);
    to2.insert(to2.begin() + 6, VPoint2D(1000, 1000));
    from2.push_back(VPoint2D(std::nan(""), 3));
    to2.push_back(VPoint2D(5, 5));
    const VImage again = VWarpImage::non_linear_warp(image, from2, to2, VRect(image));
    EXPECT_EQ(max_difference(again, out, 0, 50, 0, 70), 0);

    // The array form goes through an image.
    const VArray as_array = VWarpImage::non_linear_warp(VArray(image), VPoint2DVec(from), VPoint2DVec(to),
                                                        VRect(image));
    EXPECT_EQ(max_difference(VImage(as_array), out, 0, 50, 0, 70), 0);

    // Too few points to triangulate, or an undrawable rectangle.
    const VImage none = VWarpImage::non_linear_warp(image, std::vector<VPoint2D>(from.begin(), from.begin() + 3),
                                                    std::vector<VPoint2D>(to.begin(), to.begin() + 3), VRect(image));
    EXPECT_EQ(none.inq_no_non_zeros(), 0u);
    visiontest::Messages messages;
    EXPECT_TRUE(VWarpImage::non_linear_warp(image, from, to, VRect(1e9, 10)).inq_is_empty());
    EXPECT_TRUE(VWarpImage::non_linear_warp(image, from, to, VRect(10, 2e5)).inq_is_empty());
    EXPECT_EQ(messages.count(), 2u);
}

TEST(VWarpImage, LabelWarpKeepsOnlyTheLabelsItWasGiven)
{
    VArrayInt labels(40, 60);
    const int values[4] = {7, 1000, 40000, 65535};
    for (unsigned r = 0; r < 40; ++r)
        for (unsigned c = 0; c < 60; ++c)
            labels.set(r * 60 + c, values[(r / 10 + c / 15) % 4]);
    const std::vector<VPoint2D> from = VPoint2D::grid_vector(VRect(labels), 5, 5);
    std::vector<VPoint2D> to = from;
    for (VPoint2D& p : to) {
        p.x += 0.5;
        p.y += 0.5;
    }
    const VArrayInt out = VWarpImage::non_linear_warp(labels, VPoint2DVec(from), VPoint2DVec(to), VRect(labels));
    ASSERT_EQ(out.inq_no_rows(), 40u);
    ASSERT_EQ(out.inq_no_cols(), 60u);
    std::set<int> seen;
    for (unsigned i = 0; i < 40 * 60; ++i)
        seen.insert(out.inq(i));
    for (int v : seen)
        EXPECT_TRUE(v == 0 || v == 7 || v == 1000 || v == 40000 || v == 65535) << v;
    EXPECT_GE(seen.size(), 4u);
    // Away from the block edges the label is the one half a pixel up-left.
    EXPECT_EQ(out.inq(5, 5), labels.inq(5, 5));
    EXPECT_EQ(out.inq(25, 40), labels.inq(25, 40));

    visiontest::Messages messages;
    EXPECT_TRUE(VWarpImage::non_linear_warp(VArrayInt(4, 4, 2), VPoint2DVec(from), VPoint2DVec(to), VRect(labels))
                    .inq_is_empty());
    EXPECT_TRUE(messages.has("VWarpImage::non_linear_warp -- input image should have only one layer\n"));
}

TEST(VWarpImage, WarpIntoAPixelMapFillsAroundTheContent)
{
    const VImage image = smooth_image(50, 100, 3);
    ZGeneralPixelMap source = image.to_z_general_pixel_map(false, true);
    const VMesh mesh = grid_mesh(100, 50, 5, 5);
    VImage grey(50, 100, 1);
    for (unsigned r = 0; r < 50; ++r)
        for (unsigned c = 0; c < 100; ++c)
            grey.set(r, c, 0, image.inq(r, c, 0));
    ZGeneralPixelMap grey_map = grey.to_z_general_pixel_map(false, true);
    for (zpixelformat_t format : {zpf_bgra8, zpf_y8}) {
        ZGeneralPixelMap target(100, 100, format);
        ZGeneralPixelMap* from = format == zpf_y8 ? &grey_map : &source;
        const VImage& picture = format == zpf_y8 ? grey : image;
        VWarpImage::warp_image(from, &target, VRect(image), mesh, mesh.inq_point_vec());
        VImage shown;
        ASSERT_TRUE(shown.from_z_general_pixel_map(target, true));
        // Rows 25 to 74 hold the picture, the rest the fill.
        int worst = 0;
        for (unsigned l = 0; l < shown.inq_no_layers(); ++l)
            for (unsigned r = 0; r < 50; ++r)
                for (unsigned c = 0; c < 100; ++c)
                    worst = std::max(worst, std::abs(int(shown.inq(r + 25, c, l)) - int(picture.inq(r, c, l))));
        EXPECT_LE(worst, 1);
        const int fill = format == zpf_y8 ? 0 : 45;
        for (unsigned l = 0; l < shown.inq_no_layers(); ++l) {
            EXPECT_EQ(shown.inq(0, 0, l), fill);
            EXPECT_EQ(shown.inq(24, 50, l), fill);
            EXPECT_EQ(shown.inq(75, 99, l), fill);
        }
        if (format == zpf_bgra8) {
            EXPECT_EQ(target.inq_row(0)[3], 255);
        }
    }
}

TEST(VWarpImage, RenderingPlacesTheUnwarpedPicture)
{
    const VImage image = smooth_image(40, 80, 3);
    ZGeneralPixelMap source = image.to_z_general_pixel_map(false, true);
    ZMipMap pyramid(&source, true, false);

    // Content fitted into a square with a fill of one's own.
    ZGeneralPixelMap target(80, 80, zpf_bgra8);
    VWarpImage::render_image(&pyramid, &target, VRect(image), Z8_Pixel_tag(10, 20, 30));
    VImage shown;
    ASSERT_TRUE(shown.from_z_general_pixel_map(target, true));
    int worst = 0;
    for (unsigned l = 0; l < 3; ++l)
        for (unsigned r = 0; r < 40; ++r)
            for (unsigned c = 0; c < 80; ++c)
                worst = std::max(worst, std::abs(int(shown.inq(r + 20, c, l)) - int(image.inq(r, c, l))));
    EXPECT_LE(worst, 1);
    EXPECT_EQ(shown.inq(5, 5, 0), 10);
    EXPECT_EQ(shown.inq(5, 5, 1), 20);
    EXPECT_EQ(shown.inq(75, 5, 2), 30);

    // A grey map takes the fill's red component.
    VImage grey(40, 80, 1);
    for (unsigned r = 0; r < 40; ++r)
        for (unsigned c = 0; c < 80; ++c)
            grey.set(r, c, 0, static_cast<unsigned char>(100 + (r + c) % 50));
    ZGeneralPixelMap grey_source = grey.to_z_general_pixel_map(false, true);
    ZMipMap grey_pyramid(&grey_source, false, false);
    ZGeneralPixelMap grey_target(80, 80, zpf_y8);
    VWarpImage::render_image(&grey_pyramid, &grey_target, VRect(grey), Z8_Pixel_tag(77, 1, 2));
    VImage grey_shown;
    ASSERT_TRUE(grey_shown.from_z_general_pixel_map(grey_target, true));
    EXPECT_EQ(grey_shown.inq(5, 40, 0), 77);
    EXPECT_EQ(grey_shown.inq(70, 3, 0), 77);
    EXPECT_EQ(grey_shown.inq(30, 17, 0), grey.inq(10, 17, 0));

    // The quad of the picture over the whole map, corner 1 at the top left:
    // a crop, and the same quad given from its bottom-right corner turns
    // the crop half a turn.
    const VQuad crop(VPoint2D(10, 5), VPoint2D(50, 5), VPoint2D(50, 35), VPoint2D(10, 35));
    ZGeneralPixelMap part(40, 30, zpf_bgra8);
    VWarpImage::render_image(&pyramid, &part, crop);
    VImage cut;
    ASSERT_TRUE(cut.from_z_general_pixel_map(part, true));
    EXPECT_LE(max_difference(cut, image.inq_cut_out_rect(VRect(VPoint2D(10, 5), VPoint2D(50, 35))), 0, 30, 0, 40), 1);
    const VQuad turned(VPoint2D(50, 35), VPoint2D(10, 35), VPoint2D(10, 5), VPoint2D(50, 5));
    VWarpImage::render_image(&pyramid, &part, turned);
    ASSERT_TRUE(cut.from_z_general_pixel_map(part, true));
    worst = 0;
    for (unsigned l = 0; l < 3; ++l)
        for (unsigned r = 0; r < 30; ++r)
            for (unsigned c = 0; c < 40; ++c)
                worst = std::max(worst, std::abs(int(cut.inq(r, c, l)) - int(image.inq(34 - r, 49 - c, l))));
    EXPECT_LE(worst, 1);

    // Rectangle onto rectangle: a shifted copy; what lies beyond the
    // target rectangle and its two-pixel margin stays as it was.
    ZGeneralPixelMap canvas(100, 60, zpf_bgra8);
    canvas.fill(Z8_Pixel_tag(1, 2, 3));
    VWarpImage::render_image(&pyramid, &canvas, VRect(VPoint2D(0, 0), VPoint2D(30, 20)),
                             VRect(VPoint2D(40, 30), VPoint2D(70, 50)));
    VImage drawn;
    ASSERT_TRUE(drawn.from_z_general_pixel_map(canvas, true));
    worst = 0;
    for (unsigned l = 0; l < 3; ++l)
        for (unsigned r = 0; r < 20; ++r)
            for (unsigned c = 0; c < 30; ++c)
                worst = std::max(worst, std::abs(int(drawn.inq(r + 30, c + 40, l)) - int(image.inq(r, c, l))));
    EXPECT_LE(worst, 1);
    EXPECT_EQ(drawn.inq(10, 10, 0), 1);
    EXPECT_EQ(drawn.inq(55, 90, 2), 3);
    EXPECT_EQ(drawn.inq(27, 55, 1), 2);
}

TEST(VWarpImage, PastingIntoArrays)
{
    VArray target(20, 30, 3);
    for (unsigned i = 0; i < 20 * 30 * 3; ++i)
        target.inq_data_ptr()[i] = 9;
    VImage patch(5, 5, 3);
    for (unsigned i = 0; i < 75; ++i)
        patch.set(i, static_cast<unsigned char>(100 + i / 25));
    // Rightmost x 20: columns up to 19.
    const VImage out = VWarpImage::insert_rect_into_image(target, VRect(VPoint2D(10, 5), VPoint2D(20, 15)), patch);
    ASSERT_EQ(out.inq_no_layers(), 3u);
    // Pixel (x, y) shows the warped patch at (x, y), blended with 0 beyond
    // the patch's last pixel centre.
    EXPECT_EQ(out.inq(9, 15, 0), 100);
    EXPECT_EQ(out.inq(9, 15, 2), 102);
    EXPECT_EQ(out.inq(8, 19, 0), 50);
    EXPECT_EQ(out.inq(8, 20, 0), 9);
    EXPECT_EQ(out.inq(4, 12, 1), 9);
    // A place beyond the right edge stops at the last column.
    const VImage edge = VWarpImage::insert_rect_into_image(target, VRect(VPoint2D(25, 0), VPoint2D(40, 10)), patch);
    EXPECT_EQ(edge.inq(5, 29, 1), 101);
    // A one-layer patch goes into layer 0 only.
    VImage grey(5, 5, 1);
    for (unsigned i = 0; i < 25; ++i)
        grey.set(i, 200);
    const VImage one = VWarpImage::insert_rect_into_image(target, VRect(VPoint2D(0, 0), VPoint2D(10, 10)), grey);
    EXPECT_EQ(one.inq(5, 5, 0), 200);
    EXPECT_EQ(one.inq(5, 5, 1), 9);
    EXPECT_EQ(one.inq(5, 5, 2), 9);
}

TEST(VWarpImage, PastingIntoImagesNeedsTheSameChannels)
{
    VImage target(12, 16, 1);
    for (unsigned i = 0; i < target.inq_no_elements(); ++i)
        target.set(i, static_cast<unsigned char>(i % 251));
    VImage two(4, 4, 2);
    for (unsigned i = 0; i < two.inq_no_elements(); ++i)
        two.set(i, 200);
    visiontest::Messages messages;
    const VImage out = VWarpImage::insert_rect_into_image(target, VRect(VPoint2D(2, 2), VPoint2D(10, 10)), two);
    EXPECT_TRUE(messages.has("VWarpImage::insert_quad_into_image -- the images have different numbers of channels\n"));
    ASSERT_EQ(out.inq_no_elements(), target.inq_no_elements());
    ASSERT_EQ(out.inq_no_layers(), 1u);
    EXPECT_EQ(max_difference(out, target, 0, 12, 0, 16), 0);
    // The same patch in one layer is pasted.
    VImage one(4, 4, 1);
    for (unsigned i = 0; i < one.inq_no_elements(); ++i)
        one.set(i, 200);
    EXPECT_EQ(VWarpImage::insert_rect_into_image(target, VRect(VPoint2D(2, 2), VPoint2D(10, 10)), one).inq(4, 4, 0),
              200);
}

// More vertices than 16-bit triangle indices can name: a mesh of 184 x 180
// points. With indices cut to 16 bits the triangles past vertex 32,767
// would join far-apart points and the translated picture would break up.
TEST(VWarpImage, PointListAndLabelWarpsTakeMeshesAbove32767Vertices)
{
    const unsigned rows = 90, cols = 92;
    // The four corners first, as the triangulation takes them.
    const double w = cols - 1.0, h = rows - 1.0;
    std::vector<VPoint2D> from = {VPoint2D(0, 0), VPoint2D(w, 0), VPoint2D(w, h), VPoint2D(0, h)};
    for (unsigned j = 0; j < 180; ++j)
        for (unsigned i = 0; i < 184; ++i)
            if ((i != 0 && i != 183) || (j != 0 && j != 179))
                from.push_back(VPoint2D(i * w / 183.0, j * h / 179.0));
    std::vector<VPoint2D> to;
    for (const VPoint2D& p : from)
        to.push_back(VPoint2D(p.x + 2, p.y + 1));
    ASSERT_GT(from.size(), 32767u);
    const VImage image = smooth_image(rows, cols, 1);
    const VImage out = VWarpImage::non_linear_warp(image, from, to, VRect(image));
    cv::Mat reference;
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, 2, 0, 1, 1);
    cv::warpAffine(image.to_cv_mat_uchar(false), reference, m, cv::Size(cols, rows), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar(0));
    EXPECT_LE(max_difference(out, VImage(reference, false), 2, rows - 1, 3, cols - 1), 1);

    VArrayInt labels(rows, cols);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c)
            labels.set(r * cols + c, static_cast<int>(1 + r / 30 + 3 * (c / 23)));
    const VArrayInt warped = VWarpImage::non_linear_warp(labels, VPoint2DVec(from), VPoint2DVec(to), VRect(labels));
    ASSERT_EQ(warped.inq_no_elements(), labels.inq_no_elements());
    int wrong = 0;
    for (unsigned r = 2; r < rows - 1; ++r)
        for (unsigned c = 3; c < cols - 1; ++c)
            if (warped.inq(r, c) != labels.inq(r - 1, c - 2))
                ++wrong;
    EXPECT_EQ(wrong, 0);
}

// Bytes of the map's rows.
std::vector<unsigned char> map_bytes(const ZGeneralPixelMap& m)
{
    std::vector<unsigned char> b;
    for (int y = 0; y < m.height; ++y)
        b.insert(b.end(), m.inq_row(y), m.inq_row(y) + 4 * m.width);
    return b;
}

size_t count_different(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    if (a.size() != b.size())
        return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t k = 0; k < a.size(); ++k)
        n += a[k] != b[k];
    return n;
}

// A position in the rasteriser's 1/256 pixel, rounded as its input is
// (halves down).
int in_256ths(double v)
{
    return static_cast<int>(std::ceil(v * 256 - 0.5));
}

// A view of half the picture's scale draws most triangles from the
// pyramid's first level. The view is one drawing of the whole triangle list
// into the filled map, whatever the team: the rasteriser called once with
// the same points (the moved ones on a 1/128 grid, so that at half scale
// they fall on the rasteriser's 1/256 grid), at 1, 3 and 4 threads, the
// view filling the map or centred in a wider one.
TEST(VWarpImage, ViewRenderIsOneDrawingOfTheMeshWhateverTheTeam)
{
    const int cols = 1440, rows = 1400;
    cv::Mat noise(rows, cols, CV_8UC3);
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(256));
    const VImage image(noise, false);
    ZGeneralPixelMap source = image.to_z_general_pixel_map(false, true);
    ZMipMap pyramid(&source, true, false);
    const VMesh mesh = grid_mesh(cols, rows, 24, 20);
    VPoint2DVec moved = mesh.inq_point_vec();
    for (unsigned k = 0; k < moved.inq_no_points(); ++k) {
        VPoint2D& p = moved[k];
        if (p.x > 0 && p.x < cols && p.y > 0 && p.y < rows) {
            p.x = std::round(128 * (p.x + 19 * std::sin(p.y / 97.0))) / 128;
            p.y = std::round(128 * (p.y + 13 * std::cos(p.x / 83.0))) / 128;
        }
    }
    const ZIntVector tris = mesh.inq_z_tris_int_internal();
    for (const int width : {720, 900}) {
        const int h = 700, offset = (width - 720) / 2;
        ZIntVector sv(2 * static_cast<int>(moved.inq_no_points())), tv(sv.inq_size());
        for (unsigned k = 0; k < moved.inq_no_points(); ++k) {
            const VPoint2D& s = mesh.inq_point_vec()[k];
            sv[2 * k] = in_256ths(s.x);
            sv[2 * k + 1] = in_256ths(rows - s.y);
            tv[2 * k] = in_256ths(offset + 0.5 * moved[k].x);
            tv[2 * k + 1] = in_256ths(h - 0.5 * moved[k].y);
        }
        ZGeneralPixelMap reference(width, h, zpf_bgra8);
        reference.fill(Z8_Pixel_tag(45, 45, 45, 255));
        reference.warp(&pyramid, sv, tv, tris, ZGeneralPixelMap::zwinding_all);
        const std::vector<unsigned char> expected = map_bytes(reference);
        for (const int team : {1, 3, 4}) {
            const Threads threads(team);
            ZGeneralPixelMap view(width, h, zpf_bgra8);
            VWarpImage::warp_image(&pyramid, &view, VRect(image), mesh, moved);
            EXPECT_EQ(count_different(map_bytes(view), expected), 0u) << width << " wide, " << team << " threads";
        }
    }
}

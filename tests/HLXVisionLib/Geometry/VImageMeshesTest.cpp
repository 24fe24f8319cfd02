// Image mesh pairs: the grid with line clearance or extra points, point
// mappings both ways, warps (a photograph against cv::remap of the same
// dense map) and the flip test.
#include "HLXVisionLib/Geometry/VImageMeshes.h"

#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Processing/VWarpImage.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>

using namespace HLXVisionLib;

namespace {

VLineSegment2DVec two_lines()
{
    VLineSegment2DVec lines;
    lines.add(VLineSegment2D(VPoint2D(30.5, 20.25), VPoint2D(150.5, 90.75)));
    lines.add(VLineSegment2D(VPoint2D(40.5, 100.5), VPoint2D(170.25, 30.5)));
    return lines;
}

// The displacement of the photograph test: smooth, zero on the frame.
VPoint2D displaced(const VPoint2D& p, double w, double h)
{
    const double s = std::sin(M_PI * p.x / w) * std::sin(M_PI * p.y / h);
    return VPoint2D(p.x + 9 * s * std::cos(p.y / 60), p.y + 7 * s * std::sin(p.x / 80));
}

// The dense inverse map of the pair, for remap: every output pixel centre
// inside an "after" triangle carried to the "before" triangle of the same
// index (-1 where none covers it).
void dense_inverse_map(const VImageMeshes& m, int rows, int cols, cv::Mat* mapx, cv::Mat* mapy)
{
    *mapx = cv::Mat(rows, cols, CV_32F, cv::Scalar(-1));
    *mapy = cv::Mat(rows, cols, CV_32F, cv::Scalar(-1));
    const VMesh& after = m.inq_mesh_after();
    const VPoint2DVec& a = m.inq_mesh_points_final();
    const VPoint2DVec& b = m.inq_mesh_points_before();
    for (unsigned t = 0; t < after.inq_no_triangles(); ++t) {
        const VMeshTriangle& tri = after.inq_mesh_triangle(t);
        const VPoint2D &p0 = a[tri.i0], &p1 = a[tri.i1], &p2 = a[tri.i2];
        const double d = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
        if (d == 0)
            continue;
        const int x0 = std::max(0, int(std::floor(std::min({p0.x, p1.x, p2.x}) - 0.5)));
        const int x1 = std::min(cols - 1, int(std::ceil(std::max({p0.x, p1.x, p2.x}))));
        const int y0 = std::max(0, int(std::floor(std::min({p0.y, p1.y, p2.y}) - 0.5)));
        const int y1 = std::min(rows - 1, int(std::ceil(std::max({p0.y, p1.y, p2.y}))));
        for (int r = y0; r <= y1; ++r)
            for (int c = x0; c <= x1; ++c) {
                const double px = c + 0.5, py = r + 0.5;
                const double l1 = ((px - p0.x) * (p2.y - p0.y) - (py - p0.y) * (p2.x - p0.x)) / d;
                const double l2 = ((p1.x - p0.x) * (py - p0.y) - (p1.y - p0.y) * (px - p0.x)) / d;
                const double l0 = 1 - l1 - l2;
                if (l0 < -1e-9 || l1 < -1e-9 || l2 < -1e-9)
                    continue;
                const VPoint2D &q0 = b[tri.i0], &q1 = b[tri.i1], &q2 = b[tri.i2];
                mapx->at<float>(r, c) = static_cast<float>(l0 * q0.x + l1 * q1.x + l2 * q2.x - 0.5);
                mapy->at<float>(r, c) = static_cast<float>(l0 * q0.y + l1 * q1.y + l2 * q2.y - 0.5);
            }
    }
}

double signed_area2(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

}  // namespace

TEST(VImageMeshes, GridPointsKeepTheirDistanceFromTheLines)
{
    const VRect r(VPoint2D(0, 0), VPoint2D(200, 120));
    const VLineSegment2DVec lines = two_lines();
    const VPoint2DVec grid = VPoint2DVec::grid_points_vector(r, 40).inq_round();
    EXPECT_EQ(VImageMeshes::inq_no_mesh_points_smallest_side(), 40u);

    // Factor 0: every rounded grid point is a vertex, in order, corners first.
    VImageMeshes all;
    all.create_meshes(r, lines, 0);
    const VPoint2DVec& v = all.inq_mesh_points_before();
    ASSERT_GE(v.inq_no_points(), grid.inq_no_points());
    for (unsigned i = 4; i < grid.inq_no_points(); ++i)
        EXPECT_TRUE(v[i].inq_is_close(grid[i], 1e-9)) << i;
    // The corners in the mesh's order around the rectangle.
    EXPECT_EQ(v[0], r.inq_corner1());
    EXPECT_EQ(v[1], r.inq_corner3());
    EXPECT_EQ(v[2], r.inq_corner4());
    EXPECT_EQ(v[3], r.inq_corner2());

    // A middle factor: exactly the grid points beyond the threshold stay.
    const double factor = 1.5, threshold = factor * 200 / 39;
    VImageMeshes some;
    some.create_meshes(r, lines, factor);
    std::vector<VPoint2D> expected(grid.inq_p_points()->begin(), grid.inq_p_points()->begin() + 4);
    for (unsigned i = 4; i < grid.inq_no_points(); ++i)
        if (lines.inq_min_distance(grid[i]) > threshold)
            expected.push_back(grid[i]);
    ASSERT_LT(expected.size(), grid.inq_no_points());
    const VPoint2DVec& kept = some.inq_mesh_points_before();
    ASSERT_GE(kept.inq_no_points(), expected.size());
    // (A point on a side of the rectangle may sit a rounding error off.)
    for (size_t i = 4; i < expected.size(); ++i)
        EXPECT_TRUE(kept[static_cast<unsigned>(i)].inq_is_close(expected[i], 1e-9)) << i;
    // Behind them the lines' end points and their crossing.
    EXPECT_EQ(kept.inq_no_points(), expected.size() + 5);

    // A factor nothing survives: corners, line ends, the crossing.
    VImageMeshes bare;
    bare.create_meshes(r, lines, 1000);
    EXPECT_EQ(bare.inq_mesh_points_before().inq_no_points(), 9u);
    // The lines are edges of both meshes' triangulation.
    EXPECT_EQ(bare.inq_mesh_before().inq_no_triangles(), bare.inq_mesh_after().inq_no_triangles());
    EXPECT_EQ(bare.inq_mesh_after().inq_no_triangles(), 12u);
}

TEST(VImageMeshes, ExtraPointsFollowTheGrid)
{
    const VRect r(VPoint2D(0, 0), VPoint2D(100, 80));
    const VPoint2DVec grid = VPoint2DVec::grid_points_vector(r, 40).inq_round();
    const VPoint2DVec extra(VPoint2D(10.3, 10.7), VPoint2D(55.5, 41.25));
    VImageMeshes m;
    m.create_meshes(r, extra);
    const VPoint2DVec& v = m.inq_mesh_points_before();
    ASSERT_EQ(v.inq_no_points(), grid.inq_no_points() + 2);
    EXPECT_EQ(v[grid.inq_no_points()], extra[0]);
    EXPECT_EQ(v[grid.inq_no_points() + 1], extra[1]);
    EXPECT_EQ(m.inq_mesh_points_final().inq_no_points(), v.inq_no_points());
    EXPECT_FALSE(m.inq_mesh_after().inq_has_triangulator());
}

TEST(VImageMeshes, FreshPairMapsPointsToThemselves)
{
    VImageMeshes m;
    m.create_meshes(VRect(VPoint2D(0, 0), VPoint2D(160, 90)), two_lines(), 1);
    EXPECT_FALSE(m.inq_triangles_overlap());
    EXPECT_EQ(m.inq_triangles_overlap_percent(), 0);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> ux(0.5, 159.5), uy(0.5, 89.5);
    for (int k = 0; k < 200; ++k) {
        const VPoint2D p(ux(rng), uy(rng));
        const VPoint2D q = m.calculate_transformed_point(p);
        EXPECT_NEAR(q.x, p.x, 1e-9);
        EXPECT_NEAR(q.y, p.y, 1e-9);
    }
    // Outside every triangle: the point itself.
    const VPoint2D far(-20, 500);
    EXPECT_EQ(m.calculate_transformed_point(far), far);
    EXPECT_EQ(m.calculate_inverse_transformed_point(far), far);
}

TEST(VImageMeshes, MovedPointsMapForwardsAndBack)
{
    const double w = 200, h = 120;
    VImageMeshes m;
    m.create_meshes(VRect(VPoint2D(0, 0), VPoint2D(w, h)), VPoint2DVec());
    VPoint2DVec moved = m.inq_mesh_points_before();
    for (unsigned i = 0; i < moved.inq_no_points(); ++i)
        moved[i] = displaced(moved[i], w, h);
    ASSERT_TRUE(m.set_mesh_points_after(moved));
    EXPECT_FALSE(m.inq_triangles_overlap());
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> ux(1, w - 1), uy(1, h - 1);
    for (int k = 0; k < 200; ++k) {
        const VPoint2D p(ux(rng), uy(rng));
        const VPoint2D q = m.calculate_transformed_point(p);
        // The piecewise-affine map is the displacement at the vertices and
        // close to it between them.
        const VPoint2D d = displaced(p, w, h);
        EXPECT_NEAR(q.x, d.x, 0.05);
        EXPECT_NEAR(q.y, d.y, 0.05);
        const VPoint2D back = m.calculate_inverse_transformed_point(q);
        EXPECT_NEAR(back.x, p.x, 1e-7);
        EXPECT_NEAR(back.y, p.y, 1e-7);
    }
}

TEST(VImageMeshes, FlippedTrianglesAndTheirArea)
{
    const VRect r(VPoint2D(0, 0), VPoint2D(100, 60));
    VImageMeshes m;
    m.create_meshes(r, VPoint2DVec(VPoint2D(50.5, 30.5)));
    const VPoint2DVec before = m.inq_mesh_points_before();
    const unsigned k = before.inq_no_points() - 1;
    // The extra vertex sits in the middle of a grid cell (side 1.5);
    // carried across the cell, it turns its triangles over.
    VPoint2DVec moved = before;
    moved[k] = VPoint2D(53.9, 30.5);
    ASSERT_TRUE(m.set_mesh_points_after(moved));
    ASSERT_TRUE(m.inq_triangles_overlap());

    VMesh b = m.inq_mesh_before();
    double flipped = 0;
    unsigned count = 0;
    for (unsigned i = 0; i < b.inq_no_triangles(); ++i) {
        const VMeshTriangle& t = b.inq_mesh_triangle(i);
        const double s0 = signed_area2(before[t.i0], before[t.i1], before[t.i2]);
        const double s1 = signed_area2(moved[t.i0], moved[t.i1], moved[t.i2]);
        if ((s0 < 0) != (s1 < 0)) {
            flipped += std::fabs(s0) / 2;
            ++count;
        }
    }
    ASSERT_GT(count, 0u);
    EXPECT_NEAR(m.inq_triangles_overlap_percent(), flipped * 100 / (100 * 60), 1e-9);

    // A count that does not match is refused and nothing moves.
    visiontest::Messages messages;
    EXPECT_FALSE(m.set_mesh_points_after(VPoint2DVec(std::vector<VPoint2D>(moved.inq_p_points()->begin(),
                                                                           moved.inq_p_points()->end() - 1))));
    EXPECT_TRUE(messages.has("VMesh::set_points -- different number of points to those in mesh \n"));
    EXPECT_EQ(m.inq_mesh_points_final()[k], moved[k]);
    EXPECT_FALSE(m.set_mesh_points_before(VPoint2DVec()));
    EXPECT_EQ(m.inq_mesh_points_before().inq_no_points(), before.inq_no_points());

    // An empty pair reports nothing flipped.
    VImageMeshes empty;
    EXPECT_FALSE(empty.inq_triangles_overlap());
    EXPECT_EQ(empty.inq_triangles_overlap_percent(), 0);
    EXPECT_EQ(empty.calculate_transformed_point(VPoint2D(1, 1)), VPoint2D(1, 1));
}

TEST(VImageMeshes, PhotographWarpMatchesRemapOfTheDenseMap)
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    KYTEST_REQUIRE(!(path.empty() || !QFileInfo::exists(QString::fromStdString(path))), "opencv-doc's sample pictures are not installed");
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    const VImage photo(bgr, true);
    const double w = photo.inq_no_cols(), h = photo.inq_no_rows();

    VImageMeshes m;
    m.create_meshes(VRect(photo), VPoint2DVec());
    VPoint2DVec moved = m.inq_mesh_points_before();
    for (unsigned i = 0; i < moved.inq_no_points(); ++i)
        moved[i] = displaced(moved[i], w, h);
    ASSERT_TRUE(m.set_mesh_points_after(moved));

    // Output pixel centre c comes from the source at the inverse map of c.
    cv::Mat mapx, mapy;
    dense_inverse_map(m, bgr.rows, bgr.cols, &mapx, &mapy);
    // The map agrees with the pair's own inverse mapping.
    for (const VPoint2D& p : {VPoint2D(100.5, 80.5), VPoint2D(300.5, 200.5), VPoint2D(500.5, 40.5)}) {
        const VPoint2D s = m.calculate_inverse_transformed_point(p);
        EXPECT_NEAR(mapx.at<float>(int(p.y), int(p.x)), s.x - 0.5, 1e-3);
        EXPECT_NEAR(mapy.at<float>(int(p.y), int(p.x)), s.y - 0.5, 1e-3);
    }
    cv::Mat reference;
    cv::remap(bgr, reference, mapx, mapy, cv::INTER_LINEAR, cv::BORDER_REPLICATE);

    const VImage warped = m.warp_image(photo);
    ASSERT_EQ(warped.inq_no_rows(), photo.inq_no_rows());
    ASSERT_EQ(warped.inq_no_cols(), photo.inq_no_cols());
    const cv::Mat ours = warped.to_cv_mat_uchar(true);
    cv::Mat diff;
    cv::absdiff(ours, reference, diff);
    const cv::Scalar mean = cv::mean(diff);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_LT(mean[ch], 1.0) << ch;

    // Back again: the photograph, up to two resamplings.
    const VImage back = m.warp_image_inverse(warped);
    cv::absdiff(back.to_cv_mat_uchar(true), bgr, diff);
    EXPECT_LT(cv::mean(diff)[1], 6.0);

    // Drawn into a pixel map of the photograph's size through the
    // pyramid: the same picture.
    ZGeneralPixelMap source = photo.to_z_general_pixel_map(false, true);
    ZMipMap pyramid(&source, false, false);
    ZGeneralPixelMap target(bgr.cols, bgr.rows, zpf_bgra8);
    m.warp_image(&pyramid, &target, VRect(photo));
    VImage drawn;
    ASSERT_TRUE(drawn.from_z_general_pixel_map(target, true));
    cv::absdiff(drawn.to_cv_mat_uchar(true), ours, diff);
    EXPECT_LT(cv::mean(diff)[0], 0.5);
}

TEST(VImageMeshes, DegenerateRectanglesGiveEmptyPairs)
{
    const VImage image(20, 30, 3);
    for (const VRect& r : {VRect(0, 10), VRect(VPoint2D(std::nan(""), 5), 10, 10, 0), VRect()}) {
        visiontest::Messages messages;
        VImageMeshes m;
        m.create_meshes(r, two_lines(), 1);
        EXPECT_FALSE(m.inq_triangles_overlap());
        EXPECT_EQ(m.inq_triangles_overlap_percent(), 0);
        const VPoint2D p(3, 4);
        EXPECT_EQ(m.calculate_transformed_point(p), p);
        // Nothing to draw: the image's frame stays 0.
        const VImage out = m.warp_image(image);
        EXPECT_EQ(out.inq_no_non_zeros(), 0u);
        m.create_meshes(r, VPoint2DVec(VPoint2D(std::nan(""), 1), VPoint2D(2, 2)));
        EXPECT_EQ(m.inq_triangles_overlap_percent(), 0);
    }
}

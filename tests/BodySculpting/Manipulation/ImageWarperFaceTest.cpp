// The face warper: its grid mask against shapely's scaled hull, the face
// offsets, and the ring's offsets against the moving-least-squares affine
// map computed in numpy.
#include "BodySculpting/Manipulation/ImageWarperFace.h"

#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "tests/BodySculpting/Manipulation/WarpTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using namespace warptest;
using BodySculpting::ImageWarperFace;

namespace {

// A 200 x 200 mesh: corners, a 10 px grid, and the face points.
struct FaceScene {
    VPoint2DVec grid;
    VPoint2DVec face;
    VMesh mesh;
    FaceScene()
    {
        grid = VPoint2DVec::grid_points_vector(VRect(VPoint2D(100, 100), 200, 200, 0), 20).inq_round();
        for (int k = 0; k < 6; ++k)
            face.push_back(VPoint2D(100 + 12 * std::cos(k * M_PI / 3), 100 + 15 * std::sin(k * M_PI / 3)));
    }
    void build(ImageWarperFace* f, const VArrayInt& mask)
    {
        mesh.init(VRect(VPoint2D(100, 100), 200, 200, 0));
        VPoint2DVec kept;
        for (unsigned int i = 4; i < grid.inq_no_points(); ++i)
            if (mask.inq_data_ptr()[i])
                kept.push_back(grid[i]);
        mesh.add_points(kept);
        mesh.add_points(f->inq_original_ky_mesh_points());
        mesh.update_if_necessary();
    }
};

}  // namespace

TEST(ImageWarperFaceTest, WithoutAFaceNothingIsMaskedOrMoved)
{
    FaceScene s;
    ImageWarperFace f(&s.mesh);
    const VArrayInt mask = f.inq_valid_grid_points_mask(s.grid);
    ASSERT_EQ(mask.inq_no_elements(), s.grid.inq_no_points());
    EXPECT_EQ(mask.inq_min_val(), 1);
    s.build(&f, mask);
    f.calculate_ky_warp_offsets();
    ASSERT_EQ(f.inq_mesh_points_offset_face_warp().inq_no_points(), s.mesh.inq_point_vec().inq_no_points());
    for (unsigned int i = 0; i < f.inq_mesh_points_offset_face_warp().inq_no_points(); ++i)
        EXPECT_TRUE(f.inq_mesh_points_offset_face_warp()[i] == VPoint2D(0, 0));
}

TEST(ImageWarperFaceTest, MaskSparesTheBorderAndDropsTheFaceInside)
{
    FaceScene s;
    ImageWarperFace f(&s.mesh);
    // A face so large that its inner contour covers the whole picture.
    VPoint2DVec big;
    for (int k = 0; k < 6; ++k)
        big.push_back(VPoint2D(100 + 150 * std::cos(k * M_PI / 3), 100 + 150 * std::sin(k * M_PI / 3)));
    f.set_original_ky_mesh_points(big);
    const VArrayInt mask = f.inq_valid_grid_points_mask(s.grid);
    for (unsigned int i = 0; i < s.grid.inq_no_points(); ++i) {
        const VPoint2D& p = s.grid[i];
        const bool border = i < 4 || p.x == 0 || p.y == 0 || p.x == 200 || p.y == 200;
        EXPECT_EQ(mask.inq_data_ptr()[i], border ? 1 : 0) << p.x << ", " << p.y;
    }
    // The real face: masked points are exactly the grid points inside the
    // hull scaled by 1.5 about its centroid (shapely), away from the border.
    f.set_original_ky_mesh_points(s.face);
    const VArrayInt face_mask = f.inq_valid_grid_points_mask(s.grid);
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no Python");
    const std::string script = "from shapely.geometry import MultiPoint, Point\nfrom shapely import affinity\n"
                               "h = MultiPoint(" + points_text(s.face) + ").convex_hull\n"
                               "h = affinity.scale(h, 1.5, 1.5, origin=h.centroid)\n"
                               "g = " + points_text(s.grid) + "\n"
                               "print(' '.join('0' if i >= 4 and 0 < x < 200 and 0 < y < 200 and h.contains(Point(x, y)) else '1' for i, (x, y) in enumerate(g)))\n";
    const std::vector<std::vector<double>> rows = python_rows(script);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), s.grid.inq_no_points());
    int masked = 0;
    for (unsigned int i = 0; i < s.grid.inq_no_points(); ++i) {
        EXPECT_EQ(face_mask.inq_data_ptr()[i], int(rows[0][i])) << s.grid[i].x << ", " << s.grid[i].y;
        masked += face_mask.inq_data_ptr()[i] == 0;
    }
    EXPECT_GT(masked, 0);
}

TEST(ImageWarperFaceTest, OffsetsFollowTheFaceAndTheRing)
{
    FaceScene s;
    ImageWarperFace f(&s.mesh);
    f.set_original_ky_mesh_points(s.face);
    const VArrayInt mask = f.inq_valid_grid_points_mask(s.grid);
    s.build(&f, mask);
    int emitted = 0;
    QObject::connect(&f, &ImageWarperFace::warped_ky_mesh_points_changed, [&emitted] { ++emitted; });

    // Unmoved face: all offsets zero (the ring up to rounding).
    f.set_warped_ky_mesh_points(s.face);
    EXPECT_EQ(emitted, 1);
    f.set_warped_ky_mesh_points(s.face);
    EXPECT_EQ(emitted, 1);
    const VPoint2DVec& zero = f.inq_mesh_points_offset_face_warp();
    ASSERT_EQ(zero.inq_no_points(), s.mesh.inq_point_vec().inq_no_points());
    for (unsigned int i = 0; i < zero.inq_no_points(); ++i) {
        EXPECT_NEAR(zero[i].x, 0.0, 1e-9);
        EXPECT_NEAR(zero[i].y, 0.0, 1e-9);
    }

    // The face moved by (3, -2): face vertices by exactly that, ring points
    // by numpy's map from fixed ring + face onto fixed ring + moved face.
    const VPoint2DVec moved = s.face + VPoint2D(3.0, -2.0);
    f.set_warped_ky_mesh_points(moved);
    EXPECT_EQ(emitted, 2);
    const VPoint2DVec& off = f.inq_mesh_points_offset_face_warp();
    const VPoint2DVec& vertices = s.mesh.inq_point_vec();
    for (unsigned int i = 0; i < s.face.inq_no_points(); ++i)
        for (unsigned int v = 0; v < vertices.inq_no_points(); ++v)
            if (vertices[v] == s.face[i]) {
                EXPECT_NEAR(off[v].x, 3.0, 1e-12);
                EXPECT_NEAR(off[v].y, -2.0, 1e-12);
                break;
            }
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no Python");
    ASSERT_GT(f.inq_ring_points().inq_no_points(), 0u);
    const std::string script = std::string(kMls) + "ring = " + points_text(f.inq_fixed_ring()) +
                               "\nface = " + points_text(s.face) + "\nmoved = " + points_text(moved) +
                               "\nv = " + points_text(f.inq_ring_points()) + R"(
for y in mls_affine(ring + face, ring + moved, v):
    print(y[0], y[1])
)";
    const std::vector<std::vector<double>> rows = python_rows(script);
    ASSERT_EQ(rows.size(), f.inq_ring_points().inq_no_points());
    int checked = 0;
    for (unsigned int k = 0; k < rows.size(); ++k) {
        const VPoint2D& p = f.inq_ring_points()[k];
        for (unsigned int v = 0; v < vertices.inq_no_points(); ++v)
            if (vertices[v] == p) {
                EXPECT_NEAR(vertices[v].x + off[v].x, rows[k][0], 1e-6) << k;
                EXPECT_NEAR(vertices[v].y + off[v].y, rows[k][1], 1e-6) << k;
                ++checked;
                break;
            }
    }
    EXPECT_GT(checked, 5);
}

TEST(ImageWarperFaceTest, MouthContoursAndPoints)
{
    FaceScene s;
    ImageWarperFace f(&s.mesh);
    f.set_original_ky_mesh_points(s.face);
    f.set_outer_mouth_indices(VArrayInt(std::vector<int>{0, 1, 2, 3, 4, 17}));
    f.set_inner_mouth_indices(VArrayInt(std::vector<int>{4, 5}));
    const VContourVec c = f.inq_original_outer_mouth_contours();
    ASSERT_EQ(c.inq_size(), 2u);
    EXPECT_EQ(c[0].inq_no_points(), 3u);
    EXPECT_EQ(c[1].inq_no_points(), 2u);  // index 17 names no point
    EXPECT_FALSE(c[0].inq_closed());
    EXPECT_TRUE(c[1].inq_point(1) == s.face[4]);
    const VPoint2DVec m = f.inq_mouth_points();
    EXPECT_EQ(m.inq_no_points(), 6u);
    EXPECT_TRUE(m[5] == s.face[5]);
}

// The mesh the image meshes build over messi5.jpg (548 x 342) for a face
// marked up on it: the 40-per-short-side rounded grid masked by the face
// warper, the person's face points (the markup, added first), the face
// warper's points, their hull and the two outer mouth contours as edges.
// The warper's points are the markup carried through the face editor's
// flipped rows (y to 342 - y and back), so several lie an ulp off the
// markup's vertex, which the mesh keeps for both; every face point and
// every ring point still moves its vertex.
TEST(ImageWarperFaceTest, FacePointsMoveTheirVerticesOnAMeshOfAPhotograph)
{
    const std::string picture = visiontest::opencv_sample("messi5.jpg");
    const cv::Mat image = picture.empty() ? cv::Mat() : cv::imread(picture);
    KYTEST_REQUIRE(!image.empty(), "messi5.jpg (opencv-doc) is not installed");
    const VRect rect(image.cols, image.rows);
    const double h = image.rows;
    // The face as placed by eye on the photograph: brows, eyes, nose tip,
    // mouth corners, lips, cheeks and chin.
    const VPoint2DVec markup(std::vector<VPoint2D>{
        {235.0, 104.7}, {251.7, 103.8}, {237.5, 108.8}, {251.7, 107.6}, {245.0, 118.8}, {240.4, 123.8},
        {245.0, 122.6}, {249.2, 123.4}, {245.0, 127.2}, {222.5, 121.3}, {255.4, 118.0}, {245.8, 131.3}});
    VPoint2DVec face;
    for (unsigned int i = 0; i < markup.inq_no_points(); ++i)
        face.push_back(VPoint2D(markup[i].x, h - (h - markup[i].y)));
    const VPoint2DVec grid = VPoint2DVec::grid_points_vector(rect, 40).inq_round();

    VMesh mesh;
    ImageWarperFace f(&mesh);
    f.set_original_ky_mesh_points(face);
    VArrayInt outer_mouth(1, 6);
    const int mouth[6] = {5, 6, 7, 5, 8, 7};
    for (unsigned int k = 0; k < 6; ++k)
        outer_mouth.set(k, mouth[k]);
    f.set_outer_mouth_indices(outer_mouth);
    const VArrayInt mask = f.inq_valid_grid_points_mask(grid);
    VPoint2DVec kept;
    for (unsigned int i = 4; i < grid.inq_no_points(); ++i)
        if (mask.inq_data_ptr()[i])
            kept.push_back(grid[i]);
    ASSERT_LT(kept.inq_no_points() + 4, grid.inq_no_points()) << "the face dropped no grid point";
    mesh.init(rect);
    mesh.add_points(kept);
    mesh.add_points(markup);
    mesh.add_points(face);
    mesh.add_contour(VContour(*face.inq_convex_hull().points.inq_p_points(), true));
    mesh.add_contours(f.inq_original_outer_mouth_contours());
    mesh.update_if_necessary();
    const VPoint2DVec vertices = mesh.inq_point_vec();
    ASSERT_GT(vertices.inq_no_points(), kept.inq_no_points());

    // The vertices of a point: those within the tolerance, found here by
    // brute force.
    const double tolerance = 1e-6 * std::max(rect.width, rect.height);
    auto at = [&](const VPoint2D& p) {
        std::vector<unsigned int> out;
        for (unsigned int v = 0; v < vertices.inq_no_points(); ++v)
            if (std::abs(vertices[v].x - p.x) <= tolerance && std::abs(vertices[v].y - p.y) <= tolerance)
                out.push_back(v);
        return out;
    };
    int off_by_bits = 0;
    for (unsigned int i = 0; i < face.inq_no_points(); ++i) {
        const std::vector<unsigned int> v = at(face[i]);
        ASSERT_FALSE(v.empty()) << "face point " << i << " has no vertex";
        bool exact = false;
        for (const unsigned int k : v)
            exact = exact || vertices[k] == face[i];
        off_by_bits += !exact;
    }
    RecordProperty("face_points_off_their_vertex", off_by_bits);
    ASSERT_GT(off_by_bits, 0) << "no face point lies off its vertex: the fixture shows nothing";

    // The face moved by (2.5, -1.5): every face vertex by exactly that.
    const VPoint2DVec moved = face + VPoint2D(2.5, -1.5);
    f.set_warped_ky_mesh_points(moved);
    const VPoint2DVec& off = f.inq_mesh_points_offset_face_warp();
    ASSERT_EQ(off.inq_no_points(), vertices.inq_no_points());
    for (unsigned int i = 0; i < face.inq_no_points(); ++i)
        for (const unsigned int v : at(face[i])) {
            EXPECT_NEAR(vertices[v].x + off[v].x, moved[i].x, 1e-9) << "face point " << i;
            EXPECT_NEAR(vertices[v].y + off[v].y, moved[i].y, 1e-9) << "face point " << i;
        }
    // Ring points in the mesh (outside the masked inner region) move with
    // the ring: not by zero, since the whole face moved.
    const VPoint2DVec& ring = f.inq_ring_points();
    int ring_moved = 0, ring_in_mesh = 0;
    for (unsigned int k = 0; k < ring.inq_no_points(); ++k)
        for (const unsigned int v : at(ring[k])) {
            ++ring_in_mesh;
            ring_moved += std::hypot(off[v].x, off[v].y) > 1e-3;
        }
    ASSERT_GT(ring_in_mesh, 10);
    EXPECT_EQ(ring_moved, ring_in_mesh);
}

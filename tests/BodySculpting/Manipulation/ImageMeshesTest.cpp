// The image meshes: the grid mask against the thinning rules in numpy, the
// control contours on the mesh, brush offsets carried over a rebuild against
// the carrying rules in numpy, the final points, the mappings through the
// meshes against an affine map, and the folded area against shapely.
#include "BodySculpting/Manipulation/ImageMeshes.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Manipulation/BulgesWarper.h"
#include "BodySculpting/Manipulation/ImageWarperFace.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "tests/BodySculpting/Manipulation/WarpTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/BodySculpting/Model/BulgesTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using namespace warptest;
using BodySculpting::BodyModelProject;
using BodySculpting::BulgesWarper;
using BodySculpting::ImageMeshes;

namespace {

// The scripts and tests derive their lengths from these. The short side over 40 gives s = 420 / 40
// = 10.5 px, so the line rule clears 0.2 * s = 2.1 px and contours count as close below 1.2 * s =
// 12.6 px.
constexpr int kWidth = 420, kHeight = 720;

// A grey picture with the standing person, original and warped alike.
std::unique_ptr<BodyModelProject> person_project(bool with_person = true)
{
    // The same flat grey fills the whole picture, so these tests depend on geometry and not on
    // image content.
    auto project = std::make_unique<BodyModelProject>(VImage(cv::Mat(kHeight, kWidth, CV_8UC3, cv::Scalar(200, 200, 200)), true));
    if (with_person) {
        auto person = bodytest::standing_model();
        // The partitions are reset before the model goes into the project, and the warped models
        // are set up from the project after that.
        for (BodySculpting::BodyCurve* c : person->inq_curves())
            c->reset_visibility_partition();
        // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot
        // stand in a function that returns a project.
        EXPECT_TRUE(project->add_new_body(person.get()));
        project->initialise_warped_body_models(false);
    }
    return project;
}

// Each entry holds x1, y1, x2, y2 in that order and needs at least four numbers, since the
// indexing is unchecked. {0, 300, 420, 300} is a horizontal line across the full width.
VLineSegment2DVec lines(const std::vector<std::vector<double>>& ends)
{
    VLineSegment2DVec out;
    for (const auto& e : ends)
        out.add(VLineSegment2D(VPoint2D(e[0], e[1]), VPoint2D(e[2], e[3])));
    return out;
}

std::string segments_text(const VLineSegment2DVec& s)
{
    std::ostringstream o;
    // Seventeen significant digits carry a double through text without loss, so Python computes
    // with the same coordinates as the C++ side.
    o.precision(17);
    o << "[";
    // Python accepts the comma after the last tuple, and an empty vector gives "[]", so neither
    // case needs special handling.
    for (unsigned int i = 0; i < s.inq_size(); ++i)
        o << "(" << s[i].point_1.x << "," << s[i].point_1.y << "," << s[i].point_2.x << "," << s[i].point_2.y << "),";
    o << "]";
    return o.str();
}

// Writes the mask as a Python list; the mask 1, 0 becomes "[1,0,]", which Python reads as two
// elements.
std::string mask_text(const VArrayInt& m)
{
    std::string s = "[";
    for (unsigned int i = 0; i < m.inq_no_elements(); ++i)
        s += std::to_string(m.inq_data_ptr()[i]) + ",";
    return s + "]";
}

// Tries the vertices one by one and takes a distance equal to tol as a hit. The order of the
// vertices does not matter, and an empty list gives false.
bool is_vertex(const VPoint2DVec& vertices, const VPoint2D& p, double tol)
{
    for (unsigned int k = 0; k < vertices.inq_no_points(); ++k)
        if (vertices[k].inq_dist(p) <= tol)
            return true;
    return false;
}

// Corners (the first four) and border points stay whatever lies near them. Others drop if 1/d^2 to
// a contour segment exceeds the sum of the same term for its two ends. With a segment
// (0,0)-(10,0), point (5,2) gives 0.25 > 0.069 and drops, while (5,6) gives 0.028 < 0.033 and
// stays. Past an end, d equals the distance to that end, so the point stays. On an end both sides
// are infinite and the comparison is false, hence the silenced divisions. Constraint lines drop
// points nearer than 0.2 * s.
const char* const kThinning = R"(
import numpy as np
def seg_dist(a, b, P):
    # Distance of every row of P to the segment a b.
    v = b - a; l2 = v @ v
    t = np.clip((P - a) @ v / l2, 0, 1) if l2 > 0 else np.zeros(len(P))
    return np.linalg.norm(a + t[:, None] * v - P, axis=1)
def thin(grid, segs, lines, W, H):
    P = np.array(grid, float); s = min(W, H) / 40.0
    keep = np.ones(len(P), int)
    interior = (np.arange(len(P)) >= 4) & (P[:, 0] != 0) & (P[:, 0] != W) & (P[:, 1] != 0) & (P[:, 1] != H)
    with np.errstate(divide='ignore', invalid='ignore'):
        for (ax, ay, bx, by) in segs:
            a = np.array([ax, ay]); b = np.array([bx, by]); d = seg_dist(a, b, P)
            near = 1 / d**2 > 1 / np.sum((P - a)**2, axis=1) + 1 / np.sum((P - b)**2, axis=1)
            keep[interior & near] = 0
    for (ax, ay, bx, by) in lines:
        keep[interior & (seg_dist(np.array([ax, ay]), np.array([bx, by]), P) < 0.2 * s)] = 0
    return list(keep)
)";

}  // namespace

// Recomputes the mask in numpy from the same grid, contours and constraint lines, then uses the
// checked mask to predict where each kept grid point sits in the vertex list.
TEST(ImageMeshesTest, GridMaskFollowsTheThinningRulesAndControlPointsAreVertices)
{
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no python with numpy");
    auto project = person_project();
    ImageMeshes meshes(project.get());
    // A sloped line near y = 600 to 640, a vertical one at x = 30 and a horizontal one at y = 300,
    // so the distance rule is tried in several directions.
    const VLineSegment2DVec constraint = lines({{20, 600, 400, 640}, {30, 30, 30, 700}, {0, 300, 420, 300}});
    ASSERT_TRUE(meshes.create_meshes(constraint));

    // Mask entry i belongs to grid point i, so this grid must have the order and rounding that the
    // meshes use. Its first four entries are the picture's corners.
    const VPoint2DVec grid =
        VPoint2DVec::grid_points_vector(project->inq_image_data()->inq_original_image_rect(), 40).inq_round();
    const VContourVec contours = BulgesWarper::inq_bulge_corrected_body_points(
        false, project->inq_body_models(), project->inq_warped_body_models(), false);
    // Without contours the script's segment rule would have no input, and the comparison would
    // cover the constraint lines alone.
    ASSERT_GT(contours.inq_size(), 0u);
    const std::string script = std::string(kThinning) + "grid=" + points_text(grid) +
                               "\nsegs=" + segments_text(contours.inq_line_segments()) +
                               "\nlines=" + segments_text(constraint) + "\nprint(*thin(grid, segs, lines, " +
                               std::to_string(kWidth) + ", " + std::to_string(kHeight) + "))\n";
    const std::vector<std::vector<double>> rows = python_rows(script);
    // The script prints the whole mask on one line, which arrives as a single row with one number
    // per grid point.
    ASSERT_EQ(rows.size(), 1u);
    const VArrayInt& mask = meshes.inq_grid_point_mask();
    ASSERT_EQ(rows[0].size(), mask.inq_no_elements());
    unsigned int dropped = 0, kept = 0;
    for (unsigned int i = 0; i < mask.inq_no_elements(); ++i) {
        // The row holds doubles, but 0 and 1 are exact in a double, so plain equality is enough.
        EXPECT_EQ(mask.inq_data_ptr()[i], rows[0][i]) << i << " " << grid[i].x << "," << grid[i].y;
        dropped += mask.inq_data_ptr()[i] == 0;
    }
    // Guards against a mask and a script that agree merely because neither drops anything.
    EXPECT_GT(dropped, 40u);

    // The corners (in the triangulator's order), then the kept grid points
    // in grid order.
    const VPoint2DVec& v = meshes.inq_mesh_points_before();
    ASSERT_GT(v.inq_no_points(), 4u);
    // Each grid corner is looked for anywhere among the first four vertices, since their order
    // there may differ from the grid's.
    for (unsigned int i = 0; i < 4; ++i)
        EXPECT_TRUE(is_vertex(VPoint2DVec(std::vector<VPoint2D>(v.inq_p_points()->begin(), v.inq_p_points()->begin() + 4)),
                              grid[i], 1e-9)) << i;
    // From here kept is the index of the next expected vertex. If grid points 4 and 6 are kept and
    // 5 is dropped, they must be vertices 4 and 5.
    kept = 4;
    for (unsigned int i = 4; i < grid.inq_no_points(); ++i)
        if (mask.inq_data_ptr()[i]) {
            ASSERT_LT(kept, v.inq_no_points());
            EXPECT_LT(v[kept].inq_dist(grid[i]), 1e-9) << i;
            ++kept;
        }
    // Every control point of the transform is a vertex, the two lists match.
    const VContourVec original = meshes.inq_bulge_refined_body_warp_contours(false);
    const VContourVec warped = meshes.inq_bulge_refined_body_warp_contours(true);
    // The counts are asserted before the loops index both lists together; a control point and its
    // warped partner share the same contour and point index.
    ASSERT_EQ(original.inq_size(), warped.inq_size());
    for (unsigned int c = 0; c < original.inq_size(); ++c) {
        ASSERT_EQ(original[c].inq_no_points(), warped[c].inq_no_points()) << c;
        for (unsigned int k = 0; k < original[c].inq_no_points(); ++k)
            EXPECT_TRUE(is_vertex(v, original[c].points[k], 1e-6)) << c << " " << k;
    }
    // The crossings of the constraint lines with the contours are among them.
    unsigned int inserted = 0;
    for (const auto& list : meshes.inq_extra_warp_positions())
        inserted += static_cast<unsigned int>(list.size());
    EXPECT_GT(inserted, 0u);
    // Brush offsets run parallel to the vertices, one per vertex, and right after a build the
    // final points equal the undeformed ones.
    EXPECT_EQ(meshes.inq_brush_offsets().inq_no_points(), v.inq_no_points());
    EXPECT_TRUE(meshes.inq_mesh_points_final() == v);
}

// Checks the carrying rule in three cases. Grid points kept in both meshes take their old offset
// by position, newly kept grid points get zero, and the vertices after the grid points take the
// offset of a nearby old vertex.
TEST(ImageMeshesTest, BrushOffsetsSurviveARebuild)
{
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no python with numpy");
    auto project = person_project();
    ImageMeshes meshes(project.get());
    ASSERT_TRUE(meshes.create_meshes(lines({{0, 300, 420, 300}})));
    // Points and mask are copied by value, because the second create_meshes replaces the contents
    // that a reference would show.
    const VPoint2DVec old_points = meshes.inq_mesh_points_before();
    const VArrayInt old_mask = meshes.inq_grid_point_mask();
    for (unsigned int k = 0; k < old_points.inq_no_points(); ++k)
        EXPECT_TRUE(meshes.inq_brush_offsets()[k] == VPoint2D(0, 0));
    VPoint2DVec strokes;
    // A smooth pattern of up to 3 px per axis that varies with position, so an offset carried to
    // the wrong vertex shows up as a different number.
    for (unsigned int k = 0; k < old_points.inq_no_points(); ++k)
        strokes.push_back(VPoint2D(std::sin(0.05 * old_points[k].x), std::cos(0.03 * old_points[k].y)) * 3.0);
    meshes.set_brush_offsets(strokes, false);
    ASSERT_TRUE(meshes.inq_brush_offsets() == strokes);

    // Another constraint line: other grid points drop, other vertices appear.
    ASSERT_TRUE(meshes.create_meshes(lines({{100, 0, 200, 720}})));
    const VPoint2DVec& points = meshes.inq_mesh_points_before();
    // oi and ni count kept points in the old and new masks. With om = 1,1,1,1,1,0 and nm =
    // 1,1,1,1,0,1 the corners copy over, while new vertex 4 gets nothing and stays zero. For later
    // vertices the search runs from the last old vertex down and stops at the first one under 1 px
    // away. Without such a hit the nearest wins, and a tie keeps the higher index.
    const std::string script = std::string("import numpy as np\nop=np.array(") + points_text(old_points) +
                               ")\nof=np.array(" + points_text(strokes) + ")\nom=" + mask_text(old_mask) +
                               "\nnm=" + mask_text(meshes.inq_grid_point_mask()) + "\nnp_=np.array(" +
                               points_text(points) + ")\n" + R"(
out = np.zeros_like(np_); oi = ni = 0
for a, b in zip(om, nm):
    if a and b: out[ni] = of[oi]
    oi += a; ni += b
for k in range(sum(nm), len(np_)):
    best = np.inf; near = -1
    for j in range(len(op) - 1, -1, -1):
        d = np.sum((np_[k] - op[j]) ** 2)
        if d < best: best = d; near = j
        if d < 1: break
    out[k] = of[near]
for p in out: print('%.17g %.17g' % tuple(p))
)";
    const std::vector<std::vector<double>> rows = python_rows(script);
    // One output row per new vertex; the comparison below indexes rows and offsets by the same k.
    ASSERT_EQ(rows.size(), points.inq_no_points());
    const VPoint2DVec& got = meshes.inq_brush_offsets();
    ASSERT_EQ(got.inq_no_points(), points.inq_no_points());
    unsigned int nonzero = 0;
    for (unsigned int k = 0; k < points.inq_no_points(); ++k) {
        EXPECT_DOUBLE_EQ(got[k].x, rows[k][0]) << k;
        EXPECT_DOUBLE_EQ(got[k].y, rows[k][1]) << k;
        nonzero += got[k].inq_length() > 0.1;
    }
    // More than half of the offsets must be noticeable, otherwise a rebuild that lost the strokes
    // could go unseen.
    EXPECT_GT(nonzero, points.inq_no_points() / 2);
    // The two masks have to differ, or copying by index alone would pass without the counting of
    // kept points.
    EXPECT_FALSE(meshes.inq_grid_point_mask() == old_mask);
}

// The final position of a vertex is its curve-transformed point plus its brush offset plus its
// face offset. The test also covers lists of the wrong length and the blend between start and
// final mesh.
TEST(ImageMeshesTest, FinalPointsAreTheSumOfTheirParts)
{
    auto project = person_project(false);
    ImageMeshes meshes(project.get());
    ASSERT_TRUE(meshes.create_meshes(VLineSegment2DVec()));
    const VPoint2DVec before = meshes.inq_mesh_points_before();
    const unsigned int n = before.inq_no_points();
    // Makes sure the per-vertex checks run over a mesh of real size.
    ASSERT_GT(n, 1000u);
    // Before the first curve transform nothing changes.
    meshes.update_final_mesh();
    EXPECT_TRUE(meshes.inq_mesh_points_final() == before);

    VPoint2DVec moved = before, brush = before, wrong;
    for (unsigned int k = 0; k < n; ++k) {
        // The shift grows with position, up to 0.01 * 720 = 7.2 px in x and 0.02 * 420 = 8.4 px in
        // y, so vertices do not all move alike.
        moved[k] = before[k] + VPoint2D(0.01 * before[k].y, -0.02 * before[k].x);
        brush[k] = VPoint2D(k % 3, -(k % 5) * 0.5);
    }
    // A list of one point cannot match a mesh of n vertices, which makes it the bad input for both
    // setters.
    wrong.push_back(VPoint2D(1, 1));
    meshes.set_brush_offsets(wrong, true);  // refused
    EXPECT_EQ(meshes.inq_brush_offsets().inq_no_points(), n);
    meshes.set_brush_offsets(brush, false);
    meshes.set_mesh_points_after_curve_transform(moved, true);
    const VPoint2DVec& face = meshes.inq_face_warper()->inq_mesh_points_offset_face_warp();
    ASSERT_EQ(face.inq_no_points(), n);
    for (unsigned int k = 0; k < n; ++k) {
        // Added in the order curve, brush, face. Floating-point sums depend on their order, and
        // the checks below ask for exact equality.
        const VPoint2D expect = moved[k] + brush[k] + face[k];
        ASSERT_EQ(meshes.inq_mesh_points_final()[k].x, expect.x) << k;
        ASSERT_EQ(meshes.inq_mesh_points_final()[k].y, expect.y) << k;
    }
    // A copy, so that the comparison after the rejected call is against the earlier values and not
    // against the same object.
    const VPoint2DVec final_points = meshes.inq_mesh_points_final();
    // Counts that disagree leave the final points as they were.
    meshes.set_mesh_points_after_curve_transform(wrong, true);
    EXPECT_TRUE(meshes.inq_mesh_points_final() == final_points);

    const struct {
        double t;
    } cases[] = {{0.0}, {1.0}, {0.25}};
    // Each vertex moves on a straight line from its start to its final point. At t = 0.25 a vertex
    // going from x = 100 to x = 108 stands at 102. Every seventh vertex is checked this way, and
    // the two ends are also compared as whole lists.
    for (const auto& c : cases) {
        const VPoint2DVec p = meshes.calculate_partially_warped_mesh_points(c.t);
        ASSERT_EQ(p.inq_no_points(), n);
        for (unsigned int k = 0; k < n; k += 7) {
            EXPECT_NEAR(p[k].x, before[k].x + c.t * (final_points[k].x - before[k].x), 1e-9) << c.t;
            EXPECT_NEAR(p[k].y, before[k].y + c.t * (final_points[k].y - before[k].y), 1e-9) << c.t;
        }
        if (c.t == 0.0) {
            EXPECT_TRUE(p == before);
        }
        if (c.t == 1.0) {
            EXPECT_TRUE(p == final_points);
        }
    }
}

// Interpolating linearly within a triangle reproduces an affine map, so the expected image of a
// point is known without finding its triangle.
TEST(ImageMeshesTest, PointsAndContoursMapThroughTheMeshes)
{
    auto project = person_project(false);
    ImageMeshes meshes(project.get());
    ASSERT_TRUE(meshes.create_meshes(VLineSegment2DVec()));
    const VPoint2DVec before = meshes.inq_mesh_points_before();
    // An affine final mesh: inside it every point maps affinely.
    const auto affine = [](const VPoint2D& p) { return VPoint2D(1.1 * p.x + 0.2 * p.y + 5, -0.1 * p.x + 0.9 * p.y + 3); };
    VPoint2DVec moved = before;
    for (unsigned int k = 0; k < before.inq_no_points(); ++k)
        moved[k] = affine(before[k]);
    // The final points also contain the brush offsets, so these are reset first; any left over
    // would spoil the affine map.
    meshes.initialise_brush_offsets();
    meshes.set_mesh_points_after_curve_transform(moved, true);
    VContour c(true);
    for (int k = 0; k < 12; ++k) {
        // Twelve points, about 30 degrees apart, on an ellipse well inside the picture. For k = 0
        // the point (360.37, 360.11) maps to (473.429, 291.062). That is to the right of the 420
        // px wide picture, so the way back must work on the moved mesh and not on the picture's
        // rectangle.
        const VPoint2D p(210 + 150 * std::cos(k * 0.5236) + 0.37, 360 + 300 * std::sin(k * 0.5236) + 0.11);
        c.add_point(p);
        const VPoint2D q = meshes.calculate_transformed_point(p);
        EXPECT_NEAR(q.x, affine(p).x, 1e-8) << k;
        EXPECT_NEAR(q.y, affine(p).y, 1e-8) << k;
        const VPoint2D back = meshes.calculate_inverse_transformed_point(q);
        EXPECT_NEAR(back.x, p.x, 1e-8) << k;
        EXPECT_NEAR(back.y, p.y, 1e-8) << k;
    }
    const VContour mapped = meshes.calculate_transformed_contour(c);
    // The contour's closed flag and point count must survive the mapping, since the points are
    // compared index by index.
    EXPECT_TRUE(mapped.inq_closed());
    ASSERT_EQ(mapped.inq_no_points(), c.inq_no_points());
    for (unsigned int k = 0; k < c.inq_no_points(); ++k)
        EXPECT_NEAR(mapped.points[k].x, affine(c.points[k]).x, 1e-8);
    EXPECT_FALSE(meshes.inq_triangles_overlap());
    EXPECT_EQ(meshes.inq_triangles_overlap_percent(), 0.0);
}

// A triangle counts as folded when its corners run the other way round after the warp. The
// percentage is the undeformed area of such triangles over the area of the mesh rectangle.
TEST(ImageMeshesTest, FoldedAreaMatchesShapely)
{
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no python with numpy");
    auto project = person_project(false);
    ImageMeshes meshes(project.get());
    ASSERT_TRUE(meshes.create_meshes(VLineSegment2DVec()));
    const VPoint2DVec before = meshes.inq_mesh_points_before();
    VPoint2DVec moved = before;
    // Three vertices pushed far across their neighbours.
    const unsigned int picks[] = {100, 400, 900};
    for (unsigned int k : picks)
        moved[k] = moved[k] + VPoint2D(35, 25);
    meshes.initialise_brush_offsets();
    meshes.set_mesh_points_after_curve_transform(moved, true);
    ASSERT_TRUE(meshes.inq_triangles_overlap());
    std::ostringstream tris;
    tris << "[";
    // The triangles are index triples, and the script uses the same triples on the points before
    // and after the warp.
    for (unsigned int t = 0; t < meshes.inq_mesh_before().inq_no_triangles(); ++t) {
        const VMeshTriangle& tr = meshes.inq_mesh_before().inq_mesh_triangle(t);
        tris << "(" << tr.i0 << "," << tr.i1 << "," << tr.i2 << "),";
    }
    tris << "]";
    // Orientation is compared and not the sign of an area, because shapely areas are not negative.
    // The first four vertices are the corners in no fixed order and could form a crossed polygon,
    // so the script takes the area of their enclosing rectangle.
    const std::string script = std::string("from shapely.geometry import Polygon\nb=") + points_text(before) +
                               "\na=" + points_text(meshes.inq_mesh_points_final()) + "\nt=" + tris.str() + R"(
area = 0.0
for tr in t:
    pb = Polygon([b[i] for i in tr]); pa = Polygon([a[i] for i in tr])
    if pb.exterior.is_ccw != pa.exterior.is_ccw: area += pb.area
box = Polygon(b[:4]).minimum_rotated_rectangle.area
print('%.17g' % (area * 100 / box))
)";
    const std::vector<std::vector<double>> rows = python_rows(script);
    ASSERT_EQ(rows.size(), 1u);
    // A positive expected value is needed, as the tolerance in the next check is relative to it.
    ASSERT_GT(rows[0][0], 0.0);
    EXPECT_NEAR(meshes.inq_triangles_overlap_percent(), rows[0][0], 1e-9 * rows[0][0]);
}

// A project without a picture and a null project must both make create_meshes return false. The
// queries on the null case then give empty or zero results and do not dereference the project.
TEST(ImageMeshesTest, WithoutAPictureNothingIsBuilt)
{
    BodyModelProject empty;
    ImageMeshes meshes(&empty);
    EXPECT_FALSE(meshes.create_meshes(VLineSegment2DVec()));
    ImageMeshes none(nullptr);
    EXPECT_FALSE(none.create_meshes(VLineSegment2DVec()));
    EXPECT_EQ(none.inq_mesh_points_before().inq_no_points(), 0u);
    EXPECT_EQ(none.inq_triangles_overlap_percent(), 0.0);
    EXPECT_EQ(none.inq_bulge_refined_body_warp_contours(true).inq_size(), 0u);
}

// Runs the two optional refinements one after the other on the same mesh and checks that the
// points each should add are found among the vertices.
TEST(ImageMeshesTest, RefinementsAddTheirPoints)
{
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no python with numpy");
    auto project = person_project();
    ImageMeshes meshes(project.get());
    ASSERT_TRUE(meshes.create_meshes(VLineSegment2DVec()));
    // The vertex count before any refinement, used to show that the first one really adds points.
    const unsigned int n0 = meshes.inq_mesh_points_before().inq_no_points();

    // Between close contours: numpy's points along each close pair.
    BodySculpting::BodyModels* originals = project->inq_body_models();
    const VContourVec contours = originals->inq_body_contours_for_warp(originals);
    std::string cs = "[";
    for (unsigned int i = 0; i < contours.inq_size(); ++i)
        cs += points_text(contours[i].points) + ",";
    cs += "]";
    // Contours are compared point by point at equal index, up to the shorter length. A pair d = 10
    // px apart is under 12.6 px and gets ceil(10 / 1.05) = 10 points, spaced 10 / 11 = 0.91 px.
    // Coinciding points have d = 0 and get none.
    const std::string script = std::string("import numpy as np, math\nc=") + cs + "\ns=" + std::to_string(kWidth) +
                               "/40.0\n" + R"(
for i in range(len(c)):
    for j in range(i + 1, len(c)):
        for e in range(min(len(c[i]), len(c[j]))):
            a = np.array(c[i][e]); b = np.array(c[j][e]); d = np.linalg.norm(a - b)
            if d < 1.2 * s:
                n = math.ceil(d / (0.1 * s))
                for k in range(1, n + 1):
                    p = b + (a - b) * k / (n + 1); print('%.17g %.17g' % tuple(p))
)";
    const std::vector<std::vector<double>> rows = python_rows(script);
    meshes.add_additional_mesh_points_between_close_contours();
    VMesh between = meshes.inq_mesh_before();
    const VPoint2DVec after_between = between.inq_point_vec(true);
    ASSERT_GT(rows.size(), 0u) << "the standing person has close contours";
    EXPECT_GT(after_between.inq_no_points(), n0);
    // Membership is checked with 0.05 px of play, since a vertex may stand for an expected point
    // without matching it to the last digit.
    for (const auto& r : rows)
        EXPECT_TRUE(is_vertex(after_between, VPoint2D(r[0], r[1]), 0.05)) << r[0] << "," << r[1];

    // Widened body polygons: their points become vertices.
    meshes.add_dilated_body_contours_to_mesh();
    VMesh dilated = meshes.inq_mesh_before();
    const VPoint2DVec after_dilated = dilated.inq_point_vec(true);
    unsigned int found = 0, total = 0;
    for (const VContourVec& polygons : originals->inq_body_polygons()) {
        // The expected points come from dilating the original polygons by 0.6 here, apart from the
        // mesh.
        const VContourVec d = polygons.inq_dilate_contours(0.6);
        for (unsigned int i = 0; i < d.inq_size(); ++i)
            for (unsigned int k = 0; k < d[i].inq_no_points(); ++k, ++total)
                found += is_vertex(after_dilated, d[i].points[k], 0.05);
    }
    ASSERT_GT(total, 0u);
    // Up to about a tenth of the points may be missing. The bound is in whole numbers: with total
    // = 57 it is 513 / 10 = 51, so 52 must be found.
    EXPECT_GT(found, total * 9 / 10);
}

// Gives the warped model a bulge and the face warper a set of points before the build, then checks
// that both clear grid points and add vertices of their own.
TEST(ImageMeshesTest, BulgesAndTheFaceClearTheGridAndJoinTheMesh)
{
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no python with numpy");
    auto project = person_project();
    // One wide bulge: up to 50 px off a straight outline at y = 400.
    const std::vector<double> d = {1, 20, 40, 50, 50, 40, 20, 1};
    VContour markup(false), estimated(false);
    for (unsigned int k = 0; k < d.size(); ++k) {
        // Eight points from x = 50 to x = 190, 20 px apart. The estimated outline is the same row
        // moved sideways by d[k], from 1 px at the ends to 50 px in the middle.
        markup.add_point(VPoint2D(50.0 + 20.0 * k, 400.0));
        estimated.add_point(VPoint2D(50.0 + 20.0 * k, 400.0) + VPoint2D(1, 0).inq_left_unit_normal() * d[k]);
    }
    BodySculpting::Bulges bulges;
    ASSERT_TRUE(bulges.set_bulge_data(VContourVec(markup), VContourVec(estimated), {bodytest::column(d)},
                                      {bodytest::column({0, 1, 2, 3, 4, 5, 6, 7})}));
    // One proportion per outline point: 0 at the two ends and 1 at the six between.
    ASSERT_TRUE(bulges.set_warp_proportion(0, bodytest::column({0, 1, 1, 1, 1, 1, 1, 0})));
    *project->inq_warped_body_models()->inq_body_model(0)->inq_bulges() = bulges;
    ImageMeshes meshes(project.get());
    VPoint2DVec face;
    // Six points on an ellipse around (300.5, 600.5) with half axes 14 and 17 px, handed to the
    // face warper before the build.
    for (int k = 0; k < 6; ++k)
        face.push_back(VPoint2D(300.5 + 14 * std::cos(k * M_PI / 3), 600.5 + 17 * std::sin(k * M_PI / 3)));
    meshes.inq_face_warper()->set_original_ky_mesh_points(face);
    ASSERT_TRUE(meshes.create_meshes(VLineSegment2DVec()));

    const VPoint2DVec grid =
        VPoint2DVec::grid_points_vector(project->inq_image_data()->inq_original_image_rect(), 40).inq_round();
    const VContourVec est = bulges.inq_active_estimated_contours();
    const VContourVec tgt = bulges.inq_active_warp_target_contours();
    ASSERT_EQ(est.inq_size(), 1u);
    // numpy: the grid points inside the bulge outline (nonzero winding).
    const std::string script = std::string("import numpy as np\ngrid=") + points_text(grid) + "\ne=" +
                               points_text(est[0].points) + "\nt=" + points_text(tgt[0].points) + R"(
P = np.array(e + t[::-1], float)
def winding(x):
    w = 0
    for a, b in zip(P, np.roll(P, -1, axis=0)):
        side = (b[0] - a[0]) * (x[1] - a[1]) - (x[0] - a[0]) * (b[1] - a[1])
        if a[1] <= x[1] < b[1] and side > 0: w += 1
        elif b[1] <= x[1] < a[1] and side < 0: w -= 1
    return w
print(*[i for i, p in enumerate(grid) if i >= 4 and winding(p) != 0])
)";
    const std::vector<std::vector<double>> rows = python_rows(script);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_GT(rows[0].size(), 0u) << "the bulge covers grid points";
    for (double i : rows[0])
        EXPECT_EQ(meshes.inq_grid_point_mask().inq_data_ptr()[static_cast<unsigned int>(i)], 0) << i;
    // The face: its points are vertices, the grid next to them is gone.
    const VPoint2DVec& v = meshes.inq_mesh_points_before();
    for (unsigned int k = 0; k < face.inq_no_points(); ++k)
        EXPECT_TRUE(is_vertex(v, face[k], 1e-6)) << k;
    for (unsigned int i = 4; i < grid.inq_no_points(); ++i)
        if (grid[i].inq_dist(VPoint2D(300.5, 600.5)) < 10.0) {
            EXPECT_EQ(meshes.inq_grid_point_mask().inq_data_ptr()[i], 0) << i;
        }
    // The active bulge outline's points are vertices too.
    for (unsigned int k = 0; k < est[0].inq_no_points(); ++k)
        EXPECT_TRUE(is_vertex(v, est[0].points[k], 1e-6)) << k;
    // The face warper keeps one offset per vertex, so its list must have the length of the
    // finished mesh.
    EXPECT_EQ(meshes.inq_face_warper()->inq_mesh_points_offset_face_warp().inq_no_points(), v.inq_no_points());
}

// The image warper: renders of a dark body on a light picture against the
// warped body polygon rasterised by cv::fillPoly, the control point lists
// on the mesh, what each dirty flag and signal rebuilds, the constraint
// interface swap, the brushes through the warper, brush offsets kept
// over a rebuild, and a border region read with a project warping as the
// one it was saved from.
#include "BodySculpting/Manipulation/ImageWarper.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Manipulation/BulgesWarper.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarperFace.h"
#include "BodySculpting/Manipulation/MeshBrushRevert.h"
#include "BodySculpting/Manipulation/MeshBrushWarpMove.h"
#include "BodySculpting/Manipulation/MeshBrushWarpMoveRigid.h"
#include "BodySculpting/Manipulation/WarpParameterInterface.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSBase.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/BodySculpting/Manipulation/WarpTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/BodySculpting/Model/BulgesTestSupport.h"

#include <gtest/gtest.h>
#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using namespace BodySculpting;

namespace {

constexpr int kWidth = 420, kHeight = 720;
constexpr int kLight = 200, kDark = 30;

void fill_polygons(cv::Mat* mask, const VContourVec& polygons)
{
    for (unsigned int i = 0; i < polygons.inq_size(); ++i) {
        std::vector<cv::Point> pts;
        for (const VPoint2D& p : *polygons[i].inq_points().inq_p_points())
            pts.emplace_back(static_cast<int>(std::lround(p.x * 16)), static_cast<int>(std::lround(p.y * 16)));
        if (pts.size() >= 3)
            cv::fillPoly(*mask, std::vector<std::vector<cv::Point>>{pts}, cv::Scalar(255), cv::LINE_8, 4);
    }
}

// The persons' body polygons (every bone's polygon, the joints' and the
// torso's) filled by OpenCV at 1/16 px.
cv::Mat body_mask(const BodyModels& persons)
{
    cv::Mat mask(kHeight, kWidth, CV_8U, cv::Scalar(0));
    for (unsigned int p = 0; p < persons.inq_no_body_models(); ++p) {
        fill_polygons(&mask, persons.inq_body_model(p)->inq_body_polygons());
    }
    return mask;
}

std::unique_ptr<BodyModel> person_model()
{
    auto person = bodytest::standing_model();
    for (BodyCurve* c : person->inq_curves())
        c->reset_visibility_partition();
    // Every bone counts, so that every limb has its polygon.
    for (unsigned int e = 0; e < person->inq_skeleton()->inq_no_edges(); ++e)
        person->inq_skeleton()->inq_edge(e)->valid = true;
    return person;
}

// The standing person drawn dark on a light picture, original and warped
// alike.
std::unique_ptr<BodyModelProject> drawn_project()
{
    BodyModels one;
    one.push_back(person_model().release());
    const cv::Mat mask = body_mask(one);
    cv::Mat picture(kHeight, kWidth, CV_8UC3, cv::Scalar(kLight, kLight, kLight));
    picture.setTo(cv::Scalar(kDark, kDark, kDark), mask);
    auto project = std::make_unique<BodyModelProject>(VImage(picture, true));
    auto person = person_model();
    EXPECT_TRUE(project->add_new_body(person.get()));
    project->initialise_warped_body_models(false);
    return project;
}

// Moves one arm of the warped person out: its Bezier points' offsets from
// their mean scaled across the arm by factor, the arm moved by shift.
void widen_arm(BodyModelProject* project, unsigned int set_index, double factor, double shift = 0.0)
{
    BodyCurveSet* set = project->inq_warped_body_model(0)->inq_curve_set(set_index);
    VPoint2DVec p = set->inq_bezier_curve_points();
    VPoint2D mean(0, 0);
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        mean += p[i];
    mean /= p.inq_no_points();
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        p[i] = VPoint2D(mean.x + shift + factor * (p[i].x - mean.x), p[i].y);
    ASSERT_TRUE(set->set_bezier_curve_points(p));
    set->update_curves_from_splines();
    set->inq_curve_positioner()->update_curve_set();
}

// A warper over the project with its body constraints and its first mesh.
std::unique_ptr<ImageWarper> ready_warper(BodyModelProject* project)
{
    auto warper = std::make_unique<ImageWarper>(project);
    warper->initialise(false);
    warper->apply_curve_transformation();
    return warper;
}

double iou(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat i, u;
    cv::bitwise_and(a, b, i);
    cv::bitwise_or(a, b, u);
    return static_cast<double>(cv::countNonZero(i)) / std::max(1, cv::countNonZero(u));
}

cv::Mat dark_pixels(const VImage& image)
{
    const cv::Mat bgr = image.to_cv_mat_uchar(true);
    std::vector<cv::Mat> layers;
    cv::split(bgr, layers);
    cv::Mat dark;
    cv::threshold(layers[0], dark, (kLight + kDark) / 2, 255, cv::THRESH_BINARY_INV);
    return dark;
}

int max_difference(const VImage& a, const VImage& b)
{
    cv::Mat d;
    cv::absdiff(a.to_cv_mat_uchar(true), b.to_cv_mat_uchar(true), d);
    double worst = 0;
    cv::minMaxLoc(d.reshape(1), nullptr, &worst);
    return static_cast<int>(worst);
}

double nearest(const VPoint2DVec& vertices, const VPoint2D& p)
{
    double best = 1e30;
    for (unsigned int k = 0; k < vertices.inq_no_points(); ++k)
        best = std::min(best, vertices[k].inq_dist(p));
    return best;
}

bool is_vertex(const VPoint2DVec& vertices, const VPoint2D& p)
{
    for (unsigned int k = 0; k < vertices.inq_no_points(); ++k)
        if (vertices[k].inq_dist(p) <= 1e-6)
            return true;
    return false;
}

// A bulge of the first warp contour whose markup runs along that contour's
// longest segment and whose active outline leaves and re-enters the body
// through its second longest segment: the two crossings split one segment
// that no markup point splits first.
Bulges bulge_across_contour(BodyModelProject& project)
{
    const VContourVec contours = BulgesWarper::inq_bulge_corrected_body_points(
        false, project.inq_body_models(), project.inq_warped_body_models(), false);
    Bulges bulges;
    EXPECT_GT(contours.inq_size(), 0u);
    if (contours.inq_size() == 0)
        return bulges;
    const VPoint2DVec& c = contours[0].points;
    std::vector<unsigned int> order;
    for (unsigned int i = 0; i + 1 < c.inq_no_points(); ++i)
        order.push_back(i);
    std::sort(order.begin(), order.end(),
              [&](unsigned int i, unsigned int j) { return c[i].inq_dist(c[i + 1]) > c[j].inq_dist(c[j + 1]); });
    EXPECT_GE(order.size(), 2u);
    if (order.size() < 2)
        return bulges;
    const auto along = [&](unsigned int segment, double t, double off) {
        const VPoint2D a = c[segment], b = c[segment + 1];
        const VPoint2D u = (b - a) / a.inq_dist(b), normal(-u.y, u.x);
        return a + (b - a) * t + normal * off;
    };
    const std::vector<double> d = {1, 8, 14, 16, 14, 8, 1};
    VContour markup(false), estimated(false);
    for (unsigned int i = 0; i < d.size(); ++i) {
        markup.add_point(along(order[0], 0.2 + 0.1 * i, 0.0));
        // The active points (the second to the sixth) run -2, 4, 6, 4, -2
        // px off the segment.
        estimated.add_point(along(order[1], 0.2 + 0.1 * i, d[i] - 10.0));
    }
    EXPECT_TRUE(bulges.set_bulge_data(VContourVec(markup), VContourVec(estimated), {bodytest::column(d)},
                                      {bodytest::column({0, 1, 2, 3, 4, 5, 6})}));
    EXPECT_TRUE(bulges.set_warp_proportion(0, bodytest::column({0, 1, 1, 1, 1, 1, 0})));
    return bulges;
}

}  // namespace

TEST(ImageWarperTest, RendersFollowTheWarpedBodyPolygonOfFillPoly)
{
    const warptest::WarpDefaultsGuard defaults;
    auto project = drawn_project();
    const VImage photo = project->inq_image_data()->inq_original_image();
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        omp_set_num_threads(threads);
        ImageWarper warper(project.get());
        warper.initialise(false);
        // Warped equal to the original: the picture comes back.
        const VImage same = warper.transform_and_warp_image(photo);
        EXPECT_LE(max_difference(same, photo), 1);

        project->initialise_warped_body_models(true);
        widen_arm(project.get(), 1, 1.5, 45.0);
        const cv::Mat expected = body_mask(*project->inq_warped_body_models());
        ASSERT_GT(iou(expected, body_mask(*project->inq_body_models())), 0.0);
        const cv::Mat unwarped = body_mask(*project->inq_body_models());
        EXPECT_LT(iou(expected, unwarped), 0.97) << "the arm change is visible";
        const VImage warped = warper.transform_and_warp_image(photo);
        EXPECT_GE(iou(dark_pixels(warped), expected), 0.97);
        EXPECT_LT(iou(dark_pixels(warped), unwarped), 0.97);

        // The retextured picture at t = 1 and t = 0 (the unwarped photograph).
        EXPECT_GE(iou(dark_pixels(warper.transform_and_warp_image(1.0)), expected), 0.97);
        EXPECT_LE(max_difference(warper.transform_and_warp_image(0.0), photo), 1);

        // The view render into a pixel map of the picture's size.
        ZMipMap* mipmap = project->inq_image_data()->inq_p_original_mipmap();
        ASSERT_NE(mipmap, nullptr);
        ZGeneralPixelMap view(kWidth, kHeight, zpf_bgra8);
        warper.transform_and_warp_image(mipmap, &view, VRect(photo), 1.0);
        VImage shown;
        ASSERT_TRUE(shown.from_z_general_pixel_map(view, true));
        EXPECT_GE(iou(dark_pixels(shown), expected), 0.97);
        warper.warp_image(mipmap, &view, VRect(photo), 0.0);
        ASSERT_TRUE(shown.from_z_general_pixel_map(view, true));
        EXPECT_GE(iou(dark_pixels(shown), body_mask(*project->inq_body_models())), 0.99);
        project->initialise_warped_body_models(true);
    }
    omp_set_num_threads(omp_get_num_procs());
}

TEST(ImageWarperTest, ControlPointListsMatchAndLieOnTheMesh)
{
    const warptest::WarpDefaultsGuard defaults;
    struct Case {
        const char* what;
        bool bulge, buster, border, across;
    };
    for (const Case& k : std::vector<Case>{{"plain", false, false, false, false},
                                           {"active bulge", true, false, false, false},
                                           {"bulge buster", true, true, false, false},
                                           {"border on", true, false, true, false},
                                           {"border on, no bulge", false, false, true, false},
                                           {"bulge across a contour", true, false, false, true},
                                           {"bulge buster across a contour", true, true, false, true}}) {
        SCOPED_TRACE(k.what);
        auto project = drawn_project();
        if (k.across) {
            *project->inq_warped_body_models()->inq_body_model(0)->inq_bulges() = bulge_across_contour(*project);
        } else if (k.bulge) {
            const std::vector<double> d = {1, 8, 14, 16, 14, 8, 1};
            VContour markup(false), estimated(false);
            for (unsigned int i = 0; i < d.size(); ++i) {
                markup.add_point(VPoint2D(20.0 + 6.0 * i, 600.0 + 0.5 * i));
                estimated.add_point(VPoint2D(20.0 + 6.0 * i, 600.0 - d[i]));
            }
            Bulges bulges;
            ASSERT_TRUE(bulges.set_bulge_data(VContourVec(markup), VContourVec(estimated), {bodytest::column(d)},
                                              {bodytest::column({0, 1, 2, 3, 4, 5, 6})}));
            ASSERT_TRUE(bulges.set_warp_proportion(0, bodytest::column({0, 1, 1, 1, 1, 1, 0})));
            *project->inq_warped_body_models()->inq_body_model(0)->inq_bulges() = bulges;
        }
        ImageWarper warper(project.get());
        warper.inq_image_meshes().set_bulge_buster_mode(k.buster);
        warper.initialise(false);
        warper.inq_warp_parameter_interface()->set_border_constraint_on(k.border);
        EXPECT_EQ(warper.inq_warp_parameter_interface()->inq_border_constraint_on(), k.border);
        widen_arm(project.get(), 2, 1.3);
        warper.apply_curve_transformation();
        const VPoint2DVec in = warper.inq_input_control_points();
        const VPoint2DVec out = warper.inq_output_control_points();
        ASSERT_GT(in.inq_no_points(), 100u);
        EXPECT_EQ(in.inq_no_points(), out.inq_no_points());
        // The mesh grid's points on the picture's edges.
        const VPoint2DVec grid = VPoint2DVec::grid_points_vector(VRect::image_rect(kWidth, kHeight), 40).inq_round();
        unsigned int border_points = 0;
        for (unsigned int g = 0; g < grid.inq_no_points(); ++g)
            border_points += grid[g].x == 0 || grid[g].y == 0 || grid[g].x == kWidth || grid[g].y == kHeight;
        EXPECT_GT(border_points, 200u);
        const unsigned int contour_points =
            warper.inq_image_meshes().inq_bulge_refined_body_warp_contours(false).inq_all_points().inq_no_points();
        const unsigned int face_points = project->inq_body_models()->inq_face_points().inq_no_points();
        EXPECT_EQ(in.inq_no_points(), contour_points + face_points + (k.border ? 0 : border_points));
        const VPoint2DVec& vertices = warper.inq_image_meshes().inq_mesh_points_before();
        unsigned int off = 0;
        for (unsigned int i = 0; i < in.inq_no_points(); ++i)
            if (!is_vertex(vertices, in[i]) && ++off < 6)
                ADD_FAILURE() << "control point " << i << " of " << in.inq_no_points() << " at " << in[i].x << ","
                              << in[i].y << " is no vertex (nearest " << nearest(vertices, in[i]) << ")";
        EXPECT_EQ(off, 0u);
        if (k.across && !visiontest::python_with_numpy().isEmpty()) {
            // Where the active outline crosses the first contour, by shapely:
            // each crossing is a point of the refined control contour.
            const VContourVec refined = warper.inq_image_meshes().inq_bulge_refined_body_warp_contours(false);
            const VContourVec outline =
                project->inq_warped_body_models()->inq_body_model(0)->inq_bulges()->inq_active_estimated_contours();
            ASSERT_GT(refined.inq_size(), 0u);
            ASSERT_EQ(outline.inq_size(), 1u);
            const std::vector<std::vector<double>> rows = warptest::python_rows(
                std::string("from shapely.geometry import LineString, MultiPoint, Point\n"
                            "c = LineString(") +
                warptest::points_text(project->inq_body_models()->inq_body_model(0)->inq_body_contours_for_warp(
                    project->inq_body_models()->inq_body_model(0)->inq_skeleton())[0].points) +
                ")\ne = LineString(" + warptest::points_text(outline[0].points) +
                ")\nx = c.intersection(e)\n"
                "pts = [x] if isinstance(x, Point) else list(getattr(x, 'geoms', []))\n"
                "for p in pts: print(repr(p.x), repr(p.y))\n");
            EXPECT_EQ(rows.size(), 2u);
            for (const std::vector<double>& r : rows) {
                ASSERT_EQ(r.size(), 2u);
                double best = 1e30;
                for (unsigned int q = 0; q < refined[0].inq_no_points(); ++q)
                    best = std::min(best, refined[0].points[q].inq_dist(VPoint2D(r[0], r[1])));
                EXPECT_LT(best, 1e-6) << "crossing at " << r[0] << "," << r[1];
            }
        }
        // The border points close both lists, on the picture's edges.
        if (!k.border)
            for (unsigned int i = 0; i < border_points; ++i) {
                const VPoint2D& p = in[in.inq_no_points() - border_points + i];
                EXPECT_EQ(out[out.inq_no_points() - border_points + i], p);
                EXPECT_TRUE(p.x == 0 || p.y == 0 || p.x == kWidth || p.y == kHeight) << p.x << "," << p.y;
            }
    }
}

TEST(ImageWarperTest, EachFlagAndSignalRebuildsOnlyItsPart)
{
    const warptest::WarpDefaultsGuard defaults;
    auto project = drawn_project();
    ImageWarper warper(project.get());
    EXPECT_TRUE(warper.inq_curves_mesh_dirty());
    EXPECT_EQ(warper.inq_transform(), nullptr);
    warper.initialise(false);
    warper.apply_curve_transformation();
    EXPECT_FALSE(warper.inq_curves_mesh_dirty());
    ASSERT_NE(warper.inq_transform(), nullptr);
    EXPECT_EQ(warper.inq_no_mesh_builds(), 1u);
    EXPECT_EQ(warper.inq_no_preprocessings(), 1u);
    const VPoint2DVec rest = warper.inq_image_meshes().inq_mesh_points_final();
    int region = -1;

    struct Step {
        const char* what;
        std::function<void()> change;
        unsigned int builds, preprocessings;
        bool moves;
    };
    const std::vector<Step> steps = {
        {"the warped persons alone", [&] { widen_arm(project.get(), 1, 1.4); }, 0, 0, true},
        {"nothing", [] {}, 0, 0, false},
        {"the curves flag", [&] { warper.set_curves_dirty(); }, 0, 1, false},
        {"the mesh flag", [&] { warper.set_mesh_dirty(); }, 1, 1, false},
        // Adding the border region changes the mesh lines too.
        {"the border constraint", [&] { warper.inq_warp_parameter_interface()->set_border_constraint_on(true); }, 1, 1,
         true},
        {"a new region (mesh_lines_updated)",
         [&] {
             VContour box(true);
             box.add_point(VPoint2D(250, 200));
             box.add_point(VPoint2D(400, 200));
             box.add_point(VPoint2D(400, 400));
             box.add_point(VPoint2D(250, 400));
             region = warper.inq_warp_constraint_manager_interface()->add_constraint(box);
             ASSERT_GE(region, 0);
             EXPECT_TRUE(warper.inq_mesh_dirty());
         },
         1, 1, true},
        // The cached solve is dropped, the weights are not recomputed by the warper.
        {"a region's strength (constraints_updated)",
         [&] { warper.inq_warp_constraint_manager_interface()->set_constraint_strength(region, 0.1); }, 0, 0, true},
        {"constraints off", [&] { warper.set_null_warp_constraint_manager(true); }, 0, 1, true},
    };
    VPoint2DVec before = warper.inq_image_meshes().inq_mesh_points_final();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const unsigned int builds = warper.inq_no_mesh_builds(), pre = warper.inq_no_preprocessings();
        s.change();
        warper.apply_curve_transformation();
        EXPECT_FALSE(warper.inq_curves_mesh_dirty());
        EXPECT_EQ(warper.inq_no_mesh_builds(), builds + s.builds);
        EXPECT_EQ(warper.inq_no_preprocessings(), pre + s.preprocessings);
        const VPoint2DVec after = warper.inq_image_meshes().inq_mesh_points_final();
        bool moved = after.inq_no_points() != before.inq_no_points();
        for (unsigned int i = 0; !moved && i < after.inq_no_points(); ++i)
            moved = after[i].inq_dist(before[i]) > 1e-6;
        EXPECT_EQ(moved, s.moves);
        before = after;
    }
    EXPECT_TRUE(warper.inq_warp_constraint_manager_interface()->inq_use_null());
    EXPECT_EQ(warper.inq_transform()->inq_constraint_manager(),
              warper.inq_warp_constraint_manager_interface()->inq_warp_constraint_manager());
    EXPECT_GT(rest.inq_no_points(), 0u);
}

TEST(ImageWarperTest, InitialiseAndTheInterfaceSwap)
{
    const warptest::WarpDefaultsGuard defaults;
    auto project = drawn_project();
    ImageWarper warper(project.get());
    warper.initialise(false);
    const int regions = warper.inq_warp_constraint_manager_interface()->inq_no_constraints();
    EXPECT_GE(regions, 1) << "the face region";
    warper.apply_curve_transformation();
    // A second initialise(false) adds nothing and leaves the flags alone.
    warper.initialise(false);
    EXPECT_EQ(warper.inq_warp_constraint_manager_interface()->inq_no_constraints(), regions);
    EXPECT_FALSE(warper.inq_curves_mesh_dirty());

    auto* fresh = new ImageWarpConstraintManagerInterface(VRect::image_rect(kWidth, kHeight));
    warper.set_warp_constraint_manager(fresh);
    EXPECT_EQ(warper.inq_warp_constraint_manager_interface(), fresh);
    EXPECT_TRUE(warper.inq_curves_dirty());
    EXPECT_FALSE(warper.inq_mesh_dirty());
    EXPECT_EQ(fresh->inq_parameter_interface(), warper.inq_warp_parameter_interface().get());
    EXPECT_EQ(warper.inq_warp_parameter_interface()->inq_editing_interface(), fresh);
    EXPECT_EQ(warper.inq_transform()->inq_constraint_manager(), fresh->inq_warp_constraint_manager());
    warper.apply_curve_transformation();
    const unsigned int pre = warper.inq_no_preprocessings();
    // Both signals of the new interface reach the warper.
    fresh->mesh_line_segments_changed();
    EXPECT_TRUE(warper.inq_mesh_dirty());
    warper.apply_curve_transformation();
    EXPECT_EQ(warper.inq_no_preprocessings(), pre + 1);
    widen_arm(project.get(), 1, 1.5);
    warper.apply_curve_transformation();
    const VPoint2DVec free = warper.inq_image_meshes().inq_mesh_points_final();
    VContour box(true);
    for (const VPoint2D& p : {VPoint2D(20, 250), VPoint2D(200, 250), VPoint2D(200, 450), VPoint2D(20, 450)})
        box.add_point(p);
    ASSERT_GE(fresh->add_constraint(box), 0);
    warper.apply_curve_transformation();
    EXPECT_NE(warper.inq_image_meshes().inq_mesh_points_final().inq_no_points(), 0u);
    // The parameter interface works on the new set: a weight change reaches it.
    warper.inq_warp_parameter_interface()->set_mls_max_weight(7.5);
    EXPECT_EQ(fresh->inq_max_weight(), 7.5);
    // Null is refused.
    warper.set_warp_constraint_manager(nullptr);
    EXPECT_EQ(warper.inq_warp_constraint_manager_interface(), fresh);
    EXPECT_GT(free.inq_no_points(), 0u);
}

TEST(ImageWarperTest, BrushesMoveCurvesAndOffsetsAndOffsetsSurviveARebuild)
{
    const warptest::WarpDefaultsGuard defaults;
    auto project = drawn_project();
    const std::unique_ptr<ImageWarper> owned = ready_warper(project.get());
    ImageWarper& warper = *owned;
    const VRect rect = VRect::image_rect(kWidth, kHeight);
    // A drag across the left arm's outline.
    const VPoint2D centre(120, 330), from(100, 330);
    const VPoint2DVec curves_before = project->inq_warped_body_model(0)->inq_curve_set(0)->inq_bezier_curve_points();
    const MeshBrushWarpMove drag(60, centre, from, rect, 1.0);
    for (int i = 0; i < 5; ++i)
        warper.apply_brush_transform(&drag);
    // The drag moved the arm's curves too.
    const VPoint2DVec curves_after = project->inq_warped_body_model(0)->inq_curve_set(0)->inq_bezier_curve_points();
    ASSERT_EQ(curves_after.inq_no_points(), curves_before.inq_no_points());
    double moved = 0;
    for (unsigned int k = 0; k < curves_after.inq_no_points(); ++k)
        moved = std::max(moved, curves_after[k].inq_dist(curves_before[k]));
    EXPECT_GT(moved, 0.5);
    const VPoint2DVec offsets = warper.inq_image_meshes().inq_brush_offsets();
    const VPoint2DVec& vertices = warper.inq_image_meshes().inq_mesh_points_before();
    // The offsets are largest under the brush (the refitted curves move the
    // transform a little elsewhere).
    double largest = 0;
    unsigned int at = 0;
    for (unsigned int k = 0; k < offsets.inq_no_points(); ++k)
        if (offsets[k].inq_length() > largest) {
            largest = offsets[k].inq_length();
            at = k;
        }
    EXPECT_LT(vertices[at].inq_dist(centre), 60.0);
    EXPECT_GT(largest, 1.0);
    // The final points are the transformed points plus the offsets (no face here).
    const VPoint2DVec& final_points = warper.inq_image_meshes().inq_mesh_points_final();
    const VPoint2DVec& after = warper.inq_image_meshes().inq_mesh_points_after_curve_transform();
    for (unsigned int k = 0; k < final_points.inq_no_points(); ++k)
        EXPECT_NEAR(final_points[k].inq_dist(after[k] + offsets[k]), 0.0, 1e-9);

    // A rebuild keeps the offsets of the grid points kept by both masks
    // (other vertices take that of a near old vertex).
    const VPoint2DVec old_vertices = vertices;
    warper.set_mesh_dirty();
    warper.apply_curve_transformation();
    const VPoint2DVec& new_vertices = warper.inq_image_meshes().inq_mesh_points_before();
    const VPoint2DVec& new_offsets = warper.inq_image_meshes().inq_brush_offsets();
    ASSERT_EQ(new_offsets.inq_no_points(), new_vertices.inq_no_points());
    const VPoint2DVec grid = VPoint2DVec::grid_points_vector(rect, 40).inq_round();
    unsigned int matched = 0;
    for (unsigned int k = 0; k < old_vertices.inq_no_points(); ++k) {
        if (offsets[k].inq_length() < 0.5 || !is_vertex(grid, old_vertices[k]))
            continue;
        for (unsigned int j = 0; j < new_vertices.inq_no_points(); ++j)
            if (new_vertices[j] == old_vertices[k]) {
                EXPECT_NEAR(new_offsets[j].inq_dist(offsets[k]), 0.0, 1e-9);
                ++matched;
                break;
            }
    }
    EXPECT_GT(matched, 3u);

    // A revert over the same place pulls the offsets back.
    const MeshBrushRevert revert(60, centre, rect, 1.0);
    for (int i = 0; i < 40; ++i)
        warper.apply_brush_transform(&revert);
    double left = 0;
    for (unsigned int k = 0; k < warper.inq_image_meshes().inq_brush_offsets().inq_no_points(); ++k)
        left = std::max(left, warper.inq_image_meshes().inq_brush_offsets()[k].inq_length());
    EXPECT_LT(left, largest);
}

TEST(ImageWarperTest, RigidDragOfOnePixelOnlyRelaxes)
{
    const warptest::WarpDefaultsGuard defaults;
    auto project = drawn_project();
    const std::unique_ptr<ImageWarper> owned = ready_warper(project.get());
    ImageWarper& warper = *owned;
    const VRect rect = VRect::image_rect(kWidth, kHeight);
    const VPoint2DVec skeleton = project->inq_warped_body_model(0)->inq_skeleton()->inq_vertex_position_vector();
    // On the unwarped state the rigid step finds nothing to relax: a drag of
    // 1 px moves nothing, a longer one moves the joints under the brush.
    const MeshBrushWarpMoveRigid short_drag(80, VPoint2D(210, 300), VPoint2D(211, 300), rect, 1.0);
    warper.apply_brush_transform(&short_drag);
    EXPECT_EQ(project->inq_warped_body_model(0)->inq_skeleton()->inq_vertex_position_vector(), skeleton);
    double largest = 0;
    for (unsigned int k = 0; k < warper.inq_image_meshes().inq_brush_offsets().inq_no_points(); ++k)
        largest = std::max(largest, warper.inq_image_meshes().inq_brush_offsets()[k].inq_length());
    EXPECT_LT(largest, 1e-6);

    const MeshBrushWarpMoveRigid long_drag(80, VPoint2D(210, 300), VPoint2D(200, 300), rect, 1.0);
    warper.apply_brush_transform(&long_drag);
    const VPoint2DVec moved = project->inq_warped_body_model(0)->inq_skeleton()->inq_vertex_position_vector();
    bool any = false;
    for (unsigned int k = 0; k < moved.inq_no_points(); ++k)
        any = any || moved[k].inq_dist(skeleton[k]) > 0.1;
    EXPECT_TRUE(any);
}

TEST(ImageWarperTest, WithoutPictureOrTargetsEverythingWarnsAndNothingBreaks)
{
    const warptest::WarpDefaultsGuard defaults;
    BodyModelProject empty;
    ImageWarper warper(&empty);
    warper.initialise(false);
    warper.apply_curve_transformation();
    EXPECT_EQ(warper.inq_transform(), nullptr);
    EXPECT_TRUE(warper.inq_curves_mesh_dirty());
    EXPECT_EQ(warper.transform_and_warp_image(0.5).inq_no_elements(), 0u);
    EXPECT_EQ(warper.warp_image(VImage()).inq_no_elements(), 0u);
    warper.transform_and_warp_image(nullptr, nullptr, VRect::image_rect(10, 10), 1.0);
    EXPECT_FALSE(warper.inq_triangles_overlap());
    EXPECT_EQ(warper.inq_triangles_overlap_percent(), 0.0);
    const MeshBrushRevert revert(10, VPoint2D(5, 5), VRect::image_rect(10, 10), 1.0);
    warper.apply_brush_transform(&revert);
    warper.apply_brush_transform(nullptr);

    // With a picture: null maps are refused, the photograph's render stays.
    auto project = drawn_project();
    ImageWarper drawn(project.get());
    drawn.initialise(false);
    ZGeneralPixelMap view(16, 16, zpf_bgra8);
    drawn.transform_and_warp_image(nullptr, &view, VRect::image_rect(kWidth, kHeight), 1.0);
    drawn.warp_image(project->inq_image_data()->inq_p_original_mipmap(), nullptr, VRect::image_rect(kWidth, kHeight));
    EXPECT_FALSE(drawn.inq_curves_mesh_dirty());
    EXPECT_LE(max_difference(drawn.warp_image(project->inq_image_data()->inq_original_image()),
                             project->inq_image_data()->inq_original_image()),
              1);
}

namespace {

// How many of the border region's outline entries the last solve computed,
// and how many it has.
std::pair<size_t, size_t> border_outline_entries(const ImageWarper& warper)
{
    const auto border =
        warper.inq_warp_constraint_manager_interface()->inq_warp_constraint_manager()->inq_borders_constraint();
    if (!border)
        return {0, 0};
    size_t computed = 0;
    for (const auto& entry : border->inq_outline_transforms())
        computed += entry.first.inq_no_elements() == 4;
    return {computed, border->inq_outline_transforms().size()};
}

std::string constraint_bytes(const ImageWarpConstraintManagerInterface& constraints)
{
    ZData data;
    {
        ZWMemory sink(&data);
        constraints.write_to_stream(sink);
    }
    return std::string(reinterpret_cast<const char*>(data.inq_data()), static_cast<size_t>(data.inq_nbytes()));
}

// The set read as a project opener reads it: over the rounded grid of the
// picture's rectangle with the meshes' number of points on its smaller side.
bool read_constraint_bytes(ImageWarpConstraintManagerInterface* constraints, const std::string& bytes)
{
    ZData data(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    ZRMemory stream(data);
    const VPoint2DVec grid = VPoint2DVec::grid_points_vector(VRect::image_rect(kWidth, kHeight),
                                                             ImageMeshes::inq_no_mesh_points_smallest_side())
                                 .inq_round();
    return constraints->read_from_stream(stream, grid, ImageWarpConstraintManagerInterface::STREAM_ID_2103);
}

}  // namespace

// The border region is made over the mesh's vertices; a project opened
// again reads it over the rounded grid, whose whole pixels the frame
// vertices of the triangulated mesh miss by a few units of the last place.
// A warp blends the border's fits only through chain points that are
// vertices, up to the first that is none: the reopened warp used to stop
// after the first corner and moved the picture near the frame otherwise.
// A second warper over the same persons, reading the first one's set, now
// computes every outline entry and renders as the first within a level
// (the stored spacing and stickiness are float32).
TEST(ImageWarperTest, ABorderRegionReadWithAProjectWarpsAsTheOneItWasSavedFrom)
{
    const warptest::WarpDefaultsGuard defaults;
    auto project = drawn_project();
    auto saved = ready_warper(project.get());
    saved->inq_warp_parameter_interface()->set_border_constraint_on(true);
    widen_arm(project.get(), 1, 1.6, 25.0);
    const VImage before = saved->transform_and_warp_image(1.0);
    const std::pair<size_t, size_t> saved_entries = border_outline_entries(*saved);
    ASSERT_GT(saved_entries.second, 8u);
    EXPECT_EQ(saved_entries.first, saved_entries.second);

    ImageWarper reopened(project.get());
    ASSERT_TRUE(read_constraint_bytes(reopened.inq_warp_constraint_manager_interface(),
                                      constraint_bytes(*saved->inq_warp_constraint_manager_interface())));
    reopened.initialise(false);
    const VImage after = reopened.transform_and_warp_image(1.0);
    const std::pair<size_t, size_t> reopened_entries = border_outline_entries(reopened);
    EXPECT_EQ(reopened_entries.second, saved_entries.second);
    EXPECT_EQ(reopened_entries.first, reopened_entries.second);
    EXPECT_LE(max_difference(before, after), 1);
    const VPoint2DVec& a = saved->inq_image_meshes().inq_mesh_points_final();
    const VPoint2DVec& b = reopened.inq_image_meshes().inq_mesh_points_final();
    ASSERT_EQ(a.inq_no_points(), b.inq_no_points());
    double worst = 0.0;
    for (unsigned int i = 0; i < a.inq_no_points(); ++i)
        worst = std::max(worst, a[i].inq_dist(b[i]));
    EXPECT_LT(worst, 1e-3);
}

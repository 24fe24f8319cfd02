// The body curve's frame on its bone: joint vectors, the bone quad and its
// projective map (against OpenCV), the two conversions and their cache.
#include "BodySculpting/Curves/BodyCurve.h"

#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "tests/BodySculpting/Curves/BodyCurveTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using bodytest::chain_skeleton;
using bodytest::curve_params;
using bodytest::make_curve;

namespace {

void expect_point(const VPoint2D& p, double x, double y, double tol = 1e-9)
{
    EXPECT_TRUE(p.inq_is_set());
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

// The point at angle degrees (counter-clockwise in the x, y frame) and
// distance r from c.
VPoint2D polar(const VPoint2D& c, double degrees, double r)
{
    const double a = degrees * M_PI / 180.0;
    return VPoint2D(c.x + r * std::cos(a), c.y + r * std::sin(a));
}

// Where the lines p + s d and q + t e meet.
VPoint2D meet(const VPoint2D& p, const VPoint2D& d, const VPoint2D& q, const VPoint2D& e)
{
    const double den = d.x * e.y - d.y * e.x;
    const double s = ((q.x - p.x) * e.y - (q.y - p.y) * e.x) / den;
    return p + d * s;
}

// The projective map taking src[i] to dst[i]: the eight equations that
// cv::getPerspectiveTransform sets up, in doubles, solved by OpenCV's LU.
cv::Mat perspective_from_four(const std::vector<cv::Point2d>& src, const std::vector<cv::Point2d>& dst)
{
    cv::Mat a = cv::Mat::zeros(8, 8, CV_64F), b(8, 1, CV_64F), x;
    for (int i = 0; i < 4; ++i) {
        a.at<double>(i, 0) = a.at<double>(i + 4, 3) = src[i].x;
        a.at<double>(i, 1) = a.at<double>(i + 4, 4) = src[i].y;
        a.at<double>(i, 2) = a.at<double>(i + 4, 5) = 1;
        a.at<double>(i, 6) = -src[i].x * dst[i].x;
        a.at<double>(i, 7) = -src[i].y * dst[i].x;
        a.at<double>(i + 4, 6) = -src[i].x * dst[i].y;
        a.at<double>(i + 4, 7) = -src[i].y * dst[i].y;
        b.at<double>(i) = dst[i].x;
        b.at<double>(i + 4) = dst[i].y;
    }
    EXPECT_TRUE(cv::solve(a, b, x, cv::DECOMP_LU));
    cv::Mat h(3, 3, CV_64F);
    for (int i = 0; i < 8; ++i)
        h.at<double>(i / 3, i % 3) = x.at<double>(i);
    h.at<double>(2, 2) = 1;
    return h;
}

}  // namespace

TEST(BodyCurveFrame, WorkedExampleOnAHorizontalBone)
{
    Skeleton s = chain_skeleton({{0, 0}, {100, 0}});
    BodyCurve c(nullptr);
    make_curve(&c, s, curve_params("b0", 10, true), 30);
    expect_point(c.inq_vec_from_bone_at_joint(0), 0, -30);
    expect_point(c.inq_vec_from_bone_at_joint(1), 0, -30);
    const VQuad q = c.inq_bone_quad();
    expect_point(q.inq_corner1(), 0, 0);
    expect_point(q.inq_corner2(), 0, -30);
    expect_point(q.inq_corner3(), 100, 0);
    expect_point(q.inq_corner4(), 100, -30);
    expect_point(c.inq_image_coords(VPoint2D(5, 1)), 50, -30);
    expect_point(c.inq_bone_coords(VPoint2D(25, 15)), 2.5, -0.5);
    expect_point(c.inq_vec_from_bone(3.0), 0, -30);
    expect_point(c.inq_bone_posn_in_image(2.5), 25, 0);
    expect_point(c.inq_bone_posn_in_image(-4), 0, 0);

    // The right side runs along +y.
    BodyCurve r(nullptr);
    make_curve(&r, s, curve_params("b0", 10, false), 30);
    expect_point(r.inq_image_coords(VPoint2D(5, 1)), 50, 30);
    expect_point(r.inq_bone_coords(VPoint2D(25, 15)), 2.5, 0.5);
}

TEST(BodyCurveFrame, StartAndEndParametersAndClipping)
{
    Skeleton s = chain_skeleton({{0, 0}, {100, 0}});
    BodyCurve c(nullptr);
    make_curve(&c, s, curve_params("b0", 10, true, both_ends_perp, 0.1, 0.9), 30);
    expect_point(c.inq_image_coords(VPoint2D(0, 0)), 10, 0);
    expect_point(c.inq_image_coords(VPoint2D(10, 0)), 90, 0);
    expect_point(c.inq_bone_coords(VPoint2D(50, -30)), 5, 1);
    // U is clipped on the way to the image, not on the way back.
    const VPoint2D at0 = c.inq_image_coords(VPoint2D(0, 0.5));
    expect_point(c.inq_image_coords(VPoint2D(-2, 0.5)), at0.x, at0.y);
    const VPoint2D at10 = c.inq_image_coords(VPoint2D(10, 0.5));
    expect_point(c.inq_image_coords(VPoint2D(13, 0.5)), at10.x, at10.y);
    const VPoint2D before = c.inq_bone_coords(VPoint2D(-20, -15));
    EXPECT_LT(before.x, 0.0);
    EXPECT_NEAR(before.x, -3.75, 1e-9);
    EXPECT_NEAR(before.y, 0.5, 1e-9);
    EXPECT_GT(c.inq_bone_coords(VPoint2D(120, 0)).x, 10.0);
}

TEST(BodyCurveFrame, JoinedEndsAtStraightMitredAndSharpJoints)
{
    const double u = 30;
    const VPoint2D j(100, 0);
    // The second bone leaves the joint at the given image angle; the angle of
    // the curve's bone to it then follows from the shared joint.
    struct Row {
        double direction;  // of the second bone, degrees
        bool left;
        const char* kind;
    };
    const Row rows[] = {
        {0, true, "straight"},    {0, false, "straight"},  {30, true, "mitre"},    {-30, true, "mitre"},
        {-60, false, "mitre"},    {120, true, "sharp"},    {-150, true, "sharp"},  {-120, false, "sharp"},
        {150, false, "sharp"},
    };
    for (const Row& r : rows) {
        Skeleton s = chain_skeleton({{0, 0}, j, polar(j, r.direction, 80)});
        BodyCurve c(nullptr);
        make_curve(&c, s, curve_params("b0", 10, r.left, start_only_perp), u);
        const SkeletonEdge* own = s.inq_edge("b0");
        const SkeletonEdge* next = s.inq_edge("b1");
        const double theta = own->inq_angle(const_cast<SkeletonEdge*>(next), r.left) * 180.0 / M_PI;
        const VPoint2D v = c.inq_vec_from_bone_at_joint(1);
        const VPoint2D nb = own->inq_unit_normal(r.left), na = next->inq_unit_normal(r.left);
        SCOPED_TRACE(testing::Message() << r.direction << " " << r.left << " theta " << theta);
        if (std::string(r.kind) == "straight") {
            EXPECT_NEAR(theta, 180.0, 1e-9);
            expect_point(v, nb.x * u, nb.y * u);
        } else if (std::string(r.kind) == "mitre") {
            ASSERT_TRUE(theta >= 45.0 && theta <= 270.0);
            // The meeting point of the two lines at distance u from the bones.
            const VPoint2D m = meet(j + nb * u, VPoint2D(1, 0), j + na * u, next->inq_unit_vector_along_edge());
            expect_point(v, m.x - j.x, m.y - j.y);
        } else {
            ASSERT_TRUE(theta > 270.0 || theta < 45.0);
            EXPECT_NEAR(v.inq_length(), u * std::sqrt(2.0), 1e-9);
            // 45 degrees between the bone and the normal on the curve's side.
            EXPECT_NEAR(std::fabs(v.x), std::fabs(v.y), 1e-9);
            EXPECT_GT(v.inq_dot_product(nb), 0.0);
            // Beyond 270 it leans forward along the bone, below 45 back.
            EXPECT_EQ(v.x > 0, theta > 270.0);
        }
        // The quad's far corner at the end follows the joint vector.
        expect_point(c.inq_bone_quad().inq_corner4(), j.x + v.x, j.y + v.y);
    }
}

TEST(BodyCurveFrame, JoinedStartUsesTheBoneBeforeAndALoneEndIsPerpendicular)
{
    Skeleton s = chain_skeleton({{-80, -60}, {0, 0}, {100, 0}});
    BodyCurve c(nullptr);
    make_curve(&c, s, curve_params("b1", 10, true, neither_perp), 20);
    // At the start the previous bone b0 is joined (a mitre), at the end there
    // is no other bone: the plain normal.
    const VPoint2D start = c.inq_vec_from_bone_at_joint(0);
    const SkeletonEdge* b0 = s.inq_edge("b0");
    const VPoint2D m = meet(VPoint2D(0, -20), VPoint2D(1, 0), b0->inq_unit_normal(true) * 20.0,
                            b0->inq_unit_vector_along_edge());
    expect_point(start, m.x, m.y);
    expect_point(c.inq_vec_from_bone_at_joint(1), 0, -20);
    expect_point(c.inq_vec_from_bone_at_joint(7), 0, -20);
}

TEST(BodyCurveFrame, BoneQuadMapAndInverseAgreeWithOpenCV)
{
    std::mt19937 rng(1029);
    std::uniform_real_distribution<double> coord(-300, 300), unit(0, 1), dist(5, 60), param(-0.2, 1.2);
    const BodyCurveType types[] = {both_ends_perp, start_only_perp, end_only_perp, neither_perp};
    int checked = 0;
    for (int trial = 0; trial < 200; ++trial) {
        Skeleton s = chain_skeleton({{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)},
                                     {coord(rng), coord(rng)}});
        if (s.inq_edge("b1")->inq_length() < 20)
            continue;
        double a = param(rng), b = param(rng);
        if (std::fabs(a - b) < 0.2)
            continue;
        BodyCurve c(nullptr);
        make_curve(&c, s, curve_params("b1", 12, trial % 2 == 0, types[trial % 4], a, b), dist(rng));
        const VQuad q = c.inq_bone_quad();
        const std::vector<VPoint2D> k = q.inq_corners();
        const std::vector<cv::Point2d> src = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        std::vector<cv::Point2d> dst;
        for (const VPoint2D& p : k)
            dst.emplace_back(p.x, p.y);
        const cv::Mat h = perspective_from_four(src, dst);
        // getPerspectiveTransform itself takes 32-bit points only: on the
        // rounded corners it agrees to their precision.
        std::vector<cv::Point2f> srcf(src.begin(), src.end()), dstf(dst.begin(), dst.end());
        const cv::Mat hf = cv::getPerspectiveTransform(srcf, dstf, cv::DECOMP_LU);
        EXPECT_LT(cv::norm(hf - h) / cv::norm(h), 1e-4);
        std::vector<cv::Point2d> unit_points, image_points;
        for (int i = 0; i < 20; ++i)
            unit_points.emplace_back(unit(rng) * 1.4 - 0.2, unit(rng) * 1.4 - 0.2);
        cv::perspectiveTransform(unit_points, image_points, h);
        std::vector<cv::Point2d> back;
        cv::perspectiveTransform(image_points, back, h.inv(cv::DECOMP_LU));
        const VTransform2DProj& from = c.inq_transform_from_unit_square();
        const VTransform2DProj& to = c.inq_transform_to_unit_square();
        const double scale = 1.0 + q.inq_external_aligned_rect().width + q.inq_external_aligned_rect().height;
        for (int i = 0; i < 20; ++i) {
            const VPoint2D mine = from.apply(VPoint2D(unit_points[i].x, unit_points[i].y));
            EXPECT_NEAR(mine.x, image_points[i].x, 1e-9 * scale);
            EXPECT_NEAR(mine.y, image_points[i].y, 1e-9 * scale);
            const VPoint2D inv = to.apply(VPoint2D(image_points[i].x, image_points[i].y));
            EXPECT_NEAR(inv.x, back[i].x, 1e-9);
            EXPECT_NEAR(inv.y, back[i].y, 1e-9);
            // The conversions with the identity table: U = 12 x, V along the
            // quad's cross segment at x.
            const double x = back[i].x;
            std::vector<cv::Point2d> ends;
            cv::perspectiveTransform(std::vector<cv::Point2d>{{x, 0}, {x, 1}}, ends, h);
            const cv::Point2d cross = ends[1] - ends[0];
            const double v = (image_points[i] - ends[0]).dot(cross) / cross.dot(cross);
            const VPoint2D uv = c.inq_bone_coords(VPoint2D(image_points[i].x, image_points[i].y));
            EXPECT_NEAR(uv.x, 12 * x, 1e-8);
            EXPECT_NEAR(uv.y, v, 1e-8);
            if (x >= 0 && x <= 1) {
                const VPoint2D p = c.inq_image_coords(uv);
                EXPECT_NEAR(p.x, ends[0].x + cross.x * v, 1e-8 * scale);
                EXPECT_NEAR(p.y, ends[0].y + cross.y * v, 1e-8 * scale);
            }
        }
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

TEST(BodyCurveFrame, KnotsHaveTheirIndexAfterOffsetsFromTheSpline)
{
    // A tilted bone with joined ends (a projective quad) and knots spaced
    // unevenly along it.
    Skeleton s = chain_skeleton({{40, 10}, {120, 60}, {260, 90}, {300, 210}});
    BodyCurve c(nullptr);
    make_curve(&c, s, curve_params("b1", 15, false, neither_perp, -0.05, 1.1), 25);
    std::vector<double> v, along;
    for (int i = 0; i <= 15; ++i) {
        v.push_back(0.6 + 0.3 * std::sin(i * 0.7));
        along.push_back(15.0 * std::pow(i / 15.0, 1.4));
    }
    bodytest::put_spline_through(&c, v, along);
    c.update_offsets_from_spline();
    for (int i = 0; i <= 15; ++i) {
        const VPoint2D uv = c.inq_bone_coords(c.spline.inq_position(static_cast<unsigned int>(i)));
        EXPECT_NEAR(uv.x, i, 1e-9) << i;
        EXPECT_NEAR(uv.y, v[i], 1e-9) << i;
    }
    const VArray ys = c.inq_bone_y_array_from_spline();
    ASSERT_EQ(ys.inq_no_elements(), 16u);
    EXPECT_TRUE(ys.inq_is_column_vector());
    for (int i = 0; i <= 15; ++i)
        EXPECT_NEAR(ys.inq_data_ptr()[i], v[i], 1e-9);
    double mean = 0;
    for (double x : v)
        mean += x / 16.0;
    EXPECT_NEAR(c.inq_mean_bone_y(), mean, 1e-9);
    // And the image point of (i, V_i) is knot i again.
    for (int i = 0; i <= 15; ++i) {
        const VPoint2D k = c.spline.inq_position(static_cast<unsigned int>(i));
        const VPoint2D p = c.inq_image_coords(VPoint2D(i, v[i]));
        EXPECT_NEAR(p.x, k.x, 1e-8);
        EXPECT_NEAR(p.y, k.y, 1e-8);
    }
    EXPECT_NEAR(c.inq_bone_y(4.0), v[4], 1e-9);
}

TEST(BodyCurveFrame, MovingTheCurvesBoneIsSeenNeighboursOnlyAfterPrecalculation)
{
    Skeleton s = chain_skeleton({{0, 0}, {100, 0}, {100, -100}});
    BodyCurve c(nullptr);
    make_curve(&c, s, curve_params("b0", 10, true, start_only_perp), 30);
    const VPoint2D p(50, -20);
    const VPoint2D before = c.inq_bone_coords(p);
    // A joint of the curve's own bone: the next conversion sees it.
    s.set_vertex_position("j1", VPoint2D(120, 10));
    const VPoint2D moved = c.inq_bone_coords(p);
    EXPECT_GT(std::fabs(moved.x - before.x) + std::fabs(moved.y - before.y), 1e-3);
    BodyCurve fresh(nullptr);
    make_curve(&fresh, s, curve_params("b0", 10, true, start_only_perp), 30);
    expect_point(moved, fresh.inq_bone_coords(p).x, fresh.inq_bone_coords(p).y, 1e-12);
    // The const form keeps using what it has: after another move it still
    // answers for the joints it was computed for.
    s.set_vertex_position("j1", VPoint2D(100, 0));
    expect_point(c.inq_bone_coords_const_skel(p), moved.x, moved.y, 1e-12);
    expect_point(c.inq_bone_coords(p), before.x, before.y, 1e-12);

    // The far joint of the neighbouring bone moves the joined end, but the
    // cache, keyed on the curve's own joints, does not notice until asked.
    s.set_vertex_position("j2", VPoint2D(180, -60));
    expect_point(c.inq_bone_coords(p), before.x, before.y, 1e-12);
    c.precalculate_transforms();
    const VPoint2D after = c.inq_bone_coords(p);
    EXPECT_GT(std::fabs(after.x - before.x) + std::fabs(after.y - before.y), 1e-3);
    // A unit-distance setter refreshes too.
    const VPoint2D q = c.inq_image_coords(VPoint2D(9, 1));
    c.set_unit_distance_from_bone(45);
    EXPECT_NE(c.inq_image_coords(VPoint2D(9, 1)), q);
}

TEST(BodyCurveFrame, UnitDistanceFromTheBoneLength)
{
    Skeleton s = chain_skeleton({{0, 0}, {0, 200}});
    BodyCurveParams p = curve_params("b0", 10, true);
    p.mean_dist = 0.25;
    p.max_dist = 1.5;
    BodyCurve c(nullptr);
    c.initialise(s.inq_edge("b0"), p);
    c.set_unit_distance_from_bone_by_bone_length(s.inq_edge("b0")->inq_length());
    EXPECT_DOUBLE_EQ(c.inq_unit_distance_from_bone(), 50.0);
    EXPECT_DOUBLE_EQ(c.inq_mean_distance_param_in_pixels(), 50.0);
    EXPECT_DOUBLE_EQ(c.inq_max_distance_param_in_pixels(), 300.0);
    // Bone downwards: its left normal (y, -x) of (0, 1) is (1, 0).
    expect_point(c.inq_image_coords(VPoint2D(5, 1)), 50, 100);
}

TEST(BodyCurveFrame, FramesThatCannotBeBuiltWarnAndGiveUnsetPoints)
{
    visiontest::Messages m;
    BodyCurve none(nullptr);
    EXPECT_FALSE(none.inq_bone_coords(VPoint2D(1, 2)).inq_is_set());
    EXPECT_FALSE(none.inq_image_coords(VPoint2D(1, 2)).inq_is_set());
    EXPECT_FALSE(none.inq_bone_coords_const_skel(VPoint2D(1, 2)).inq_is_set());
    EXPECT_EQ(none.inq_mean_distance_param_in_pixels(), 0.0);
    EXPECT_GE(m.count(), 3u);

    Skeleton s = chain_skeleton({{0, 0}, {100, 0}});
    BodyCurve flat(nullptr);
    make_curve(&flat, s, curve_params("b0", 10, true), 0.0);
    const size_t before = m.count();
    const VPoint2D uv = flat.inq_bone_coords(VPoint2D(5, 5));
    EXPECT_FALSE(uv.inq_is_set());
    EXPECT_FALSE(std::isnan(uv.x) || std::isnan(uv.y));
    EXPECT_GT(m.count(), before);

    Skeleton point = chain_skeleton({{7, 7}, {7, 7}});
    BodyCurve zero(nullptr);
    make_curve(&zero, point, curve_params("b0", 10, true), 10.0);
    const VPoint2D q = zero.inq_image_coords(VPoint2D(3, 0.5));
    EXPECT_FALSE(q.inq_is_set());
    EXPECT_FALSE(std::isnan(q.x) || std::isnan(q.y));
}

TEST(BodyCurveFrame, ListFormsGiveThePointByPointResults)
{
    Skeleton s = chain_skeleton({{40, 10}, {120, 60}, {260, 90}, {300, 210}});
    BodyCurve c(nullptr);
    make_curve(&c, s, curve_params("b1", 15, true, neither_perp, -0.05, 1.1), 25);
    std::vector<double> v, along;
    for (int i = 0; i <= 15; ++i) {
        v.push_back(1.0 + 0.2 * std::cos(i));
        along.push_back(15.0 * std::pow(i / 15.0, 1.3));
    }
    bodytest::put_spline_through(&c, v, along);
    c.update_offsets_from_spline();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> x(0, 350), y(-50, 260), u(-2, 17), w(-1, 3);
    std::vector<VPoint2D> image, bone, out;
    for (int i = 0; i < 500; ++i) {
        image.emplace_back(x(rng), y(rng));
        bone.emplace_back(u(rng), w(rng));
    }
    c.inq_bone_coords(image, &out);
    ASSERT_EQ(out.size(), image.size());
    for (size_t i = 0; i < image.size(); ++i) {
        const VPoint2D one = c.inq_bone_coords(image[i]);
        EXPECT_EQ(out[i].x, one.x) << i;
        EXPECT_EQ(out[i].y, one.y) << i;
        EXPECT_EQ(out[i].inq_is_set(), one.inq_is_set());
    }
    c.inq_image_coords(bone, &out);
    ASSERT_EQ(out.size(), bone.size());
    for (size_t i = 0; i < bone.size(); ++i) {
        const VPoint2D one = c.inq_image_coords(bone[i]);
        EXPECT_EQ(out[i].x, one.x) << i;
        EXPECT_EQ(out[i].y, one.y) << i;
    }
    // The storage is reused and the list shrinks with its input.
    c.inq_bone_coords(std::vector<VPoint2D>(image.begin(), image.begin() + 3), &out);
    EXPECT_EQ(out.size(), 3u);
    c.inq_bone_coords(std::vector<VPoint2D>(), &out);
    EXPECT_TRUE(out.empty());
    // Without a frame every point comes back unset.
    BodyCurve none(nullptr);
    visiontest::Messages m;
    none.inq_bone_coords(image, &out);
    ASSERT_EQ(out.size(), image.size());
    for (const VPoint2D& p : out)
        EXPECT_FALSE(p.inq_is_set());
}

namespace {

// The conversions in their first, independent formulation, from the frame's
// two homographies as OpenCV matrices: x by cv::perspectiveTransform, V by
// projecting the image point onto the cross segment between the images of
// (x, 0) and (x, 1), and the table's pieces by a search of their own.
struct ReferenceFrame {
    cv::Mat to_unit, from_unit;
    std::vector<double> table;
    int n = 0;

    static cv::Mat matrix(const VTransform2DProj& t)
    {
        cv::Mat h(3, 3, CV_64F);
        const VArray m = t.inq_homography_matrix();
        for (int i = 0; i < 9; ++i)
            h.at<double>(i / 3, i % 3) = m.inq_data_ptr()[i];
        return h;
    }

    explicit ReferenceFrame(BodyCurve& c)
        : to_unit(matrix(c.inq_transform_to_unit_square())),
          from_unit(matrix(c.inq_transform_from_unit_square())),
          n(c.params.no_splines)
    {
        const VArray& p = c.transform.inq_positions();
        table.assign(p.inq_data_ptr(), p.inq_data_ptr() + p.inq_no_elements());
    }

    // The first entry from 1 on that is not below x, less one.
    int piece(double x) const
    {
        const auto first = std::lower_bound(table.begin() + 1, table.end() - 1, x);
        return static_cast<int>(first - table.begin()) - 1;
    }

    std::vector<cv::Point2d> ends(double x) const
    {
        std::vector<cv::Point2d> e;
        cv::perspectiveTransform(std::vector<cv::Point2d>{{x, 0}, {x, 1}}, e, from_unit);
        return e;
    }

    VPoint2D bone(const VPoint2D& p) const
    {
        std::vector<cv::Point2d> unit;
        cv::perspectiveTransform(std::vector<cv::Point2d>{{p.x, p.y}}, unit, to_unit);
        const double x = unit[0].x;
        const std::vector<cv::Point2d> e = ends(x);
        const cv::Point2d cross = e[1] - e[0];
        const double v = (cv::Point2d(p.x, p.y) - e[0]).dot(cross) / cross.dot(cross);
        const double s = x * n;
        const int lo = piece(s);
        return VPoint2D(lo + (s - table[lo]) / (table[lo + 1] - table[lo]), v);
    }

    VPoint2D image(const VPoint2D& uv) const
    {
        const double u = std::min(std::max(uv.x, 0.0), static_cast<double>(n));
        const int i = std::min(static_cast<int>(u), n - 1);
        const double s = (table[i] + (u - i) * (table[i + 1] - table[i])) / n;
        const std::vector<cv::Point2d> e = ends(s);
        return VPoint2D(e[0].x + (e[1].x - e[0].x) * uv.y, e[0].y + (e[1].y - e[0].y) * uv.y);
    }
};

double relative_gap(double a, double b)
{
    return std::fabs(a - b) / std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

}  // namespace

// Both conversions, in their point and list forms, against the independent
// formulation on projective frames (joined ends on bent chains) with uneven
// tables, over points inside the bone's quad and well beyond it; and the
// round trip image -> bone -> image for the points whose U the image
// conversion does not clip.
TEST(BodyCurveFrame, ConversionsAgreeWithTheProjectionFormulation)
{
    std::mt19937 rng(8403);
    std::uniform_real_distribution<double> coord(-200, 200), dist(10, 50), wobble(-0.35, 0.35);
    const BodyCurveType types[] = {both_ends_perp, start_only_perp, end_only_perp, neither_perp};
    int checked = 0, round_trips = 0;
    double worst = 0.0, worst_trip = 0.0;
    for (int trial = 0; trial < 60; ++trial) {
        Skeleton s = chain_skeleton({{coord(rng), coord(rng)}, {coord(rng), coord(rng)}, {coord(rng), coord(rng)},
                                     {coord(rng), coord(rng)}});
        if (s.inq_edge("b1")->inq_length() < 40)
            continue;
        const int n = 4 + trial % 13;
        BodyCurve c(nullptr);
        make_curve(&c, s, curve_params("b1", n, trial % 2 == 0, types[trial % 4], -0.1, 1.1), dist(rng));
        if (!c.inq_image_coords(VPoint2D(0, 0)).inq_is_set())
            continue;
        VArray offsets(static_cast<unsigned int>(n) + 1, 1);
        for (int i = 1; i < n; ++i)
            offsets.inq_data_ptr()[i] = wobble(rng);
        c.transform.set_offsets(offsets);
        const ReferenceFrame ref(c);
        std::uniform_real_distribution<double> u(-1.0, n + 1.0), v(-0.8, 2.5);
        std::vector<VPoint2D> image, bone;
        for (int i = 0; i < 41; ++i)
            image.push_back(ref.image(VPoint2D(u(rng), v(rng))));
        for (int i = 0; i < 41; ++i)
            bone.emplace_back(u(rng), v(rng));
        std::vector<VPoint2D> list_bone, list_image;
        c.inq_bone_coords(image, &list_bone);
        c.inq_image_coords(bone, &list_image);
        for (size_t i = 0; i < image.size(); ++i) {
            const VPoint2D want = ref.bone(image[i]);
            const VPoint2D got = c.inq_bone_coords(image[i]);
            ASSERT_TRUE(got.inq_is_set());
            worst = std::max({worst, relative_gap(got.x, want.x), relative_gap(got.y, want.y)});
            EXPECT_EQ(list_bone[i].x, got.x);
            EXPECT_EQ(list_bone[i].y, got.y);
            const VPoint2D want_image = ref.image(bone[i]);
            const VPoint2D got_image = c.inq_image_coords(bone[i]);
            ASSERT_TRUE(got_image.inq_is_set());
            worst = std::max({worst, relative_gap(got_image.x, want_image.x), relative_gap(got_image.y, want_image.y)});
            EXPECT_EQ(list_image[i].x, got_image.x);
            EXPECT_EQ(list_image[i].y, got_image.y);
            if (got.x >= 0 && got.x <= n) {
                const VPoint2D back = c.inq_image_coords(got);
                worst_trip = std::max({worst_trip, std::fabs(back.x - image[i].x), std::fabs(back.y - image[i].y)});
                ++round_trips;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
    EXPECT_GT(round_trips, 500);
    EXPECT_LT(worst, 1e-9);
    EXPECT_LT(worst_trip, 1e-9);
}

namespace {

// The list results are the point-by-point results, bit for bit, set flags
// included.
void expect_lists_match_points(BodyCurve& c, const std::vector<VPoint2D>& image, const std::vector<VPoint2D>& bone,
                               int* unset_count)
{
    // One conversion's list form beside its point form over the same points.
    const auto compare = [&](const char* kind, const std::vector<VPoint2D>& points,
                             void (BodyCurve::*list)(const std::vector<VPoint2D>&, std::vector<VPoint2D>*),
                             VPoint2D (BodyCurve::*point)(const VPoint2D&)) {
        std::vector<VPoint2D> out;
        (c.*list)(points, &out);
        ASSERT_EQ(out.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            const VPoint2D one = (c.*point)(points[i]);
            SCOPED_TRACE(testing::Message() << kind << " point " << i << " (" << points[i].x << ", " << points[i].y
                                            << ")");
            EXPECT_EQ(std::memcmp(&out[i].x, &one.x, sizeof(double)), 0) << out[i].x << " " << one.x;
            EXPECT_EQ(std::memcmp(&out[i].y, &one.y, sizeof(double)), 0) << out[i].y << " " << one.y;
            EXPECT_EQ(out[i].inq_is_set(), one.inq_is_set());
            *unset_count += one.inq_is_set() ? 0 : 1;
        }
    };
    compare("image", image, &BodyCurve::inq_bone_coords, &BodyCurve::inq_bone_coords);
    compare("bone", bone, &BodyCurve::inq_image_coords, &BodyCurve::inq_image_coords);
}

}  // namespace

// The list forms take several routes through the knot table's grid and the
// frame: cells holding several entries (searched), pieces of length zero,
// points beyond both ends, points the frame cannot place (on its line at
// infinity, NaN and infinite coordinates) and list lengths that leave a
// remainder after the groups of four. Every route gives the point form's bits.
TEST(BodyCurveFrame, ListFormsMatchThePointFormsOnEveryRoute)
{
    Skeleton s = chain_skeleton({{30, 20}, {140, 70}, {250, 130}, {290, 260}});
    BodyCurve c(nullptr);
    make_curve(&c, s, curve_params("b1", 12, false, neither_perp, -0.1, 1.1), 30);
    // Entries 4, 5, 6 within 2e-9 of each other and 8, 9 equal: both end up
    // in cells of several entries.
    c.transform.set(VArray(std::vector<double>{0, 1, 2, 3, 4, 4 + 1e-9, 4 + 2e-9, 7, 8, 8, 10, 11, 12}));
    std::mt19937 rng(8422);
    std::uniform_real_distribution<double> v(-0.6, 2.2), near(-0.1, 0.1), u(-1.5, 13.5);
    std::vector<VPoint2D> bone;
    for (double centre : {0.0, 4.0, 6.0, 8.5, 9.0, 12.0})
        for (int i = 0; i < 25; ++i)
            bone.emplace_back(centre + near(rng), v(rng));
    for (int i = 0; i < 60; ++i)
        bone.emplace_back(u(rng), v(rng));
    std::vector<VPoint2D> image;
    for (const VPoint2D& b : bone)
        image.push_back(c.inq_image_coords(VPoint2D(b.x, b.y)));
    // Points beyond the table's ends and far outside the quad.
    for (int i = 0; i < 20; ++i)
        image.emplace_back(-400 + 60 * i, 500 - 45 * i);
    // On the frame's line at infinity, W = 0 for the inverse map g.
    const VArray g = c.inq_transform_to_unit_square().inq_homography_matrix();
    const double* gd = g.inq_data_ptr();
    ASSERT_NE(gd[7], 0.0);
    for (double x : {-300.0, 0.0, 150.0, 900.0})
        image.emplace_back(x, -(gd[6] * x + gd[8]) / gd[7]);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const VPoint2D& p : {VPoint2D(nan, 10), VPoint2D(10, nan), VPoint2D(inf, 10), VPoint2D(-inf, -inf)}) {
        image.push_back(p);
        bone.push_back(p);
    }
    int unset = 0;
    for (size_t length : {image.size(), image.size() - 1, image.size() - 2, image.size() - 3, size_t(3), size_t(1)}) {
        SCOPED_TRACE(testing::Message() << "lists of " << length);
        const std::vector<VPoint2D> a(image.end() - static_cast<long>(length), image.end());
        const std::vector<VPoint2D> b(bone.end() - static_cast<long>(std::min(length, bone.size())), bone.end());
        expect_lists_match_points(c, a, b, &unset);
    }
    EXPECT_GT(unset, 6);
    // The searched cells find the point's piece: the forward map takes U
    // back to n x (the inverse itself is ill-conditioned on the short
    // pieces, by their 1e9 slope).
    for (size_t i = 0; i < 150; ++i) {
        const VPoint2D uv = c.inq_bone_coords(image[i]);
        ASSERT_TRUE(uv.inq_is_set());
        const VArray unit = c.inq_transform_to_unit_square().inq_homography_matrix();
        const double* h = unit.inq_data_ptr();
        const double w = h[6] * image[i].x + h[7] * image[i].y + h[8];
        const double s12 = 12 * (h[0] * image[i].x + h[1] * image[i].y + h[2]) / w;
        EXPECT_NEAR(c.transform.apply_function(uv.x), s12, 1e-9 * (1 + std::fabs(s12))) << i;
    }
}

// A change of the number of splines reaches the conversions at once, as the
// joints' positions do, without a refresh call; the list forms follow too.
TEST(BodyCurveFrame, ANewSplineCountReachesTheConversionsAtOnce)
{
    Skeleton s = chain_skeleton({{0, 0}, {80, 40}, {200, 60}});
    BodyCurve c(nullptr);
    make_curve(&c, s, curve_params("b1", 10, true, start_only_perp), 25);
    const VPoint2D p(150, 20);
    const VPoint2D before = c.inq_bone_coords(p);
    ASSERT_TRUE(before.inq_is_set());
    c.params.no_splines = 20;
    c.transform.reset(21);
    const VPoint2D after = c.inq_bone_coords(p);
    EXPECT_NEAR(after.x, 2 * before.x, 1e-12 * (1 + std::fabs(after.x)));
    EXPECT_NEAR(after.y, before.y, 1e-12);
    const VPoint2D back = c.inq_image_coords(after);
    EXPECT_NEAR(back.x, p.x, 1e-9);
    EXPECT_NEAR(back.y, p.y, 1e-9);
    std::vector<VPoint2D> out;
    c.inq_bone_coords(std::vector<VPoint2D>(5, p), &out);
    for (const VPoint2D& q : out)
        EXPECT_EQ(q.x, after.x);
    c.inq_image_coords(std::vector<VPoint2D>(6, after), &out);
    for (const VPoint2D& q : out)
        EXPECT_EQ(q.x, back.x);
}

// The bulge-buster preview's warp (press and hold): the identity at t = 0,
// the outline points moving by their new proportions, the warped map
// against cv::remap through the same mesh's per-triangle affine maps, the
// thinned lattice and the proportion arithmetic against numpy, and bulges
// the preview cannot show or must warp without a non-finite vertex.
#include "tests/Source/Canvas/BulgePreviewTestSupport.h"

#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "Source/Canvas/VQCubicSplineCurveDraw.h"
#include "Source/Canvas/VQImageRegionDraw.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZQImageFuncs.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTimeLine>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

using bulgepreviewtest::PreviewFixture;
using HLXVisionLib::VArray;
using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {

// The preview pressed on the longest contour's bulge at scale 1.
bool pressed_on_bulge(PreviewFixture& f)
{
    // Each step needs the one before it: show_bulge() needs a preview, and a press can only start
    // a warp on a bulge that is shown. A false result lets callers stop in ASSERT_TRUE before they
    // dereference f.preview.
    if (!f.preview)
        return false;
    if (!f.show_bulge())
        return false;
    f.press();
    // The press returns no result, so whether it took is read from the warping flag.
    return f.preview->warping;
}

// The channels come out in the order red, green, blue. The comparisons here treat the three alike,
// so what matters is that both images pass through this function.
cv::Mat bgr_of(const QImage& image)
{
    QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // The matrix borrows the QImage's buffer. The stride must be passed because QImage pads rows
    // to a multiple of 4 bytes: 101 pixels take 303 bytes but are stored in 304.
    cv::Mat m(rgb.height(), rgb.width(), CV_8UC3, rgb.bits(), rgb.bytesPerLine());
    // The clone owns its pixels. Without it the matrix would point into rgb, which is destroyed on
    // return.
    return m.clone();
}

// Mean absolute difference over pixels and channels: images that differ by 3 in one channel
// everywhere, and not in the others, give 1.0. Both must have the same size and type, or absdiff
// throws.
double mean_difference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat d;
    cv::absdiff(a, b, d);
    const cv::Scalar s = cv::mean(d);
    return (s[0] + s[1] + s[2]) / 3.0;
}

double max_difference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat d;
    cv::absdiff(a, b, d);
    double m = 0;
    // minMaxLoc takes single-channel input when no mask is used for positions, so reshape(1) views
    // the three channels as one matrix three times as wide, without copying.
    cv::minMaxLoc(d.reshape(1), nullptr, &m);
    return m;
}

// Lines of a Python script run with the numpy interpreter; empty without one.
std::vector<std::string> python_lines(const std::string& script, const std::string& input)
{
    const QString python = visiontest::python_with_numpy();
    // An empty result tells callers that there is no interpreter; they hand that to
    // KYTEST_REQUIRE.
    if (python.isEmpty())
        return {};
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", QString::fromStdString(script)}, QByteArray::fromStdString(input));
    std::vector<std::string> lines;
    // A script that fails also gives no lines, so the failure is recorded here with its error
    // output. Otherwise it would look the same as a missing interpreter.
    if (r.code != 0) {
        ADD_FAILURE() << r.err;
        return lines;
    }
    std::istringstream in(r.out);
    // The newline that ends the output adds no empty last line, so callers can check exact line
    // counts.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Splits at white space. std::stod throws on a word that does not start with a number, so only
// numeric lines may be passed.
std::vector<double> numbers(const std::string& line)
{
    std::istringstream in(line);
    std::vector<double> v;
    for (std::string w; in >> w;)
        v.push_back(std::stod(w));
    return v;
}

std::vector<double> values_of(const VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

std::string joined(const std::vector<double>& v)
{
    std::ostringstream out;
    // 17 significant digits bring a double back exactly. The thinning script compares coordinates
    // with 0 and n by equality, so rounding here could turn a border point into an inner one.
    out.precision(17);
    for (double x : v)
        out << x << ' ';
    return out.str();
}

}  // namespace

// Checks what a press leaves behind before any tick. The control points have a fixed layout that
// later tests index by: k outline points, k target points, then 4 corners.
TEST(KYBodyDrawBulgeBusterPreviewWarpTest, PressBuildsTheMeshTransformAndBorder)
{
    PreviewFixture f;
    ASSERT_TRUE(pressed_on_bulge(f));
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    // The magnified map is square, so its width serves for both directions in these tests.
    const int n = p.zoomed_pixmap->inq_width();
    ASSERT_NE(p.warped_pixmap, nullptr);
    EXPECT_EQ(p.warped_pixmap->inq_width(), n);
    EXPECT_EQ(p.warped_pixmap->inq_pixelformat(), p.zoomed_pixmap->inq_pixelformat());
    auto borders = p.constraints->inq_borders_constraint();
    ASSERT_NE(borders, nullptr);
    EXPECT_EQ(borders->inq_control_spacing(), 1000.0);
    EXPECT_EQ(borders->inq_stickiness_factor(), 1e-20);
    EXPECT_EQ(p.warp_transform->inq_constraint_manager(), p.constraints);

    // Control points: the present outline, the target, the four corners;
    // input and output alike until the first tick.
    const VContour cur = p.to_pixmap_coordinates(p.current_contour);
    const VContour tgt = p.to_pixmap_coordinates(p.target_contour);
    const VPoint2DVec* in = p.warp_transform->inq_input_control_points();
    const VPoint2DVec* out = p.warp_transform->inq_output_control_points();
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    const unsigned int k = cur.inq_no_points();
    // This has to be an ASSERT, because the loops below index up to 2k + 3.
    ASSERT_EQ(in->inq_no_points(), 2 * k + 4);
    for (unsigned int i = 0; i < k; ++i) {
        EXPECT_EQ((*in)[i].x, cur.inq_point(i).x);
        EXPECT_EQ((*in)[k + i].y, tgt.inq_point(i).y);
    }
    const std::vector<VPoint2D> corners = VRect(VPoint2D(0, 0), VPoint2D(n, n)).inq_corners();
    for (unsigned int c = 0; c < 4; ++c) {
        EXPECT_EQ((*in)[2 * k + c].x, corners[c].x);
        EXPECT_EQ((*in)[2 * k + c].y, corners[c].y);
    }
    for (unsigned int i = 0; i < in->inq_no_points(); ++i)
        EXPECT_EQ((*out)[i].x, (*in)[i].x);

    // The present outline maps to where the blue curve is drawn: the curve
    // on the canvas at c - (H, H) + q / s.
    const double side = 2.4 * f.radius, s = n / (2 * side);
    // The canvas position of the map's top left corner. Dividing a pixmap point by s and adding
    // the corner undoes to_pixmap_coordinates: with radius 10, side is 24, a map of 480 pixels
    // gives s = 10, and pixmap point (240, 240) returns to corner + (24, 24), the middle.
    const VPoint2D corner(p.region_draw->position.x(), p.region_draw->position.y());
    for (unsigned int i = 0; i < k; ++i) {
        const VPoint2D back = corner + cur.inq_point(i) * (1 / s);
        EXPECT_NEAR(back.x, p.current_contour.inq_point(i).x, 1e-9);
        EXPECT_NEAR(back.y, p.current_contour.inq_point(i).y, 1e-9);
    }

    // The offset outline lies 2 zoom_level pixels beyond the present one,
    // away from the target (on it where the two coincide).
    ASSERT_EQ(p.offset_contour.inq_no_points(), k);
    for (unsigned int i = 0; i < k; ++i) {
        // d points from the target to the present outline and o from there to the offset outline,
        // so a positive dot product puts the offset on the side away from the target.
        const VPoint2D d = cur.inq_point(i) - tgt.inq_point(i);
        const VPoint2D o = p.offset_contour.inq_point(i) - cur.inq_point(i);
        // Coinciding points give no direction to move in, so the offset must be zero; the two
        // checks below would fail for such a point.
        if (d.inq_length() == 0) {
            EXPECT_EQ(o.inq_length(), 0.0);
            continue;
        }
        EXPECT_NEAR(o.inq_length(), 4.0, 1e-9);
        EXPECT_GT(o.x * d.x + o.y * d.y, 0.0);
    }
}

TEST(KYBodyDrawBulgeBusterPreviewWarpTest, IdentityAtTheStart)
{
    PreviewFixture f;
    ASSERT_TRUE(pressed_on_bulge(f));
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    // Taken before the update, which replaces the contents of the same zoomed_image. bgr_of copies
    // the pixels, so the later redraw cannot change this matrix.
    const cv::Mat magnified = bgr_of(*p.zoomed_image);
    p.update_warped_preview(0.0);
    EXPECT_DOUBLE_EQ(p.warp_amount, 0.0);
    const cv::Mat warped = bgr_of(*p.zoomed_image);
    ASSERT_EQ(warped.size(), magnified.size());
    // One grey level is allowed for rounding when the picture is resampled through the mesh.
    EXPECT_LE(max_difference(warped, magnified), 1.0);
    // The redrawn image must carry the same device pixel ratio as before, or Qt would show it at
    // another size.
    EXPECT_DOUBLE_EQ(p.zoomed_image->devicePixelRatio(), p.inq_zoomed_image_ratio());
}

// Kept outline points move by min(1, m t) of the way to their targets: a
// point of new proportion 0 stays, one of 2.0 arrives at t = 0.5, one of
// 0.5 is a quarter of the way there; the mesh vertices on those points go
// with them.
TEST(KYBodyDrawBulgeBusterPreviewWarpTest, OutlinePointsMoveByTheirProportions)
{
    PreviewFixture f;
    ASSERT_TRUE(pressed_on_bulge(f));
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    const VContour cur = p.to_pixmap_coordinates(p.current_contour);
    const VContour tgt = p.to_pixmap_coordinates(p.target_contour);
    const unsigned int k = cur.inq_no_points();
    const double pattern[] = {0.0, 2.0, 0.5};
    std::vector<double> expected_w;
    // new_proportions has an entry for each point of the full outline, while cur and tgt hold only
    // the kept ones. The counter kept therefore advances only on kept points: flags 1, 0, 1, 1
    // give them 0.0, 2.0 and 0.5, and the second entry is left alone.
    for (unsigned int i = 0, kept = 0; i < p.new_proportions->inq_no_elements(); ++i)
        if (p.kept_points->inq_data_ptr()[i] != 0.0) {
            const double m = pattern[kept++ % 3];
            p.new_proportions->inq_data_ptr()[i] = m;
            // At t = 0.5 the three proportions give the weights 0, min(1, 1.0) = 1 and 0.25.
            expected_w.push_back(std::min(1.0, m * 0.5));
        }
    ASSERT_EQ(expected_w.size(), k);
    // The pattern is written after the press, so it is not normalised and the update has to work
    // with it as it stands.
    p.update_warped_preview(0.5);
    const VPoint2DVec* out = p.warp_transform->inq_output_control_points();
    ASSERT_EQ(out->inq_no_points(), 2 * k + 4);
    const VPoint2DVec& mesh_in = p.mesh->inq_point_vec();
    const VPoint2DVec& mesh_out = p.warp_transform->inq_output_mesh_points();
    int vertices_checked = 0;
    for (unsigned int i = 0; i < k; ++i) {
        // A straight blend from present to target: with weight 0.25, a point at x = 100 whose
        // target is at 108 is expected at 102.
        const VPoint2D want = tgt.inq_point(i) * expected_w[i] + cur.inq_point(i) * (1 - expected_w[i]);
        EXPECT_NEAR((*out)[i].x, want.x, 1e-9) << i;
        EXPECT_NEAR((*out)[i].y, want.y, 1e-9) << i;
        // Target points are control points too, but they hold their place while the outline moves
        // towards them.
        EXPECT_EQ((*out)[k + i].x, tgt.inq_point(i).x);
        // The vertex at the outline point, if the triangulation kept it
        // there, and the point is clear of the target outline's points.
        if (tgt.inq_point(i).inq_dist(cur.inq_point(i)) < 0.5)
            continue;
        // Vertices are found by position, since the mesh need not number them in the order of the
        // control points. The output vertex has the same index as the input vertex.
        for (unsigned int v = 0; v < mesh_in.inq_no_points(); ++v)
            if (mesh_in[v].inq_dist(cur.inq_point(i)) < 1e-6) {
                EXPECT_NEAR(mesh_out[v].x, want.x, 0.5) << "vertex of outline point " << i;
                EXPECT_NEAR(mesh_out[v].y, want.y, 0.5) << "vertex of outline point " << i;
                ++vertices_checked;
                break;
            }
    }
    // Without this the test would pass even if no vertex were found at an outline point.
    EXPECT_GT(vertices_checked, 0);
    // The corners stay.
    for (unsigned int c = 0; c < 4; ++c)
        EXPECT_EQ((*out)[2 * k + c].x, (*p.warp_transform->inq_input_control_points())[2 * k + c].x);
}

// The warped map against cv::remap of the magnified map through the dense
// inverse of the same piecewise-affine warp: each output triangle's pixels
// (pixel centres) carried onto its input triangle by OpenCV's affine map of
// the three vertex pairs.
TEST(KYBodyDrawBulgeBusterPreviewWarpTest, WarpMatchesRemapThroughTheMesh)
{
    PreviewFixture f;
    ASSERT_TRUE(pressed_on_bulge(f));
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    const cv::Mat magnified = bgr_of(*p.zoomed_image);
    // The full amount, so that the triangles are deformed as far as this warp takes them.
    p.update_warped_preview(1.0);
    const cv::Mat warped = bgr_of(*p.zoomed_image);
    const int n = warped.cols;

    const VPoint2DVec& source = p.mesh->inq_point_vec();
    // Vertex v of the mesh moves to entry v here, so one index triple describes a triangle both
    // before and after the warp.
    const VPoint2DVec& moved = p.warp_transform->inq_output_mesh_points();
    ASSERT_EQ(source.inq_no_points(), moved.inq_no_points());
    double largest_move = 0;
    for (unsigned int v = 0; v < source.inq_no_points(); ++v)
        largest_move = std::max(largest_move, source[v].inq_dist(moved[v]));
    // An unmoved mesh would make the remap comparison below prove nothing.
    EXPECT_GT(largest_move, 2.0) << "the outline should have moved";

    // Pixels that no triangle covers keep the map value -1, for which BORDER_REPLICATE reads the
    // edge pixel. In owner, -1 means that no triangle was drawn there.
    cv::Mat map_x(n, n, CV_32F, cv::Scalar(-1)), map_y(n, n, CV_32F, cv::Scalar(-1));
    cv::Mat owner(n, n, CV_32S, cv::Scalar(-1));
    const unsigned int triangles = p.mesh->inq_no_triangles();
    std::vector<cv::Mat> affine(triangles);
    for (unsigned int t = 0; t < triangles; ++t) {
        const HLXVisionLib::VMeshTriangle& tri = p.mesh->inq_mesh_triangle(t);
        const int idx[3] = {tri.i0, tri.i1, tri.i2};
        cv::Point2f from[3], to[3];
        cv::Point poly[3];
        for (int c = 0; c < 3; ++c) {
            // from holds the moved triangle and to the source one, which is the inverse of the
            // warp: remap asks for each output pixel where to read in the input.
            from[c] = cv::Point2f(float(moved[idx[c]].x), float(moved[idx[c]].y));
            to[c] = cv::Point2f(float(source[idx[c]].x), float(source[idx[c]].y));
            // Fixed point with 8 fractional bits, matching the shift passed to fillConvexPoly: 1.5
            // becomes 384. Whole pixels would displace the triangle edges.
            poly[c] = cv::Point(int(std::lround(moved[idx[c]].x * 256)), int(std::lround(moved[idx[c]].y * 256)));
        }
        // Twice the signed area of the moved triangle. A collapsed triangle has no inverse affine
        // map, so it is neither filled nor given a matrix.
        const double area = (from[1].x - from[0].x) * (from[2].y - from[0].y) -
                            (from[2].x - from[0].x) * (from[1].y - from[0].y);
        if (std::abs(area) < 1e-6)
            continue;
        affine[t] = cv::getAffineTransform(from, to);
        // Pixel (x, y) is the square [x, x + 1) x [y, y + 1): shift by half a
        // pixel so that the fill tests pixel centres.
        for (cv::Point& q : poly)
            q -= cv::Point(128, 128);
        // 128 of the 256 units are half a pixel, so a vertex at 10.5, the centre of pixel 10,
        // lands on 10. Neighbouring triangles both fill their shared edge and the later one wins,
        // which matters little because their affine maps agree along that edge.
        cv::fillConvexPoly(owner, poly, 3, cv::Scalar(int(t)), cv::LINE_8, 8);
    }
    int covered = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int t = owner.at<int>(y, x);
            if (t < 0 || affine[t].empty())
                continue;
            const cv::Mat& a = affine[t];
            // The affine maps work in coordinates where pixel x has its centre at x + 0.5, while
            // remap puts centres on whole numbers. Hence half a pixel is added before and taken
            // off after: under the identity, x = 7 becomes 7.5 and then 7 again.
            const double cx = x + 0.5, cy = y + 0.5;
            map_x.at<float>(y, x) = float(a.at<double>(0, 0) * cx + a.at<double>(0, 1) * cy + a.at<double>(0, 2) - 0.5);
            map_y.at<float>(y, x) = float(a.at<double>(1, 0) * cx + a.at<double>(1, 1) * cy + a.at<double>(1, 2) - 0.5);
            ++covered;
        }
    // At least nine tenths of the map must come from triangles, or the reference would consist
    // largely of replicated edge pixels.
    EXPECT_GT(covered, n * n * 9 / 10);
    cv::Mat reference;
    cv::remap(magnified, reference, map_x, map_y, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    // Inside the frame: the map without its outermost two pixels.
    const cv::Rect inner(2, 2, n - 4, n - 4);
    // The mean is compared, not the maximum, since two rasterisers may give single pixels along
    // triangle edges to different triangles.
    EXPECT_LE(mean_difference(warped(inner), reference(inner)), 1.0);
    // Shows that the agreement above was not reached by leaving the picture as it was.
    EXPECT_GT(mean_difference(warped(inner), magnified(inner)), 0.05) << "the warp should change the picture";
}

// Lattice points close to the middle part of a segment go (closer than half
// its length); corners, border points and segment ends stay.
TEST(KYBodyDrawBulgeBusterPreviewWarpTest, GridThinnedNearSegmentMiddles)
{
    PreviewFixture f;
    ASSERT_TRUE(pressed_on_bulge(f));
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    // s is the lattice spacing, so the points below read as multiples of it.
    const double n = p.zoomed_pixmap->inq_width(), s = n / 10;
    auto has = [](const VPoint2DVec& v, const VPoint2D& q) {
        for (unsigned int i = 0; i < v.inq_no_points(); ++i)
            if (v[i].inq_dist(q) < 1e-9)
                return true;
        return false;
    };
    const VPoint2DVec all = VPoint2DVec::grid_points_vector(VRect(VPoint2D(0, 0), VPoint2D(n, n)), 10);
    HLXVisionLib::VLineSegment2DVec middle;
    // Length 4s, so half the length is 2s. The rule is the one the numpy test spells out, 1 / d2 >
    // 1 / a2 + 1 / b2, which holds inside the circle that has the segment as its diameter. In
    // units of s, (4, 4) gives 1 > 1/5 + 1/5 and goes, while (4, 6) gives 1/9 against 1/13 + 1/13
    // and stays.
    middle.add(HLXVisionLib::VLineSegment2D(VPoint2D(2 * s, 3 * s), VPoint2D(6 * s, 3 * s)));
    const VPoint2DVec kept = p.create_grid_points_for_warp(middle);
    // The corners must remain the first four entries, not merely be present somewhere.
    for (unsigned int c = 0; c < 4; ++c)
        EXPECT_EQ(kept[c].x, all[c].x);
    EXPECT_FALSE(has(kept, VPoint2D(4 * s, 3 * s))) << "halfway along";
    EXPECT_FALSE(has(kept, VPoint2D(3 * s, 3 * s)));
    EXPECT_FALSE(has(kept, VPoint2D(4 * s, 4 * s))) << "a spacing off the middle";
    EXPECT_TRUE(has(kept, VPoint2D(4 * s, 6 * s))) << "farther than half the length";
    // At an end both sides of the rule are infinite, so it does not hold and the point stays.
    // Beyond an end the nearest point is the end itself, d2 equals a2, and the rule cannot hold
    // either.
    EXPECT_TRUE(has(kept, VPoint2D(2 * s, 3 * s))) << "an end";
    EXPECT_TRUE(has(kept, VPoint2D(6 * s, 3 * s))) << "an end";
    EXPECT_TRUE(has(kept, VPoint2D(1 * s, 3 * s))) << "beyond an end";
    EXPECT_TRUE(has(kept, VPoint2D(8 * s, 8 * s))) << "far away";

    // Segments along two sides: the border points stay, the lattice next
    // to the sides' middles goes.
    HLXVisionLib::VLineSegment2DVec sides;
    // Each side is 10s long, so its circle has radius 5s, centred on (5s, 0) for this one and on
    // (n, 5s) for the next. (5s, s) and (n - s, 5s) lie s from a centre and go; (s, 8s) is outside
    // both circles and stays.
    sides.add(HLXVisionLib::VLineSegment2D(VPoint2D(0, 0), VPoint2D(n, 0)));
    sides.add(HLXVisionLib::VLineSegment2D(VPoint2D(n, 0), VPoint2D(n, n)));
    const VPoint2DVec near_sides = p.create_grid_points_for_warp(sides);
    unsigned int border = 0;
    for (unsigned int i = 0; i < all.inq_no_points(); ++i) {
        const VPoint2D& q = all[i];
        // Border points in the middle of these two sides lie on a segment, where the rule alone
        // would drop them, so this checks the exemption. The comparisons are exact: the lattice
        // has to reach 0 and n without rounding.
        if (q.x == 0 || q.y == 0 || q.x == n || q.y == n) {
            EXPECT_TRUE(has(near_sides, q)) << q.x << ", " << q.y;
            ++border;
        }
    }
    // Also makes sure that the loop above met border points at all.
    EXPECT_EQ(border, 36u);
    EXPECT_FALSE(has(near_sides, VPoint2D(5 * s, s)));
    EXPECT_FALSE(has(near_sides, VPoint2D(n - s, 5 * s)));
    EXPECT_TRUE(has(near_sides, VPoint2D(s, 8 * s)));
}

// The same rule evaluated by numpy (1 / d2 > 1 / a2 + 1 / b2 with the
// point-to-segment distance) over the lattice for seeded random segments.
TEST(KYBodyDrawBulgeBusterPreviewWarpTest, GridThinningAgreesWithNumpy)
{
    PreviewFixture f;
    ASSERT_TRUE(pressed_on_bulge(f));
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    const double n = p.zoomed_pixmap->inq_width();
    const VPoint2DVec grid = VPoint2DVec::grid_points_vector(VRect(VPoint2D(0, 0), VPoint2D(n, n)), 10);
    // The script draws the segments itself and prints them, then prints one keep flag per lattice
    // point. Segment 3 is given two equal ends: d2, a2 and b2 are then the same, 1 / d2 > 2 / d2
    // is false, and it drops nothing. Ends may lie up to a tenth of the map outside it.
    const char* script = R"(
import sys, numpy as np
n = float(sys.stdin.readline())
grid = np.array([float(v) for v in sys.stdin.readline().split()]).reshape(-1, 2)
rng = np.random.default_rng(71)
seg = rng.uniform(-0.1 * n, 1.1 * n, size=(12, 4))
seg[3, 2:] = seg[3, :2]
print(' '.join(repr(v) for v in seg.ravel()))
keep = np.ones(len(grid), bool)
with np.errstate(divide='ignore', invalid='ignore'):
    for x1, y1, x2, y2 in seg:
        a = np.array([x1, y1]); b = np.array([x2, y2]); v = b - a
        L2 = v @ v
        t = np.clip(((grid - a) @ v) / L2, 0, 1) if L2 > 0 else np.zeros(len(grid))
        d2 = ((grid - (a + t[:, None] * v)) ** 2).sum(1)
        a2 = ((grid - a) ** 2).sum(1); b2 = ((grid - b) ** 2).sum(1)
        drop = 1 / d2 > 1 / a2 + 1 / b2
        border = (grid[:, 0] == 0) | (grid[:, 0] == n) | (grid[:, 1] == 0) | (grid[:, 1] == n)
        drop[:4] = False
        keep &= ~(drop & ~border)
print(' '.join(str(int(k)) for k in keep))
)";
    // x and y alternate, as the script's reshape(-1, 2) expects.
    std::vector<double> flat;
    for (unsigned int i = 0; i < grid.inq_no_points(); ++i)
        flat.insert(flat.end(), {grid[i].x, grid[i].y});
    std::ostringstream in;
    // n is written by this stream, so it needs the full precision as well for the script's border
    // test.
    in.precision(17);
    in << n << "\n" << joined(flat) << "\n";
    const std::vector<std::string> lines = python_lines(script, in.str());
    KYTEST_REQUIRE(!lines.empty(), "no Python with numpy");
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<double> seg = numbers(lines[0]);
    const std::vector<double> keep = numbers(lines[1]);
    // Twelve segments of four coordinates each.
    ASSERT_EQ(seg.size(), 48u);
    ASSERT_EQ(keep.size(), grid.inq_no_points());
    HLXVisionLib::VLineSegment2DVec segments;
    for (int k = 0; k < 12; ++k)
        segments.add(HLXVisionLib::VLineSegment2D(VPoint2D(seg[4 * k], seg[4 * k + 1]),
                                                        VPoint2D(seg[4 * k + 2], seg[4 * k + 3])));
    const VPoint2DVec kept = p.create_grid_points_for_warp(segments);
    // Built in lattice order and compared index by index, so the thinning must also preserve the
    // order of the points it keeps.
    VPoint2DVec want;
    for (unsigned int i = 0; i < grid.inq_no_points(); ++i)
        if (keep[i] != 0)
            want.push_back(grid[i]);
    ASSERT_EQ(kept.inq_no_points(), want.inq_no_points());
    for (unsigned int i = 0; i < want.inq_no_points(); ++i) {
        EXPECT_EQ(kept[i].x, want[i].x) << i;
        EXPECT_EQ(kept[i].y, want[i].y) << i;
    }
    // If nothing were dropped, the comparison would hold for a function that returns the whole
    // lattice.
    EXPECT_LT(want.inq_no_points(), grid.inq_no_points()) << "the segments should thin the lattice";
}

// inq_warp_prop and the normalisation of the new proportions against
// numpy's evaluation of the same formulas on seeded random proportions.
TEST(KYBodyDrawBulgeBusterPreviewWarpTest, ProportionArithmeticAgreesWithNumpy)
{
    // Each case prints five rows: old, new, t, the normalised new and the reached proportions.
    // With a smallest positive entry of 0.25, a new 0.5 becomes 2.0; at t = 0.1 a point starting
    // from 0 reaches 0.2 and one from 0.5 reaches 0.5 + 0.2 / 0.5 = 0.9. old[0] = 1 covers a point
    // already there, and case 5 has no positive entry, so the divisor is 1.
    const char* script = R"(
import numpy as np
rng = np.random.default_rng(7144)
for case in range(6):
    k = 25
    old = rng.uniform(0, 1, k); old[rng.uniform(size=k) < 0.3] = 0; old[0] = 1.0
    new = rng.uniform(0, 1, k); new[rng.uniform(size=k) < 0.4] = 0
    if case == 5: new[:] = 0
    t = rng.uniform(0, 1)
    pos = new[new > 0]
    m = min(pos.min(), 1.0) if len(pos) else 1.0
    norm = new / m
    reached = np.where(old >= 1, 1.0, np.where(old > 0, old + norm * t / np.where(old < 1, 1 - old, 1), norm * t))
    reached = np.minimum(reached, 1.0)
    for row in (old, new, [t], norm, reached):
        print(' '.join(repr(float(v)) for v in row))
)";
    const std::vector<std::string> lines = python_lines(script, "");
    KYTEST_REQUIRE(!lines.empty(), "no Python with numpy");
    // Six cases of five rows.
    ASSERT_EQ(lines.size(), 30u);
    PreviewFixture f(false);
    ASSERT_NE(f.preview, nullptr);
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    for (int c = 0; c < 6; ++c) {
        const std::vector<double> old = numbers(lines[5 * c]), fresh = numbers(lines[5 * c + 1]);
        const double t = numbers(lines[5 * c + 2])[0];
        const std::vector<double> norm = numbers(lines[5 * c + 3]), reached = numbers(lines[5 * c + 4]);
        VArray m(fresh.data(), static_cast<unsigned int>(fresh.size()));
        // Works in place on m, which is also what goes into new_proportions below. Zeros must
        // remain zeros, since those points are not to move.
        KYBodyDrawBulgeBusterPreview::normalise_proportions(&m);
        for (size_t i = 0; i < norm.size(); ++i)
            EXPECT_NEAR(m.inq_data_ptr()[i], norm[i], 1e-12) << "case " << c << " entry " << i;
        *p.old_proportions = VArray(old.data(), static_cast<unsigned int>(old.size()));
        *p.new_proportions = m;
        // inq_warp_prop reads t from here along with both proportion arrays, so all three must be
        // set before the call.
        p.warp_amount = t;
        const VArray got = p.inq_warp_prop();
        ASSERT_EQ(got.inq_no_elements(), reached.size());
        for (size_t i = 0; i < reached.size(); ++i) {
            EXPECT_NEAR(got.inq_data_ptr()[i], reached[i], 1e-12) << "case " << c << " entry " << i;
            // The tolerance above would accept a value just over 1; this insists on the cap
            // itself.
            EXPECT_LE(got.inq_data_ptr()[i], 1.0);
        }
    }
}

// Bulges the preview cannot show give nothing to see or press; those it can
// show however odd (repeated, collinear or crossing points) warp without a
// vertex that is not finite.
TEST(KYBodyDrawBulgeBusterPreviewWarpTest, BadBulgesShowNothingOrWarpFinitely)
{
    using BodySculpting::BulgeInfo;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // n evenly spaced points beginning at from; a zero step gives n copies of one point.
    auto line = [](const VPoint2D& from, const VPoint2D& step, unsigned int n) {
        VContour c(false);
        for (unsigned int k = 0; k < n; ++k)
            c.add_point(from + step * double(k));
        return c;
    };
    auto zeros = [](unsigned int n) { return VArray::zeros_array(n, 1, 1); };
    // spoil receives the bulge, the point the cursor will hover over and the fixture, so a case
    // can lay new outlines near the cursor or change the search radius. shown is whether the
    // preview should still accept the result.
    struct Case {
        const char* name;
        bool shown;
        std::function<void(BulgeInfo&, const VPoint2D&, PreviewFixture&)> spoil;
    };
    const Case cases[] = {
        {"outlines of different lengths", false, [](BulgeInfo& b, const VPoint2D&, PreviewFixture&) {
             b.estimated_contour->delete_point(0);
         }},
        {"two points", false, [&](BulgeInfo& b, const VPoint2D& at, PreviewFixture&) {
             *b.estimated_contour = line(at, VPoint2D(5, 0), 2);
             *b.warp_target_contour = line(at + VPoint2D(0, 3), VPoint2D(5, 0), 2);
             *b.warp_proportion = zeros(2);
         }},
        {"a proportion NaN", false, [&](BulgeInfo& b, const VPoint2D&, PreviewFixture&) {
             // NaN makes both v < 0 and v > 1 false, so a range check written that way would let
             // it through.
             b.warp_proportion->inq_data_ptr()[b.warp_proportion->inq_no_elements() / 2] = nan;
         }},
        {"a proportion 1.5", false, [](BulgeInfo& b, const VPoint2D&, PreviewFixture&) {
             b.warp_proportion->inq_data_ptr()[b.warp_proportion->inq_no_elements() / 2] = 1.5;
         }},
        {"a proportion below 0", false, [](BulgeInfo& b, const VPoint2D&, PreviewFixture&) {
             b.warp_proportion->inq_data_ptr()[0] = -0.2;
         }},
        {"proportions too few", false, [&](BulgeInfo& b, const VPoint2D&, PreviewFixture&) {
             *b.warp_proportion = zeros(b.warp_proportion->inq_no_elements() - 1);
         }},
        {"an estimated point NaN", false, [&](BulgeInfo& b, const VPoint2D&, PreviewFixture&) {
             // Only x is NaN: one bad coordinate is enough to refuse the bulge.
             b.estimated_contour->set_point(b.estimated_contour->inq_no_points() / 2, VPoint2D(nan, 10));
         }},
        {"a target point infinite", false, [&](BulgeInfo& b, const VPoint2D&, PreviewFixture&) {
             // Infinity is a case of its own because a test for NaN alone does not catch it.
             b.warp_target_contour->set_point(1, VPoint2D(inf, 10));
         }},
        {"search radius 0", false, [](BulgeInfo&, const VPoint2D&, PreviewFixture& f) { f.radius = 0.0; }},
        {"search radius NaN", false, [&](BulgeInfo&, const VPoint2D&, PreviewFixture& f) { f.radius = nan; }},
        {"repeated points", true, [&](BulgeInfo& b, const VPoint2D& at, PreviewFixture&) {
             *b.estimated_contour = line(at, VPoint2D(0, 0), 12);
             *b.warp_target_contour = line(at + VPoint2D(0, 4), VPoint2D(0, 0), 12);
             *b.warp_proportion = zeros(12);
         }},
        {"target on the outline", true, [&](BulgeInfo& b, const VPoint2D& at, PreviewFixture&) {
             *b.estimated_contour = line(at - VPoint2D(20, 0), VPoint2D(4, 0), 11);
             *b.warp_target_contour = *b.estimated_contour;
             *b.warp_proportion = zeros(11);
         }},
        {"collinear", true, [&](BulgeInfo& b, const VPoint2D& at, PreviewFixture&) {
             *b.estimated_contour = line(at - VPoint2D(24, 0), VPoint2D(4, 0), 13);
             *b.warp_target_contour = line(at - VPoint2D(24, -5), VPoint2D(4, 0), 13);
             *b.warp_proportion = zeros(13);
         }},
        {"crossing outlines", true, [&](BulgeInfo& b, const VPoint2D& at, PreviewFixture&) {
             *b.estimated_contour = line(at - VPoint2D(30, 10), VPoint2D(5, 2), 13);
             *b.warp_target_contour = line(at - VPoint2D(30, -10), VPoint2D(5, -2), 13);
             *b.warp_proportion = zeros(13);
         }},
        {"target reversed", true, [&](BulgeInfo& b, const VPoint2D& at, PreviewFixture&) {
             *b.estimated_contour = line(at - VPoint2D(30, 0), VPoint2D(5, 1), 13);
             *b.warp_target_contour = line(at + VPoint2D(30, 15), VPoint2D(-5, -1), 13);
             *b.warp_proportion = zeros(13);
         }},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, since spoil changes the bulge or the radius for good.
        PreviewFixture f;
        ASSERT_NE(f.preview, nullptr);
        KYBodyDrawBulgeBusterPreview& p = *f.preview;
        const unsigned int j = f.longest_contour();
        const VPoint2D at(std::round(f.middle_of(j).x), std::round(f.middle_of(j).y));
        // info is a local copy, but its contours and proportions are reached through pointers.
        // spoil must therefore write through them; putting a new pointer into info would change
        // only this copy.
        BulgeInfo info = f.warped()->inq_bulges()->inq_bulge_info(j);
        ASSERT_TRUE(info.estimated_contour && info.warp_target_contour && info.warp_proportion);
        // Has to come before the hover, after which the preview is asked whether it has a bulge.
        c.spoil(info, at, f);
        f.hover(at);
        EXPECT_EQ(p.inq_has_bulge(), c.shown) << c.name;
        if (!c.shown) {
            EXPECT_FALSE(p.region_draw->m_visible) << c.name;
            EXPECT_FALSE(p.preview_centre.set_flag) << c.name;
            EXPECT_FALSE(p.current_curve_draw->show_curve) << c.name;
            // Press and release must also be harmless with nothing shown: no warp may begin, and
            // the release has none to end.
            f.press();
            EXPECT_FALSE(p.warping) << c.name;
            f.release();
            continue;
        }
        f.press();
        ASSERT_TRUE(p.warping) << c.name;
        // Start, middle and end of the warp, called directly so that the test does not wait for
        // the timeline.
        for (double t : {0.0, 0.5, 1.0}) {
            p.update_warped_preview(t);
            const VPoint2DVec& out = p.warp_transform->inq_output_mesh_points();
            // Degenerate outlines must not cost vertices: there is one output point for each mesh
            // vertex.
            ASSERT_EQ(out.inq_no_points(), p.mesh->inq_point_vec().inq_no_points()) << c.name;
            for (unsigned int v = 0; v < out.inq_no_points(); ++v)
                ASSERT_TRUE(std::isfinite(out[v].x) && std::isfinite(out[v].y)) << c.name << " vertex " << v;
        }
        EXPECT_FALSE(p.zoomed_image->isNull()) << c.name;
        f.release();
        // Read after the release, when the proportions reached must still lie in range. NaN fails
        // both comparisons, so it is caught here too.
        for (double v : values_of(p.inq_warp_prop()))
            EXPECT_TRUE(v >= 0.0 && v <= 1.0) << c.name;
    }
}

// Once the mode's overlays are gone (here: the section left) the preview
// touches none of its drawables, whatever calls or ticks still arrive.
TEST(KYBodyDrawBulgeBusterPreviewWarpTest, LateCallsAfterTheSectionEndsTouchNothing)
{
    PreviewFixture f;
    ASSERT_TRUE(pressed_on_bulge(f));
    KYBodyDrawBulgeBusterPreview& p = *f.preview;
    // Entering the other section while the warp is still pressed is what takes the overlays away.
    ASSERT_NE(f.enter_shape(), nullptr);
    // The first late tick. Its amount is still recorded, which the check for 0.4 at the end relies
    // on.
    p.update_warped_preview(0.4);
    EXPECT_EQ(p.frame_draw, nullptr);
    // A timeline still running would go on sending ticks to drawables that are gone.
    EXPECT_NE(p.inq_warp_timeline()->state(), QTimeLine::Running);
    // For the calls from here to leave_event, the main check is that they return without touching
    // a drawable; none has a result to compare.
    p.draw_animated_contour(0.5);
    p.fade_cursor_update(0.5);
    p.set_visible(true);
    p.set_cursor_size(20);
    p.enter_event();
    f.move_to(QPointF(10, 10));
    f.release();
    p.leave_event();
    EXPECT_FALSE(p.inq_cursor_position().set_flag);
    // Neither the late calls nor the release may change the amount set by the last tick.
    EXPECT_DOUBLE_EQ(p.warp_amount, 0.4);
    // The proportions depend on no drawable, so they can still be asked for and keep their length.
    EXPECT_EQ(p.inq_warp_prop().inq_no_elements(), p.old_proportions->inq_no_elements());
}

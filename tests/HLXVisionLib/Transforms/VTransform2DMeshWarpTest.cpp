// The interface's mesh warps: transformed meshes, the grid warp that kinds
// without a direct warp use, and the warps through a mesh, checked against
// cv::warpAffine of the same matrix.
#include "HLXVisionLib/Transforms/VTransform2DBase.h"

#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Processing/VWarpImage.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace HLXVisionLib;

namespace {

// An affine map that keeps the interface's image warps: the grid through
// the mesh warper.
class GridWarpedAffine : public VTransform2DBase
{
public:
    GridWarpedAffine(double a, double b, double c, double d, double tx, double ty)
        : a11(a), a12(b), a21(c), a22(d), x(tx), y(ty)
    {
    }
    void set_identity() override
    {
        a11 = a22 = 1;
        a12 = a21 = x = y = 0;
    }
    VTransformType inq_type() const override { return V_TRANSFORM_AFFINE; }
    VPoint2D apply(const VPoint2D& p) const override
    {
        if (!p.inq_is_set())
            return p;
        return VPoint2D(a11 * p.x + a12 * p.y + x, a21 * p.x + a22 * p.y + y);
    }
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString) const override { return VXmlNode(doc, "GridWarpedAffine"); }
    bool read_params_from_xml(const VXmlNode&) override { return false; }
    cv::Mat matrix() const { return (cv::Mat_<double>(2, 3) << a11, a12, x, a21, a22, y); }

private:
    double a11, a12, a21, a22, x, y;
};

VImage smooth_image(unsigned rows, unsigned cols)
{
    VImage im(rows, cols, 3);
    for (unsigned l = 0; l < 3; ++l)
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned c = 0; c < cols; ++c)
                im.set(r, c, l,
                       static_cast<unsigned char>(std::lround(127.5 + 100 * std::sin(0.06 * c + l) *
                                                                          std::cos(0.05 * r - 0.3 * l))));
    return im;
}

// cv::warpAffine of the image by m into a box of the given size whose
// first corner is (x0, y0).
VImage reference_warp(const VImage& image, cv::Mat m, int cols, int rows, double x0, double y0)
{
    m.at<double>(0, 2) -= x0;
    m.at<double>(1, 2) -= y0;
    cv::Mat out;
    cv::warpAffine(image.to_cv_mat_uchar(false), out, m, cv::Size(cols, rows), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0));
    return VImage(out, false);
}

// Mean absolute difference over the pixels that are not 0 in either (the
// rim, where coverage rules differ, left out).
double mean_difference(const VImage& a, const VImage& b)
{
    double sum = 0;
    size_t n = 0;
    for (unsigned r = 1; r + 1 < a.inq_no_rows(); ++r)
        for (unsigned c = 1; c + 1 < a.inq_no_cols(); ++c) {
            bool inside = true;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    inside = inside && a.inq(r + dr, c + dc, 1) != 0 && b.inq(r + dr, c + dc, 1) != 0;
            if (!inside)
                continue;
            for (unsigned l = 0; l < 3; ++l)
                sum += std::abs(int(a.inq(r, c, l)) - int(b.inq(r, c, l)));
            n += 3;
        }
    return n ? sum / n : 1e9;
}

size_t covered(const VImage& a)
{
    size_t n = 0;
    for (unsigned r = 0; r < a.inq_no_rows(); ++r)
        for (unsigned c = 0; c < a.inq_no_cols(); ++c)
            n += a.inq(r, c, 1) != 0;
    return n;
}

}  // namespace

TEST(VTransform2DMeshWarp, TransformedMeshKeepsItsTrianglesAndConstraints)
{
    VMesh m(VRect(VPoint2D(0, 0), VPoint2D(40, 30)));
    m.add_point(VPoint2D(10, 10));
    m.add_point(VPoint2D(30, 20));
    m.add_line_segment(VLineSegment2D(VPoint2D(5, 25), VPoint2D(35, 5)));
    VTransform2DEuc s;
    s.set_rotate_around(VPoint2D(20, 15), 0.3);
    // The pending additions are fetched first.
    const VMesh out = s.apply_to_mesh(m);
    ASSERT_TRUE(m.inq_updated());
    const VPoint2DVec& before = m.inq_point_vec();
    const VPoint2DVec& after = out.inq_point_vec();
    ASSERT_EQ(after.inq_no_points(), before.inq_no_points());
    ASSERT_EQ(before.inq_no_points(), 8u);  // corners, two points, the two ends
    for (unsigned i = 0; i < before.inq_no_points(); ++i) {
        const VPoint2D q = s.apply(before[i]);
        EXPECT_NEAR(after[i].x, q.x, 1e-12);
        EXPECT_NEAR(after[i].y, q.y, 1e-12);
    }
    ASSERT_EQ(out.inq_no_triangles(), m.inq_no_triangles());
    for (unsigned i = 0; i < m.inq_no_triangles(); ++i)
        EXPECT_TRUE(out.inq_mesh_triangle(i) == m.inq_mesh_triangle(i)) << i;
    // m keeps its own points.
    EXPECT_EQ(m.inq_point_vec()[4], VPoint2D(10, 10));
}

TEST(VTransform2DMeshWarp, GridWarpOfAnAffineKindMatchesWarpAffine)
{
    const VImage image = smooth_image(60, 80);
    const GridWarpedAffine t(0.9, 0.15, -0.1, 1.05, 6, 4);
    const VRect box(VPoint2D(-3, -6), VPoint2D(97, 74));
    const VImage expected = reference_warp(image, t.matrix(), 100, 80, -3, -6);

    const VImage warped = t.apply_to_image(image, box);
    ASSERT_EQ(warped.inq_no_rows(), 80u);
    ASSERT_EQ(warped.inq_no_cols(), 100u);
    EXPECT_LT(mean_difference(warped, expected), 1.0);
    // The pixels whose centres the mapped frame holds.
    EXPECT_NEAR(static_cast<double>(covered(warped)), (0.9 * 1.05 + 0.15 * 0.1) * 80 * 60, 200);

    const VArray as_array = t.apply_to_image(VArray(image), box);
    EXPECT_LT(mean_difference(VImage(as_array), expected), 1.0);

    // Through the interface's whole-image form: the box around the mapped
    // frame.
    const VArray whole = t.apply_to_image(VArray(image));
    EXPECT_GT(whole.inq_no_cols(), 80u);

    // A finer grid with extra points, on a kind with a direct warp of its
    // own that does not replace this form.
    const VTransform2DAff aff(0.9, 0.15, -0.1, 1.05, 6, 4);
    const VArray fine = aff.apply_to_image(VArray(image), box, 7, 5, {VPoint2D(33.3, 21.7), VPoint2D(61, 44.5)});
    EXPECT_LT(mean_difference(VImage(fine), expected), 1.0);

    visiontest::Messages messages;
    EXPECT_TRUE(t.apply_to_image(VImage(), box).inq_is_empty());
    EXPECT_TRUE(aff.apply_to_image(VArray(), box, 5, 5, {}).inq_is_empty());
    EXPECT_EQ(messages.count(), 2u);
    EXPECT_TRUE(messages.has("VTransform2DBase::apply to image -- image is empty\n"));
}

TEST(VTransform2DMeshWarp, WarpsThroughAMesh)
{
    const VImage image = smooth_image(60, 80);
    VMesh mesh(VRect(VPoint2D(0, 0), VPoint2D(80, 60)));
    for (int j = 1; j < 6; ++j)
        for (int i = 1; i < 8; ++i)
            mesh.add_point(VPoint2D(i * 10 + 0.5 * (j % 2), j * 10));
    VTransform2DEuc s;
    s.set_rotate_around(VPoint2D(40, 30), 0.2);
    const cv::Mat m = (cv::Mat_<double>(2, 3) << std::cos(0.2), -std::sin(0.2), 0, std::sin(0.2), std::cos(0.2), 0);
    cv::Mat shifted = m.clone();
    const VPoint2D c = s.apply(VPoint2D(0, 0));
    shifted.at<double>(0, 2) = c.x;
    shifted.at<double>(1, 2) = c.y;
    const VRect box(VPoint2D(0, 0), VPoint2D(80, 60));
    const VImage expected = reference_warp(image, shifted, 80, 60, 0, 0);

    // The mesh's points mapped by the transform.
    const VImage by_transform = s.apply_to_image(image, mesh, box);
    ASSERT_EQ(by_transform.inq_no_rows(), 60u);
    EXPECT_LT(mean_difference(by_transform, expected), 1.0);
    EXPECT_GT(covered(by_transform), 3000u);

    // Onto another mesh's points, and onto a point list: the transform
    // takes no part.
    VMesh moved = s.apply_to_mesh(mesh);
    const VTransform2DEuc identity;
    const VImage by_mesh = identity.apply_to_image(image, mesh, moved, box);
    EXPECT_LT(mean_difference(by_mesh, by_transform), 0.01);
    const std::vector<VPoint2D> points = *moved.inq_point_vec().inq_p_points();
    const VImage by_points = identity.apply_to_image(image, mesh, points, box);
    EXPECT_LT(mean_difference(by_points, by_transform), 0.01);

    visiontest::Messages messages;
    EXPECT_TRUE(identity.apply_to_image(image, mesh, std::vector<VPoint2D>(points.begin() + 1, points.end()), box)
                    .inq_is_empty());
    EXPECT_TRUE(messages.has("VTransform2DBase::apply to image -- number of points in mesh and in vector "
                             "points_after doesn't match\n"));
    EXPECT_TRUE(identity.apply_to_image(VImage(), mesh, box).inq_is_empty());
    EXPECT_TRUE(identity.apply_to_image(VImage(), mesh, moved, box).inq_is_empty());
    EXPECT_TRUE(messages.has("VTransform2DBase::apply to image -- image is empty\n"));
}

#include "HLXVisionLib/Geometry/VEllipse.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Geometry/VTriangle.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "tests/TestSupport.h"
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <limits>

using namespace HLXVisionLib;

namespace {

// The area shared by two discs of radius r whose centres are d apart.
double lens_area(double r, double d)
{
    return 2 * r * r * std::acos(d / (2 * r)) - d / 2 * std::sqrt(4 * r * r - d * d);
}

}  // namespace

TEST(VEllipse, InsideTestAndOutline)
{
    const VEllipse e(VPoint2D(10, 20), 8, 4, 0);
    EXPECT_TRUE(e.inq_contains_point(VPoint2D(13, 20)));
    EXPECT_TRUE(e.inq_contains_point(VPoint2D(10, 21.5)));
    EXPECT_TRUE(e.inq_contains_point(VPoint2D(14, 20)));  // on the outline
    EXPECT_FALSE(e.inq_contains_point(VPoint2D(14.5, 20)));
    EXPECT_FALSE(e.inq_contains_point(VPoint2D(10, 22.5)));
    EXPECT_DOUBLE_EQ(e.inq_area(), 8 * M_PI);

    const std::vector<VPoint2D> p = e.inq_points(4);
    ASSERT_EQ(p.size(), 4u);
    const double want[4][2] = {{14, 20}, {10, 22}, {6, 20}, {10, 18}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(p[k].x, want[k][0], 1e-12);
        EXPECT_NEAR(p[k].y, want[k][1], 1e-12);
        EXPECT_TRUE(p[k].inq_is_set());
    }
    const VEllipse turned(VPoint2D(10, 20), 8, 4, M_PI / 2);
    EXPECT_NEAR(turned.inq_points(4)[0].x, 10, 1e-12);
    EXPECT_NEAR(turned.inq_points(4)[0].y, 24, 1e-12);
    EXPECT_TRUE(turned.inq_contains_point(VPoint2D(10, 23.5)));
    EXPECT_FALSE(turned.inq_contains_point(VPoint2D(13, 20)));

    // Every outline point of a rotated ellipse lies on its boundary.
    const VEllipse r(VPoint2D(-3, 7), 11, 5, 0.7);
    for (const VPoint2D& q : r.inq_points(37)) {
        const VPoint2D u = r.inq_point_in_ellipse_coord(q);
        EXPECT_NEAR(u.x * u.x + u.y * u.y, 0.25, 1e-12);
        const VPoint2D back = r.inq_point_in_image_coord(u);
        EXPECT_NEAR(back.x, q.x, 1e-12);
        EXPECT_NEAR(back.y, q.y, 1e-12);
        const VPoint2D t = r.inq_coord_transform().apply(q);
        EXPECT_NEAR(t.x, u.x, 1e-12);
        EXPECT_NEAR(t.y, u.y, 1e-12);
    }
}

TEST(VEllipse, PointsAndTrianglesInside)
{
    const VEllipse e(VPoint2D(0, 0), 10, 4, M_PI / 6);
    // Along the long axis at 30 degrees: 4.9 in, 5.1 out.
    const VPoint2D in(4.9 * std::cos(M_PI / 6), 4.9 * std::sin(M_PI / 6));
    const VPoint2D out(5.1 * std::cos(M_PI / 6), 5.1 * std::sin(M_PI / 6));
    EXPECT_TRUE(in.inq_in_ellipse(e));
    EXPECT_FALSE(out.inq_in_ellipse(e));
    EXPECT_FALSE(VPoint2D(0, 2.5).inq_in_ellipse(e));

    const VPoint2D a(0, 0), b(1, 0.5);
    EXPECT_TRUE(VTriangle(a, b, in).inq_in_ellipse(e));
    // Any one corner outside puts the triangle outside.
    EXPECT_FALSE(VTriangle(out, a, b).inq_in_ellipse(e));
    EXPECT_FALSE(VTriangle(a, out, b).inq_in_ellipse(e));
    EXPECT_FALSE(VTriangle(a, b, out).inq_in_ellipse(e));
}

TEST(VEllipse, SegmentsAndContour)
{
    const VEllipse e(VPoint2D(1, 2), 6, 2, 0.3);
    EXPECT_TRUE(e.inq_points(0).empty());
    EXPECT_TRUE(e.inq_line_segments(0).empty());
    EXPECT_EQ(e.inq_contour(0).inq_no_points(), 0u);
    const std::vector<VLineSegment2D> one = e.inq_line_segments(1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].point_1, one[0].point_2);
    const std::vector<VPoint2D> p = e.inq_points(5);
    const std::vector<VLineSegment2D> s = e.inq_line_segments(5);
    ASSERT_EQ(s.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(s[i].point_1, p[i]);
        EXPECT_EQ(s[i].point_2, p[(i + 1) % 5]);
    }
    const VContour c = e.inq_contour(5);
    EXPECT_EQ(c.inq_no_points(), 5u);
    EXPECT_TRUE(c.closed);
}

TEST(VEllipse, Constructors)
{
    const VEllipse d;
    EXPECT_EQ(d.axis_a, 0);
    EXPECT_TRUE(d.centre.inq_is_set());
    const VEllipse fr(VRect(VPoint2D(3, 4), 5, 6, 0.2));
    EXPECT_TRUE(fr.inq_is_equal(VEllipse(VPoint2D(3, 4), 5, 6, 0.2)));
    const VEllipse fc(VCircle(VPoint2D(2, 3), 1.5));
    EXPECT_TRUE(fc.inq_is_equal(VEllipse(VPoint2D(2, 3), 3, 3, 0)));
    const VEllipse fv(VPoint2D(0, 0), VPoint2D(0, 2), VPoint2D(-1, 0));
    EXPECT_DOUBLE_EQ(fv.axis_a, 4);
    EXPECT_DOUBLE_EQ(fv.axis_b, 2);
    EXPECT_DOUBLE_EQ(fv.angle, M_PI / 2);

    // x^2/16 + y^2/4 = 1: the first axis follows the larger singular value.
    VArray m(2, 2);
    double* v = m.inq_data_ptr();
    v[0] = 1.0 / 16;
    v[1] = 0;
    v[2] = 0;
    v[3] = 1.0 / 4;
    const VEllipse fm(m);
    EXPECT_NEAR(fm.axis_a, 4, 1e-12);
    EXPECT_NEAR(fm.axis_b, 8, 1e-12);
    EXPECT_NEAR(std::fabs(fm.angle), M_PI / 2, 1e-12);
    EXPECT_TRUE(fm.inq_contains_point(VPoint2D(3.9, 0)));
    EXPECT_FALSE(fm.inq_contains_point(VPoint2D(4.1, 0)));
    EXPECT_FALSE(fm.inq_contains_point(VPoint2D(0, 2.1)));
    const VEllipse bad(VPoint2D(1, 1), VArray(3, 1));
    EXPECT_EQ(bad.axis_a, 0);
    EXPECT_EQ(bad.centre, VPoint2D(1, 1));
}

TEST(VEllipse, OverlapAreasAgainstLens)
{
    // Two circles of radius 10 at distances 0 to 16: the intersection area
    // against the closed-form lens within 1 %.
    for (double d : {0.0, 4.0, 9.0, 16.0}) {
        const VEllipse a(VPoint2D(50, 40), 20, 20, 0), b(VPoint2D(50 + d, 40), 20, 20, 0.4);
        const double want = d == 0 ? M_PI * 100 : lens_area(10, d);
        EXPECT_NEAR(a.inq_intersection_area(b, 100), want, 0.01 * want) << d;
        EXPECT_NEAR(a.inq_union_area(b, 100), 2 * M_PI * 100 - want, 0.01 * (2 * M_PI * 100 - want)) << d;
    }
    const VEllipse e(VPoint2D(5, 5), 12, 4, 0.6);
    EXPECT_NEAR(e.inq_overlap_measure(e), 1.0, 1e-6);
    EXPECT_NEAR(e.inq_intersection_area(e, 100), e.inq_area(), 0.01 * e.inq_area());
    const VEllipse far(VPoint2D(100, 5), 12, 4, 0.6);
    EXPECT_EQ(e.inq_overlap_measure(far), 0.0);
    const VEllipse flat(VPoint2D(5, 5), 0, 4, 0);
    EXPECT_EQ(e.inq_union_area(flat, 100), e.inq_area());
    EXPECT_EQ(flat.inq_union_area(e, 100), e.inq_area());
    EXPECT_EQ(e.inq_intersection_area(flat, 100), 0.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(e.inq_intersection_area(VEllipse(VPoint2D(nan, 5), 3, 3, 0), 20), 0.0);
}

TEST(VEllipse, FileRecord)
{
    kytest::ScratchDir dir;
    const std::string name = dir.file("e.bin");
    const VString path(name.c_str());
    const VEllipse e(VPoint2D(1.25, -2.5), 7, 3, 0.125);
    {
        VFile f(path, VFile::WRITE);
        EXPECT_TRUE(e.write(&f));
    }
    EXPECT_EQ(std::filesystem::file_size(name), 44u);
    {
        VFile f(path, VFile::READ);
        VEllipse back;
        EXPECT_TRUE(back.read(&f));
        EXPECT_TRUE(back.inq_is_equal(e));
        EXPECT_FALSE(back.read(&f));
    }
    {
        // The vision file's own overloads write and read the same record.
        VFile f(path, VFile::WRITE);
        EXPECT_TRUE(f.write(e));
        EXPECT_TRUE(f.write(VEllipse(VPoint2D(4, 5), 2, 1, -0.5)));
    }
    EXPECT_EQ(std::filesystem::file_size(name), 88u);
    {
        VFile f(path, VFile::READ);
        VEllipse first, second;
        EXPECT_TRUE(f.read(&first));
        EXPECT_TRUE(f.read(&second));
        EXPECT_TRUE(first.inq_is_equal(e));
        EXPECT_TRUE(second.inq_is_equal(VEllipse(VPoint2D(4, 5), 2, 1, -0.5)));
        EXPECT_FALSE(f.read(&second));
    }
    std::filesystem::resize_file(name, 30);
    {
        VFile f(path, VFile::READ);
        VEllipse back;
        EXPECT_FALSE(back.read(&f));
        EXPECT_EQ(back.axis_a, 7);
        EXPECT_EQ(back.centre.x, 1.25);
    }
}

/*
 * Checks a rotated rectangle held as centre, width, height and angle in radians, in image
 * coordinates with y pointing down. Expected values come from hand-worked numbers or from an
 * independent source such as QRect, cv::RotatedRect, cv::getAffineTransform or a replay of the
 * seeded generator. Exact comparison is used where the arithmetic has to come out exact, and a
 * tolerance where trigonometry or single precision enters. Each test builds its own rectangles, so
 * the tests share no fixture; the random one sets the generator's seed itself.
 */
#include "HLXVisionLib/Geometry/VRect.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/TestSupport.h"
#include "HLXVisionLib/Base/VRandom.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

using namespace HLXVisionLib;

TEST(VRect, UprightCornersAndBounds)
{
    // Width and height alone put the top left corner at the origin, so the centre is half the
    // size: (2, 1).
    const VRect r(4, 2);
    EXPECT_EQ(r.center, VPoint2D(2, 1));
    EXPECT_EQ(r.inq_corner1(), VPoint2D(0, 0));
    EXPECT_EQ(r.inq_corner2(), VPoint2D(0, 2));
    EXPECT_EQ(r.inq_corner3(), VPoint2D(4, 0));
    EXPECT_EQ(r.inq_corner4(), VPoint2D(4, 2));
    // The list walks round the outline, so it runs corner 1, 2, 4, 3 and not in numeric order.
    // Code that joins neighbours into sides depends on this.
    EXPECT_EQ(r.inq_corners(), (std::vector<VPoint2D>{{0, 0}, {0, 2}, {4, 2}, {4, 0}}));
    EXPECT_EQ(r.inq_min_x(), 0);
    EXPECT_EQ(r.inq_max_y(), 2);
    // The constructor clamps a negative size to 0, but dilate does not: 1 + 2 * (-1) stays -1.
    EXPECT_EQ(VRect(-3, 5).width, 0);
    VRect one(1, 1);
    one.dilate(-1);
    EXPECT_EQ(one.width, -1);
    EXPECT_EQ(one.height, -1);
}

TEST(VRect, RotatedCornersMatchOpenCV)
{
    // Corner 1 has the local offset (-1, -1). A quarter turn maps (x, y) to (-y, x), which gives
    // (1, -1); corner 3 goes from (1, -1) to (1, 1) in the same way.
    const VRect q(VPoint2D(0, 0), 2, 2, M_PI / 2);
    EXPECT_NEAR(q.inq_corner1().x, 1, 1e-12);
    EXPECT_NEAR(q.inq_corner1().y, -1, 1e-12);
    EXPECT_NEAR(q.inq_corner3().x, 1, 1e-12);
    EXPECT_NEAR(q.inq_corner3().y, 1, 1e-12);

    // cv::RotatedRect takes degrees and turns the same way in image
    // coordinates; its four points are the same set as ours.
    for (double angle : {0.3, -1.1, 2.5}) {
        const VRect r(VPoint2D(10, 20), 8, 3, angle);
        cv::Point2f pts[4];
        cv::RotatedRect(cv::Point2f(10, 20), cv::Size2f(8, 3), static_cast<float>(angle * 180 / M_PI)).points(pts);
        // OpenCV lists its points in another order, so each corner is matched to its nearest
        // point. The tolerance is 1e-4 because cv::Point2f holds floats.
        for (const VPoint2D& c : r.inq_corners()) {
            double best = 1e9;
            for (const cv::Point2f& p : pts)
                best = std::min(best, c.inq_dist(VPoint2D(p.x, p.y)));
            EXPECT_LT(best, 1e-4) << angle;
        }
        const double min_x = std::min({pts[0].x, pts[1].x, pts[2].x, pts[3].x});
        EXPECT_NEAR(r.inq_min_x(), min_x, 1e-4);
    }
}

TEST(VRect, ContainmentIncludesTheBoundary)
{
    const VRect up(4, 2);
    EXPECT_TRUE(up.inq_contains_point(VPoint2D(4, 2)));
    EXPECT_FALSE(up.inq_contains_point(VPoint2D(4.001, 2)));
    const VRect turned(VPoint2D(5, 5), 4, 2, 0.6);
    // The corner is drawn a millionth of the way towards the centre, so that rounding in the
    // rotation cannot decide the result.
    EXPECT_TRUE(turned.inq_contains_point(turned.inq_corner1() * 0.999999 + turned.center * 0.000001));
    EXPECT_TRUE(turned.inq_contains_point((turned.inq_corner1() + turned.inq_corner3()) * 0.5));
    // This is corner 4 plus a hundredth of its offset from the centre, so it lies just outside
    // along the diagonal.
    EXPECT_FALSE(turned.inq_contains_point(turned.inq_corner4() * 1.01 - turned.center * 0.01));
    EXPECT_TRUE(VRect(VPoint2D(5, 5), 2, 1, 0.1).inq_is_inside(VRect(10, 10)));
    // A width of 2 about x = 9.5 reaches 10.5, beyond an image 10 wide.
    EXPECT_FALSE(VRect(VPoint2D(9.5, 5), 2, 1, 0).inq_in_image(VArray(10, 10)));
}

TEST(VRect, QtAndCoreRectangles)
{
    // QRect's right edge is left + width - 1, here 9, and the centre is taken in whole numbers: (0
    // + 9) / 2 = 4. The width stays 10.
    const VRect q(QRect(0, 0, 10, 10));
    EXPECT_EQ(q.center, VPoint2D(4, 4));
    EXPECT_EQ(q.width, 10);
    // The round trip is not an identity: centre 4 less half the width, 5, puts the left edge at
    // -1.
    const QRect back = q.to_q_rect();
    EXPECT_EQ(back.left(), -1);
    EXPECT_EQ(back.top(), -1);
    // Against QRect's own edges.
    for (const QRect& r : {QRect(3, 7, 5, 2), QRect(-4, -9, 1, 6)}) {
        const VRect v(r);
        EXPECT_EQ(v.width, r.right() - r.left() + 1);
        EXPECT_EQ(v.height, r.bottom() - r.top() + 1);
        // Integer division drops the fraction towards zero. The second rectangle has top -9 and
        // bottom -4, so its centre y is -13 / 2 = -6, not -6.5 or -7.
        EXPECT_EQ(v.center.x, (r.left() + r.right()) / 2);
        EXPECT_EQ(v.center.y, (r.top() + r.bottom()) / 2);
    }
    // The floating-point form has no inclusive edge, so the centre is exact and the conversion
    // back returns the same rectangle.
    const VRect f(QRectF(1, 2, 3, 4));
    EXPECT_EQ(f.center, VPoint2D(2.5, 4));
    EXPECT_EQ(f.to_q_rectf(), QRectF(1, 2, 3, 4));

    const VRect box(VPoint2D(10, 20), VPoint2D(30, 60));
    // The argument is the image height used to turn y over. The old bottom, 60, becomes y0 = 100 -
    // 60 = 40 and the old top, 20, becomes y1 = 80, which keeps y0 below y1.
    const ZIntRect z = box.to_z_int_rect(100);
    EXPECT_EQ(z.x0, 10);
    EXPECT_EQ(z.y0, 40);
    EXPECT_EQ(z.x1, 30);
    EXPECT_EQ(z.y1, 80);
    const ZIntRect plain = box.to_z_int_rect_without_flipping();
    EXPECT_EQ(plain.y0, 20);
    EXPECT_EQ(plain.y1, 60);
    // The same height must be given to undo the flip: the middle of 40 and 80 is 60, and 100 - 60
    // = 40.
    const VRect fromz(z, 100);
    EXPECT_EQ(fromz.center, VPoint2D(20, 40));
    EXPECT_EQ(fromz.height, 40);

    // Turning y over also reverses the sense of rotation, so the angle changes sign while the
    // centre goes from (2, 1) to (2, 10 - 1).
    const VRect zr(ZRect(ZVector2(0, 0), ZVector2(4, 2)), 0.5, 10);
    EXPECT_EQ(zr.center, VPoint2D(2, 9));
    EXPECT_EQ(zr.angle, -0.5);
}

TEST(VRect, EditsAndAngles)
{
    VRect t(VPoint2D(1, 2), 3, 4, 0.3);
    // Transposing swaps x with y and width with height but leaves the angle as it was.
    t.transpose();
    EXPECT_EQ(t.angle, 0.3);
    EXPECT_EQ(t.width, 4);
    EXPECT_EQ(t.center, VPoint2D(2, 1));

    VRect f(VPoint2D(1, 2), 3, 4, 0);
    f.flip_x(10);
    EXPECT_EQ(f.angle, 0);
    EXPECT_EQ(f.center.x, 9);
    // Negating 4 gives -4, which is below -pi, so the expected angle is a full turn higher: 2 * pi
    // - 4, about 2.28.
    VRect g(VPoint2D(1, 2), 3, 4, 4);
    g.flip_x(10);
    EXPECT_NEAR(g.angle, -(4 - 2 * M_PI), 1e-12);
    VRect h(VPoint2D(1, 2), 3, 4, 0.5);
    // A vertical flip gives pi - angle where the horizontal one gives -angle. Both describe the
    // same outline, but the half turn between them decides which corner counts as corner 1.
    h.flip_y(10);
    EXPECT_NEAR(h.angle, M_PI - 0.5, 1e-12);
    EXPECT_EQ(h.center.y, 8);

    // Half a turn either way is the same orientation, so the two must compare equal.
    EXPECT_EQ(VRect(VPoint2D(0, 0), 1, 1, M_PI), VRect(VPoint2D(0, 0), 1, 1, -M_PI));
    // The centre goes to whole pixels, with -1.5 going to -2. The sizes 3.2 and 4.9 both become 4,
    // the nearest even number, so half a side is whole too. The angle is kept.
    const VRect aligned = VRect(VPoint2D(2.6, -1.5), 3.2, 4.9, 0.2).inq_align_to_pixel_grid();
    EXPECT_EQ(aligned.width, 4);
    EXPECT_EQ(aligned.height, 4);
    EXPECT_EQ(aligned.center, VPoint2D(3, -2));
    EXPECT_EQ(aligned.angle, 0.2);
    EXPECT_EQ((VRect(4, 2) * -1).width, 0);
    // A negative border is ignored; applied literally it would give 4 - 6 = -2.
    EXPECT_EQ(VRect(4, 2).inq_add_border(-3).width, 4);
}

TEST(VRect, FromThreeCornersAndPoints)
{
    VRect r;
    r.set_from_corners_tl_tr_bl(VPoint2D(0, 0), VPoint2D(4, 0), VPoint2D(0, 2));
    EXPECT_EQ(r.width, 4);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.center, VPoint2D(2, 1));
    EXPECT_NEAR(r.angle, 0, 1e-15);
    const VRect turned(VPoint2D(3, 4), 5, 2, 0.4);
    VRect again;
    // The arguments are top left, top right, bottom left, hence corners 1, 3, 2. Passing 2 before
    // 3 would swap the sides and change the angle.
    again.set_from_corners_tl_tr_bl(turned.inq_corner1(), turned.inq_corner3(), turned.inq_corner2());
    EXPECT_NEAR(again.angle, 0.4, 1e-12);
    EXPECT_NEAR(again.width, 5, 1e-12);
    EXPECT_NEAR(again.center.x, 3, 1e-12);

    VRect box;
    // The point (9, 9) is marked unset and must not stretch the box. The extra 1e-10 on each side
    // keeps the extreme points inside despite rounding.
    box.set_axis_aligned({{0, 0}, {9, 9, false}, {2, 1}}, 0);
    EXPECT_EQ(box.width, 2 + 1e-10);
    EXPECT_EQ(box.height, 1 + 1e-10);
    EXPECT_TRUE(box.inq_contains_point(VPoint2D(0, 0)));
    EXPECT_TRUE(box.inq_contains_point(VPoint2D(2, 1)));

    VRect wide(VPoint2D(5, 5), 4, 2, 0.3);
    const VPoint2D c1 = wide.inq_corner1();
    // To hold corner 1 still, the centre has to move along the turned top edge by half the added
    // width, here 2.
    wide.set_width_fixed_top_left(8);
    EXPECT_NEAR(wide.width, 8, 1e-12);
    EXPECT_NEAR(wide.inq_corner1().x, c1.x, 1e-12);
    EXPECT_NEAR(wide.inq_corner1().y, c1.y, 1e-12);
}

TEST(VRect, StreamAndFileForms)
{
    const VRect r(VPoint2D(1.1, 2.2), 3.3, 4.4, 0.5);
    const std::string bytes = arraytest::stream_bytes([&](ZWStream& w) { r.write_to_stream(w); });
    ASSERT_EQ(bytes.size(), 21u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x40\x53\x33\x33", 4));
    arraytest::ByteStream s(bytes);
    VRect back;
    back.read_from_stream(*s);
    // The stream carries single precision, so 3.3 comes back as the nearest float widened to
    // double. The angle 0.5 is exact in both.
    EXPECT_EQ(back.width, static_cast<double>(3.3f));
    EXPECT_EQ(back.angle, 0.5);
    EXPECT_EQ(back.center.x, static_cast<double>(1.1f));
    EXPECT_TRUE(back.center.set_flag);
    // With 15 of the 21 bytes the read cannot finish. The target must then equal a default
    // rectangle, keeping neither its old 3 by 3 size nor a partly read one.
    arraytest::ByteStream cut(bytes.substr(0, 15));
    VRect empty(3, 3);
    empty.read_from_stream(*cut);
    EXPECT_EQ(empty, VRect());

    kytest::ScratchDir dir;
    const VString path(dir.file("r.bin").c_str());
    {
        // The inner scope destroys the writing VFile before the same path is opened for reading.
        VFile f(path, VFile::WRITE);
        EXPECT_TRUE(r.write(&f));
    }
    {
        VFile f(path, VFile::READ);
        VRect again;
        EXPECT_TRUE(again.read(&f));
        EXPECT_EQ(again, r);
        // One rectangle was written, so a second read finds nothing left and reports failure.
        EXPECT_FALSE(again.read(&f));
    }
}

TEST(VRect, RandomPointsLieInside)
{
    HLXVisionLib::VSRand(3);
    const VRect r(VPoint2D(10, 20), 8, 3, 0.7);
    for (int i = 0; i < 200; ++i) {
        const VPoint2D p = r.inq_random_point();
        EXPECT_TRUE(p.set_flag);
        EXPECT_TRUE(r.inq_contains_point(p)) << p.x << " " << p.y;
    }
    // The draws: u first, then v, from the seeded generator.
    HLXVisionLib::VSRand(5);
    // Declarators in one declaration are evaluated left to right, which fixes the order of the
    // draws. The ranges are half the width and half the height either side of the centre.
    const double u = HLXVisionLib::VRandUniform(-4, 4), v = HLXVisionLib::VRandUniform(-1.5, 1.5);
    HLXVisionLib::VSRand(5);
    // The same seed replays the same two draws, and angle 0 lets them be added to the centre
    // without rotation.
    const VPoint2D p = VRect(VPoint2D(10, 20), 8, 3, 0).inq_random_point();
    EXPECT_EQ(p, VPoint2D(10 + u, 20 + v));
}

TEST(VRect, SettersSquaresAndConversions)
{
    // The centre is taken from the sizes as given, -4 / 2 = -2, although the stored width is
    // clamped to 0.
    const VRect img = VRect::image_rect(-4, 6);
    EXPECT_EQ(img.width, 0);
    EXPECT_EQ(img.center, VPoint2D(-2, 3));
    EXPECT_EQ(VRect::unit_square_rect().center, VPoint2D(0.5, 0.5));

    VRect tl;
    // The corner given is that of the rectangle before turning: (1 + 2, 2 + 3) is the centre
    // whatever the angle. With 0.3 the turned corner 1 is therefore not at (1, 2).
    tl.set_by_top_left(VPoint2D(1, 2), 4, 6, 0.3);
    EXPECT_EQ(tl.center, VPoint2D(3, 5));
    EXPECT_EQ(tl.angle, 0.3);
    VRect tb;
    // The height is the distance between the two centres. Unlike set_by_center below, this setter
    // keeps a negative width.
    tb.set_by_top_bottom_centers(VPoint2D(5, 0), VPoint2D(5, 10), -3);
    EXPECT_EQ(tb.center, VPoint2D(5, 5));
    EXPECT_EQ(tb.height, 10);
    EXPECT_EQ(tb.width, -3);
    EXPECT_NEAR(tb.angle, 0, 1e-15);
    VRect byc;
    byc.set_by_center(VPoint2D(1, 1, false), -2, 3, 0.1);
    EXPECT_FALSE(byc.center.set_flag);
    EXPECT_EQ(byc.width, 0);

    const VRect r(VPoint2D(0, 0), 4, 2, 0);
    EXPECT_EQ(r.inq_square_max().height, 4);
    EXPECT_EQ(r.inq_square_min().width, 2);
    EXPECT_EQ(r.inq_square_mean().width, 3);
    EXPECT_EQ(r.inq_rescale_height_width(-1).width, 0);
    EXPECT_EQ(r.inq_rescale_height_width(2).center, VPoint2D(0, 0));
    // Multiplying scales the position as well as the size, whereas inq_rescale_height_width leaves
    // the centre in place.
    EXPECT_EQ((VRect(VPoint2D(2, 2), 4, 2, 0) * 2).center, VPoint2D(4, 4));
    EXPECT_EQ((VRect(VPoint2D(2, 2), 4, 2, 0) / 2).width, 2);
    // Adding a rectangle sums the sizes, 4 + 1 = 5, but does not take on the second one's angle.
    EXPECT_EQ((r + VRect(VPoint2D(1, 1), 1, 1, 0.5)).width, 5);
    EXPECT_EQ((r + VRect(VPoint2D(1, 1), 1, 1, 0.5)).angle, 0);
    EXPECT_EQ((r - VPoint2D(1, 1)).center, VPoint2D(-1, -1));
    EXPECT_EQ(r.inq_translate(VPoint2D(1, 2)).center, VPoint2D(1, 2));
    EXPECT_EQ(r.inq_dilate(1).height, 4);
    EXPECT_DOUBLE_EQ(r.inq_diagonal_length(), std::sqrt(20.0));
    EXPECT_TRUE(VRect().inq_is_empty());
    EXPECT_FALSE(VRect(VPoint2D(0, 0), 1, 1, 0).inq_is_empty());
    EXPECT_EQ(VRect(static_cast<const VRect*>(nullptr)), VRect());

    // The polygon is closed by repeating its first point, hence five entries. It goes to the top
    // right corner second, the opposite way round from inq_corners.
    const QPolygonF poly = VRect(4, 2).to_q_polygonf();
    ASSERT_EQ(poly.size(), 5);
    EXPECT_EQ(poly[1], QPointF(4, 0));
    EXPECT_EQ(poly[4], poly[0]);
    const VRect turned(VPoint2D(0, 0), 2, 2, M_PI / 4);
    const VRect ext = turned.inq_external_aligned_rect();
    EXPECT_NEAR(ext.width, 2 * std::sqrt(2.0), 1e-12);
    EXPECT_EQ(ext.angle, 0);
    EXPECT_NEAR(turned.inq_max_y(), std::sqrt(2.0), 1e-12);

    // Clock hours in the rectangle's own frame: 0 towards the top edge, 3
    // towards the right one, whatever the angle.
    EXPECT_NEAR(VRect(VPoint2D(0, 0), 2, 2, 0).inq_clock_direction(VPoint2D(0, -1)), 0, 1e-12);
    EXPECT_NEAR(VRect(VPoint2D(0, 0), 2, 2, 0).inq_clock_direction(VPoint2D(1, 0)), 3, 1e-12);
    const VRect q(VPoint2D(0, 0), 2, 2, M_PI / 2);
    // After a quarter turn the right edge faces image +y, so a point straight below reads 3
    // o'clock.
    EXPECT_NEAR(q.inq_clock_direction(VPoint2D(0, 1)), 3, 1e-12);
    const VRect one(VPoint2D(0, 0), 2, 2, M_PI / 3);
    // Rectangle coordinates are scaled by the sides, so corner 4 is (1, 1) whatever the size.
    const VPoint2D in = one.inq_point_in_rect_coord(one.inq_corner4());
    EXPECT_NEAR(in.x, 1, 1e-12);
    EXPECT_NEAR(in.y, 1, 1e-12);
}

// The rectangle's own frame as an affine transform, against OpenCV's
// three-point affine map of the corners onto (0, 0), (1, 0), (0, 1); the
// reverse mapping takes the frame's corners back onto the rectangle's.
TEST(VRect, CoordinateTransformsMatchGetAffineTransform)
{
    for (double angle : {0.0, 0.4, -2.2}) {
        SCOPED_TRACE(angle);
        const VRect r(VPoint2D(30, -12), 8, 5, angle);
        const VTransform2DAff t = r.inq_coord_transform();
        const VPoint2D c1 = r.inq_corner1(), c2 = r.inq_corner2(), c3 = r.inq_corner3();
        // Corner 3 lies along the width and corner 2 along the height, so they pair with (1, 0)
        // and (0, 1) in that order.
        const cv::Point2f from[3] = {{float(c1.x), float(c1.y)}, {float(c3.x), float(c3.y)}, {float(c2.x), float(c2.y)}};
        const cv::Point2f to[3] = {{0, 0}, {1, 0}, {0, 1}};
        const cv::Mat m = cv::getAffineTransform(from, to);
        EXPECT_NEAR(t.a11, m.at<double>(0, 0), 1e-6);
        EXPECT_NEAR(t.a12, m.at<double>(0, 1), 1e-6);
        EXPECT_NEAR(t.x_offset, m.at<double>(0, 2), 1e-5);
        EXPECT_NEAR(t.a21, m.at<double>(1, 0), 1e-6);
        EXPECT_NEAR(t.a22, m.at<double>(1, 1), 1e-6);
        EXPECT_NEAR(t.y_offset, m.at<double>(1, 2), 1e-5);

        const VPoint2D p(31.5, -10.25);
        const VPoint2D local = r.inq_point_in_rect_coord(p);
        EXPECT_NEAR(t.apply(p).x, local.x, 1e-12);
        EXPECT_NEAR(t.apply(p).y, local.y, 1e-12);
        const VPoint2D back = r.inq_point_in_image_coord(local);
        EXPECT_NEAR(back.x, p.x, 1e-9);
        EXPECT_NEAR(back.y, p.y, 1e-9);
        EXPECT_TRUE(back.inq_is_set());
        const VPoint2D c4 = r.inq_point_in_image_coord(VPoint2D(1, 1));
        EXPECT_NEAR(c4.x, r.inq_corner4().x, 1e-9);
        EXPECT_NEAR(c4.y, r.inq_corner4().y, 1e-9);
    }
}

// Rotated corners are the centre plus the Euclidean transform's image of
// the local offset, bit for bit.
TEST(VRect, RotatedCornersAreTheEuclideanImageOfTheOffsets)
{
    const VRect r(VPoint2D(3.25, -7.5), 6.5, 2.75, 0.7);
    const VTransform2DEuc e(0.7, 0, 0);
    // The offset is half of 6.5 by 2.75. These sizes and the centre are exact in binary, so the
    // comparison below can demand equality; adding the centre before rotating could round
    // differently.
    const VPoint2D d = e.apply(VPoint2D(3.25, 1.375));
    EXPECT_EQ(r.inq_corner4().x, 3.25 + d.x);
    EXPECT_EQ(r.inq_corner4().y, -7.5 + d.y);
}

TEST(VRect, InternalAlignedRectanglesFitInsideTheTurnedOne)
{
    const double pi = 3.141592653589793;
    struct Case {
        double w, h, angle, out_w, out_h;
    };
    // In the eighth-turn case of 4 by 2 the short side sets the limit: a box of side s spans s *
    // sqrt(2) across it, so s = 2 / sqrt(2).
    const Case exact[] = {
        {4, 2, pi / 2, 2, 4},
        {4, 2, 3 * pi / 2, 2, 4},
        {4, 2, 0, 4, 2},
        {4, 2, pi, 4, 2},
        {4, 2, pi / 4, 2 / std::sqrt(2.0), 2 / std::sqrt(2.0)},
        // A square at an eighth turn: the cosine and sine differ in their
        // last bit, which must not shrink the box.
        {40, 40, pi / 4, 40 / std::sqrt(2.0), 40 / std::sqrt(2.0)},
        {40, 40, -pi / 4, 40 / std::sqrt(2.0), 40 / std::sqrt(2.0)},
    };
    for (const Case& c : exact) {
        const VRect r(VPoint2D(3, -2), c.w, c.h, c.angle);
        const VRect in = r.inq_internal_aligned_rect();
        EXPECT_NEAR(in.width, c.out_w, 1e-9) << c.w << " " << c.h << " " << c.angle;
        EXPECT_NEAR(in.height, c.out_h, 1e-9) << c.w << " " << c.h << " " << c.angle;
        EXPECT_EQ(in.angle, 0.0);
        EXPECT_EQ(in.center, r.center);
    }
    // At other angles the box's corners touch the turned rectangle's sides
    // from inside.
    for (double angle : {0.1, 0.5, 1.2, 2.0, 4.0, -0.3}) {
        const VRect r(VPoint2D(10, 5), 9, 6, angle);
        const VRect in = r.inq_internal_aligned_rect();
        ASSERT_GT(in.width * in.height, 0) << angle;
        // The box's corners lie on the sides, where rounding may put them just outside, so the
        // test rectangle is enlarged by a billionth.
        const VRect grown(r.center, r.width * (1 + 1e-9), r.height * (1 + 1e-9), r.angle);
        for (const VPoint2D& p : in.inq_corners())
            EXPECT_TRUE(grown.inq_contains_point(p)) << angle;
        // Containment alone would accept a box that is too small. One enlarged by 1% must have a
        // corner outside, which shows that the box really touches.
        const VRect bigger(in.center, in.width * 1.01, in.height * 1.01, 0);
        bool pokes_out = false;
        for (const VPoint2D& p : bigger.inq_corners())
            pokes_out = pokes_out || !r.inq_contains_point(p);
        EXPECT_TRUE(pokes_out) << angle;
    }
    const VRect r(VPoint2D(1, 1), 4, 2, 0.3);
    EXPECT_EQ(VRect::inq_clipping_rect(r, V_CLIP_EXTERNAL), r.inq_external_aligned_rect());
    EXPECT_EQ(VRect::inq_clipping_rect(r, V_CLIP_INTERNAL), r.inq_internal_aligned_rect());
    EXPECT_EQ(VRect::inq_clipping_rect(r, V_CLIP_NONE), VRect());
    // A value that matches none of the modes above gives the default rectangle, as V_CLIP_NONE
    // does.
    EXPECT_EQ(VRect::inq_clipping_rect(r, static_cast<VImageClipType>(7)), VRect());
}

/*
 * Pins the observable behaviour of VPoint2D: its set flag, comparison, rounding, conversions to
 * Qt, OpenCV, Boost and ZLibrary types, stream bytes, and the static helpers for lists of points.
 * Points are built from literals and mostly compared exactly; clock directions and the turned
 * rectangle get a small tolerance. Operator== looks at the coordinates alone, so a test that cares
 * about set_flag has to check it separately. Where a call must be refused, a visiontest::Messages
 * object is created before the call and then asked for the text or the number of messages.
 */
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Geometry/ZVector2.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace HLXVisionLib;
using arraytest::make;
using arraytest::values;

namespace {

const double nan_v = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(VPoint2D, FlagsOfResults)
{
    // A default point starts unset, while one built from two coordinates is set unless the third
    // argument says otherwise.
    EXPECT_FALSE(VPoint2D().set_flag);
    const VPoint2D p(3, 4);
    EXPECT_TRUE(p.set_flag);
    EXPECT_EQ(p.inq_length(), 5.0);

    // Both operands are unset, so a set result shows that binary +, * and unary minus build a
    // fresh point rather than carry the flag over.
    const VPoint2D u1(1, 2, false), u2(3, 4, false);
    EXPECT_TRUE((u1 + u2).set_flag);
    EXPECT_TRUE((u1 * 2).set_flag);
    EXPECT_TRUE((-u1).set_flag);
    // In-place += adds the coordinates, 1+3 and 2+4, but leaves the flag of the left operand as it
    // was.
    VPoint2D acc = u1;
    acc += u2;
    EXPECT_FALSE(acc.set_flag);
    EXPECT_EQ(acc, VPoint2D(4, 6));
    // Transposing, scaling and flipping hand the flag on; rounding and the unit normals below
    // return a set point even from an unset one.
    EXPECT_FALSE(u1.inq_transpose().set_flag);
    EXPECT_FALSE(u1.inq_scale(2, 3).set_flag);
    EXPECT_FALSE(u1.inq_flip_x(10.0).set_flag);
    EXPECT_TRUE(u1.inq_round().set_flag);
    EXPECT_TRUE(u1.inq_left_unit_normal().set_flag);
}

TEST(VPoint2D, ComparisonAndOrder)
{
    EXPECT_EQ(VPoint2D(1, 2), VPoint2D(1, 2, false));
    // NaN is unequal to itself, so a point holding one does not even equal an identical point.
    EXPECT_NE(VPoint2D(nan_v, 0), VPoint2D(nan_v, 0));
    // The order is by x first, so (1, 5) precedes (2, 0); y decides only when the x values are
    // equal. It is strict, as sorting and std::set need.
    EXPECT_LT(VPoint2D(1, 5), VPoint2D(2, 0));
    EXPECT_LT(VPoint2D(1, 2), VPoint2D(1, 3));
    EXPECT_FALSE(VPoint2D(1, 3) < VPoint2D(1, 3));
}

TEST(VPoint2D, ConversionsAgainstQtAndOpenCV)
{
    // Rounding as Qt rounds: compared with QPointF::toPoint over halves.
    for (double v : {2.5, -2.5, -0.5, 0.5, -1.5, 3.49, -3.51, 1e6 + 0.5}) {
        // Passing v and -v puts each half through both coordinates with both signs.
        const QPoint ours = VPoint2D(v, -v).to_qpoint();
        const QPoint qt = QPointF(v, -v).toPoint();
        EXPECT_EQ(ours, qt) << v;
    }
    // Halves go upwards here, so -2.5 becomes -2. This differs from inq_round, which takes -2.5 to
    // -3.
    EXPECT_EQ(VPoint2D(2.5, -2.5).to_qpoint(), QPoint(3, -2));

    // A height of 0 means that y is not flipped. Fractions are cut towards zero, so -2.7 gives -2
    // and not -3.
    const ZIntVector2 a = VPoint2D(2.7, -2.7).to_z_int_vector2(0);
    EXPECT_EQ(a.x, 2);
    EXPECT_EQ(a.y, -2);
    // With a height, y is cut before it is subtracted: 30.2 becomes 30 and 100 - 30 = 70.
    // Subtracting first would give 69.8, which cuts to 69.
    const ZIntVector2 b = VPoint2D(2.7, 30.2).to_z_int_vector2(100);
    EXPECT_EQ(b.x, 2);
    EXPECT_EQ(b.y, 70);
    // An unset point converts to y = 0, without the flip that would have given 100 - 3 = 97.
    EXPECT_EQ(VPoint2D(2, 3, false).to_z_int_vector2(100).y, 0);
    // The double version flips without cutting: 10 - 2.5 = 7.5. Again a height of 0 leaves y
    // alone.
    const ZVector2 z = VPoint2D(1.5, 2.5).to_zvector2(10);
    EXPECT_EQ(z.y, 7.5);
    EXPECT_EQ(VPoint2D(1.5, 2.5).to_zvector2(0).y, 2.5);
    EXPECT_EQ(VPoint2D(ZIntVector2(3, 4), 10), VPoint2D(3, 6));

    EXPECT_EQ(VPoint2D(1, 2, false).to_cv_vec2d(), cv::Vec2d(0, 0));
    EXPECT_EQ(VPoint2D(cv::Point2f(1.5f, 2.5f)), VPoint2D(1.5, 2.5));
    EXPECT_EQ(VPoint2D(1.1, 2).to_cv_point(), cv::Point2f(1.1f, 2.0f));
    // The integer OpenCV points are cut towards zero, so 1.9 gives 1 and -1.9 gives -1, unlike the
    // rounding of to_qpoint.
    const auto cvp = VPoint2D::to_cv_point_vector({VPoint2D(1.9, -1.9)});
    EXPECT_EQ(cvp[0], cv::Point(1, -1));
    EXPECT_EQ(VPoint2D(3, 4).to_boost_point().x(), 3.0);
}

TEST(VPoint2D, MetricsAndClock)
{
    // The zero vector has no direction and reads as 3. The other cases fix y as pointing down: (0,
    // -1) is twelve o'clock, reported as 0 and not 12.
    EXPECT_EQ(VPoint2D(0, 0).inq_clock_direction(), 3.0);
    EXPECT_NEAR(VPoint2D(0, -1).inq_clock_direction(), 0.0, 1e-12);
    EXPECT_NEAR(VPoint2D(0, 1).inq_clock_direction(), 6.0, 1e-12);
    EXPECT_NEAR(VPoint2D(-1, 0).inq_clock_direction(), 9.0, 1e-12);
    EXPECT_EQ(VPoint2D(1, 1).inq_l1_dist(VPoint2D(-1, 3)), 4.0);
    // The limit itself is excluded: a distance of exactly 1 is not close within 1.0.
    EXPECT_FALSE(VPoint2D(0, 0).inq_is_close(VPoint2D(1, 0), 1.0));
    EXPECT_TRUE(VPoint2D(0, nan_v).inq_is_nan());
    // The result holds the coefficients in the new basis: 4 * (1, 1) + 1 * (1, -1) = (5, 3). Plain
    // dot products would give (8, 2), since these basis vectors are not of unit length.
    const VPoint2D uv = VPoint2D(5, 3).inq_move_to_basis(VPoint2D(1, 1), VPoint2D(1, -1));
    EXPECT_EQ(uv, VPoint2D(4, 1));
    VPoint2D c(-5, 50);
    // The limits come as x range and then y range: -5 rises to 0 and 50 falls to 20.
    c.clip(0, 10, 0, 20);
    EXPECT_EQ(c, VPoint2D(0, 20));
    // A vector of zero length stays as it is; dividing by its length would give NaN.
    VPoint2D zero(0, 0);
    zero.normalise();
    EXPECT_EQ(zero, VPoint2D(0, 0));
    EXPECT_EQ(VPoint2D(-2.5, 2.5).inq_round(), VPoint2D(-3, 3));
    EXPECT_EQ(VPoint2D(-2.5, 2.5).inq_floor(), VPoint2D(-3, 2));
    // Left is meant with y pointing down: going down the image, the left hand points to positive
    // x. The -0.0 compares equal to 0.0, so its sign is not tested.
    EXPECT_EQ(VPoint2D(0, 2).inq_left_unit_normal(), VPoint2D(1, -0.0));
    EXPECT_EQ(VPoint2D(0, 2).inq_right_unit_normal(), VPoint2D(-1, 0));
}

TEST(VPoint2D, InImageAndArrayConstruction)
{
    // The array takes rows and then columns, so 4 x 6 allows x up to 5 and y up to 3.
    const VArray img(4, 6);
    EXPECT_TRUE(VPoint2D(5, 3).inq_in_image(img));
    EXPECT_FALSE(VPoint2D(6, 4).inq_in_image(img));
    EXPECT_FALSE(VPoint2D(0, 0).inq_in_image(VArray()));
    // The float and int arrays of the same size give the same answers: the
    // last column and row are inside, one further is not.
    const HLXVisionLib::VArrayF f(4, 6, 1);
    const HLXVisionLib::VArrayInt i(4, 6);
    for (const HLXVisionLib::VArrayBase* a : {static_cast<const HLXVisionLib::VArrayBase*>(&f),
                                              static_cast<const HLXVisionLib::VArrayBase*>(&i)}) {
        EXPECT_TRUE(VPoint2D(5, 3).inq_in_image(*a)) << a->inq_type();
        EXPECT_TRUE(VPoint2D(0, 0).inq_in_image(*a)) << a->inq_type();
        // Fractions past the last index are outside as well: 5.01 exceeds 5 and 3.5 exceeds 3. NaN
        // must also come out as outside.
        EXPECT_FALSE(VPoint2D(5.01, 3).inq_in_image(*a)) << a->inq_type();
        EXPECT_FALSE(VPoint2D(2, 3.5).inq_in_image(*a)) << a->inq_type();
        EXPECT_FALSE(VPoint2D(-0.1, 1).inq_in_image(*a)) << a->inq_type();
        EXPECT_FALSE(VPoint2D(std::nan(""), 1).inq_in_image(*a)) << a->inq_type();
    }
    EXPECT_FALSE(VPoint2D(0, 0).inq_in_image(HLXVisionLib::VArrayInt()));

    EXPECT_EQ(VPoint2D(make(2, 1, {3, 4})), VPoint2D(3, 4));
    visiontest::Messages m;
    // The same two numbers as a row instead of a column are refused: the point stays unset at the
    // origin and a message is given.
    const VPoint2D bad(make(1, 2, {3, 4}));
    EXPECT_FALSE(bad.set_flag);
    EXPECT_EQ(bad, VPoint2D(0, 0));
    EXPECT_TRUE(m.has("VPoint2D::VPoint2D(array) - array is not a 2x1 vector\n"));
}

TEST(VPoint2D, RectangleFrame)
{
    // The frame measures in fractions of the rectangle's sides, with corner 1 as origin. Corner 3
    // lies at (1, 0) and corner 2 at (0, 1), so both are neighbours of corner 1 and neither is
    // opposite to it.
    const VRect r(VPoint2D(5, 5), 4, 2, 0.7);
    EXPECT_NEAR(r.inq_corner1().to_rect_coord_system(r).x, 0, 1e-12);
    const VPoint2D c3 = r.inq_corner3().to_rect_coord_system(r);
    EXPECT_NEAR(c3.x, 1, 1e-12);
    EXPECT_NEAR(c3.y, 0, 1e-12);
    const VPoint2D c2 = r.inq_corner2().to_rect_coord_system(r);
    EXPECT_NEAR(c2.x, 0, 1e-12);
    EXPECT_NEAR(c2.y, 1, 1e-12);
    const VPoint2D centre = VPoint2D(5, 5).to_rect_coord_system(r);
    EXPECT_NEAR(centre.x, 0.5, 1e-12);
    EXPECT_NEAR(centre.y, 0.5, 1e-12);
}

TEST(VPoint2D, StreamFormIsFloatFloatBool)
{
    // Nine bytes are two big-endian 4-byte floats and one byte for the flag. The expected strings
    // pass their length explicitly, because the zero bytes in the first would otherwise end the
    // literal early.
    const std::string bytes = arraytest::stream_bytes([](ZWStream& w) { VPoint2D(1.5, 0.1, true).write_to_stream(w); });
    ASSERT_EQ(bytes.size(), 9u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x3f\xc0\x00\x00", 4));
    EXPECT_EQ(bytes.substr(4, 4), std::string("\x3d\xcc\xcc\xcd", 4));

    arraytest::ByteStream r(bytes);
    VPoint2D p;
    p.read_from_stream(*r);
    EXPECT_TRUE(p.set_flag);
    EXPECT_EQ(p.x, 1.5);
    // The stream holds floats, so 0.1 comes back as the nearest float widened to double, while 1.5
    // survives exactly.
    EXPECT_EQ(p.y, static_cast<double>(0.1f));

    // Six bytes hold all of x but only half of y. The failed read resets the whole point, keeping
    // neither the old 7 nor the x that could be read.
    arraytest::ByteStream shortr(bytes.substr(0, 6));
    VPoint2D q(7, 7);
    q.read_from_stream(*shortr);
    EXPECT_FALSE(q.set_flag);
    EXPECT_EQ(q, VPoint2D(0, 0));
}

TEST(VPointLists, ArraysAndInterleavedColumns)
{
    const std::vector<VPoint2D> pts{{1, 2}, {3, 4}, {5, 6}};
    // The array is 2 x N, with the x values in the first row and the y values in the second; the
    // xy vector below interleaves them instead.
    const VArray a = VPoint2D::point_vector_to_array(pts);
    EXPECT_EQ(values(a), (std::vector<double>{1, 3, 5, 2, 4, 6}));
    EXPECT_EQ(VPoint2D::array_to_point_vector(a), pts);
    const VArray xy = VPoint2D::point_vector_to_xy_vector(pts);
    EXPECT_EQ(values(xy), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(values(VPoint2D::array_to_xy_vector(a)), values(xy));
    EXPECT_EQ(VPoint2D::xy_vector_to_point_vector(xy), pts);
    const VArray back = VPoint2D::xy_vector_to_array(xy);
    EXPECT_EQ(back.inq_no_rows(), 2u);
    EXPECT_EQ(values(back), values(a));
    // A single element makes no x, y pair, so the list is empty.
    EXPECT_TRUE(VPoint2D::xy_vector_to_point_vector(make(1, 1, {1})).empty());

    visiontest::Messages m;
    EXPECT_TRUE(VPoint2D::array_to_point_vector(VArray(3, 4)).empty());
    EXPECT_TRUE(m.has("VPoint2D::array_to_point_vector -- the array must be 2 x N\n"));
}

TEST(VPointLists, ListsOfListsWithMask)
{
    // Each list becomes one column, with x and y of its points alternating down the rows. The mask
    // has the same shape and holds 1 where a point is unset, the opposite sense to
    // inq_points_set_mask.
    const std::vector<std::vector<VPoint2D>> lists{{{1, 2}, {3, 4, false}}, {{5, 6, false}, {7, 8}}};
    VArray mask;
    const VArray a = VPoint2D::vector_vector_to_xy_array(lists, &mask);
    EXPECT_EQ(a.inq_no_rows(), 4u);
    EXPECT_EQ(a.inq_no_cols(), 2u);
    EXPECT_EQ(values(a), (std::vector<double>{1, 5, 2, 6, 3, 7, 4, 8}));
    EXPECT_EQ(values(mask), (std::vector<double>{0, 1, 0, 1, 1, 0, 1, 0}));

    visiontest::Messages m;
    // The lists hold one and zero points. The refusal must also clear the mask, which still holds
    // the values of the call above.
    const VArray bad = VPoint2D::vector_vector_to_xy_array({{{1, 2}}, {}}, &mask);
    EXPECT_TRUE(bad.inq_is_empty());
    EXPECT_TRUE(mask.inq_is_empty());
    EXPECT_TRUE(m.has("VPoint2D::vector_vector_to_xy_array -- all vectors must be same size"));
}

TEST(VPointLists, FixedPointHalvesRoundDown)
{
    // Coordinates are scaled by 256. Here 0.5 gives 0, 1.5 gives 1 and -0.5 gives -1; cutting
    // towards zero would turn the last into 0, and rounding away from zero would turn the first
    // into 1.
    const std::vector<VPoint2D> pts{{0.5 / 256, 1.5 / 256}, {-0.5 / 256, 2.0}};
    const ZIntVector v = VPoint2D::to_z_int_vector(pts);
    ASSERT_EQ(v.inq_size(), 4);
    EXPECT_EQ(v.inq_data()[0], 0);
    EXPECT_EQ(v.inq_data()[1], 1);
    EXPECT_EQ(v.inq_data()[2], -1);
    EXPECT_EQ(v.inq_data()[3], 512);
    const ZShortVectorN s = VPoint2D::to_z_short_vector_n(pts);
    ASSERT_EQ(s.inq_size(), 4);
    EXPECT_EQ(s.inq_data()[1], 1);
    EXPECT_EQ(s.inq_data()[3], 512);
}

TEST(VPointLists, GridVector)
{
    const VRect r(VPoint2D(0, 0), VPoint2D(2, 2));
    // The order is part of the result: four corners, then top and bottom pairs for the inner
    // column, then the inner row from left to right. The spacing is 2 / (3 - 1) = 1, and 4 + 2 + 3
    // makes the nine points.
    const std::vector<VPoint2D> expect{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0}, {1, 2}, {0, 1}, {1, 1}, {2, 1}};
    EXPECT_EQ(VPoint2D::grid_vector(r, 3, 3), expect);
    visiontest::Messages m;
    // Fewer than two points along a side cannot span it, so either count being too small gives an
    // empty list and one message.
    EXPECT_TRUE(VPoint2D::grid_vector(r, 1, 3).empty());
    EXPECT_TRUE(VPoint2D::grid_vector(r, 3, 0).empty());
    EXPECT_EQ(m.count(), 2u);
    // A turned rectangle only draws a warning: the grid is that of the upright rectangle with the
    // same centre and size.
    const VRect turned(VPoint2D(1, 1), 2, 2, 0.5);
    EXPECT_EQ(VPoint2D::grid_vector(turned, 3, 3), expect);
    EXPECT_TRUE(m.has("VPoint2D::grid_vector -- rectangle must be aligned.  Results probably nonsense\n"));
}

TEST(VPointLists, SetCountsMeansAndMasks)
{
    const std::vector<VPoint2D> pts{{0, 0}, {2, 2}, {100, 100, false}};
    EXPECT_EQ(VPoint2D::inq_no_set(pts), 2u);
    // The mean covers the two set points only; counting the unset (100, 100) would give 34.
    const VPoint2D mean = VPoint2D::inq_mean(pts);
    EXPECT_EQ(mean, VPoint2D(1, 1));
    EXPECT_TRUE(mean.set_flag);
    EXPECT_TRUE(VPoint2D::inq_mean({}).inq_is_nan());

    const std::vector<VPoint2D> other{{0, 0, false}, {1, 1}, {1, 1}};
    // A mask entry is 1 only if the points of both lists are set: index 0 fails through the second
    // list and index 2 through the first.
    EXPECT_EQ(values(VPoint2D::inq_points_set_mask(pts, other)), (std::vector<double>{0, 1, 0}));
    // The mask alone chooses the points, so the unset (100, 100) is taken along.
    EXPECT_EQ(values(VPoint2D::point_vector_to_masked_array(pts, make(3, 1, {1, 0, 1}))),
              (std::vector<double>{0, 100, 0, 100}));

    const auto flipped = VPoint2D::flip_point_vector_x(pts, 10);
    EXPECT_EQ(flipped[1], VPoint2D(8, 2));
    EXPECT_FALSE(flipped[2].set_flag);
    // Flipping a list resets an unset point to the origin instead of flipping its coordinates.
    EXPECT_EQ(flipped[2], VPoint2D(0, 0));
    EXPECT_EQ(VPoint2D::scale_point_vector(pts, 2)[1], VPoint2D(4, 4));

    // Shorter second lists and masks are refused instead of read past.
    visiontest::Messages m;
    EXPECT_TRUE(VPoint2D::inq_points_set_mask(pts, {{1, 1}}).inq_is_empty());
    EXPECT_TRUE(VPoint2D::point_vector_to_masked_array(pts, make(2, 1, {1, 1})).inq_is_empty());
    EXPECT_EQ(m.count(), 2u);
}

TEST(VPoint2D, JitterDrawsXThenY)
{
    HLXVisionLib::VSRand(9);
    // These draws must follow the same order as inside the jitter, x and then y, because the
    // second seeding replays the same sequence.
    const double dx = HLXVisionLib::VRandUniform(-2, 2), dy = HLXVisionLib::VRandUniform(-2, 2);
    HLXVisionLib::VSRand(9);
    const VPoint2D p = VPoint2D(1, 2, false).inq_jitter_uniform(2);
    EXPECT_TRUE(p.set_flag);
    EXPECT_EQ(p, VPoint2D(1 + dx, 2 + dy));
    VPoint2D q(0, 0);
    for (int i = 0; i < 100; ++i) {
        // Starting again from the origin keeps the offsets from adding up, so each draw is checked
        // against the 0.5 limit by itself.
        q = VPoint2D(0, 0);
        q.jitter_uniform(0.5);
        EXPECT_LT(std::fabs(q.x), 0.5);
        EXPECT_LT(std::fabs(q.y), 0.5);
    }
}

/*
 * Pins the behaviour of a closed integer rectangle with y pointing up, held as two corners and an
 * empty_flag. The flag marks the null rectangle, a different state from zero width or height, and
 * many checks turn on that difference: a union ignores a null operand but is widened by a
 * zero-size one, while an intersection turns a zero-size result into null. R builds inputs from
 * raw corners, and expect_rect and expect_null compare the fields directly, since operator== skips
 * the coordinates of null rectangles. The byte form carries no flag.
 */
#include "ZLibrary/Geometry/ZIntRect.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Geometry/ZRect.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "tests/ZLibrary/Geometry/GeomWarnCapture.h"

namespace {

ZIntRect R(int x0, int y0, int x1, int y1)
{
    return ZIntRect(ZIntVector2(x0, y0), ZIntVector2(x1, y1));
}

// Checks the flag as well as the corners, so a zero-size rectangle at the origin cannot pass for a
// null one.
void expect_rect(ZIntRect const& r, int x0, int y0, int x1, int y1, bool null_flag = false)
{
    EXPECT_EQ(r.empty_flag, null_flag);
    EXPECT_EQ(r.x0, x0);
    EXPECT_EQ(r.y0, y0);
    EXPECT_EQ(r.x1, x1);
    EXPECT_EQ(r.y1, y1);
}

void expect_null(ZIntRect const& r)
{
    expect_rect(r, 0, 0, 0, 0, true);
}

}  // namespace

TEST(ZIntRect, ConstructorsStoreWhatTheyAreGiven)
{
    expect_null(ZIntRect());
    expect_rect(R(5, 6, 1, 2), 5, 6, 1, 2);  // not reordered
    expect_rect(ZIntRect(ZIntVector2(1, 2), 3, 4), 1, 2, 4, 6);
    // A negative extent is accepted and gives an inverted rectangle: x1 = 1 - 3 = -2, with no swap
    // and no null.
    expect_rect(ZIntRect(ZIntVector2(1, 2), -3, 0), 1, 2, -2, 2);  // flag still clear
    expect_rect(ZIntRect(ZIntVector2(1, 2), ZSize(3, 4)), 1, 2, 4, 6);

    ZIntRect r = R(1, 2, 3, 4);
    r.set_null();
    expect_null(r);
}

TEST(ZIntRect, BoundingBoxOfPointsIsClosed)
{
    ZIntVector2 const pts[] = {ZIntVector2(3, 4), ZIntVector2(-1, 7), ZIntVector2(2, -5)};
    // Both extremes are themselves points: x over 3, -1, 2 gives -1..3 and y over 4, 7, -5 gives
    // -5..7, with no extra unit added to the upper corner.
    expect_rect(ZIntRect(3, pts), -1, -5, 3, 7);
    expect_rect(ZIntRect(1, pts), 3, 4, 3, 4);
    expect_null(ZIntRect(0, pts));
    expect_null(ZIntRect(-2, pts));
}

TEST(ZIntRect, BoundingBoxOfNullPointerWarns)
{
    GeomWarnCapture cap;
    // A positive count promises points, so the null pointer gives one warning and the result falls
    // back to null without reading anything.
    expect_null(ZIntRect(3, nullptr));
    EXPECT_EQ(cap.count, 1);
    EXPECT_EQ(cap.file, "ZIntRect");
}

TEST(ZIntRect, EqualityLooksOnlyAtTheFlagOfNullRectangles)
{
    ZIntRect odd;
    odd.x0 = 9;  // a null rectangle with stray coordinates
    EXPECT_TRUE(ZIntRect() == ZIntRect());
    EXPECT_TRUE(ZIntRect() == odd);
    // Both sides have all corners at 0, so only the flag tells them apart; the next line checks
    // the same pair swapped.
    EXPECT_FALSE(ZIntRect() == ZIntRect(ZIntVector2(0, 0), 0, 0));
    EXPECT_FALSE(ZIntRect(ZIntVector2(0, 0), 0, 0) == ZIntRect());
    EXPECT_TRUE(R(1, 2, 3, 4) == R(1, 2, 3, 4));
    EXPECT_FALSE(R(1, 2, 3, 4) == R(1, 2, 3, 5));
    EXPECT_TRUE(R(1, 2, 3, 4) != R(0, 2, 3, 4));
}

// Empty means null, x0 == x1 or y0 == y1. An inverted rectangle therefore counts as non-empty, so
// a false result does not prove that x0 < x1.
TEST(ZIntRect, EmptinessNeedsExactlyZeroExtent)
{
    EXPECT_TRUE(ZIntRect().inq_is_empty());
    ZIntRect const thin(ZIntVector2(2, 3), 0, 5);
    EXPECT_FALSE(thin.empty_flag);
    EXPECT_TRUE(thin.inq_is_empty());
    EXPECT_TRUE(ZIntRect(ZIntVector2(2, 3), 5, 0).inq_is_empty());
    EXPECT_FALSE(R(5, 0, 1, 1).inq_is_empty());  // inverted is not empty
    EXPECT_FALSE(R(0, 0, 1, 1).inq_is_empty());
}

TEST(ZIntRect, CornersAreNamedWithYUp)
{
    ZIntRect const r = R(1, 2, 5, 9);
    // With y up the top edge is y1, so the top left corner pairs x0 with y1.
    EXPECT_EQ(r.inq_top_left(), ZIntVector2(1, 9));
    EXPECT_EQ(r.inq_bottom_right(), ZIntVector2(5, 2));
    EXPECT_EQ(r.inq_size(), ZSize(4, 7));
    ZIntRect n;
    EXPECT_EQ(n.inq_size(), ZSize(0, 0));
}

// Sharing only an edge is no intersection. A zero-width rectangle at x = 5 would pass strict edge
// comparisons against 0..10, so emptiness has to be tested as well.
TEST(ZIntRect, IntersectsIsStrict)
{
    ZIntRect const a = R(0, 0, 10, 10);
    EXPECT_TRUE(a.inq_intersects(R(9, 9, 20, 20)));
    EXPECT_FALSE(a.inq_intersects(R(10, 0, 20, 10)));  // touching
    EXPECT_FALSE(a.inq_intersects(R(0, 10, 10, 20)));
    EXPECT_FALSE(a.inq_intersects(ZIntRect()));
    EXPECT_FALSE(ZIntRect().inq_intersects(a));
    EXPECT_FALSE(a.inq_intersects(ZIntRect(ZIntVector2(5, 5), 0, 3)));
}

TEST(ZIntRect, ContainmentIsClosed)
{
    ZIntRect const a = R(0, 0, 10, 10);
    EXPECT_TRUE(a.inq_contains(ZIntVector2(10, 10)));
    EXPECT_TRUE(a.inq_contains(ZIntVector2(0, 0)));
    EXPECT_FALSE(a.inq_contains(ZIntVector2(11, 5)));
    EXPECT_FALSE(a.inq_contains(ZIntVector2(5, -1)));
    EXPECT_FALSE(ZIntRect().inq_contains(ZIntVector2(0, 0)));

    EXPECT_TRUE(a.inq_contains(a));
    EXPECT_TRUE(a.inq_contains(R(2, 3, 10, 10)));
    // Both corners, (8, 8) and (2, 2), lie within 0..10, and their order does not matter to the
    // test.
    EXPECT_TRUE(a.inq_contains(R(8, 8, 2, 2)));  // inverted but inside
    EXPECT_FALSE(a.inq_contains(R(2, 3, 11, 10)));
    EXPECT_FALSE(a.inq_contains(ZIntRect()));
    // Null contains nothing, not even another null with the same zero corners.
    EXPECT_FALSE(ZIntRect().inq_contains(ZIntRect()));
}

TEST(ZIntRect, ToXyVectorListsTheCornersCounterClockwise)
{
    ZVector const v = R(1, 2, 3, 4).to_xy_zvector();
    ASSERT_EQ(v.inq_size(), 8);
    double const want[8] = {1, 2, 3, 2, 3, 4, 1, 4};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(v[i], want[i]) << i;
}

TEST(ZIntRect, AddBorder)
{
    ZIntRect r(ZIntVector2(0, 0), 4, 10);
    // Each side moves outward by the amount, so -2 takes x from 0..4 to 2..2, which is kept. In
    // the next case -3 gives 3..1, and only such an inverted result becomes null.
    r.add_border(-2);
    expect_rect(r, 2, 2, 2, 8);  // zero width keeps a clear flag

    r = ZIntRect(ZIntVector2(0, 0), 4, 10);
    r.add_border(-3);
    expect_null(r);

    r = R(0, 0, 4, 4);
    r.add_border(ZIntVector2(1, 2));
    expect_rect(r, -1, -2, 5, 6);

    r = R(0, 0, 4, 4);
    // One inverted axis is enough: y becomes 3..1 while x stays 0..4, and the whole rectangle
    // turns null.
    r.add_border(ZIntVector2(0, -3));
    expect_null(r);

    ZIntRect n;
    n.add_border(5);
    expect_null(n);
}

TEST(ZIntRect, Translate)
{
    ZIntRect r = R(0, 0, 4, 4);
    r.translate(ZIntVector2(3, -1));
    expect_rect(r, 3, -1, 7, 3);
    expect_rect(r.get_translated(ZIntVector2(1, 1)), 4, 0, 8, 4);
    expect_rect(r, 3, -1, 7, 3);

    ZIntRect n;
    n.translate(ZIntVector2(3, 3));
    expect_null(n);
    expect_null(n.get_translated(ZIntVector2(3, 3)));
}

TEST(ZIntRect, CoordinateArithmeticWraps)
{
    ZIntRect r = R(INT_MAX - 1, 0, INT_MAX, 1);
    // INT_MAX - 1 + 2 lands on INT_MIN. Overflow of plain signed addition is undefined in C++, so
    // the wrap must not be left to ordinary int arithmetic.
    r.translate(ZIntVector2(2, 0));
    EXPECT_EQ(r.x0, INT_MIN);
    EXPECT_EQ(r.x1, INT_MIN + 1);
}

TEST(ZIntRect, UnionWithPoint)
{
    ZIntRect r;
    // A null rectangle becomes the point itself, with a clear flag. The union must look at the
    // flag and not at emptiness: otherwise the next point would replace (5, 7) instead of widening
    // from it.
    r.set_union(ZIntVector2(5, 7));
    expect_rect(r, 5, 7, 5, 7);
    EXPECT_TRUE(r.inq_contains(ZIntVector2(5, 7)));
    EXPECT_TRUE(r.inq_is_empty());
    r.set_union(ZIntVector2(2, 9));
    expect_rect(r, 2, 7, 5, 9);
    expect_rect(r.get_union(ZIntVector2(6, 0)), 2, 0, 6, 9);
    expect_rect(r, 2, 7, 5, 9);
}

TEST(ZIntRect, UnionWithRectangle)
{
    ZIntRect n;
    n.set_union(ZIntRect());
    expect_null(n);

    n.set_union(ZIntRect(ZIntVector2(3, 4), 0, 2));  // zero width, flag clear
    expect_rect(n, 3, 4, 3, 6);

    ZIntRect r = R(0, 0, 2, 2);
    r.set_union(ZIntRect());
    expect_rect(r, 0, 0, 2, 2);
    r.set_union(ZIntRect(ZIntVector2(5, 1), 0, 0));  // a zero-size rectangle still widens
    expect_rect(r, 0, 0, 5, 2);
    expect_rect(r.get_union(R(-1, -2, 1, 1)), -1, -2, 5, 2);

    // The union holds both corners of an inverted rectangle.
    ZIntRect s = R(0, 0, 1, 1);
    // The upper x is the largest of 1, 8 and 4, so the first corner of the argument supplies it.
    s.set_union(R(8, 9, 4, 3));
    expect_rect(s, 0, 0, 8, 9);

    ZIntRect self = R(1, 1, 2, 2);
    // The argument is the object being changed, so corners already written must not spoil those
    // still to be read.
    self.set_union(self);
    expect_rect(self, 1, 1, 2, 2);
}

TEST(ZIntRect, Intersection)
{
    ZIntRect r = R(0, 0, 10, 10);
    // The ranges 0..10 and 10..20 share only x = 10. That zero-width result becomes null, whereas
    // add_border keeps one.
    r.set_intersection(R(10, 0, 20, 10));
    expect_null(r);

    r = R(0, 0, 10, 10);
    r.set_intersection(R(5, -5, 20, 7));
    expect_rect(r, 5, 0, 10, 7);

    r = R(0, 0, 10, 10);
    r.set_intersection(ZIntRect());
    expect_null(r);

    ZIntRect n;
    n.set_intersection(R(0, 0, 5, 5));
    expect_null(n);

    // This lies wholly inside the other rectangle, yet an empty operand gives null on either side.
    ZIntRect const thin(ZIntVector2(2, 2), 0, 5);
    expect_null(thin.get_intersection(R(0, 0, 10, 10)));
    expect_null(R(0, 0, 10, 10).get_intersection(thin));

    ZIntRect const a = R(0, 0, 10, 10);
    expect_rect(a.get_intersection(R(2, 3, 4, 5)), 2, 3, 4, 5);
    expect_rect(a, 0, 0, 10, 10);
}

// want follows the output order: 0 is the full-width band below the cut, 1 and 2 are the parts
// left and right of it at the height of the cut, and 3 is the full-width band above. A slot with
// nothing to hold is null, so pieces keep their index and are not packed together.
struct SubtractionCase
{
    const char* name;
    ZIntRect cut;
    ZIntRect want[4];
};

TEST(ZIntRect, Subtraction)
{
    ZIntRect const a = R(0, 0, 10, 10);
    // In the first case the cut's y range 4..8 leaves bands 0..4 and 8..10, and the middle band
    // keeps x 0..3 and 6..10. A cut reaching outside is limited to the rectangle first: "right
    // part" acts as x 6..10 over the full height, leaving only the left piece. A cut without
    // common area returns the whole rectangle in slot 0.
    SubtractionCase const cases[] = {
        {"inside", R(3, 4, 6, 8), {R(0, 0, 10, 4), R(0, 4, 3, 8), R(6, 4, 10, 8), R(0, 8, 10, 10)}},
        {"covers", R(-1, -1, 11, 11), {ZIntRect(), ZIntRect(), ZIntRect(), ZIntRect()}},
        {"disjoint", R(20, 20, 30, 30), {a, ZIntRect(), ZIntRect(), ZIntRect()}},
        {"touching", R(10, 0, 20, 10), {a, ZIntRect(), ZIntRect(), ZIntRect()}},
        {"null", ZIntRect(), {a, ZIntRect(), ZIntRect(), ZIntRect()}},
        {"zero width", ZIntRect(ZIntVector2(5, 0), 0, 10), {a, ZIntRect(), ZIntRect(), ZIntRect()}},
        {"right part", R(6, -5, 15, 15), {ZIntRect(), R(0, 0, 6, 10), ZIntRect(), ZIntRect()}},
        {"top band", R(-5, 7, 15, 15), {R(0, 0, 10, 7), ZIntRect(), ZIntRect(), ZIntRect()}},
        {"left notch", R(-5, 2, 4, 5), {R(0, 0, 10, 2), ZIntRect(), R(4, 2, 10, 5), R(0, 5, 10, 10)}},
    };
    for (SubtractionCase const& c : cases)
    {
        // The starting value has a clear flag, so a slot left unwritten would differ from an
        // expected null.
        ZIntRect out[4] = {R(9, 9, 9, 9), R(9, 9, 9, 9), R(9, 9, 9, 9), R(9, 9, 9, 9)};
        a.get_subtraction(c.cut, out);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(out[i].empty_flag, c.want[i].empty_flag) << c.name << " piece " << i;
            EXPECT_TRUE(out[i] == c.want[i]) << c.name << " piece " << i << ": " << out[i].x0
                                             << "," << out[i].y0 << "," << out[i].x1 << ","
                                             << out[i].y1;
            // Equality accepts two nulls whatever their coordinates, so zeroed corners need this
            // separate check.
            if (out[i].empty_flag)
                expect_null(out[i]);
        }
    }
}

TEST(ZIntRect, SubtractionIntoItself)
{
    ZIntRect out[4];
    out[0] = R(0, 0, 10, 10);
    // out[0] is both the source and the first output slot. Its corners must be read before slot 0
    // is written, or y1 would already be 4 when the top piece, reaching to 10, is formed.
    out[0].get_subtraction(R(3, 4, 6, 8), out);
    expect_rect(out[0], 0, 0, 10, 4);
    expect_rect(out[1], 0, 4, 3, 8);
    expect_rect(out[2], 6, 4, 10, 8);
    expect_rect(out[3], 0, 8, 10, 10);

    out[0] = R(0, 0, 10, 10);
    out[0].get_subtraction(R(20, 20, 30, 30), out);
    expect_rect(out[0], 0, 0, 10, 10);
    // Slot 1 still held a piece from the previous call, so null here shows that unused slots are
    // overwritten.
    expect_null(out[1]);
}

TEST(ZIntRect, SubtractionWithoutRoomWarns)
{
    GeomWarnCapture cap;
    R(0, 0, 10, 10).get_subtraction(R(1, 1, 2, 2), nullptr);
    EXPECT_EQ(cap.count, 1);
}

TEST(ZIntRect, ScaleIsAboutTheOriginAndTruncates)
{
    ZIntRect r = R(-3, -3, 3, 3);
    // -1.5 is cut toward zero to -1, where rounding down would give -2.
    r.scale(0.5);
    expect_rect(r, -1, -1, 1, 1);

    r = R(1, 2, 3, 4);
    r.scale(2.5);
    expect_rect(r, 2, 5, 7, 10);

    ZIntRect n;
    n.scale(2.0);
    EXPECT_TRUE(n.empty_flag);

    // Out of range products saturate instead of overflowing.
    r = R(-10, 0, 10, 1);
    // Converting a double beyond the int range is undefined in C++, so the product has to be
    // limited before the cast.
    r.scale(1e300);
    EXPECT_EQ(r.x0, INT_MIN);
    EXPECT_EQ(r.x1, INT_MAX);
}

TEST(ZIntRect, PowerOfTwoScaling)
{
    ZIntRect r = R(1, 1, 9, 9);
    // Roundout takes the lower corner down and the upper one up: 1/4 gives 0 and 9/4 gives 3. The
    // plain form below floors both, so 9/4 gives 2 and the result can cover less than the source.
    r.scale_down_by_power_of_two_roundout(2);
    expect_rect(r, 0, 0, 3, 3);

    r = R(1, 1, 9, 9);
    r.scale_down_by_power_of_two(2);
    expect_rect(r, 0, 0, 2, 2);

    r = R(-1, -5, 8, 8);
    // The division floors for negative values too: -5/4 gives -2 and -1/4 gives -1.
    r.scale_down_by_power_of_two(2);
    expect_rect(r, -1, -2, 2, 2);
    r = R(-1, -5, 8, 8);
    r.scale_down_by_power_of_two_roundout(2);
    expect_rect(r, -1, -2, 2, 2);

    r = R(1, 1, 9, 9);
    // The clip is in scaled units: 0,0,3,3 is formed first, then takes the larger lower and the
    // smaller upper corner.
    r.scale_down_by_power_of_two_roundout(2, R(1, 0, 2, 5));
    expect_rect(r, 1, 0, 2, 3);

    // The clipped form neither checks flags nor nulls an inverted result.
    r = R(0, 0, 8, 8);
    r.scale_down_by_power_of_two_roundout(1, R(6, 6, 10, 10));
    expect_rect(r, 6, 6, 4, 4);

    r = R(-1, 2, 3, 4);
    r.scale_up_by_power_of_two(3);
    expect_rect(r, -8, 16, 24, 32);

    r = R(0, 0, 4, 4);
    // Scaling to 0..16 comes before the clip. Unlike the clipped scale-down, a clip that misses
    // the result gives null, as the next case shows.
    r.scale_up_by_power_of_two(2, R(2, 2, 10, 30));
    expect_rect(r, 2, 2, 10, 16);

    r = R(0, 0, 4, 4);
    r.scale_up_by_power_of_two(2, R(20, 20, 30, 30));
    expect_null(r);

    ZIntRect n;
    n.scale_up_by_power_of_two(2);
    EXPECT_TRUE(n.empty_flag);
}

// The rectangle grows only if the union of both is itself a rectangle; otherwise the call returns
// false and changes nothing. R(0, 5, 10, 9) shares the full edge y = 5, while R(5, 5, 15, 9) is
// shifted in x, so their bounding box would take in area that neither covers.
TEST(ZIntRect, ExtendIfPossible)
{
    ZIntRect r = R(0, 0, 10, 5);
    EXPECT_TRUE(r.extend_if_possible(R(0, 5, 10, 9)));
    expect_rect(r, 0, 0, 10, 9);

    r = R(0, 0, 10, 5);
    EXPECT_FALSE(r.extend_if_possible(R(5, 5, 15, 9)));
    expect_rect(r, 0, 0, 10, 5);

    r = R(0, 0, 10, 10);
    EXPECT_TRUE(r.extend_if_possible(R(2, 2, 4, 4)));  // inside
    expect_rect(r, 0, 0, 10, 10);

    r = R(2, 2, 4, 4);
    EXPECT_TRUE(r.extend_if_possible(R(0, 0, 10, 10)));  // around
    expect_rect(r, 0, 0, 10, 10);

    r = R(0, 0, 10, 10);
    EXPECT_TRUE(r.extend_if_possible(R(5, 0, 15, 10)));  // overlapping side by side
    expect_rect(r, 0, 0, 15, 10);

    r = R(0, 0, 10, 10);
    EXPECT_FALSE(r.extend_if_possible(R(12, 0, 20, 10)));  // gap
    expect_rect(r, 0, 0, 10, 10);

    ZIntRect n;
    // Null on either side counts as success: a null object takes the argument's value, and a null
    // argument changes nothing.
    EXPECT_TRUE(n.extend_if_possible(R(1, 1, 3, 3)));
    expect_rect(n, 1, 1, 3, 3);

    r = R(1, 1, 3, 3);
    EXPECT_TRUE(r.extend_if_possible(ZIntRect()));
    expect_rect(r, 1, 1, 3, 3);
}

TEST(ZIntRect, NormaliseAndMirror)
{
    ZIntRect r = R(5, 6, 1, 2);
    r.normalise();
    expect_rect(r, 1, 2, 5, 6);
    r.normalise();
    expect_rect(r, 1, 2, 5, 6);

    r = R(1, 2, 4, 7);
    // x becomes 10 - x, which reverses the order, so the edges swap roles: 10 - 4 = 6 is the new
    // x0 and 10 - 1 = 9 the new x1.
    r.mirror_x(10);
    expect_rect(r, 6, 2, 9, 7);
    r.mirror_y(10);
    expect_rect(r, 6, 3, 9, 8);

    ZIntRect n;
    n.mirror_x(10);
    EXPECT_TRUE(n.empty_flag);
    EXPECT_EQ(n.x0, 10);  // the flag is not looked at
}

TEST(ZIntRect, RotateByQuarterTurns)
{
    int const w = 20, h = 10;
    ZIntRect const a = R(1, 2, 4, 7);

    ZIntRect r = a;
    // w and h are the size of the area before the turn. One turn maps (x, y) to (y, w - x), so y
    // runs from 20 - 4 = 16 to 20 - 1 = 19. Two turns give (w - x, h - y) and three give (h - y,
    // x).
    r.rotate(1, w, h);
    expect_rect(r, 2, 16, 7, 19);
    r = a;
    r.rotate(2, w, h);
    expect_rect(r, 16, 3, 19, 8);
    r = a;
    r.rotate(3, w, h);
    expect_rect(r, 3, 1, 8, 4);
    // Turn counts outside 1..3 leave the rectangle alone; -1 is not taken as three turns.
    for (zrotate_t other : {0, 4, -1})
    {
        r = a;
        r.rotate(other, w, h);
        expect_rect(r, 1, 2, 4, 7);
    }

    r = a;
    r.rotate(2, w, h);
    r.rotate(2, w, h);
    expect_rect(r, 1, 2, 4, 7);
    r = a;
    r.rotate(1, w, h);
    // The first turn makes the area h wide and w high, so the inverse turn needs the two
    // dimensions swapped.
    r.rotate(3, h, w);
    expect_rect(r, 1, 2, 4, 7);
    r = a;
    r.rotate(3, w, h);
    r.rotate(1, h, w);
    expect_rect(r, 1, 2, 4, 7);
}

TEST(ZIntRect, RotateMatchesThePointRotation)
{
    int const w = 20, h = 10;
    ZIntRect const a = R(1, 2, 4, 7);
    for (zrotate_t k = 1; k <= 3; ++k)
    {
        ZIntVector2 p0(a.x0, a.y0), p1(a.x1, a.y1);
        p0.rotate(k, w, h);
        p1.rotate(k, w, h);
        // Each of these turns reverses at least one axis, so the turned corners must be sorted
        // before they can be compared with the rectangle.
        ZIntRect want(ZIntVector2(std::min(p0.x, p1.x), std::min(p0.y, p1.y)),
                      ZIntVector2(std::max(p0.x, p1.x), std::max(p0.y, p1.y)));
        ZIntRect r = a;
        r.rotate(k, w, h);
        EXPECT_TRUE(r == want) << "turn " << k;
    }
}

TEST(ZIntRect, RealRectanglesRoundToIntegerOnes)
{
    ZRect const small(ZVector2(0.2, 0.2), ZVector2(0.8, 0.8));
    // The lower corner is rounded up and the upper one down: 0.2 goes to 1 and 0.8 to 0, which is
    // inverted and hence null.
    expect_null(ZIntRect::roundin(small));
    expect_rect(ZIntRect::roundout(small), 0, 0, 1, 1);
    expect_rect(ZIntRect::roundoff(small), 0, 0, 1, 1);

    ZRect const r(ZVector2(-2.5, 1.5), ZVector2(2.5, 3.7));
    expect_rect(ZIntRect::roundoff(r), -3, 1, 2, 4);  // halves go down
    expect_rect(ZIntRect::roundout(r), -3, 1, 3, 4);
    expect_rect(ZIntRect::roundin(r), -2, 2, 2, 3);

    // A zero-width result of roundin keeps a clear flag.
    expect_rect(ZIntRect::roundin(ZRect(ZVector2(0.5, 0.5), ZVector2(1.5, 3.0))), 1, 1, 1, 3);

    expect_null(ZIntRect::roundout(ZRect()));
    expect_null(ZIntRect::roundin(ZRect()));
    expect_null(ZIntRect::roundoff(ZRect()));
}

TEST(ZIntRect, StoreWritesFourBigEndianIntegers)
{
    ZData bytes;
    {
        ZWMemory out(&bytes);
        R(1, -2, 0x01020304, 7).store(out);
    }
    // The order is x0, y0, x1, y1, and -2 appears in two's complement as FF FF FF FE.
    unsigned char const want[16] = {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4, 0, 0, 0, 7};
    ASSERT_EQ(bytes.inq_nbytes(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bytes.inq_data()[i], want[i]) << i;

    ZRMemory in(bytes);
    ZIntRect r;
    // r starts out null, so load also has to clear the flag.
    EXPECT_TRUE(r.load(in));
    expect_rect(r, 1, -2, 0x01020304, 7);
}

TEST(ZIntRect, StoredNullRectangleReadsBackAsZeroRectangle)
{
    ZData bytes;
    {
        ZWMemory out(&bytes);
        ZIntRect().store(out);
    }
    ZRMemory in(bytes);
    ZIntRect r = R(5, 5, 6, 6);
    EXPECT_TRUE(r.load(in));
    // Null does not survive storing, but the zero corners still make the result empty.
    expect_rect(r, 0, 0, 0, 0, false);
    EXPECT_TRUE(r.inq_is_empty());
}

TEST(ZIntRect, LoadFromShortStreamFails)
{
    unsigned char const twelve[12] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
    ZData const bytes(twelve, 12);
    ZRMemory in(bytes);
    ZIntRect r = R(5, 6, 7, 8);
    EXPECT_FALSE(r.load(in));
    // Three integers could be read, yet none shows up: the corners change only when all four are
    // there.
    expect_rect(r, 5, 6, 7, 8);
    EXPECT_FALSE(in.is_good());

    ZData const none;
    ZRMemory empty(none);
    ZIntRect n;
    EXPECT_FALSE(n.load(empty));
    expect_null(n);
}

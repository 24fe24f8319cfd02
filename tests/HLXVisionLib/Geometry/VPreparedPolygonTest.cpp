// The prepared polygon against two outside references.
//
// Boost.Geometry directly: the answers of covered_by, area and intersection
// on to_boost_polygon's ring, with the overlap made of equal contours, the
// crossing test of every segment pair and the two first-point tests, on
// random, grid-snapped and degenerate contours (empty, one and two points,
// open, points that are not finite, shared vertices, identical and nearly
// touching polygons). These must agree bit for bit, both for the prepared
// form and for the VContour operations built on it.
//
// Shapely (python3-shapely, prepared_polygons_shapely.py): areas,
// intersection areas, intersects and covers of seeded simple polygons,
// nested, apart, crossing, edge-sharing and identical.
#include "HLXVisionLib/Geometry/VPreparedPolygon.h"

#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <boost/geometry.hpp>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using HLXVisionLib::VContour;
using HLXVisionLib::VLineSegment2DVec;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VPreparedPolygon;

namespace {

// Used for both contour coordinates and probe points. NaN compares unequal to itself, so results
// that could carry it are compared through same_bits rather than ==.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- Boost directly ---------------------------------------------------------

bool boost_inside(const VContour& c, const VPoint2D& p)
{
    // An open contour encloses nothing here, not even its own vertices.
    if (!c.inq_closed())
        return false;
    const VContour::boost_polygon polygon = c.to_boost_polygon();
    // The ring repeats its first point at the end, so a triangle has four entries and anything
    // shorter has no interior to ask about. covered_by counts the boundary as inside, where
    // Boost's within would not: for the square from (0, 0) to (10, 10) the point (10, 5) is
    // inside.
    return polygon.outer().size() >= 4 && boost::geometry::covered_by(p.to_boost_point(), polygon);
}

// Compares outlines only: a contour lying wholly inside another without touching it gives false.
// boost_polygons_overlap adds that case.
bool boost_contours_overlap(const VContour& a, const VContour& b)
{
    // Must come before the equality test below, or two empty contours would compare equal and
    // count as overlapping.
    if (a.inq_no_points() == 0 || b.inq_no_points() == 0)
        return false;
    // Equal contours are settled without looking at segments, so the answer does not depend on how
    // many segments a one-point contour yields. The closed flags must agree too; an open and a
    // closed contour with the same points go on to the segment test.
    if (a.inq_closed() == b.inq_closed() && a.inq_point_vec() == b.inq_point_vec())
        return true;
    // Plain test of every pair with no bounding-box shortcut, so that it can serve as the
    // reference for a faster search.
    const VLineSegment2DVec sa = a.inq_line_segments(), sb = b.inq_line_segments();
    for (unsigned int i = 0; i < sa.inq_size(); ++i)
        for (unsigned int j = 0; j < sb.inq_size(); ++j)
            if (sa[i].inq_intersects(sb[j]))
                return true;
    return false;
}

// If no outlines meet, one polygon lies either wholly inside the other or wholly outside it, so
// testing a single vertex each way is enough. A triangle starting at (402, 2) inside the square
// from (400, 0) to (410, 10) crosses nothing, but its first point is covered, so the two overlap.
bool boost_polygons_overlap(const VContour& a, const VContour& b)
{
    // Also protects the inq_point(0) calls below, which need at least one point.
    if (a.inq_no_points() == 0 || b.inq_no_points() == 0)
        return false;
    return boost_contours_overlap(a, b) || boost_inside(a, b.inq_point(0)) || boost_inside(b, a.inq_point(0));
}

double boost_area(const VContour& c)
{
    // Open contours and those with fewer than three points have area exactly 0.0, the positive
    // zero that same_bits expects. Three points of which the last repeats the first pass this
    // check and go to Boost.
    if (!c.inq_closed() || c.inq_no_points() < 3)
        return 0.0;
    return boost::geometry::area(c.to_boost_polygon());
}

// Boost's overlay may throw on difficult input. The exception is left to the caller, which then
// expects the prepared form to throw as well.
double boost_intersection_area(const VContour& a, const VContour& b)
{
    if (!a.inq_closed() || !b.inq_closed())
        return 0.0;
    std::vector<VContour::boost_polygon> out;
    boost::geometry::intersection(a.to_boost_polygon(), b.to_boost_polygon(), out);
    // Non-convex polygons can meet in several separate pieces. Floating-point addition depends on
    // its order, so a bit-for-bit match needs the pieces added in the order in which Boost returns
    // them.
    double sum = 0.0;
    for (const VContour::boost_polygon& p : out)
        sum += boost::geometry::area(p);
    return sum;
}

bool all_finite(const VContour& c)
{
    for (unsigned int i = 0; i < c.inq_no_points(); ++i)
        if (!std::isfinite(c.inq_point(i).x) || !std::isfinite(c.inq_point(i).y))
            return false;
    return true;
}

// Equal as bits, so that NaN equals NaN and 0 is not -0.
bool same_bits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Compares vertex by vertex from the first entry, so the same polygon starting at another corner
// or running the other way counts as different. A hole on either side fails at once.
bool same_ring(const VContour::boost_polygon& a, const VContour::boost_polygon& b)
{
    if (a.outer().size() != b.outer().size() || !a.inners().empty() || !b.inners().empty())
        return false;
    for (size_t k = 0; k < a.outer().size(); ++k)
        if (!same_bits(a.outer()[k].x(), b.outer()[k].x()) || !same_bits(a.outer()[k].y(), b.outer()[k].y()))
            return false;
    return true;
}

VContour polygon_of(const std::vector<VPoint2D>& p, bool closed)
{
    return VContour(VPoint2DVec(p), closed);
}

// Random contours of every kind the queries meet: star polygons in either
// orientation, grid-snapped polygons (shared vertices, collinear and shared
// edges, self-crossings), open polylines, copies and copies moved by a
// nanometre, short contours and contours with a coordinate that is not a
// number.
std::vector<VContour> mixed_contours(unsigned int seed)
{
    // The seed fixes the whole sequence of draws. Adding, removing or reordering a draw changes
    // every contour that follows it, and with them the counts the test checks at its end.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::uniform_int_distribution<int> grid(0, 8);
    std::vector<VContour> out;
    for (int k = 0; k < 70; ++k) {
        // Kinds 0 and 1 are stars, 2 is snapped to the grid, 3 is open, 4 copies an earlier
        // contour, 5 is short and 6 holds a NaN.
        const int kind = static_cast<int>(rng() % 7);
        std::vector<VPoint2D> p;
        bool closed = true;
        // The first contour is forced to be a star because kind 4 picks from the earlier ones, and
        // with none there the remainder by out.size() would divide by zero.
        if (kind <= 1 || out.empty()) {
            const double cx = 100 * u(rng), cy = 100 * u(rng), r = 5 + 30 * u(rng);
            const int n = 3 + static_cast<int>(rng() % 14);
            for (int i = 0; i < n; ++i) {
                // Vertex i stays within the first 0.8 of its own angular slot, so the angles
                // strictly increase and the outline cannot cross itself, however the radius varies
                // between 0.3 r and r.
                const double a = 2 * M_PI * (i + 0.8 * u(rng)) / n, s = r * (0.3 + 0.7 * u(rng));
                p.push_back(VPoint2D(cx + s * std::cos(a), cy + s * std::sin(a)));
            }
            if (kind == 1)
                std::reverse(p.begin(), p.end());
        } else if (kind == 2) {
            const int n = 3 + static_cast<int>(rng() % 6);
            // Only the 81 positions 0, 10, ..., 80 in each direction are possible, all exact
            // doubles, so repeated vertices and collinear edges come up often and without
            // rounding.
            for (int i = 0; i < n; ++i)
                p.push_back(VPoint2D(10.0 * grid(rng), 10.0 * grid(rng)));
        } else if (kind == 3) {
            closed = false;
            const int n = 2 + static_cast<int>(rng() % 6);
            for (int i = 0; i < n; ++i)
                p.push_back(VPoint2D(100 * u(rng), 100 * u(rng)));
        } else if (kind == 4) {
            // Copying the whole contour keeps its closed flag, so open, short and NaN contours are
            // duplicated as they are. About half the copies are shifted in x; the others stay
            // identical and reach the equality branch of the overlap test. The continue skips the
            // common push_back below, which would add an empty polygon.
            VContour c = out[rng() % out.size()];
            if (rng() % 2)
                c += VPoint2D(1e-9, 0.0);
            out.push_back(c);
            continue;
        } else if (kind == 5) {
            // Gives 0 to 3 points, open or closed, so empty contours, single points and two-point
            // contours all occur.
            const int n = static_cast<int>(rng() % 4);
            for (int i = 0; i < n; ++i)
                p.push_back(VPoint2D(10.0 * grid(rng), 10.0 * grid(rng)));
            closed = rng() % 2;
        } else {
            const int n = 3 + static_cast<int>(rng() % 5);
            for (int i = 0; i < n; ++i)
                p.push_back(VPoint2D(100 * u(rng), 100 * u(rng)));
            // Only one x becomes NaN; the y beside it and all other vertices stay finite, so most
            // edges are still ordinary ones.
            p[rng() % p.size()].x = kNaN;
        }
        out.push_back(polygon_of(p, closed));
    }
    // Hand-made neighbours: a square and the square beside it, one sharing
    // a corner, one a nanometre away, and one 1e-6 away.
    const auto square = [](double x, double y) {
        return polygon_of({{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}}, true);
    };
    // The stars reach at most x = 135 (centre up to 100, radius up to 35), so these squares from x
    // = 200 on meet only one another.
    out.push_back(square(200, 0));
    out.push_back(square(210, 0));
    out.push_back(square(210, 10));
    out.push_back(square(220 + 1e-9, 0));
    out.push_back(square(200, 10 + 1e-6));
    return out;
}

VPoint2DVec probes_for(const std::vector<VContour>& contours, unsigned int seed)
{
    std::mt19937 rng(seed);
    // The range reaches past x = 230, the right end of the hand-made squares, so they receive
    // random probes too.
    std::uniform_real_distribution<double> u(-10.0, 240.0);
    VPoint2DVec p;
    for (int i = 0; i < 150; ++i)
        p.push_back(VPoint2D(u(rng), u(rng)));
    for (int i = 0; i < 60; ++i)
        p.push_back(VPoint2D(10.0 * (rng() % 24), 10.0 * (rng() % 10)));
    // Vertices, edge midpoints and points a hair outside them.
    for (const VContour& c : contours)
        for (unsigned int i = 0; i + 1 < c.inq_no_points(); i += 2) {
            // The loop bound is written as i + 1 < count because count - 1 would wrap round to a
            // huge unsigned value for an empty contour. Stepping by two samples every other edge;
            // contours with fewer than two points add no probes.
            const VPoint2D a = c.inq_point(i), b = c.inq_point(i + 1);
            p.push_back(a);
            p.push_back(VPoint2D(0.5 * (a.x + b.x), 0.5 * (a.y + b.y)));
            // Near x = 200 neighbouring doubles are about 3e-14 apart, so adding 1e-12 still gives
            // a distinct point.
            p.push_back(VPoint2D(a.x + 1e-12, a.y));
        }
    p.push_back(VPoint2D(kNaN, 5.0));
    p.push_back(VPoint2D(5.0, kNaN));
    // Finite, but the product of two such coordinates overflows to infinity, which tests the
    // side-of-edge arithmetic.
    p.push_back(VPoint2D(1e300, 1e300));
    return p;
}

}  // namespace

TEST(VPreparedPolygon, QueriesGiveBoostsAnswersBitForBitOnMixedContours)
{
    visiontest::Messages quiet;  // collinear hulls warn
    for (unsigned int seed : {1u, 2u, 3u}) {
        const std::vector<VContour> contours = mixed_contours(seed);
        const VPoint2DVec probes = probes_for(contours, seed + 100);
        // prepared[i] belongs to contours[i]; the loops below rely on the two lists keeping the
        // same order.
        std::vector<VPreparedPolygon> prepared;
        for (const VContour& c : contours)
            prepared.emplace_back(c);
        // Counted afresh for each seed, so every seed must by itself supply enough true answers.
        // Without that, a generator yielding only scattered contours would let a query that always
        // says false pass.
        int overlaps = 0, insides = 0;
        for (size_t i = 0; i < contours.size(); ++i) {
            const VContour& c = contours[i];
            const VPreparedPolygon& p = prepared[i];
            // For an open contour the prepared form must hold an empty polygon, not the ring its
            // points would make if closed.
            EXPECT_TRUE(same_ring(p.inq_boost_polygon(),
                                  c.inq_closed() ? c.to_boost_polygon() : VContour::boost_polygon()))
                << seed << " " << i;
            EXPECT_TRUE(same_bits(p.inq_area(), boost_area(c))) << seed << " " << i;
            EXPECT_TRUE(same_bits(c.inq_area(), boost_area(c))) << seed << " " << i;
            unsigned int count = 0;
            for (unsigned int k = 0; k < probes.inq_no_points(); ++k) {
                const bool expected = boost_inside(c, probes[k]);
                count += expected;
                insides += expected;
                ASSERT_EQ(p.inq_point_inside(probes[k]), expected) << seed << " " << i << " " << k;
                ASSERT_EQ(c.inq_point_inside(probes[k]), expected) << seed << " " << i << " " << k;
            }
            EXPECT_EQ(p.inq_no_points_inside(probes), count) << seed << " " << i;
            EXPECT_EQ(c.inq_no_points_inside(probes), count) << seed << " " << i;
            // Runs over all ordered pairs, 75 x 75 for each seed. That covers a contour against
            // itself and both argument orders, so an asymmetry in the prepared search shows up.
            for (size_t j = 0; j < contours.size(); ++j) {
                const VContour& d = contours[j];
                const bool expected = boost_polygons_overlap(c, d);
                overlaps += expected;
                ASSERT_EQ(p.inq_polygons_overlap(prepared[j]), expected) << seed << " " << i << " " << j;
                ASSERT_EQ(c.inq_polygons_overlap(d), expected) << seed << " " << i << " " << j;
                ASSERT_EQ(p.inq_contours_overlap(prepared[j]), boost_contours_overlap(c, d))
                    << seed << " " << i << " " << j;
                ASSERT_EQ(c.inq_contours_overlap(d), boost_contours_overlap(c, d)) << seed << " " << i << " " << j;
                // Boost's overlay is not given coordinates that are not
                // numbers (it rescales them into undefined arithmetic).
                if (!expected || !all_finite(c) || !all_finite(d))
                    continue;
                double want = 0.0;
                bool threw = false;
                try {
                    want = boost_intersection_area(c, d);
                } catch (const std::exception&) {
                    threw = true;
                }
                // Without a reference value there is nothing to compare, but the prepared form
                // must not hide the failure by returning a number.
                if (threw) {
                    EXPECT_ANY_THROW(p.inq_intersection_area(prepared[j]));
                    continue;
                }
                EXPECT_TRUE(same_bits(p.inq_intersection_area(prepared[j]), want)) << seed << " " << i << " " << j;
                EXPECT_TRUE(same_bits(c.inq_intersection_area(d), want)) << seed << " " << i << " " << j;
            }
        }
        // The mix holds both answers in numbers.
        EXPECT_GT(overlaps, 200) << seed;
        EXPECT_GT(insides, 200) << seed;
    }
}

TEST(VPreparedPolygon, DegenerateContoursAndNeighboursWithinTheSegmentTolerance)
{
    visiontest::Messages quiet;
    const VContour square = polygon_of({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    // Closed but without points, unlike the default-constructed prepared polygon further down,
    // which is given no contour at all. Both must answer as empty.
    const VContour empty(true);
    const VContour one = polygon_of({{5, 5}}, true);
    const VContour two = polygon_of({{2, 2}, {8, 8}}, true);
    // Three points whose last repeats the first: a ring of three, no polygon.
    const VContour folded = polygon_of({{0, 0}, {4, 4}, {0, 0}}, true);
    const VContour open_inside = polygon_of({{2, 2}, {8, 3}, {5, 8}}, false);
    const VContour open_around = polygon_of({{-1, -1}, {11, -1}, {11, 11}, {-1, 11}}, false);
    const VContour with_nan = polygon_of({{0, 0}, {kNaN, 0}, {10, 10}, {0, 10}}, true);
    // Within a nanometre of the square's right edge: the segment test
    // counts that as touching.
    const VContour beside = polygon_of({{10 + 1e-9, 0}, {20, 0}, {20, 10}, {10 + 1e-9, 10}}, true);
    const VContour far = polygon_of({{100, 100}, {110, 100}, {110, 110}}, true);

    const VPreparedPolygon ps(square), pe(empty), po(one), pt(two), pf(folded), pi(open_inside), pa(open_around),
        pn(with_nan), pb(beside), pr(far), none;

    EXPECT_FALSE(pe.inq_has_points());
    EXPECT_FALSE(none.inq_has_points());
    EXPECT_EQ(none.inq_area(), 0.0);
    EXPECT_FALSE(none.inq_point_inside(VPoint2D(0, 0)));
    EXPECT_FALSE(none.inq_polygons_overlap(ps));
    EXPECT_FALSE(ps.inq_polygons_overlap(none));
    EXPECT_EQ(none.inq_intersection_area(ps), 0.0);
    EXPECT_FALSE(ps.inq_polygons_overlap(pe));
    EXPECT_EQ(pt.inq_area(), 0.0);
    EXPECT_EQ(pf.inq_area(), 0.0);
    // (0, 0) is a vertex of this contour, yet a ring of three entries has no inside, not even on
    // its boundary. The same holds for (5, 5) on the two-point contour.
    EXPECT_FALSE(pf.inq_point_inside(VPoint2D(0, 0)));
    EXPECT_FALSE(pt.inq_point_inside(VPoint2D(5, 5)));
    EXPECT_EQ(pi.inq_area(), 0.0);
    EXPECT_FALSE(pi.inq_point_inside(VPoint2D(5, 4)));
    EXPECT_EQ(ps.inq_intersection_area(pi), 0.0);

    // The square holds the point, the two-point segment and the open
    // polyline; the polyline round it crosses nothing and holds nothing.
    EXPECT_TRUE(ps.inq_polygons_overlap(po));
    // Either argument may be the container: the single point (5, 5) has no area, but the square
    // covers it.
    EXPECT_TRUE(po.inq_polygons_overlap(ps));
    EXPECT_TRUE(ps.inq_polygons_overlap(pt));
    EXPECT_TRUE(pi.inq_polygons_overlap(ps));
    // The polyline is open, so it cannot contain the square, and its own first point (-1, -1) lies
    // outside the square. Both first-point tests therefore fail.
    EXPECT_FALSE(pa.inq_polygons_overlap(ps));
    EXPECT_FALSE(ps.inq_contours_overlap(pi));
    EXPECT_TRUE(pb.inq_polygons_overlap(ps));
    EXPECT_TRUE(ps.inq_contours_overlap(pb));
    EXPECT_FALSE(pr.inq_polygons_overlap(ps));
    EXPECT_EQ(ps.inq_area(), 100.0);
    // A point on the right edge counts as inside, while one 1e-6 beyond it does not.
    EXPECT_TRUE(ps.inq_point_inside(VPoint2D(10, 5)));
    EXPECT_FALSE(ps.inq_point_inside(VPoint2D(10 + 1e-6, 5)));
    // (1, 1) and the corner (0, 0) count; (11, 1) is outside and a NaN coordinate is inside
    // nothing, which leaves 2.
    EXPECT_EQ(ps.inq_no_points_inside(VPoint2DVec(std::vector<VPoint2D>{{1, 1}, {11, 1}, {0, 0}, {kNaN, 1}})), 2u);

    // Every one of them as Boost answers.
    const std::vector<const VContour*> all = {&square,    &empty,    &one,    &two,    &folded, &open_inside,
                                              &open_around, &with_nan, &beside, &far};
    // Must list the prepared forms in the same order as the contours above, since both are indexed
    // together. The default-constructed one is left out because it has no contour to hand to
    // Boost.
    const std::vector<const VPreparedPolygon*> prepared = {&ps, &pe, &po, &pt, &pf, &pi, &pa, &pn, &pb, &pr};
    const std::vector<VPoint2D> probes = {{5, 5}, {0, 0}, {10, 10}, {10, 5}, {-1e-12, 5}, {2, 2}, {kNaN, 0}, {100, 100}};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(same_bits(prepared[i]->inq_area(), boost_area(*all[i]))) << i;
        for (const VPoint2D& q : probes)
            EXPECT_EQ(prepared[i]->inq_point_inside(q), boost_inside(*all[i], q)) << i;
        for (size_t j = 0; j < all.size(); ++j) {
            EXPECT_EQ(prepared[i]->inq_polygons_overlap(*prepared[j]), boost_polygons_overlap(*all[i], *all[j]))
                << i << " " << j;
            EXPECT_EQ(prepared[i]->inq_contours_overlap(*prepared[j]), boost_contours_overlap(*all[i], *all[j]))
                << i << " " << j;
        }
    }
}

TEST(VPreparedPolygon, AreasOverlapsAndCoversAgreeWithShapely)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<VContour> polygons;
    // Simple stars scattered so that some cross, some nest and most are
    // apart, half of them in the other orientation.
    for (int k = 0; k < 36; ++k) {
        // Every sixth star has a radius of 60 to 90 and the others 8 to 38, so the large ones can
        // swallow or cross small ones.
        const double cx = 300 * u(rng), cy = 300 * u(rng), r = (k % 6 == 0 ? 60 : 8) + 30 * u(rng);
        const int n = 3 + static_cast<int>(rng() % 20);
        std::vector<VPoint2D> p;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * (i + 0.7 * u(rng)) / n, s = r * (0.4 + 0.6 * u(rng));
            p.push_back(VPoint2D(cx + s * std::cos(a), cy + s * std::sin(a)));
        }
        if (k % 2)
            std::reverse(p.begin(), p.end());
        polygons.push_back(polygon_of(p, true));
    }
    // An identical pair, followed by two squares sharing the edge x = 410 and a triangle nested in
    // the first square. With the 36 stars that makes 40 polygons.
    polygons.push_back(polygons[3]);
    polygons.push_back(polygon_of({{400, 0}, {410, 0}, {410, 10}, {400, 10}}, true));
    polygons.push_back(polygon_of({{410, 0}, {420, 0}, {420, 10}, {410, 10}}, true));
    polygons.push_back(polygon_of({{402, 2}, {405, 2}, {405, 5}}, true));

    std::mt19937 prng(12);
    std::uniform_real_distribution<double> pu(-20.0, 430.0);
    VPoint2DVec probes;
    for (int i = 0; i < 300; ++i)
        probes.push_back(VPoint2D(pu(prng), pu(prng)));
    // A polygon's first vertex lies on its own boundary, so these probes check that both sides
    // count the boundary as covered.
    for (const VContour& c : polygons)
        probes.push_back(c.inq_point(0));

    kytest::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("polygons.txt");
    {
        // The enclosing block closes the stream, and so flushes it, before the script opens the
        // file.
        std::ofstream out(path);
        // A double printed with %.17g takes at most 24 characters, so two of them with the letter,
        // blanks, newline and terminator need 53 at most.
        char text[64];
        for (size_t i = 0; i < polygons.size(); ++i) {
            out << "P " << i;
            for (unsigned int k = 0; k < polygons[i].inq_no_points(); ++k) {
                // Seventeen significant digits bring back exactly the same double, so Shapely
                // works on the same coordinates and not on rounded ones.
                std::snprintf(text, sizeof text, " %.17g %.17g", polygons[i].inq_point(k).x,
                              polygons[i].inq_point(k).y);
                out << text;
            }
            out << "\n";
        }
        for (unsigned int k = 0; k < probes.inq_no_points(); ++k) {
            // Probes carry no index in the file; their position among the X lines is the k that
            // comes back in the C lines.
            std::snprintf(text, sizeof text, "X %.17g %.17g\n", probes[k].x, probes[k].y);
            out << text;
        }
    }
    const std::string script = kytest::source_dir() + "/tests/HLXVisionLib/Geometry/prepared_polygons_shapely.py";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {QString::fromStdString(script), QString::fromStdString(path)});
    // Only a missing Shapely module is treated as an unmet requirement. Any other failure of the
    // script falls through to the next check and fails with its error text.
    KYTEST_REQUIRE(!(r.code != 0 && r.err.find("No module named 'shapely'") != std::string::npos), "no Shapely");
    ASSERT_EQ(r.code, 0) << r.err;

    std::vector<VPreparedPolygon> prepared;
    for (const VContour& c : polygons)
        prepared.emplace_back(c);
    std::istringstream in(r.out);
    std::string kind;
    int areas = 0, pairs = 0, meeting = 0, covers = 0, covered = 0;
    // Stops quietly at the end of the output, so a script that printed too little is noticed only
    // by the counts after the loop.
    while (in >> kind) {
        if (kind == "A") {
            size_t i;
            double a;
            in >> i >> a;
            ASSERT_LT(i, prepared.size());
            // The tolerance is relative: an area of 100 may differ by 1e-7. Both orientations must
            // give a positive area to match.
            EXPECT_NEAR(prepared[i].inq_area(), a, 1e-9 * a) << i;
            ++areas;
        } else if (kind == "I") {
            size_t i, j;
            int meet;
            double a;
            in >> i >> j >> meet >> a;
            ASSERT_LT(j, prepared.size());
            // Shapely's intersects counts mere touching, so the squares sharing an edge must
            // overlap here although their common area is 0. Each pair arrives once and is asked in
            // both orders.
            EXPECT_EQ(prepared[i].inq_polygons_overlap(prepared[j]), meet == 1) << i << " " << j;
            EXPECT_EQ(prepared[j].inq_polygons_overlap(prepared[i]), meet == 1) << j << " " << i;
            if (meet) {
                // Boost's overlay snaps the crossings to an integer grid of
                // about 1e-7 of the pair's extent E: the area moves by up to
                // that times the outline, well within 1e-7 E^2.
                const HLXVisionLib::VRect bi = polygons[i].inq_bounding_box(), bj = polygons[j].inq_bounding_box();
                // The larger side of the box round both polygons. For the two squares that share
                // an edge it is 20, which allows an error of about 4e-5.
                const double e = std::max(std::max(bi.inq_max_x(), bj.inq_max_x()) - std::min(bi.inq_min_x(), bj.inq_min_x()),
                                          std::max(bi.inq_max_y(), bj.inq_max_y()) - std::min(bi.inq_min_y(), bj.inq_min_y()));
                EXPECT_NEAR(prepared[i].inq_intersection_area(prepared[j]), a, 1e-9 + 1e-7 * e * e) << i << " " << j;
            }
            ++pairs;
            meeting += meet;
        } else if (kind == "C") {
            size_t i;
            unsigned int k;
            int c;
            in >> i >> k >> c;
            ASSERT_LT(k, probes.inq_no_points());
            EXPECT_EQ(prepared[i].inq_point_inside(probes[k]), c == 1) << i << " " << k;
            ++covers;
            covered += c;
        } else {
            FAIL() << "unexpected line " << kind;
        }
    }
    // With 40 polygons and 340 probes this asks for 40 areas, 780 unordered pairs and 13600 point
    // answers.
    const size_t n = polygons.size();
    EXPECT_EQ(areas, static_cast<int>(n));
    EXPECT_EQ(pairs, static_cast<int>(n * (n - 1) / 2));
    EXPECT_EQ(covers, static_cast<int>(n * probes.inq_no_points()));
    EXPECT_GT(meeting, 10);
    // At least 40 of these come from the polygons' own first vertices, so passing 60 needs points
    // covered by other polygons or random probes that hit.
    EXPECT_GT(covered, 60);
}

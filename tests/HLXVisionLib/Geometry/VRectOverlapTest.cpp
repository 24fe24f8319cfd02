// The rectangle's overlap tests, intersections and unions, the exact overlap
// areas (against Boost.Geometry's polygon overlay), cropping, the weighted
// mean and the random perturbation.
#include "HLXVisionLib/Geometry/VRect.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

// Boost 1.74 rescales coordinates to integers inside its overlays unless
// told not to, which costs about 1e-8 of an area. Without rescaling, double
// coordinates misjudge rectangles whose shared sides differ by rounding
// (one taken for inside the other), so the reference overlays run in long
// double, on the rectangles' double corners.
#define BOOST_GEOMETRY_NO_ROBUSTNESS
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <cmath>
#include <iomanip>
#include <random>

using namespace HLXVisionLib;

namespace {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<long double>;
using BPolygon = bg::model::polygon<BPoint>;

BPolygon polygon(const VRect& r)
{
    BPolygon p;
    for (const VPoint2D& c : r.inq_corners())
        bg::append(p.outer(), BPoint(static_cast<long double>(c.x), static_cast<long double>(c.y)));
    bg::append(p.outer(), BPoint(static_cast<long double>(r.inq_corner1().x), static_cast<long double>(r.inq_corner1().y)));
    bg::correct(p);
    return p;
}

double boost_intersection(const VRect& a, const VRect& b)
{
    std::vector<BPolygon> out;
    bg::intersection(polygon(a), polygon(b), out);
    long double s = 0;
    for (const BPolygon& p : out)
        s += bg::area(p);
    return static_cast<double>(s);
}

double boost_union(const VRect& a, const VRect& b)
{
    std::vector<BPolygon> out;
    bg::union_(polygon(a), polygon(b), out);
    long double s = 0;
    for (const BPolygon& p : out)
        s += bg::area(p);
    return static_cast<double>(s);
}

void expect_rect(const VRect& r, double cx, double cy, double w, double h, double angle)
{
    EXPECT_NEAR(r.center.x, cx, 1e-12);
    EXPECT_NEAR(r.center.y, cy, 1e-12);
    EXPECT_NEAR(r.width, w, 1e-12);
    EXPECT_NEAR(r.height, h, 1e-12);
    EXPECT_NEAR(r.angle, angle, 1e-12);
}

bool is_empty_rect(const VRect& r)
{
    return r.width == 0 && r.height == 0 && r.angle == 0 && r.center.x == 0 && r.center.y == 0 &&
           !r.center.inq_is_set();
}

// The point at local offset (u, v) of r.
VPoint2D local(const VRect& r, double u, double v)
{
    return VPoint2D(r.center.x + u * std::cos(r.angle) - v * std::sin(r.angle),
                    r.center.y + u * std::sin(r.angle) + v * std::cos(r.angle));
}

}  // namespace

TEST(VRectOverlap, OverlappingSquaresSideBySide)
{
    const VRect a(VPoint2D(0, 0), 2, 2, 0), b(VPoint2D(1, 0), 2, 2, 0);
    const VRect i = a.inq_intersection(b);
    expect_rect(i, 0.5, 0, 1, 2, 0);
    EXPECT_TRUE(i.center.inq_is_set());
    expect_rect(a.inq_union_aligned(b), 0.5, 0, 3, 2, 0);
    EXPECT_NEAR(a.inq_overlap_measure(b), 1.0 / 3, 1e-15);
    EXPECT_NEAR(a.inq_intersection_area(b), 2, 1e-9);
    EXPECT_NEAR(a.inq_union_area(b), 6, 1e-9);
    EXPECT_TRUE(a.inq_intersects(b));
    VRect u = a;
    u.union_aligned(b);
    EXPECT_EQ(u, a.inq_union_aligned(b));
}

TEST(VRectOverlap, TouchingAndTurnedRectangles)
{
    // Sharing only an edge.
    const VRect a(VPoint2D(0, 0), 2, 2, 0), b(VPoint2D(2, 0), 2, 2, 0);
    EXPECT_TRUE(is_empty_rect(a.inq_intersection(b)));
    EXPECT_FALSE(a.inq_intersects(b));
    EXPECT_NEAR(a.inq_intersection_area(b), 0, 1e-9);
    EXPECT_NEAR(a.inq_union_area(b), 8, 1e-9);
    // A turned square about the same centre: its box meets the other, and
    // the angle-blind intersection is the 2 x 2 square.
    const VRect turned(VPoint2D(0, 0), 2, 2, M_PI / 4);
    EXPECT_TRUE(turned.inq_intersects(a));
    expect_rect(turned.inq_intersection(a), 0, 0, 2, 2, 0);
    // The exact areas see the octagon: 8 (sqrt 2 - 1).
    EXPECT_NEAR(turned.inq_intersection_area(a), 8 * (std::sqrt(2.0) - 1), 1e-9);
    // Width 0 meets nothing; boxes that touch at a corner do not meet.
    EXPECT_FALSE(VRect(VPoint2D(0, 0), 0, 2, 0).inq_intersects(a));
    EXPECT_FALSE(a.inq_intersects(VRect(VPoint2D(2, 2), 2, 2, 0)));
    EXPECT_TRUE(a.inq_intersects(VRect(VPoint2D(1.9, 1.9), 2, 2, 0)));
    // Rotated corners count for the boxes.
    EXPECT_TRUE(VRect(VPoint2D(0, 0), 2, 2, M_PI / 4).inq_intersects(VRect(VPoint2D(1.8, 0), 1, 1, 0)));
    EXPECT_FALSE(VRect(VPoint2D(0, 0), 2, 2, 0).inq_intersects(VRect(VPoint2D(1.8, 0), 1, 1, 0)));
}

TEST(VRectOverlap, UnionWithAnEmptyRectangleAndTheOverlapScore)
{
    const VRect a(VPoint2D(3, 4), 2, 6, 0.3), none;
    EXPECT_EQ(none.inq_union_aligned(a), a.inq_external_aligned_rect());
    EXPECT_EQ(a.inq_union_aligned(none), a.inq_external_aligned_rect());
    // The union box of turned rectangles holds their corners.
    const VRect b(VPoint2D(10, -2), 4, 1, -0.7);
    const VRect u = a.inq_union_aligned(b);
    for (const VRect& r : {a, b})
        for (const VPoint2D& c : r.inq_corners())
            EXPECT_TRUE(u.inq_add_border(1e-9).inq_contains_point(c));
    EXPECT_NEAR(u.inq_min_x(), std::min(a.inq_min_x(), b.inq_min_x()), 1e-12);
    EXPECT_NEAR(u.inq_max_y(), std::max(a.inq_max_y(), b.inq_max_y()), 1e-12);

    // The cosine keeps its sign: beyond a quarter turn the score is negative.
    const VRect s(VPoint2D(0, 0), 4, 4, 0), t(VPoint2D(0, 0), 4, 4, 2.0);
    const double boxes = 16 / (t.inq_external_aligned_rect().width * t.inq_external_aligned_rect().height);
    EXPECT_NEAR(s.inq_overlap_measure(t), boxes * std::cos(2.0), 1e-12);
    EXPECT_LT(s.inq_overlap_measure(t), 0);
    EXPECT_NEAR(s.inq_overlap_measure(VRect(VPoint2D(0, 0), 4, 4, 2 * M_PI)), 1, 1e-12);
    // Two empty boxes: 0 / 0.
    EXPECT_TRUE(std::isnan(none.inq_overlap_measure(none)));
    EXPECT_EQ(s.inq_overlap_measure(VRect(VPoint2D(50, 50), 1, 1, 0)), 0);
}

TEST(VRectOverlap, AreasAgreeWithBoostGeometry)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> pos(-50, 50), size(2, 60), ang(-M_PI, M_PI), unit(0, 1);
    enum Kind { general, nested, disjoint, edge_sharing, aligned_edge_sharing };
    for (int trial = 0; trial < 400; ++trial) {
        const Kind kind = static_cast<Kind>(trial % 5);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " kind " << kind);
        VRect a(VPoint2D(pos(rng), pos(rng)), size(rng), size(rng), ang(rng));
        VRect b;
        switch (kind) {
        case general:
            b = VRect(local(a, (unit(rng) - 0.5) * a.width, (unit(rng) - 0.5) * a.height), size(rng), size(rng),
                      ang(rng));
            break;
        case nested: {
            // b well inside a: its corners inside a's shrunk copy.
            const double w = a.width * (0.1 + 0.3 * unit(rng)), h = a.height * (0.1 + 0.3 * unit(rng));
            b = VRect(local(a, (unit(rng) - 0.5) * 0.3 * a.width, (unit(rng) - 0.5) * 0.3 * a.height), w, h,
                      ang(rng));
            bool inside = true;
            for (const VPoint2D& c : b.inq_corners())
                inside = inside && a.inq_contains_point(c);
            if (!inside)
                b = VRect(a.center, w * 0.5, h * 0.5, a.angle);
            if (unit(rng) < 0.5)
                std::swap(a, b);
            break;
        }
        case disjoint:
            b = VRect(local(a, a.width + a.height + 70 * unit(rng) + 1, 0), size(rng), size(rng), ang(rng));
            b.center = local(a, (a.width + a.height) / 2 + (b.width + b.height) / 2 + 1 + 20 * unit(rng),
                             40 * (unit(rng) - 0.5));
            break;
        case edge_sharing: {
            // Same angle, side by side along a's own x axis, sides partly shared.
            const double w = size(rng), h = size(rng);
            b = VRect(local(a, (a.width + w) / 2, (unit(rng) - 0.5) * (a.height + h) * 0.8), w, h, a.angle);
            break;
        }
        case aligned_edge_sharing: {
            const double ax = std::round(pos(rng)), ay = std::round(pos(rng));
            const double aw = 2 * std::round(size(rng) / 2), ah = 2 * std::round(size(rng) / 2);
            const double bw = 2 * std::round(size(rng) / 2), bh = 2 * std::round(size(rng) / 2);
            a = VRect(VPoint2D(ax, ay), aw, ah, 0);
            b = VRect(VPoint2D(ax, ay + (ah + bh) / 2), bw, bh, 0);
            b.center.x += std::round((unit(rng) - 0.5) * (aw + bw) * 0.8);
            break;
        }
        }
        const double ref_i = boost_intersection(a, b), ref_u = boost_union(a, b);
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "a " << a.center.x << " " << a.center.y << " " << a.width << " " << a.height << " " << a.angle << " b " << b.center.x << " " << b.center.y << " " << b.width << " " << b.height << " " << b.angle);
        const double scale = std::max(ref_i, std::min(a.width * a.height, b.width * b.height));
        EXPECT_NEAR(a.inq_intersection_area(b), ref_i, 1e-9 * scale);
        EXPECT_NEAR(a.inq_union_area(b), ref_u, 1e-9 * ref_u);
        EXPECT_NEAR(b.inq_union_area(a), ref_u, 1e-9 * ref_u);
        if (kind == disjoint || kind == edge_sharing || kind == aligned_edge_sharing) {
            EXPECT_NEAR(ref_i, 0, 1e-9 * scale);
        }
        if (kind == nested) {
            EXPECT_NEAR(ref_i, std::min(a.width * a.height, b.width * b.height), 1e-9 * scale);
        }
    }
}

TEST(VRectOverlap, CroppingKeepsThePartInsideTheOther)
{
    // Both upright: the plain box intersection.
    const VRect a(VPoint2D(5, 5), 10, 4, 0), r(VPoint2D(8, 6), 6, 10, 0);
    expect_rect(a.inq_crop_to_fit(r), 7.5, 5, 5, 4, 0);
    // A small turned rectangle well inside a big upright one stays itself.
    const VRect small(VPoint2D(50, 40), 10, 6, 0.3), big(VPoint2D(50, 45), 100, 90, 0);
    const VRect kept = small.inq_crop_to_fit(big);
    EXPECT_NEAR(kept.center.x, 50, 1e-9);
    EXPECT_NEAR(kept.center.y, 40, 1e-9);
    EXPECT_NEAR(kept.width, 10, 1e-9);
    EXPECT_NEAR(kept.height, 6, 1e-9);
    EXPECT_NEAR(kept.angle, 0.3, 1e-12);
    // Cut by the largest rectangle of the same orientation inside r; the
    // result keeps this rectangle's orientation and lies inside r.
    const VRect long_one(VPoint2D(0, 0), 40, 4, 0.5), frame(VPoint2D(2, 1), 20, 16, 0);
    VRect cut = long_one;
    cut.crop_to_fit(frame);
    EXPECT_NEAR(cut.angle, 0.5, 1e-12);
    EXPECT_LT(cut.width, 40);
    EXPECT_GT(cut.width, 1);
    EXPECT_NEAR(cut.height, 4, 1e-9);
    for (const VPoint2D& c : cut.inq_corners()) {
        EXPECT_TRUE(frame.inq_add_border(1e-9).inq_contains_point(c));
        EXPECT_TRUE(long_one.inq_add_border(1e-9).inq_contains_point(c));
    }
    // The inside rectangle of the frame turned by -0.5 is the limit: the
    // cut's corners touch it.
    VRect turned = frame;
    turned.angle = -0.5;
    const VRect inner = turned.inq_internal_aligned_rect();
    EXPECT_NEAR(cut.width, inner.width, 1e-9);
    // Disjoint: the empty rectangle mapped back (no size).
    const VRect far = VRect(VPoint2D(500, 500), 2, 2, 0.2).inq_crop_to_fit(frame);
    EXPECT_EQ(far.width, 0);
    EXPECT_EQ(far.height, 0);
}

TEST(VRectOverlap, WeightedMeanOfRectangles)
{
    const VRect p(VPoint2D(0, 0), 2, 4, 0.1), q(VPoint2D(4, 2), 6, 8, -0.1);
    const VRect m = VRect::average_rect({p, q}, nullptr);
    expect_rect(m, 2, 1, 4, 6, 0);
    EXPECT_TRUE(m.center.inq_is_set());
    // Unset centres and empty sizes do not count.
    VRect unset = q;
    unset.center = VPoint2D(100, 100, false);
    expect_rect(VRect::average_rect({p, unset, VRect(VPoint2D(9, 9), 0, 3, 0)}, nullptr), 0, 0, 2, 4, 0.1);
    VArray w(1, 2);
    w.inq_data_ptr()[0] = 3;
    w.inq_data_ptr()[1] = 1;
    const VRect wm = VRect::average_rect({p, q}, &w);
    EXPECT_NEAR(wm.center.x, 1, 1e-12);
    EXPECT_NEAR(wm.width, 3, 1e-12);
    EXPECT_NEAR(wm.angle, std::atan2(3 * std::sin(0.1) - std::sin(0.1), 3 * std::cos(0.1) + std::cos(0.1)), 1e-12);
    // Circular mean across the wrap.
    const VRect m2 = VRect::average_rect({VRect(VPoint2D(0, 0), 1, 1, M_PI - 0.1), VRect(VPoint2D(0, 0), 1, 1, -M_PI + 0.1)}, nullptr);
    EXPECT_NEAR(std::fabs(m2.angle), M_PI, 1e-12);
    // Nothing counted: 0 x 0 at a set (0, 0).
    const VRect z = VRect::average_rect({}, nullptr);
    EXPECT_TRUE(z.center.inq_is_set());
    EXPECT_EQ(z.width, 0);
    EXPECT_EQ(z.center.x, 0);

    visiontest::Messages msgs;
    VArray one(1, 1);
    one.inq_data_ptr()[0] = 1;
    EXPECT_TRUE(is_empty_rect(VRect::average_rect({p, q}, &one)));
    EXPECT_TRUE(msgs.has("VRect::average_rect -- fewer weights than rectangles\n"));
}

TEST(VRectOverlap, PerturbationTakesFourNormalDraws)
{
    const VRect r(VPoint2D(10, 20), 8, 5, 0.2);
    VSRand(4321);
    const double gs = VRandNormal(), gx = VRandNormal(), gy = VRandNormal(), ga = VRandNormal(), next = VRandNormal();
    VSRand(4321);
    const VRect p = r.inq_perturb_rect(0.1, 0.3, 0.05);
    EXPECT_DOUBLE_EQ(p.width, 8 * std::exp(0.3 * gs));
    EXPECT_DOUBLE_EQ(p.height, 5 * std::exp(0.3 * gs));
    EXPECT_DOUBLE_EQ(p.center.x, 10 + 0.1 * 8 * gx);
    EXPECT_DOUBLE_EQ(p.center.y, 20 + 0.1 * 8 * gy);
    EXPECT_DOUBLE_EQ(p.angle, 0.2 + 0.05 * ga);
    EXPECT_EQ(VRandNormal(), next);

    // No change asked for: the same rectangle with a set centre, four draws.
    VRect unset(VPoint2D(3, 3, false), 2, 2, 0.4);
    VSRand(99);
    for (int k = 0; k < 4; ++k)
        VRandNormal();
    const double fifth = VRandNormal();
    VSRand(99);
    const VRect same = unset.inq_perturb_rect(0, 0, 0);
    expect_rect(same, 3, 3, 2, 2, 0.4);
    EXPECT_TRUE(same.center.inq_is_set());
    EXPECT_EQ(VRandNormal(), fifth);
}

TEST(VRectOverlap, ClippingRectangles)
{
    const VRect r(VPoint2D(0, 0), 4, 2, M_PI / 2);
    EXPECT_NEAR(r.inq_internal_aligned_rect().width, 2, 1e-12);
    EXPECT_NEAR(r.inq_internal_aligned_rect().height, 4, 1e-12);
    const VRect q(VPoint2D(0, 0), 4, 2, M_PI / 4);
    EXPECT_NEAR(q.inq_internal_aligned_rect().width, 2 / std::sqrt(2.0), 1e-12);
    EXPECT_TRUE(is_empty_rect(VRect::inq_clipping_rect(q, static_cast<VImageClipType>(0))));
    EXPECT_EQ(VRect::inq_clipping_rect(q, static_cast<VImageClipType>(1)), q.inq_external_aligned_rect());
}

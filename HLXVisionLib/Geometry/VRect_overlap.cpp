// The rectangle's overlap tests, intersections, unions, exact overlap areas,
// cropping, weighted mean and random perturbation.
#include "HLXVisionLib/Geometry/VRect.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VTriangle.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// Overlap of [min1, max1] and [min2, max2] along one axis: not apart, where
// the interval with the larger minimum being at or beyond the other's maximum
// is apart. Not-a-number bounds overlap nothing.
bool overlap_1d(double min1, double max1, double min2, double max2)
{
    // Only the interval that starts later is tested against the other's end: [0, 2] and [2, 3]
    // compare 2 < 2 and are apart. A zero-length interval strictly inside another still passes,
    // which is why inq_intersects rules out zero sizes first.
    return min1 >= min2 ? min1 < max2 : min2 < max1;
}

// The two kinds of overlap area: triangles inside both rectangles, or
// inside either.
double overlap_area(const VRect& a, const VRect& b, bool both)
{
    // The box around both grows by 5% on each side about its centre, so the rectangles' edges stay
    // clear of the mesh's outer border.
    VRect box = a.inq_union_aligned(b);
    box.width *= 1.1;
    box.height *= 1.1;
    VMesh mesh(box);
    const VLineSegment2DVec ea = a.inq_line_segments(), eb = b.inq_line_segments();
    // With all eight edges constrained, no triangle straddles a side of either rectangle, so its
    // three corners settle whether the whole triangle counts.
    for (unsigned int k = 0; k < 4; ++k) {
        mesh.add_line_segment(ea[k]);
        mesh.add_line_segment(eb[k]);
    }
    // Slightly larger copies, so that corners on an edge count as inside.
    VRect wa = a, wb = b;
    // The tolerance is relative: a width of 100 gains 0.00001, half on each side. The summed areas
    // are the triangles' own, so this growth does not enter them.
    wa.width *= 1.0000001;
    wa.height *= 1.0000001;
    wb.width *= 1.0000001;
    wb.height *= 1.0000001;
    double sum = 0.0;
    for (const VTriangle& t : mesh.inq_triangles()) {
        const bool in_a = t.inq_in_rect(wa), in_b = t.inq_in_rect(wb);
        if (both ? (in_a && in_b) : (in_a || in_b))
            sum += t.inq_area();
    }
    return sum;
}

}  // namespace

bool VRect::inq_intersects(const VRect& r) const
{
    if (width == 0 || height == 0 || r.width == 0 || r.height == 0)
        return false;
    return overlap_1d(inq_min_x(), inq_max_x(), r.inq_min_x(), r.inq_max_x()) &&
           overlap_1d(inq_min_y(), inq_max_y(), r.inq_min_y(), r.inq_max_y());
}

VRect VRect::inq_intersection(const VRect& r) const
{
    const double ax = center.x - width / 2, ay = center.y - height / 2;
    const double bx = r.center.x - r.width / 2, by = r.center.y - r.height / 2;
    const double lo_x = std::max(ax, bx), lo_y = std::max(ay, by);
    const double hi_x = VMin(ax + width, bx + r.width), hi_y = VMin(ay + height, by + r.height);
    // Written as negated comparisons so that not-a-number bounds also end in the empty rectangle.
    if (!(hi_y > lo_y) || !(hi_x > lo_x))
        return VRect();
    VRect out;
    out.width = std::max(0.0, hi_x - lo_x);
    out.height = std::max(0.0, hi_y - lo_y);
    // Sizes 4 x 2 centred at (2, 1) and (4, 1) span x 0..4 and 2..6, so the result is 2 x 2 at (3,
    // 1), with angle 0.
    out.center = VPoint2D(lo_x + out.width / 2, lo_y + out.height / 2);
    return out;
}

VRect VRect::inq_union_aligned(const VRect& r) const
{
    // An empty rectangle must not stretch the box towards its centre. When both are empty, r's
    // external box is returned.
    if (width * height == 0)
        return r.inq_external_aligned_rect();
    if (r.width * r.height == 0)
        return inq_external_aligned_rect();
    const double lo_x = std::min(inq_min_x(), r.inq_min_x()), lo_y = std::min(inq_min_y(), r.inq_min_y());
    const double hi_x = std::max(inq_max_x(), r.inq_max_x()), hi_y = std::max(inq_max_y(), r.inq_max_y());
    VRect out;
    out.center = VPoint2D((lo_x + hi_x) / 2, (lo_y + hi_y) / 2);
    out.width = std::max(0.0, hi_x - lo_x);
    out.height = std::max(0.0, hi_y - lo_y);
    return out;
}

double VRect::inq_overlap_measure(const VRect& r) const
{
    const VRect e1 = inq_external_aligned_rect(), e2 = r.inq_external_aligned_rect();
    // u is the box around both, not the area they cover: 2 x 2 boxes centred at (1, 1) and (2, 2)
    // give 1 / 9 before the cosine.
    const VRect i = e1.inq_intersection(e2), u = e1.inq_union_aligned(e2);
    const double turn = VAngleMinusPiPi(VAngleMinusPiPi(angle) - VAngleMinusPiPi(r.angle));
    return (i.width * i.height) / (u.width * u.height) * std::cos(turn);
}

double VRect::inq_intersection_area(const VRect& r) const
{
    return overlap_area(*this, r, true);
}

double VRect::inq_union_area(const VRect& r) const
{
    return overlap_area(*this, r, false);
}

VRect VRect::inq_crop_to_fit(const VRect& r) const
{
    VRect turned = r;
    // Taking this rectangle's angle off r gives a frame in which this rectangle is upright; s
    // carries shapes from the image into that frame.
    turned.angle = r.angle - angle;
    const VTransform2DSim s(r, turned);
    const VRect a = s.apply(*this);
    const VRect b = turned.inq_internal_aligned_rect();
    // inq_intersection ignores angles, so it is valid only here, where both operands are upright.
    // The inverse then restores the position and this rectangle's angle.
    return s.inq_inverse().apply(a.inq_intersection(b));
}

VRect VRect::average_rect(const std::vector<VRect>& rects, VArray* weights)
{
    if (weights && weights->inq_no_elements() < rects.size()) {
        VWarn("VRect::average_rect -- fewer weights than rectangles\n");
        return VRect();
    }
    double cx = 0, cy = 0, w = 0, h = 0, s = 0, c = 0, total = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        const VRect& r = rects[i];
        if (r.width == 0 || r.height == 0 || !r.center.inq_is_set())
            continue;
        // Weights are matched by index in rects, so a skipped rectangle still uses up its entry.
        const double k = weights ? weights->inq_data_ptr()[i] : 1.0;
        cx += k * r.center.x;
        cy += k * r.center.y;
        w += k * r.width;
        h += k * r.height;
        // Summing sines and cosines avoids the jump at pi: angles 3.1 and -3.1 average to a half
        // turn, not to 0.
        s += k * std::sin(r.angle);
        c += k * std::cos(r.angle);
        total += k;
    }
    // The guard avoids 0 / 0 when nothing was counted. s and c need no division, since atan2
    // depends only on their ratio and signs.
    if (total > 0) {
        cx /= total;
        cy /= total;
        w /= total;
        h /= total;
    }
    VRect out;
    out.center = VPoint2D(cx, cy);
    out.width = w < 0 ? 0.0 : w;
    out.height = h < 0 ? 0.0 : h;
    out.angle = std::atan2(s, c);
    return out;
}

VRect VRect::inq_perturb_rect(double a, double b, double c) const
{
    // Separate statements fix the order of the draws, so a given random sequence reproduces the
    // same rectangle.
    const double g_s = VRandNormal();
    const double g_x = VRandNormal();
    const double g_y = VRandNormal();
    const double g_a = VRandNormal();
    VRect out = *this;
    // The exponential keeps the factor positive, and b = 0 leaves the size as it is. Both sides
    // share it, so the aspect ratio is kept.
    const double f = std::exp(b * g_s);
    out.width = std::max(0.0, width * f);
    out.height = std::max(0.0, height * f);
    out.center = VPoint2D(center.x + a * width * g_x, center.y + a * width * g_y);
    out.angle = angle + c * g_a;
    return out;
}

}  // namespace HLXVisionLib

/*
 * Answers questions about the image frame by comparing coordinates, and builds the frame's outline
 * as segments between the mesh points on it. init_traced_contour_lines fills traced_contour_lines;
 * the inherited calculate_distance_mesh_points later walks those segments and treats each segment
 * start as one outline point. That walk takes the end of a contour's last segment to be the start
 * of its first, so the chain has to close, which it does when the four corners are among the
 * border points. The chain must be given before distances are asked for.
 */
#include "HLXVisionLib/Warping/VConstrainedWarpRegionMetricCalculatorBorders.h"

#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"

#include <algorithm>

namespace HLXVisionLib {

bool reverse_order_sort_function(double a, double b)
{
    // Strictly greater, because std::sort needs a comparison that is false for equal values.
    return a > b;
}

VConstrainedWarpRegionMetricCalculatorBorders::VConstrainedWarpRegionMetricCalculatorBorders(
    const VConstrainedWarpRegionBase* r)
    : VConstrainedWarpRegionMetricCalculatorNonLinear(r)
{
    strength_map = std::make_shared<VCharCompressedArray>(VImage(), VRect(0, 0), VRect(width, height));
    // The chain is given once, never traced from a mask.
    traced = true;
}

std::unique_ptr<VConstrainedWarpRegionMetricCalculator> VConstrainedWarpRegionMetricCalculatorBorders::create_same(
    const VConstrainedWarpRegionBase* r) const
{
    return std::make_unique<VConstrainedWarpRegionMetricCalculatorBorders>(r);
}

void VConstrainedWarpRegionMetricCalculatorBorders::delete_strength_and_distance_maps()
{
    strength_map.reset();
    distance_map.reset();
}

void VConstrainedWarpRegionMetricCalculatorBorders::update_constraint_strength_map()
{
    // calculate_distance_mesh_points calls this while distance_map is null, and this override does
    // not set that map, so an existing strength map is kept rather than rebuilt on each call.
    if (!strength_map)
        strength_map = std::make_shared<VCharCompressedArray>(VRect(width, height));
}

VArray VConstrainedWarpRegionMetricCalculatorBorders::calculate_mesh_indices_within_region(const VPoint2DVec& points,
                                                                                           VArray* strengths)
{
    const unsigned int n = points.inq_no_points();
    VArray result(1, n);
    // A strengths array with fewer than n elements is ignored, not grown. In a usable one only the
    // entries of marked points are written; the others keep the caller's values.
    double* str = strengths && strengths->inq_no_elements() >= n ? strengths->inq_data_ptr() : nullptr;
    for (unsigned int i = 0; i < n; ++i) {
        const VPoint2D& p = points.inq(i);
        // With width 100, x = 99 counts and x = 98.5 does not.
        if (p.x <= 0 || p.x >= width - 1 || p.y <= 0 || p.y >= height - 1) {
            result.inq_data_ptr()[i] = 1.0;
            if (str)
                str[i] = 1.0;
        }
    }
    return result;
}

bool VConstrainedWarpRegionMetricCalculatorBorders::inq_point_within_constraint(const VCharCompressedArray&,
                                                                                const VPoint2D& p) const
{
    return p.x == 0 || p.x == width || p.y == 0 || p.y == height;
}

bool VConstrainedWarpRegionMetricCalculatorBorders::inq_line_crosses_constraint(const VPoint2D&, const VPoint2D&,
                                                                                const std::vector<VLine2D>&,
                                                                                const VRect&) const
{
    return false;
}

void VConstrainedWarpRegionMetricCalculatorBorders::init_traced_contour_lines(const VPoint2DVec& border_points)
{
    const double W = width, H = height;
    std::vector<double> left, right, top, bottom;
    for (unsigned int i = 0; i < border_points.inq_no_points(); ++i) {
        const VPoint2D& p = border_points.inq(i);
        // Four separate tests, not an else chain, because a corner belongs to two sides: (0, 0)
        // goes to both left and top, and that shared point joins the two sides.
        if (p.x == 0)
            left.push_back(p.y);
        if (p.x == W)
            right.push_back(p.y);
        if (p.y == 0)
            top.push_back(p.x);
        if (p.y == H)
            bottom.push_back(p.x);
    }
    // Each side is sorted to end where the next begins. Sorting must also come before std::unique,
    // which drops adjacent equals only; a repeated point would leave a segment of zero length.
    std::sort(top.begin(), top.end());
    std::sort(right.begin(), right.end());
    std::sort(bottom.begin(), bottom.end(), reverse_order_sort_function);
    std::sort(left.begin(), left.end(), reverse_order_sort_function);
    for (std::vector<double>* side : {&top, &right, &bottom, &left})
        side->erase(std::unique(side->begin(), side->end()), side->end());
    VLineSegment2DVec chain;
    // Values beyond the ends of a side, such as y = -3 on the left, are dropped before the points
    // are joined.
    auto add_side = [&](const std::vector<double>& values, bool horizontal, double fixed, double limit) {
        std::vector<VPoint2D> points;
        for (double v : values)
            if (v >= 0 && v <= limit)
                points.push_back(horizontal ? VPoint2D(v, fixed) : VPoint2D(fixed, v));
        // A side adds one segment fewer than it has points, so a single point adds none. With W =
        // 100, H = 50, the four corners and (50, 0), the top gives two segments and the other
        // sides one each: five segments whose starts are the five points.
        for (size_t k = 1; k < points.size(); ++k)
            chain.add(VLineSegment2D(points[k - 1], points[k]));
    };
    add_side(top, true, 0, W);
    add_side(right, false, W, H);
    add_side(bottom, true, H, W);
    add_side(left, false, 0, H);
    traced_contour_lines.push_back(chain);
    traced = true;
}

}  // namespace HLXVisionLib

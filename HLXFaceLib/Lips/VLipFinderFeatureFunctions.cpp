/*
 * Turns a numbered set of face points into lip outlines, a normalising affine map or a widened
 * copy. The outline getters differ only in their index table: pick_all adds the table's length,
 * and pick checks the size of the set, copies points and forms midpoints. The map is fixed by
 * three points, the mouth corners and the bottom lip's middle, while the top lip decides only
 * which row the corners get. Failures show as a warning with an empty or identity result, so
 * callers test the size of what they receive.
 */
#include "HLXFaceLib/Lips/VLipFinderFeatureFunctions.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"

#include <algorithm>
#include <cmath>

using namespace HLXVisionLib;

namespace HLXFaceLib {

namespace {

using Pick = VLipFinderFeatureFunctions::Pick;

constexpr Pick top_lip[] = {{59, -1}, {60, -1}, {61, -1}, {62, -1}, {63, -1}, {64, -1}, {65, -1}};
// Runs down from 76 to 72 because these numbers go right to left, while the outline is walked from
// corner 59 to corner 65.
constexpr Pick bottom_lip[] = {{59, -1}, {76, -1}, {75, -1}, {74, -1}, {73, -1}, {72, -1}, {65, -1}};
constexpr Pick bottom_of_top_lip[] = {{59, -1}, {68, -1}, {67, -1}, {66, -1}, {65, -1}};
constexpr Pick top_of_bottom_lip[] = {{59, -1}, {69, -1}, {70, -1}, {71, -1}, {65, -1}};
constexpr Pick center_lip[] = {{59, -1}, {68, 69}, {67, 70}, {66, 71}, {65, -1}};
constexpr Pick corners[] = {{59, -1}, {65, -1}};
// VLipFinderFeatureModels addresses these points by position: 65 has index 6 and fills entries 12
// and 13, 69 has index 10 and fills 20 and 21. Reordering the table would make its entry lists and
// the stored mixtures describe other points.
constexpr Pick all_open[] = {{59, -1}, {60, -1}, {61, -1}, {62, -1}, {63, -1}, {64, -1},
                             {65, -1}, {68, -1}, {67, -1}, {66, -1}, {69, -1}, {70, -1},
                             {71, -1}, {76, -1}, {75, -1}, {74, -1}, {73, -1}, {72, -1}};
// From index 7 on the positions differ from all_open: the midpoints take entries 14-19 and the
// bottom lip starts at entry 20 instead of 26.
constexpr Pick all_closed[] = {{59, -1}, {60, -1}, {61, -1}, {62, -1}, {63, -1}, {64, -1}, {65, -1}, {68, 69},
                               {67, 70}, {66, 71}, {76, -1}, {75, -1}, {74, -1}, {73, -1}, {72, -1}};

// N is deduced from the table, so a table can change length without a count to keep in step.
template <unsigned int N>
VPoint2DVec pick_all(const VPoint2DVec& points, const Pick (&picks)[N], const char* who)
{
    return VLipFinderFeatureFunctions::pick(points, picks, N, who);
}

bool finite(const VPoint2D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

VPoint2DVec VLipFinderFeatureFunctions::pick(const VPoint2DVec& points, const Pick* picks, unsigned int n,
                                             const char* who)
{
    // The tables above go up to index 76, so this one test covers their lookups. A caller with its
    // own picks must keep a, and any b that is not negative, within the set.
    if (points.inq_no_points() < s_no_points) {
        VWarn("VLipFinderFeatureFunctions::%s -- %u points given, 77 needed\n", who, points.inq_no_points());
        return VPoint2DVec();
    }
    VPoint2DVec out;
    for (unsigned int i = 0; i < n; ++i) {
        const VPoint2D& a = points[static_cast<unsigned int>(picks[i].a)];
        if (picks[i].b < 0) {
            out.push_back(a);
        } else {
            const VPoint2D& b = points[static_cast<unsigned int>(picks[i].b)];
            // For example (10, 20) and (14, 26) give (12, 23).
            out.push_back(VPoint2D((a.x + b.x) / 2.0, (a.y + b.y) / 2.0));
        }
    }
    return out;
}

VPoint2DVec VLipFinderFeatureFunctions::get_top_lip_features(const VPoint2DVec& points)
{
    return pick_all(points, top_lip, "get_top_lip_features");
}

VPoint2DVec VLipFinderFeatureFunctions::get_bottom_lip_features(const VPoint2DVec& points)
{
    return pick_all(points, bottom_lip, "get_bottom_lip_features");
}

VPoint2DVec VLipFinderFeatureFunctions::get_bottom_of_top_lip_features(const VPoint2DVec& points)
{
    return pick_all(points, bottom_of_top_lip, "get_bottom_of_top_lip_features");
}

VPoint2DVec VLipFinderFeatureFunctions::get_top_of_bottom_lip_features(const VPoint2DVec& points)
{
    return pick_all(points, top_of_bottom_lip, "get_top_of_bottom_lip_features");
}

VPoint2DVec VLipFinderFeatureFunctions::get_center_lip_features(const VPoint2DVec& points)
{
    return pick_all(points, center_lip, "get_center_lip_features");
}

VPoint2DVec VLipFinderFeatureFunctions::get_corner_lip_features(const VPoint2DVec& points)
{
    return pick_all(points, corners, "get_corner_lip_features");
}

VPoint2DVec VLipFinderFeatureFunctions::get_all_lip_features(const VPoint2DVec& points)
{
    return pick_all(points, all_open, "get_all_lip_features");
}

VPoint2DVec VLipFinderFeatureFunctions::get_all_closed_lip_features(const VPoint2DVec& points)
{
    return pick_all(points, all_closed, "get_all_closed_lip_features");
}

VTransform2DAff VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image(const VPoint2DVec& points,
                                                                                      VPoint2DVec* canonical_points,
                                                                                      unsigned int width,
                                                                                      unsigned int height)
{
    // Cleared ahead of the checks so that each early return leaves it empty, which tells a failure
    // from a genuine identity map. It must be a different object from points, which is read
    // afterwards.
    if (canonical_points)
        canonical_points->clear();
    if (points.inq_no_points() < s_no_points) {
        VWarn("VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image -- %u points given, 77 "
              "needed\n",
              points.inq_no_points());
        return VTransform2DAff();
    }
    // 5 is the least height for which height / 5 is not zero, and 2 the least width for which
    // width - 1 is not. The upper limit keeps both within an int.
    if (width < 2 || height < 5 || width > (1u << 20) || height > (1u << 20)) {
        VWarn("VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image -- a frame of %u x %u is "
              "too small or too large\n",
              width, height);
        return VTransform2DAff();
    }
    const VPoint2D& left = points[59];
    const VPoint2D& right = points[65];
    const VPoint2D& bottom = points[74];
    // The map is computed from these six points alone; the others are not examined, merely mapped
    // at the end.
    bool usable = finite(left) && finite(right) && finite(bottom) && finite(points[61]) && finite(points[62]) &&
                  finite(points[63]);
    const double dx = right.x - left.x, dy = right.y - left.y;
    const double length_sq = dx * dx + dy * dy;
    // 74 off the corner line by a part in 1e9 of the mouth's width at least:
    // the three sources span the plane.
    const double cross = dx * (bottom.y - left.y) - dy * (bottom.x - left.x);
    // cross / length_sq is the distance of 74 from the corner line as a fraction of the mouth's
    // width, so the limit is independent of scale: a mouth 100 wide with 74 lying 30 off the line
    // gives 3000 / 10000 = 0.3.
    usable = usable && std::isfinite(length_sq) && length_sq > 1e-18 && std::fabs(cross) > 1e-9 * length_sq;
    if (!usable) {
        VWarn("VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image -- the mouth corners and the "
              "bottom lip's middle do not span a triangle\n");
        return VTransform2DAff();
    }
    const VLineSegment2D corner_line(left, right);
    const double t74 = corner_line.inq_prop_along_segment(bottom);
    // Heights are measured along the normal at the left corner. Only the sign of m and a ratio of
    // heights are used below, so the normal's length cancels out.
    const VLineSegment2D across(left, left + corner_line.inq_normal(true));
    const double h61 = across.inq_prop_along_segment(points[61]);
    const double h62 = across.inq_prop_along_segment(points[62]);
    const double h63 = across.inq_prop_along_segment(points[63]);
    const double h74 = across.inq_prop_along_segment(bottom);
    const double m = std::max(h61, std::max(h62, h63));
    const int h = static_cast<int>(height), w = static_cast<int>(width);
    const int fifth = h / 5;
    int row = fifth;
    // With height 80, m = 1 and h74 = -1 the row is 16 + 48 * 1 / 2 = 40. The fraction is at most
    // 1, which keeps the row from passing 64, the bottom row; the divisor is not zero because 74
    // lies off the corner line.
    if (m >= 0)
        row = static_cast<int>(std::trunc(fifth + h * 0.6 * m / (std::fabs(m) + std::fabs(h74))));
    const int bottom_row = h - fifth;
    // t74 = 0.5 and width 100 give trunc(49.5) = 49. There is no clamping: a 74 lying well beyond
    // a corner gets a column outside the frame.
    const double bottom_col = std::trunc(t74 * (w - 1));
    // On equal rows the three targets would be collinear and the map would flatten the mouth.
    if (row >= bottom_row || !std::isfinite(bottom_col)) {
        VWarn("VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image -- the mouth maps onto one "
              "row\n");
        return VTransform2DAff();
    }
    // Source and target are paired by position, so both lists must keep the order left, right,
    // bottom.
    const VPoint2DVec from(left, right, bottom);
    const VPoint2DVec to(VPoint2D(-1.0, row), VPoint2D(w, row), VPoint2D(bottom_col, bottom_row));
    VTransform2DAff a;
    if (!a.compute_from_point_vector(from, to)) {
        VWarn("VLipFinderFeatureFunctions::estimate_transformation_to_canonical_image -- no map fits the mouth\n");
        return VTransform2DAff();
    }
    if (canonical_points)
        *canonical_points = a.apply_to_point_vec(points);
    return a;
}

VPoint2DVec VLipFinderFeatureFunctions::open_mouth(const VPoint2DVec& points, int gap)
{
    if (points.inq_no_points() < s_no_points) {
        VWarn("VLipFinderFeatureFunctions::open_mouth -- %u points given, 77 needed\n", points.inq_no_points());
        return VPoint2DVec();
    }
    VPoint2DVec out = points;
    const int pairs[3][2] = {{66, 71}, {67, 70}, {68, 69}};
    for (const auto& p : pairs) {
        const unsigned int a = static_cast<unsigned int>(p[0]), b = static_cast<unsigned int>(p[1]);
        const double ya = points[a].y, yb = points[b].y;
        // A pair at y 40 and 38 with gap 2 ends at 36 and 42: min and max put the first point on
        // top even if the two had crossed.
        out[a] = VPoint2D(points[a].x, std::min(ya, yb) - gap);
        out[b] = VPoint2D(points[b].x, std::max(ya, yb) + gap);
    }
    // Must follow the loop above, since the limits are taken from the inner points after they were
    // pushed.
    double top = out[59].y, bottom = out[59].y;
    for (const unsigned int i : {68u, 67u, 66u, 65u})
        top = std::min(top, out[i].y);
    for (const unsigned int i : {69u, 70u, 71u, 65u})
        bottom = std::max(bottom, out[i].y);
    // Only y changes, and a point already above the limit stays where it is.
    for (unsigned int i = 60; i <= 64; ++i)
        out[i].y = std::min(out[i].y, top);
    for (unsigned int i = 72; i <= 76; ++i)
        out[i].y = std::max(out[i].y, bottom);
    return out;
}

}  // namespace HLXFaceLib

/*
 * Maps a handle number to its curve set, its curve and its stretch of bone, and builds from these
 * the handle's place and the quadrilateral it may be dragged in. The number is split into a set
 * and a local index, and the local index is looked up in tables that the constructor fills.
 * inq_curve turns the result into a curve of the session's current body model, or null, and the
 * geometry and usability tests start from it. Stepping walks the numbers and passes over unusable
 * handles; it moves handle_index but leaves the stored region as it was, so the region has to be
 * computed again after a step.
 */
#include "Source/Modes/KYBodyMarkupCurveHandle.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "BodySculpting/Skeleton/SkeletonScaleEstimate.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "Source/Session/KYBodySession.h"

#include <algorithm>
#include <cmath>

using BodySculpting::BodyCurve;
using BodySculpting::BodyModel;
using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;

namespace {

// First handle index and first model curve index of each curve set.
constexpr int first_handle[5] = {0, 12, 24, 34, 46};
// Offsets follow from four curves per limb and two for the spine. Handle 40 is in set 3 with local
// index 6, which the right limb table maps to curve 0, so its model curve is 0 + 10 = 10.
constexpr int first_model_curve[5] = {0, 4, 8, 10, 14};
// Growth and shrink steps of a region are bounded: a zero or undefined
// height never grows, and a contour may cross itself at every height.
constexpr int max_region_steps = 60;

bool finite(const VPoint2D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

// Each limb table has 12 entries and each spine table 10, one per local handle index. The left and
// right limb tables differ in their curve numbers but share the same walk of along indices: down
// 0, 1, 2 twice, then up 2, 1, 0 twice.
KYBodyMarkupCurveHandle::KYBodyMarkupCurveHandle()
    : right_limb_curve_indices{3, 3, 3, 1, 1, 1, 0, 0, 0, 2, 2, 2},
      right_limb_along_indices{0, 1, 2, 0, 1, 2, 2, 1, 0, 2, 1, 0},
      left_limb_curve_indices{2, 2, 2, 0, 0, 0, 1, 1, 1, 3, 3, 3},
      left_limb_along_indices{0, 1, 2, 0, 1, 2, 2, 1, 0, 2, 1, 0},
      spine_curve_indices{0, 0, 0, 0, 0, 1, 1, 1, 1, 1},
      spine_along_indices{0, 1, 2, 3, 4, 4, 3, 2, 1, 0}
{
}

// The maximum is raised here and not lowered by prev_handle, so it remembers the furthest handle
// reached since init_handle_index.
void KYBodyMarkupCurveHandle::set_handle_index(int i)
{
    handle_index = i;
    max_handle_index = std::max(max_handle_index, i);
}

// The index is not range-checked: a negative one falls into set 0 and one past 57 into set 4. The
// table lookups catch both through the local index.
int KYBodyMarkupCurveHandle::inq_curve_set_index(int i) const
{
    if (i < 12)
        return 0;
    if (i < 24)
        return 1;
    if (i < 34)
        return 2;
    if (i < 46)
        return 3;
    return 4;
}

int KYBodyMarkupCurveHandle::inq_local_index(int i) const
{
    return i - first_handle[inq_curve_set_index(i)];
}

// Handle 29 is in set 2 with local index 5, which gives curve 1. Arms and legs of one side share a
// table. An index outside the table gives -1, which inq_curve turns into null.
int KYBodyMarkupCurveHandle::inq_curve_index(int i) const
{
    const int set = inq_curve_set_index(i);
    const int k = inq_local_index(i);
    const std::vector<int>& table = set == 2 ? spine_curve_indices
                                    : (set == 0 || set == 3) ? right_limb_curve_indices
                                                             : left_limb_curve_indices;
    return k >= 0 && k < static_cast<int>(table.size()) ? table[k] : -1;
}

// Meant for handles 0 to 57, as the set's offset is added without testing for -1.
int KYBodyMarkupCurveHandle::inq_model_curve_index(int i) const
{
    return inq_curve_index(i) + first_model_curve[inq_curve_set_index(i)];
}

int KYBodyMarkupCurveHandle::inq_handle_along_curve_index(int i) const
{
    const int set = inq_curve_set_index(i);
    const int k = inq_local_index(i);
    const std::vector<int>& table = set == 2 ? spine_along_indices
                                    : (set == 0 || set == 3) ? right_limb_along_indices
                                                             : left_limb_along_indices;
    return k >= 0 && k < static_cast<int>(table.size()) ? table[k] : -1;
}

double KYBodyMarkupCurveHandle::inq_min_bone_x(int i) const
{
    const int a = inq_handle_along_curve_index(i);
    if (inq_curve_set_index(i) == 2) {
        static const double spine_min[5] = {0.0, 5.1, 10.1, 15.1, 20.1};
        return a >= 0 && a < 5 ? spine_min[a] : -1.0;
    }
    return a == 0 ? 0.0 : a == 1 ? 5.1 : 11.1;
}

double KYBodyMarkupCurveHandle::inq_max_bone_x(int i) const
{
    const int a = inq_handle_along_curve_index(i);
    if (inq_curve_set_index(i) == 2) {
        static const double spine_max[5] = {3.9, 8.9, 13.9, 18.9, 24.9};
        return a >= 0 && a < 5 ? spine_max[a] : -1.0;
    }
    return a == 0 ? 3.9 : a == 1 ? 9.9 : 14.9;
}

// A non-null result also proves that the session and its body model exist; inq_usable counts on
// this when it dereferences the session.
BodyCurve* KYBodyMarkupCurveHandle::inq_curve(int i) const
{
    if (!session || i < 0 || i >= no_handles)
        return nullptr;
    BodyModel* model = session->inq_current_body_model();
    const unsigned int set = static_cast<unsigned int>(inq_curve_set_index(i));
    if (!model || set >= model->inq_no_curve_sets())
        return nullptr;
    const BodySculpting::BodyCurveSet* curves = model->inq_curve_set(set);
    const int c = inq_curve_index(i);
    if (!curves || c < 0 || static_cast<unsigned int>(c) >= curves->inq_no_curves())
        return nullptr;
    return curves->inq_curve(static_cast<unsigned int>(c));
}

void KYBodyMarkupCurveHandle::update_position_from_curve()
{
    BodyCurve* curve = inq_curve(handle_index);
    if (!curve)
        return;
    const double min = inq_min_bone_x(), max = inq_max_bone_x();
    // The default is the middle of the stretch, for example 0.5 * (5.1 + 9.9) = 7.5 for the second
    // handle of a limb curve.
    double x = 0.5 * (min + max);
    const BodySculpting::BodyCurveSetPositioner* positioner = curve->inq_curve_set()->inq_curve_positioner();
    const int c = inq_current_curve_index();
    // Constraints are looked up at whole spline positions, so the limits are truncated: 5.1 to 9.9
    // becomes 5 to 9.
    const int from = static_cast<int>(min), to = static_cast<int>(max);
    if (positioner && positioner->inq_constraint_exists(c, from, to))
        x = positioner->inq_first_constraint(c, from, to);
    position = VPoint2D(x, curve->inq_bone_y(x), true);
}

VPoint2D KYBodyMarkupCurveHandle::inq_canvas_position() const
{
    BodyCurve* curve = inq_curve(handle_index);
    if (!curve)
        return VPoint2D();
    return curve->inq_image_coords(position);
}

// The region stands on the bone stretch, with its feet at y = 0.1 and its top at height h, drawn
// in by 0.1 at both ends. The height is first estimated from the positioner, then raised until
// both sides are long enough, then lowered until the outline no longer crosses itself. Shrinking
// comes last, so a simple outline outranks the wanted length.
VContour KYBodyMarkupCurveHandle::inq_possible_region(int i) const
{
    BodyCurve* curve = inq_curve(i);
    if (!curve || !curve->inq_bone())
        return VContour(true);
    const BodySculpting::BodyCurveSetPositioner* positioner = curve->inq_curve_set()->inq_curve_positioner();
    const int set = inq_curve_set_index(i);
    const double min = inq_min_bone_x(i), max = inq_max_bone_x(i);
    double h = 0.0;
    if (positioner) {
        // The height is 3.5 times the average of the curve's mean offsets: an average of 2 gives
        // 7, or 5.25 on the spine after the factor 0.75. Without a positioner or mean values it
        // stays 0.
        const HLXVisionLib::VArray mean = positioner->inq_gaussian_mean(inq_curve_index(i));
        if (mean.inq_no_elements() > 0)
            h = 3.5 * mean.inq_mean_all();
    }
    if (set == 2)
        h *= 0.75;
    if (!std::isfinite(h)) {
        VWarn("KYBodyMarkupCurveHandle::inq_possible_region -- handle %d has no finite region\n", i);
        return VContour(true);
    }
    VPoint2D p0, p1, p2, p3;
    // Captures h by reference, so each call rebuilds the four corners from the current height.
    auto form = [&]() {
        p0 = curve->inq_image_coords(VPoint2D(min, 0.1));
        p1 = curve->inq_image_coords(VPoint2D(min + 0.1, h));
        p2 = curve->inq_image_coords(VPoint2D(max - 0.1, h));
        p3 = curve->inq_image_coords(VPoint2D(max, 0.1));
    };
    // Half the bone's length between its two vertices is the least length asked of each side of
    // the region.
    const double half_bone = 0.5 * (curve->inq_bone()->inq_vertex2_position() -
                                    curve->inq_bone()->inq_vertex1_position()).inq_length();
    form();
    int steps = 0;
    // Multiplying cannot raise a height of 0, so the step limit is what ends the loop then. Sixty
    // steps allow a growth of about 300 times.
    while ((half_bone > (p1 - p0).inq_length() || half_bone > (p3 - p2).inq_length()) && steps < max_region_steps) {
        h *= 1.1;
        form();
        ++steps;
    }
    bool bounded = steps == max_region_steps;
    VContour region(p0, p1, p2, p3, true);
    steps = 0;
    while (region.inq_self_intersects() && steps < max_region_steps) {
        h *= 0.9;
        form();
        region = VContour(p0, p1, p2, p3, true);
        ++steps;
    }
    bounded = bounded || steps == max_region_steps;
    // A finite height can still map to corners that are not finite, and comparisons with NaN end
    // the loops above early, so the corners are tested themselves.
    if (!finite(p0) || !finite(p1) || !finite(p2) || !finite(p3)) {
        VWarn("KYBodyMarkupCurveHandle::inq_possible_region -- handle %d has no finite region\n", i);
        return VContour(true);
    }
    if (bounded)
        VWarn("KYBodyMarkupCurveHandle::inq_possible_region -- handle %d: region kept after %d steps\n", i,
                            max_region_steps);
    return region;
}

// The stored region is returned even if handle_index has changed since it was computed;
// compute_possible_region refreshes it.
VContour KYBodyMarkupCurveHandle::inq_possible_region()
{
    if (possible_region.inq_no_points() == 0)
        compute_possible_region();
    return possible_region;
}

void KYBodyMarkupCurveHandle::compute_possible_region()
{
    possible_region = inq_possible_region(handle_index);
}

// Counts corners, not overlap: a region that covers the whole picture with its corners outside
// counts 0.
bool KYBodyMarkupCurveHandle::inq_possible_region_in_image(int i, int n) const
{
    if (!session || !session->inq_project() || !session->inq_project()->inq_image_data())
        return false;
    const HLXVisionLib::VRect picture = session->inq_project()->inq_image_data()->inq_original_image_rect();
    const VContour region = inq_possible_region(i);
    int inside = 0;
    for (unsigned int k = 0; k < region.inq_no_points(); ++k)
        inside += picture.inq_contains_point(region.inq_point(k)) ? 1 : 0;
    return inside >= n;
}

bool KYBodyMarkupCurveHandle::inq_valid() const
{
    const BodyCurve* curve = inq_curve(handle_index);
    return curve && curve->curve_valid && curve->inq_bone() && curve->inq_bone()->valid;
}

// Answers true whenever the factor cannot be found, so missing data does not remove a handle. With
// a factor of 0.2 a limb curve keeps along indices 0 and 2, and a spine curve 0, 2 and 4.
bool KYBodyMarkupCurveHandle::test_foreshortening(int i) const
{
    const BodyCurve* curve = inq_curve(i);
    BodySculpting::Skeleton* skeleton = session ? session->inq_current_skeleton() : nullptr;
    if (!curve || !curve->inq_bone() || !skeleton)
        return true;
    const int edge = skeleton->inq_edge_index(curve->inq_bone()->inq_name());
    const HLXVisionLib::VArray& factors = skeleton->inq_scale_estimate(false).foreshortening;
    if (edge < 0 || static_cast<unsigned int>(edge) >= factors.inq_no_elements())
        return true;
    if (factors.inq_data_ptr()[edge] < 0.3)
        return inq_handle_along_curve_index(i) % 2 == 0;
    return true;
}

bool KYBodyMarkupCurveHandle::inq_usable(int i) const
{
    const BodyCurve* curve = inq_curve(i);
    if (!curve || !curve->curve_valid || !curve->inq_bone() || !curve->inq_bone()->valid)
        return false;
    if (!session->inq_project() || !session->inq_project()->inq_image_data())
        return false;
    if (!curve->inq_bone()->inq_in_image(session->inq_project()->inq_image_data()->inq_original_image_rect()))
        return false;
    // At least two of the region's corners have to lie in the picture.
    return test_foreshortening(i) && inq_possible_region_in_image(i, 2);
}

// Starting from -1 makes next_handle test handle 0 as well. The region is computed last, for the
// handle the search stopped at.
void KYBodyMarkupCurveHandle::init_handle_index()
{
    handle_index = -1;
    max_handle_index = -1;
    next_handle();
    compute_possible_region();
}

// A failed search leaves handle_index at 57, usable or not, so the return value has to be checked.
bool KYBodyMarkupCurveHandle::next_handle()
{
    while (handle_index < no_handles - 1) {
        set_handle_index(handle_index + 1);
        if (inq_usable(handle_index))
            return true;
    }
    return false;
}

// A failed search from a positive index leaves handle_index at 0, again without that handle being
// usable.
bool KYBodyMarkupCurveHandle::prev_handle()
{
    while (handle_index > 0) {
        --handle_index;
        if (inq_usable(handle_index))
            return true;
    }
    return false;
}

// Looks ahead without moving the current handle. A start below -1 is clamped so that the search
// begins at handle 0.
int KYBodyMarkupCurveHandle::inq_next_handle(int i) const
{
    for (int j = std::max(i + 1, 0); j < no_handles; ++j)
        if (inq_usable(j))
            return j;
    return -1;
}

// A start above 58 is clamped so that the search begins at handle 57; -1 means no usable handle
// lies before i.
int KYBodyMarkupCurveHandle::inq_prev_handle(int i) const
{
    for (int j = std::min(i, no_handles) - 1; j >= 0; --j)
        if (inq_usable(j))
            return j;
    return -1;
}

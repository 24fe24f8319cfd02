/*
 * Derives a default four-point outline for each hand and foot from the curve set of its limb. The
 * limb's lower bone gives a direction, and the last points of the set's first two curves give the
 * segment where the limb ends; the outline extends that segment along the bone. The list form does
 * this for four limbs in the slot order of HandsFeet, and the model forms pass their curve sets on
 * to it or to the single-limb form.
 */
#include "BodySculpting/Model/HandsFeetEstimator.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Graphs/VPriority.h"
#include "HLXVisionLib/Image/VImage.h"

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// The contour of curve i of the set when the curve exists and is valid;
// empty otherwise.
VContour valid_contour(const BodyCurveSet& set, unsigned int i)
{
    if (i >= set.inq_no_curves())
        return VContour();
    const BodyCurve* c = set.inq_curve(i);
    if (!c || !c->curve_valid)
        return VContour();
    return c->inq_contour();
}

}  // namespace

unsigned int HandsFeetEstimator::inq_curve_set_index(bool left, bool hand)
{
    // Right and left hand are sets 0 and 1, right and left foot 3 and 4, so all four limbs need a
    // list of at least five sets.
    if (hand)
        return left ? 1u : 0u;
    return left ? 4u : 3u;
}

VLineSegment2D HandsFeetEstimator::estimate_limb_end(const BodyCurveSet& set, VPoint2D* direction)
{
    const SkeletonEdge* lower = nullptr;
    // There is no break, so the last matching bone wins when several names match.
    for (const SkeletonEdge* bone : set.inq_bones())
        if (bone && bone->name.inq_contains("_lower_"))
            lower = bone;
    if (!lower)
        return VLineSegment2D();
    const VLineSegment2D b = lower->inq_line_segment();
    // Written as a negated comparison so that a NaN length is refused along with zero.
    if (!(b.inq_length() > 0)) {
        VWarn("HandsFeetEstimator::estimate_limb_end -- the lower bone has no length\n");
        return VLineSegment2D();
    }
    const VPoint2D d = b.inq_vector_along() * -1.0;
    // Set before the curves are looked at, so a caller can receive a direction together with a
    // default segment. Without a usable bone it stays untouched.
    if (direction)
        *direction = d;
    const VContour c0 = valid_contour(set, 0), c1 = valid_contour(set, 1);
    const bool has0 = c0.inq_no_points() > 0, has1 = c1.inq_no_points() > 0;
    if (has0 && has1)
        return VLineSegment2D(c0.inq_last_point(), c1.inq_last_point());
    if (!has0 && !has1)
        return VLineSegment2D();
    const VPoint2D p = has0 ? c0.inq_last_point() : c1.inq_last_point();
    // With one curve, its end is reflected across the bone: for a bone from (0,0) to (10,0) and p
    // = (8,3), q is (8,0) and the mirrored point (8,-3). Curve 0's side stays point_1 in either
    // case, as with two curves.
    const VPoint2D q = b.project_onto_segment(p);
    const VPoint2D mirrored = q + (q - p);
    VLineSegment2D end = has0 ? VLineSegment2D(p, mirrored) : VLineSegment2D(mirrored, p);
    end += d;
    return end;
}

VContour HandsFeetEstimator::estimate_default_contour(const BodyCurveSet& set)
{
    VPoint2D d(0.0, 0.0);
    const VLineSegment2D s = estimate_limb_end(set, &d);
    // d runs against the bone's own vector, so subtracting it moves the two far corners along that
    // vector, by 15 times its length.
    return VContour(s.point_1, s.point_1 - d * 15.0, s.point_2 - d * 15.0, s.point_2, true);
}

VContourVec HandsFeetEstimator::estimate_hands_and_feet(const std::vector<BodyCurveSet*>& curve_sets)
{
    VContourVec out;
    const bool order[4][2] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& limb : order) {
        const unsigned int i = inq_curve_set_index(limb[0], limb[1]);
        if (i >= curve_sets.size() || !curve_sets[i]) {
            VWarn("HandsFeetEstimator::estimate_hands_and_feet -- curve set %u is missing\n", i);
            // The empty contour holds the limb's place; without it the later limbs would move up a
            // slot.
            out.push_back(VContour());
            continue;
        }
        VContour c = estimate_default_contour(*curve_sets[i]);
        if (c.inq_no_points() > 15)
            c = c.inq_convex_hull();
        out.push_back(c);
    }
    return out;
}

VContour HandsFeetEstimator::estimate_default_contour(const BodyModel& model, bool left, bool hand)
{
    const unsigned int i = inq_curve_set_index(left, hand);
    if (i >= model.inq_no_curve_sets()) {
        VWarn("HandsFeetEstimator::estimate_default_contour -- curve set %u is missing\n", i);
        return VContour();
    }
    return estimate_default_contour(*model.inq_curve_set(i));
}

VContourVec HandsFeetEstimator::estimate_hands_and_feet(const BodyModel& model, const VImage&, const VPriority&)
{
    // The result rests on the curve sets alone, and a missing set warns and gives an empty contour
    // there.
    return estimate_hands_and_feet(model.inq_curve_sets());
}

}  // namespace BodySculpting

/*
 * Moves points straight towards their targets by a weighted, capped step, and lowers bulge
 * proportions through a separate overload. Point lists are copied and returned, while bulges are
 * changed in place.
 */
#include "BodySculpting/Manipulation/MeshBrushRevert.h"

#include "BodySculpting/Model/BulgeInfo.h"
#include "BodySculpting/Model/Bulges.h"
#include "HLXVisionLib/Base/VWarn.h"

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace BodySculpting {

MeshBrushRevert::MeshBrushRevert(double r, const VPoint2D& c, const VRect& rect, double strength)
    : MeshBrushRevert(r, c, rect, strength, LARGEST_SPEED, SMALLEST_SPEED)
{
}

MeshBrushRevert::MeshBrushRevert(double r, const VPoint2D& c, const VRect& rect, double strength, double largest,
                                 double smallest)
    : MeshBrushBase(r, c, rect, strength, largest, smallest)
{
}

bool MeshBrushRevert::same_lengths(const VPoint2DVec& targets, const VPoint2DVec& current, const char* method)
{
    if (targets.inq_no_points() == current.inq_no_points())
        return true;
    VWarn("%s -- %u target points for %u current points; nothing moves\n", method, targets.inq_no_points(),
          current.inq_no_points());
    return false;
}

VPoint2DVec MeshBrushRevert::apply(const VPoint2DVec& targets, const VPoint2DVec& current) const
{
    VPoint2DVec out(current);
    if (!same_lengths(targets, current, "MeshBrushRevert::apply"))
        return out;
    // With the default speeds, strength 0.5 gives 0.0029 * 0.25 + 0.0001 = 0.000825, about 4.1
    // pixels on a diagonal of 5000.
    const double speed = inq_effect_speed_in_pixels();
    for (unsigned int i = 0; i < out.inq_no_points(); ++i) {
        const VPoint2D q = out[i];
        const VPoint2D t = targets[i];
        // Points already on target are skipped, which also keeps a zero distance out of the
        // division below.
        if (q == t || !inq_in_reach(q))
            continue;
        const double step = speed * calculate_exp_factor(q);
        const double remaining = q.inq_dist(t);
        // Capping prevents overshoot: a step of 4 with 3 remaining lands on t, with 8 remaining it
        // goes halfway.
        if (step > remaining)
            out[i] = t;
        else
            out[i] = q + (t - q) * (step / remaining);
    }
    return out;
}

void MeshBrushRevert::apply(Bulges* bulges) const
{
    if (!bulges) {
        VWarn("MeshBrushRevert::apply -- no bulges to revert\n");
        return;
    }
    // info is a copy, so the index set below does not reach the record; the new proportions do,
    // because they are written through the warp_proportion pointer.
    for (BulgeInfo info : bulges->inq_bulges_info()) {
        // A record on its own does not know its person; the step needs only
        // the bulge's own contour and proportions.
        if (info.body_model_index < 0)
            info.body_model_index = 0;
        if (!info.inq_valid())
            continue;
        *info.warp_proportion = Bulges::inq_modified_point_warp_proportion(centre, radius, -bulge_step, info);
    }
}

}  // namespace BodySculpting

/*
 * Fits one weighted rigid motion to the points under the brush, then blends each of them towards
 * its rigidly moved target. This evens out distortion while keeping the group's overall shift and
 * rotation. Both the fit and the blend use the border-held positions, and points not selected stay
 * unchanged.
 */
#include "BodySculpting/Manipulation/MeshBrushRigidRevert.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"

#include <algorithm>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VTransform2DEuc;

namespace BodySculpting {

MeshBrushRigidRevert::MeshBrushRigidRevert(double r, const VPoint2D& c, const VRect& rect, double strength)
    : MeshBrushRigidRevert(r, c, rect, strength, LARGEST_SPEED, SMALLEST_SPEED)
{
}

MeshBrushRigidRevert::MeshBrushRigidRevert(double r, const VPoint2D& c, const VRect& rect, double strength,
                                           double largest, double smallest)
    : MeshBrushRevert(r, c, rect, strength, largest, smallest)
{
}

VPoint2DVec MeshBrushRigidRevert::apply(const VPoint2DVec& targets, const VPoint2DVec& current) const
{
    VPoint2DVec out(current);
    rigidify_mesh_points(targets, &out);
    return out;
}

bool MeshBrushRigidRevert::hold_on_border(const VPoint2D& target, VPoint2D* p) const
{
    // The axes are checked separately, so a corner target holds both. With target (0, 50), a point
    // at (3, 52) becomes (0, 52), while (-2, 52) is already outside and stays.
    bool on_border = false;
    if (target.x == 0.0) {
        p->x = std::min(p->x, 0.0);
        on_border = true;
    } else if (target.x == image_rect.width) {
        p->x = std::max(p->x, image_rect.width);
        on_border = true;
    }
    if (target.y == 0.0) {
        p->y = std::min(p->y, 0.0);
        on_border = true;
    } else if (target.y == image_rect.height) {
        p->y = std::max(p->y, image_rect.height);
        on_border = true;
    }
    return on_border;
}

void MeshBrushRigidRevert::rigidify_mesh_points(const VPoint2DVec& targets, VPoint2DVec* current,
                                                VTransform2DEuc* fitted) const
{
    // Reset first, so the caller gets the identity when the lists mismatch or no point is
    // selected.
    if (fitted)
        fitted->set_identity();
    if (!current || !same_lengths(targets, *current, "MeshBrushRigidRevert::rigidify_mesh_points"))
        return;
    std::vector<unsigned int> selected;
    std::vector<double> weights;
    VPoint2DVec from, to;
    for (unsigned int i = 0; i < current->inq_no_points(); ++i) {
        // A copy: holding it on the border affects the fit and blend without touching the list
        // yet. Reach and weight are taken from the position before holding.
        VPoint2D q = (*current)[i];
        const VPoint2D& t = targets[i];
        if (q == t || !inq_in_reach(q))
            continue;
        double w = calculate_exp_factor(q);
        if (hold_on_border(t, &q))
            w = 1.0;
        selected.push_back(i);
        weights.push_back(w);
        from.push_back(t);
        to.push_back(q);
    }
    if (selected.empty())
        return;

    VTransform2DEuc rigid;
    // One pair of points cannot determine a rotation, so the angle is set to 0.
    if (selected.size() == 1) {
        const VPoint2D shift = to[0] - from[0];
        rigid.set(0.0, shift.x, shift.y);
    } else {
        rigid.compute_weighted(from, to, VArray(weights.data(), static_cast<unsigned int>(weights.size())));
    }
    if (fitted)
        *fitted = rigid;

    // Here the speed is a plain blend fraction, not a pixel distance. At 0.3 a border point of
    // weight 1 goes 30 percent of the way to its rigid target.
    const double k = effect_speed;
    for (size_t j = 0; j < selected.size(); ++j) {
        const double kw = k * weights[j];
        VPoint2D p = to[j] * (1.0 - kw) + rigid.apply(from[j]) * kw;
        // The rigid target may lie inside the image, so the blend can pull a border point inwards;
        // holding it again keeps the picture edge covered.
        hold_on_border(from[j], &p);
        (*current)[selected[j]] = p;
    }
}

}  // namespace BodySculpting

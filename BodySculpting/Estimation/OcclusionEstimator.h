// OcclusionEstimator: which limbs lie in front of which. The pose network's
// priority maps hold a depth score per cell for each bone of the occlusion
// list; wherever two bones' polygons overlap their scores are compared, and
// a front-to-back order of the 15 bones that agrees with as many of those
// comparisons as possible becomes the body model's bone priorities.
//
// The search starts from the bones in number order and, for up to 20
// rounds, moves one randomly drawn list bone through every position
// (VRandInt: seed the calling thread's generator with VSRand for a
// repeatable result); it stops at the first order that agrees with every
// comparison, and after 20 rounds gives the best order it has seen.
//
// Cells of the priority maps that are not numbers count as the floor -2.
// Priority maps of other than one layer per list bone warn and leave the
// model's priorities to BodyModel::init_bone_priorities.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Graphs/VPriority.h"

#include <memory>

namespace BodySculpting {

class BodyModel;

class OcclusionEstimator
{
public:
    // Skeleton bone numbers of the priority layers, in layer order: left and
    // right upper arm, left and right lower arm, spine, left and right upper
    // leg, left and right lower leg.
    static const int occlusion_bones[9];
    static constexpr unsigned int no_occlusion_bones = 9;
    static constexpr int no_bones = 15;
    static constexpr int max_rounds = 20;

    explicit OcclusionEstimator(int stride);

    // The model is in heat-map cells; the rectangle is not used.
    void estimate_occlusions(const HLXVisionLib::VArray& priority_maps, const HLXVisionLib::VRect& valid_rect,
                             const std::shared_ptr<BodyModel>& model) const;

    // The order over the 15 bones that best agrees with the comparisons
    // (pair mask D and "bone i in front of bone j" G, L x L over the list).
    static HLXVisionLib::VPriority inq_priority_from_comparison_array(const HLXVisionLib::VArray& pair_mask,
                                                                      const HLXVisionLib::VArray& comparisons);
    // M[i, j] = 1 for i <= j when list bone j lies behind list bone i.
    static HLXVisionLib::VArray inq_comparison_array_from_priority(const HLXVisionLib::VPriority& order);
    // Sum of D * |G - M(order)|, truncated: the overlapping pairs the order
    // gets wrong.
    static int inq_error(const HLXVisionLib::VArray& pair_mask, const HLXVisionLib::VArray& comparisons,
                         const HLXVisionLib::VPriority& order);

    int inq_stride() const { return stride; }

private:
    int stride = 8;
};

}  // namespace BodySculpting

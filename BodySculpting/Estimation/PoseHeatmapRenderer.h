// PoseHeatmapRenderer: the maps a pose network of the heat-map computer's
// kind would give, drawn from people's joints and a person mask.
//
// Part maps: ceil(W / 8) x ceil(H / 8) x 41 cells for a W x H input, in the
// heat-map computer's layout (16 joints, belly button, 8 limb midpoints, two
// quarter points per limb). A joint at q pixels lies at q / 8 - (0.5, 0.5)
// in cells (cell (r, c) is centred on pixel (8c + 4, 8r + 4)); it scores
// h - d^2 / 2 at distance d cells, the maximum over every drawn point of
// every person, never below the floor -4. The belly button is never drawn.
//
// Mask: one layer of the input's size holding the logit of the person
// probability, clipped to [-8, 8].
#pragma once

#include "BodySculpting/Estimation/PersonPose.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayF.h"

#include <vector>

namespace BodySculpting {

class PoseHeatmapRenderer
{
public:
    static constexpr int stride = 8;
    static constexpr int no_part_layers = 41;
    static constexpr double floor_score = -4.0;
    static constexpr double mask_logit_limit = 8.0;

    // A joint below this confidence is not drawn (nor the points of its
    // limbs): at 0.3 its peak would be -1.6, still above the -2 that the
    // consumers take as the floor of a meaningful score.
    static constexpr double min_confidence = 0.3;

    // The peak height of a joint of confidence c: 8 (c - 0.5). A clear joint
    // (c above 0.875) passes 3, where the head search stops early; a
    // doubtful one (c near 0.5) stays near 0; c = 1 gives 4.
    static double s_peak_height(double confidence);

    // The part maps of the people for a width x height input. Joints that are
    // not set, not finite, below min_confidence or outside the input are not
    // drawn; a limb's midpoint and quarter points are drawn when both of its
    // joints are, at the lower of the two heights. An input of no pixels, or
    // more than 2^16 on a side, warns and gives an empty array.
    static HLXVisionLib::VArray s_render_parts(const std::vector<PersonPose>& people, unsigned width,
                                               unsigned height);

    // The mask layer of a rows x columns x 1 map of person probabilities. A
    // map of another layer count warns and gives an empty array.
    static HLXVisionLib::VArray s_render_mask(const HLXVisionLib::VArrayF& probability);

    // Layer of the limb's midpoint and of its two quarter points, for limb i
    // (0-7: left upper arm, left lower arm, right upper arm, right lower arm,
    // left upper leg, left lower leg, right upper leg, right lower leg), and
    // its two joints.
    static int s_limb_first_joint(int limb);
    static int s_limb_second_joint(int limb);
};

}  // namespace BodySculpting

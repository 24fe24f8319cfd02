/*
 * Builds the curve sets by filling a table of rows from the pose and then walking it in order.
 * init_curves checks the bones, reads the flipped and profile states from BodyModelInfo, and lets
 * inq_bend_terms supply the shifts that go into each limb's rows. Each row becomes a
 * BodyCurveParams, added through its set's positioner. A second pass sets the unit distances and
 * finds each curve's bone only by its place in the table. Row order, set order and curve_bones
 * must therefore change together.
 */
#include "BodySculpting/Curves/BodyCurveSetInitialiser.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveParams.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelInfo.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>
#include <memory>

using HLXVisionLib::VArrayInt;
using HLXVisionLib::VString;

namespace BodySculpting {

namespace {

// The rows below fill these members by position. Start and end are fractions of the bone's length,
// and as neighbours of one type they could be swapped without a compile error.
struct Row {
    const char* bone;
    bool left;
    BodyCurveType type;
    double start;
    double end;
    int splines;
    double mean;
    double max;
};

BodyCurveParams params_of(const Row& r)
{
    BodyCurveParams p;
    p.bone_name = r.bone;
    p.left_of_bone = r.left;
    p.type = r.type;
    p.start_parameter = r.start;
    p.end_parameter = r.end;
    p.no_splines = r.splines;
    p.mean_dist = r.mean;
    p.max_dist = r.max;
    return p;
}

double bend_term(const std::vector<double>& angles)
{
    // The standard skeleton always has a bone after the upper one; without
    // one the limb counts as straight.
    if (angles.empty() || !std::isfinite(angles[0]))
        return 0.0;
    // A straight joint (A = pi) gives 0, a right angle 0.05 and a fully folded one 0.1. On the
    // outer side A exceeds pi, and the clamp keeps the term at 0 instead of letting it go
    // negative.
    return 0.1 * std::max((M_PI - angles[0]) / M_PI, 0.0);
}

// Bone index (standard order) of each curve's bone, set by set.
const int curve_bones[5][4] = {{7, 7, 5, 5}, {6, 6, 4, 4}, {8, 8, -1, -1}, {14, 14, 12, 12}, {13, 13, 11, 11}};

}  // namespace

void BodyCurveSetInitialiser::inq_bend_terms(const BodyModel* model, const char* upper_bone, double* d_left,
                                            double* d_right)
{
    *d_left = 0.0;
    *d_right = 0.0;
    // Both outputs are already zero here, so an unknown bone reads as a straight limb. The model
    // and its skeleton must not be null.
    const SkeletonEdge* bone = model->inq_skeleton()->inq_edge(VString(upper_bone));
    if (bone == nullptr)
        return;
    *d_left = bend_term(bone->inq_angles_to_next_vertices(true));
    *d_right = bend_term(bone->inq_angles_to_next_vertices(false));
}

std::vector<BodyCurveSet*> BodyCurveSetInitialiser::init_curves(BodyModel* model) const
{
    if (model == nullptr) {
        VWarn("BodyCurveSetInitialiser::init_curves -- no body model\n");
        return {};
    }
    Skeleton* skeleton = model->inq_skeleton();
    // The bones are checked before any set is allocated, so the early return leaves nothing to
    // free.
    static const char* const table_bones[] = {"right_lower_arm", "right_upper_arm", "left_lower_arm",
                                              "left_upper_arm",  "spine",           "right_lower_leg",
                                              "right_upper_leg", "left_lower_leg",  "left_upper_leg"};
    for (const char* name : table_bones)
        if (skeleton->inq_edge(VString(name)) == nullptr) {
            VWarn("BodyCurveSetInitialiser::init_curves -- the skeleton has no bone \"%s\"\n", name);
            return {};
        }

    const bool shoulders_flipped = BodyModelInfo::inq_shoulders_flipped(skeleton);
    const bool hips_flipped = BodyModelInfo::inq_hips_flipped(skeleton);
    const bool profile = BodyModelInfo::inq_shoulders_profile(model);
    const bool shoulders_left = BodyModelInfo::inq_shoulders_left(model);

    // These two are reused for every limb, so each inq_bend_terms call must stand directly before
    // the rows that use its result.
    double l = 0.0, r = 0.0;
    std::vector<std::vector<Row>> sets(5);

    // Right arm.
    inq_bend_terms(model, "right_upper_arm", &l, &r);
    // With a right angle on the left side l is 0.05: the lower left curve starts at 0.05 instead
    // of 0.1, and the upper left curve ends at 0.95 instead of 0.9.
    sets[0] = {{"right_lower_arm", true, end_only_perp, 0.1 - l, 1.0, 15, 0.3, 2.0},
               {"right_lower_arm", false, end_only_perp, 0.1 - r, 1.0, 15, 0.3, 2.0},
               {"right_upper_arm", true, start_only_perp, shoulders_flipped ? 0.0 : 0.1, 0.9 + l, 15, 0.3, 2.0},
               {"right_upper_arm", false, start_only_perp, shoulders_flipped ? 0.1 : 0.0, 0.9 + r, 15, 0.3, 2.0}};
    // Left arm: the mirror image of the right arm's shoulder rule.
    inq_bend_terms(model, "left_upper_arm", &l, &r);
    sets[1] = {{"left_lower_arm", true, end_only_perp, 0.1 - l, 1.0, 15, 0.3, 2.0},
               {"left_lower_arm", false, end_only_perp, 0.1 - r, 1.0, 15, 0.3, 2.0},
               {"left_upper_arm", true, start_only_perp, shoulders_flipped ? 0.1 : 0.0, 0.9 + l, 15, 0.3, 2.0},
               {"left_upper_arm", false, start_only_perp, shoulders_flipped ? 0.0 : 0.1, 0.9 + r, 15, 0.3, 2.0}};
    // Spine: perpendicular at both ends, 10 percent beyond the pelvis; in a
    // profile view the curve on the side the shoulders face starts at the
    // chest.
    sets[2] = {{"spine", true, both_ends_perp, profile && shoulders_left ? 0.0 : 0.1, 1.1, 25, 0.7, 3.0},
               {"spine", false, both_ends_perp, profile && !shoulders_left ? 0.0 : 0.1, 1.1, 25, 0.7, 3.0}};
    // Right leg.
    inq_bend_terms(model, "right_upper_leg", &l, &r);
    // Lower legs stop at 0.9 where lower arms run to 1.0, and the upper leg curves may lie up to
    // 5.0 from the bone.
    sets[3] = {{"right_lower_leg", true, end_only_perp, 0.1 - l, 0.9, 15, 0.3, 2.0},
               {"right_lower_leg", false, end_only_perp, 0.1 - r, 0.9, 15, 0.3, 2.0},
               {"right_upper_leg", true, start_only_perp, hips_flipped ? 0.1 : 0.2, 0.9 + l, 15, 0.3, 5.0},
               {"right_upper_leg", false, start_only_perp, hips_flipped ? 0.2 : 0.1, 0.9 + r, 15, 0.3, 5.0}};
    // Left leg.
    inq_bend_terms(model, "left_upper_leg", &l, &r);
    sets[4] = {{"left_lower_leg", true, end_only_perp, 0.1 - l, 0.9, 15, 0.3, 2.0},
               {"left_lower_leg", false, end_only_perp, 0.1 - r, 0.9, 15, 0.3, 2.0},
               {"left_upper_leg", true, start_only_perp, hips_flipped ? 0.2 : 0.1, 0.9 + l, 15, 0.3, 5.0},
               {"left_upper_leg", false, start_only_perp, hips_flipped ? 0.1 : 0.2, 0.9 + r, 15, 0.3, 5.0}};

    std::vector<BodyCurveSet*> result;
    for (const std::vector<Row>& rows : sets) {
        auto set = std::make_unique<BodyCurveSet>(model);
        for (const Row& row : rows)
            set->inq_curve_positioner()->add_curve(skeleton->inq_edge(VString(row.bone)), params_of(row));
        // The set passes from the unique_ptr to a plain pointer here; from now on the caller has
        // to delete it.
        result.push_back(set.release());
    }

    // Unit distances from the scale estimate: each curve's own bone length
    // times its mean distance.
    const SkeletonScaleEstimate& est = skeleton->inq_scale_estimate(false);
    for (size_t s = 0; s < result.size(); ++s) {
        const std::vector<BodyCurve*> curves = result[s]->inq_curves();
        for (size_t c = 0; c < curves.size(); ++c) {
            // The spine row of curve_bones ends in two -1 entries. The spine set has two curves,
            // so they are not reached; a third would turn -1 into a huge unsigned index.
            const int bone = curve_bones[s][c];
            curves[c]->set_unit_distance_from_bone_by_bone_length(
                est.inq_bone_length(static_cast<unsigned int>(bone)));
        }
    }
    return result;
}

VArrayInt BodyCurveSetInitialiser::inq_flipped_curve_set_order()
{
    // Swapping 0 with 1 and 3 with 4 is its own inverse, so applying the order twice restores the
    // sets.
    return VArrayInt(std::vector<int>{1, 0, 2, 4, 3});
}

}  // namespace BodySculpting

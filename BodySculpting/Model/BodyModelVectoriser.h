// BodyModelVectoriser: one person as a flat column of numbers, the shape
// vector, and a shape vector written back into the person. The shape
// sliders keep their directions, targets and masks in this space and the
// curve statistics build their training arrays with it, so the layout is a
// contract with stored slider data and training files:
//
//   rows 0 .. 31      x, y of the 16 joints in the skeleton's joint order;
//   then for each curve set k in the person's order (right arm, left arm,
//   spine, right leg, left leg) two blocks of S_k rows, S_k being the set's
//   spline-position count (each curve's no_splines + 1, curve by curve):
//     the magnitude block, the mean of the set positioner's current prior
//     (each knot's distance from the bone in the curve's distance unit);
//     the offsets block, each curve's knot offsets along the bone.
//
// With the standard curve table the length L is 32 + 2 x (64 + 64 + 52 + 64
// + 64) = 648. Masks are L x 1 arrays of 1 on the rows chosen, 0 elsewhere.
//
// The vectoriser keeps L, computed from the first person it is given and
// kept for every later one (all persons share one curve table).
// set_model_curves uses no member and may be called on any vectoriser.
//
// Bad input warns and gives an empty result (or false) and leaves the
// person as it was: a null person, a vector shorter than L or holding a
// value that is not finite, a person whose set priors do not span their
// sets' positions.
//
// The class lives outside the body engine's namespace.
#pragma once

#include "BodySculpting/Model/BodyModel.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <vector>

namespace BodySculpting {
class BodyModels;
class Skeleton;
}  // namespace BodySculpting

class BodyModelVectoriser
{
public:
    BodyModelVectoriser() = default;
    ~BodyModelVectoriser() = default;

    // L; 0 with a warning for a null person.
    int inq_body_model_vector_length(const BodySculpting::BodyModel* model);
    // The person's shape vector (L x 1); a set whose prior does not span its
    // positions leaves its magnitude rows 0.
    HLXVisionLib::VArray inq_body_model_vector(const BodySculpting::BodyModel* model);
    // L x (persons): column i is person i's vector. Empty for a null or
    // empty collection, and with a warning when a person's vector length
    // differs from L.
    HLXVisionLib::VArray inq_body_model_array(const BodySculpting::BodyModels* models);

    // Rows 0 to 31, read as 16 points (row 2j, row 2j + 1), become the joint
    // positions with their set flags true. Fewer than 32 values, or a value
    // that is not finite, warn and change nothing (false); a skeleton of
    // another joint count refuses the points with its own warning.
    bool set_skeleton(BodySculpting::BodyModel* model, const HLXVisionLib::VArray& v) const;
    bool set_skeleton(BodySculpting::Skeleton* skeleton, const HLXVisionLib::VArray& v) const;
    // The same from column col of a training array (rows 0 to 31 of it).
    static bool set_skeleton_from_column(BodySculpting::Skeleton* skeleton, const HLXVisionLib::VArray& a,
                                         unsigned int col);

    // Writes a whole shape vector into the person: joints (and the face
    // rectangle made from them), each set's prior mean, each curve's knot
    // offsets, then the set's splines from its prior. A vector with fewer
    // rows than the person's L, a value that is not finite in the rows read,
    // or a set prior that does not span the set's positions warn and change
    // nothing (false).
    bool set_model_curves(BodySculpting::BodyModel* model, const HLXVisionLib::VArray& v) const;
    // A copy of the person without skin map with v written into it; the
    // person is unchanged. A refused vector gives the plain copy.
    BodySculpting::BodyModel set_curves_from_position(const BodySculpting::BodyModel* model,
                                                      const HLXVisionLib::VArray& v) const;

    // First row of curve curve of set set in its set's offsets block
    // (offsets true) or magnitude block. The set must exist; -1 with the
    // warning "... -- could not find body curve" otherwise.
    int inq_position_in_vector(const BodySculpting::BodyModel* model, int set, int curve, bool offsets) const;
    // The same for the first curve (set order, then curve order) on the
    // bone of that name and side.
    int inq_position_in_vector(const BodySculpting::BodyModel* model, const HLXVisionLib::VString& bone_name,
                               bool left_of_bone, bool offsets) const;

    // --- Masks (L x 1) -------------------------------------------------------------
    HLXVisionLib::VArray inq_skeleton_mask(const BodySculpting::BodyModel* model);
    // Every row from 32 on.
    HLXVisionLib::VArray inq_curves_mask(const BodySculpting::BodyModel* model);
    HLXVisionLib::VArray inq_curves_magnitude_mask(const BodySculpting::BodyModel* model);
    HLXVisionLib::VArray inq_curve_offsets_mask(const BodySculpting::BodyModel* model);
    // The rows of the first curve on that bone and side in the chosen
    // block; empty with a warning when there is none.
    HLXVisionLib::VArray inq_array_mask(const BodySculpting::BodyModel* model, const HLXVisionLib::VString& bone_name,
                                        bool left_of_bone, bool offsets);
    // Both sides of the bone; empty when either side has no curve.
    HLXVisionLib::VArray inq_array_mask_lr(const BodySculpting::BodyModel* model,
                                           const HLXVisionLib::VString& bone_name, bool offsets);
    // No names: the offsets or the magnitude mask. The one name "all_mask":
    // every row. Otherwise both sides of every named bone; when that selects
    // nothing (an unknown name spoils the whole list), the magnitude mask.
    HLXVisionLib::VArray inq_mask(const BodySculpting::BodyModel* model, const HLXVisionLib::VStringVector& names,
                                  bool offsets);

    // On each magnitude row of the bone's two curves, the average of v over
    // that curve's rows; 0 elsewhere. Empty with a warning when the bone
    // lacks a curve on either side or v is shorter than L.
    HLXVisionLib::VArray inq_curve_mean_vector(const BodySculpting::BodyModel* model, const HLXVisionLib::VArray& v,
                                               const HLXVisionLib::VString& bone_name);
    // The sum of inq_curve_mean_vector of the person's own vector over the
    // nine bones that carry curves.
    HLXVisionLib::VArray inq_mean_vector(const BodySculpting::BodyModel* model);

    // Per curve (set order, then curve order) no_splines values in [0, 1]:
    // the larger of |v| over the curve's magnitude rows and over its offsets
    // rows (the last knot left out), each divided by its largest value over
    // all curves (a largest value of 0 counts as 1). Empty for a person
    // without curve sets or a v shorter than L.
    std::vector<HLXVisionLib::VArray> inq_curve_opacity(const BodySculpting::BodyModel* model,
                                                        const HLXVisionLib::VArray& v);
    // 1 on the rows of joints inside rect that have a valid bone, and on the
    // rows (both blocks) of knots of curves on valid bones that are visible
    // and lie inside rect; 0 elsewhere.
    HLXVisionLib::VArray inq_visibility_vector(const BodySculpting::BodyModel* model, const HLXVisionLib::VRect& rect);

    // L of a person computed afresh: 32 + 2 x its spline positions.
    static int s_inq_vector_length(const BodySculpting::BodyModel* model);

private:
    // L, computed from model when not yet known; 0 for a null model.
    int length(const BodySculpting::BodyModel* model);
    // The first row of the matching curve or -1 (no warning). Sets 0 to
    // last_set are searched; match tells the curve asked for.
    template <typename Match>
    static int find_row(const BodySculpting::BodyModel* model, int last_set, bool offsets, Match match);
    // Ones on rows first .. first + count - 1 of an L x 1 zero array.
    static void fill_ones(HLXVisionLib::VArray* mask, int first, int count);
    // L rows: ones on every set's magnitude block, or on every offsets block.
    static HLXVisionLib::VArray block_mask(int L, const BodySculpting::BodyModel* model, bool offsets);

    int vector_length = 0;
};

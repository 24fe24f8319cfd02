// KYBodyMarkupCurveHandle: the geometry of one of the 58 curve handles of the
// curve markup stage: which curve set, curve and stretch of the curve it
// belongs to, where it sits on its curve (bone coordinates: x along the bone
// in spline positions, y away from it), and its possible region, the
// quadrilateral of the picture inside which the user may drag it.
//
// Handles 0-11 are the right arm, 12-23 the left arm, 24-33 the spine,
// 34-45 the right leg and 46-57 the left leg. A limb handle walks around its
// limb: three down the upper curve, three down the lower curve on the same
// side, then back up the other side; the spine's ten go down its left curve
// and back up its right one.
//
// A plain copyable value; it reads the session's current body model and
// skeleton and stores nothing. GUI thread only.
#pragma once

#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <vector>

class KYBodySession;

namespace BodySculpting {
class BodyCurve;
class BodyCurveSet;
class BodyModel;
}  // namespace BodySculpting

class KYBodyMarkupCurveHandle
{
public:
    static constexpr int no_handles = 58;

    KYBodyMarkupCurveHandle();

    void initialise(KYBodySession* s) { session = s; }
    // The region is not recomputed.
    void set_handle_index(int i);

    // --- Lookups (the forms without an argument use handle_index) ----------
    int inq_current_curve_set_index() const { return inq_curve_set_index(handle_index); }
    int inq_curve_set_index(int i) const;
    int inq_current_curve_index() const { return inq_curve_index(handle_index); }
    int inq_curve_index(int i) const;
    // The curve index counted over the body model's 18 curves.
    int inq_model_curve_index(int i) const;
    int inq_handle_along_curve_index() const { return inq_handle_along_curve_index(handle_index); }
    int inq_handle_along_curve_index(int i) const;
    double inq_min_bone_x() const { return inq_min_bone_x(handle_index); }
    double inq_min_bone_x(int i) const;
    double inq_max_bone_x() const { return inq_max_bone_x(handle_index); }
    double inq_max_bone_x(int i) const;

    // --- Geometry ------------------------------------------------------------
    // Places the handle in the middle of its stretch, or at the first user
    // constraint inside it, on the curve.
    void update_position_from_curve();
    HLXVisionLib::VPoint2D inq_canvas_position() const;
    // The region of handle i, computed afresh; empty when the curve is
    // missing.
    HLXVisionLib::VContour inq_possible_region(int i) const;
    // The stored region, computed first when empty.
    HLXVisionLib::VContour inq_possible_region();
    void compute_possible_region();
    // At least n corners of handle i's region inside the original picture.
    bool inq_possible_region_in_image(int i, int n) const;
    bool inq_valid() const;
    // A bone foreshortened below 0.3 keeps only its even along indices.
    bool test_foreshortening(int i) const;

    // --- Stepping through the usable handles --------------------------------
    void init_handle_index();
    bool next_handle();
    bool prev_handle();
    int inq_next_handle(int i) const;
    int inq_prev_handle(int i) const;

    int handle_index = -1;
    int max_handle_index = -1;
    HLXVisionLib::VPoint2D position;
    HLXVisionLib::VContour possible_region{true};
    KYBodySession* session = nullptr;
    std::vector<int> right_limb_curve_indices, right_limb_along_indices;
    std::vector<int> left_limb_curve_indices, left_limb_along_indices;
    std::vector<int> spine_curve_indices, spine_along_indices;

private:
    // The handle's curve in the current body model, or null.
    BodySculpting::BodyCurve* inq_curve(int i) const;
    int inq_local_index(int i) const;
    bool inq_usable(int i) const;
};

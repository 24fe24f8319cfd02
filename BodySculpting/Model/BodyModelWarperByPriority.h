// BodyModelWarperByPriority: turns a change of curve shapes into a
// consistent body model. Given the current body model (the source) and a
// target whose curves have a new shape, it builds a copy of the source in
// which, bone by bone in a depth order, the curves on that bone take the
// target's shape while everything else of the body (the other curve sets'
// skeleton and control points, the forehead and chin) follows an affine
// moving-least-squares warp defined by that bone's curves.
//
// Curve lists: for one bone, BodyModel::inq_curves(bone, true) of the
// source ("before"), the target ("after") and the model being built
// ("current"). Lists of different lengths, or curves of different segment
// counts at one place, cannot be matched: the bone is skipped with a
// warning.
//
// Points before: the two joints of the first curve's bone, then every
// curve's image positions at the integer parameters where it is visible.
// Points after, in the same structure: current's joint plus after's minus
// before's; for each curve the distances y_j = after + current - before at
// every knot, current's knot table moved by after's minus before's, and the
// points (j, y_j) of current's bone frame at the visible knots. A
// stationary frame (the square around the points, twice their extent) and,
// with bone names given, the joints on none of those bones hold the rest in
// place.
//
// Mesh of one bone: the two face points of BodyModelWarper, then for each
// curve set its skeleton points unless the set uses that bone, and in every
// case its Bezier control points. The moved mesh is written back in the
// same order: forehead and chin undo the face points' enlargement (the face
// record is left alone), the sets take their points and lay their curves
// out again.
//
// The constructors always build an affine MLS transform; apply_transform
// still serves a constrained MLS transform (type 7) over a warp constraint
// manager through that transform's own interface.
//
// Runs on the caller's thread; every call works on a fresh copy of the
// source and only reads the target.
#pragma once

#include "BodySculpting/Model/BodyModel.h"
#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Graphs/VPriority.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {
class VTransform2DBase;
class VWarpConstraintManager;
}  // namespace HLXVisionLib

namespace BodySculpting {

class BodyCurve;

class BodyModelWarperByPriority
{
public:
    // An affine MLS transform with weight exponent alpha; no manager.
    explicit BodyModelWarperByPriority(double alpha);
    // The same transform with its default exponent; the manager is not
    // kept, and the warper counts it as external.
    explicit BodyModelWarperByPriority(HLXVisionLib::VWarpConstraintManager* manager);
    ~BodyModelWarperByPriority();
    BodyModelWarperByPriority(const BodyModelWarperByPriority&) = delete;
    BodyModelWarperByPriority& operator=(const BodyModelWarperByPriority&) = delete;

    // The source's copy without skin map, warped for every bone of the order
    // (back to front) whose curves or joints differ between source and
    // target; then every curve's knot offsets are limited to 3 positions.
    // A missing source warns and gives an empty model; a missing target
    // gives the source's copy.
    BodyModel warp_curves(const BodyModel* target, const BodyModel* source, const HLXVisionLib::VPriority& order,
                          const HLXVisionLib::VStringVector& bone_names);
    // Every bone of the order (front to back) that has curves and, when
    // bone names are given, is named among them, whether changed or not;
    // then the spine is warped back to the source's spine. When that leaves
    // a knot offset beyond largest_torso_offset in magnitude, "Not warping
    // with torso" goes to the debug output and the model before the spine
    // step is kept. Offsets are then limited to 3 positions.
    BodyModel warp_curves_const_torso(const BodyModel* target, const BodyModel* source,
                                      const HLXVisionLib::VPriority& order,
                                      const HLXVisionLib::VStringVector& bone_names);
    // Warps one bone into model; nothing happens without points before.
    void transform_model(BodyModel* model, const std::vector<BodyCurve*>& current,
                         const std::vector<BodyCurve*>& before, const std::vector<BodyCurve*>& after,
                         const HLXVisionLib::VStringVector& bone_names);

    // --- Steps ---------------------------------------------------------------------
    // False for empty lists; true when either joint of the first curve's bone
    // differs, or when some curve's image position differs at an integer
    // parameter where the before curve is visible.
    static bool inq_curves_have_changed(const std::vector<BodyCurve*>& before, const std::vector<BodyCurve*>& after);
    static HLXVisionLib::VPoint2DVec inq_points_before(const std::vector<BodyCurve*>& before);
    // Changes current's knot tables as described above.
    static HLXVisionLib::VPoint2DVec inq_points_after(const std::vector<BodyCurve*>& current,
                                                      const std::vector<BodyCurve*>& before,
                                                      const std::vector<BodyCurve*>& after);
    // The edge points (20 to the shorter side) of the axis-aligned rectangle
    // around the points, enlarged twice and made square; none for fewer than
    // two distinct points or points that are not finite.
    static HLXVisionLib::VPoint2DVec inq_stationary_points(const HLXVisionLib::VPoint2DVec& points);
    static HLXVisionLib::VPoint2DVec extract_mesh_points(const BodyModel* model, const HLXVisionLib::VString& bone_name);
    // The mesh moved by the warp from the input to the output control
    // points; the mesh as it is (with a warning) when the transform cannot
    // move it.
    HLXVisionLib::VPoint2DVec apply_transform(const HLXVisionLib::VPoint2DVec& input_control,
                                              const HLXVisionLib::VPoint2DVec& mesh,
                                              const HLXVisionLib::VPoint2DVec& output_control);
    // False with a warning, changing nothing, when the number of points is
    // not the mesh's.
    static bool update_model(BodyModel* model, const HLXVisionLib::VPoint2DVec& points,
                             const HLXVisionLib::VString& bone_name);

    // The largest magnitude of any knot offset of any curve of the model.
    static double inq_largest_offset(const BodyModel& model);
    // A spine step stands up to this largest offset.
    static constexpr double largest_torso_offset = 10.0;

    const HLXVisionLib::VTransform2DBase& inq_transform() const { return *transform; }
    bool inq_external_manager() const { return external_manager; }

private:
    // Curves of bone b of the three models; false (with a warning) when they
    // cannot be matched.
    static bool curve_lists(const BodyModel* source, const BodyModel* target, BodyModel* result, int bone,
                            std::vector<BodyCurve*>* before, std::vector<BodyCurve*>* after,
                            std::vector<BodyCurve*>* current);
    static void moderate(BodyModel* model);

    std::unique_ptr<HLXVisionLib::VTransform2DBase> transform;
    HLXVisionLib::VWarpConstraintManager* manager = nullptr;
    bool external_manager = false;
};

}  // namespace BodySculpting

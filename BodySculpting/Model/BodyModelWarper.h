// BodyModelWarper: carries the rest of the bodies along while the user
// changes one curve set. The skeleton points and Bezier control points of
// every other curve set of every body model, and each body's forehead and
// chin, follow one affine moving-least-squares warp whose control points are
// the edited set's warp contours plus fixed points on the border of a given
// rectangle (so the picture's frame stays put).
//
// Mesh layout, fixed when the warp is prepared and read back in the same
// order: for each body model in order, two face points (the middles of the
// forehead and chin sides of the face rectangle enlarged 1.25 times), then
// for each of its curve sets except the edited one that set's skeleton
// points followed by its Bezier control points.
//
// The preparation is keyed by the edited set's index within its body model
// alone: a drag in the set of the same index of another body model reuses
// it, so the shape sliders can prepare on one model and carry the change to
// another. The mesh is then read back in the layout it was prepared in (the
// set left out of it stays as it is), except that the set being edited is
// never written. When the prepared layout no longer fits the bodies (persons
// or curve sets added or removed since), or the edited set's warp contours
// have another number of points than at the preparation, the step warns,
// moves nothing and prepares again from the present state.
//
// A body model without a face record takes its face points from the
// skeleton's forehead and chin. A rectangle that is not finite, has a side of
// zero, or would need more than max_edge_points frame points warns and
// warps nothing.
//
// GUI thread only; no locks.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {
class VRect;
class VTransform2DMLSAff;
}  // namespace HLXVisionLib

namespace BodySculpting {

class BodyCurveSet;
class BodyModel;
class BodyModels;

class BodyModelWarper
{
public:
    // alpha is the exponent of the warp's control-point weights.
    explicit BodyModelWarper(double alpha);
    ~BodyModelWarper();
    BodyModelWarper(const BodyModelWarper&) = delete;
    BodyModelWarper& operator=(const BodyModelWarper&) = delete;

    // Prepares the warp for the edited set inside rect: false with a warning
    // when the set belongs to none of the bodies or the rectangle is
    // unusable.
    bool init_curve_warp(const HLXVisionLib::VRect& rect, BodyModels* models, BodyCurveSet* edited);
    // Moves everything else after the edited set has changed, preparing
    // first when the prepared index is not the set's. True when the bodies
    // were moved.
    bool warp_curves(const HLXVisionLib::VRect& rect, BodyModels* models, BodyCurveSet* edited);
    // The same for a single body model.
    bool init_curve_warp(const HLXVisionLib::VRect& rect, BodyModel* model, BodyCurveSet* edited);
    bool warp_curves(const HLXVisionLib::VRect& rect, BodyModel* model, BodyCurveSet* edited);

    // The next warp_curves prepares again.
    void reset_warp() { prepared_set_index = -1; }
    // The weight exponent; a transform that holds mesh and control points is
    // preprocessed again.
    void set_mls_weight_function_parameter(double alpha);

    int inq_prepared_set_index() const { return prepared_set_index; }
    const HLXVisionLib::VTransform2DMLSAff& inq_transform() const { return *transform; }

    // --- Shared with the priority-ordered warper -----------------------------------
    // The middles of the forehead side and of the chin side of the face
    // rectangle enlarged 1.25 times in height and width.
    static HLXVisionLib::VPoint2DVec inq_face_points(const BodyModel& model);
    // Forehead and chin from the two moved face points p0 and p1, undoing
    // the enlargement about their middle c: c + (p - c) / 1.25.
    static void set_face_joints(BodyModel* model, const HLXVisionLib::VPoint2D& p0, const HLXVisionLib::VPoint2D& p1);
    // The frame's fixed points: the rectangle's corners and points along its
    // sides spaced a twentieth of its shorter side apart. False with a
    // warning when the rectangle is unusable.
    static bool inq_frame_points(const HLXVisionLib::VRect& rect, HLXVisionLib::VPoint2DVec* points,
                                 const char* caller);

    // Frame points allowed around a rectangle: enough for sides in a ratio
    // of 100 to 1.
    static constexpr unsigned int max_edge_points = 5000;

private:
    using Models = std::vector<BodyModel*>;

    bool prepare(const HLXVisionLib::VRect& rect, const Models& models, const BodyCurveSet* edited);
    bool warp(const HLXVisionLib::VRect& rect, const Models& models, BodyCurveSet* edited);
    // The body model that holds the set and the set's place in it, or false
    // with a warning naming caller.
    static bool locate(const Models& models, const BodyCurveSet* set, int* model_index, int* set_index,
                       const char* caller);
    // The mesh of the layout that leaves out set skip_set of body model
    // skip_model.
    static HLXVisionLib::VPoint2DVec mesh_points(const Models& models, int skip_model, int skip_set);
    static Models models_of(BodyModels* models);

    std::unique_ptr<HLXVisionLib::VTransform2DMLSAff> transform;
    int prepared_set_index = -1;
    // The body model whose set the prepared layout leaves out.
    int prepared_model_index = -1;
};

}  // namespace BodySculpting

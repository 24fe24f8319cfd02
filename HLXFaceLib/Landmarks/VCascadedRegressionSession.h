// VCascadedRegressionSession: one landmark model bound to one photograph.
// A pass crops the photograph around a rectangle, runs the cascade in unit
// crop coordinates, maps the points back to image pixels and, when the
// whole cascade ran, lets each refiner move its region (each from the full
// point set, in a crop of its own). Two multi-start variants average
// several perturbed runs in one crop. One thread at a time.
#pragma once

#include "HLXFaceLib/Landmarks/VCascadedRegressionModelBase.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionSessionState.h"

#include <memory>
#include <vector>

namespace HLXFaceLib {

class VFaceShapeModelBase;
class VFFInitBase;

class VCascadedRegressionSession
{
public:
    using ResultPtr = VCascadedRegressionModelBase::ResultPtr;

    VCascadedRegressionSession(std::shared_ptr<const VCascadedRegressionModelBase> model,
                               std::shared_ptr<const HLXVisionLib::VImage> image);
    VCascadedRegressionSession(std::shared_ptr<const VCascadedRegressionModelBase> model,
                               std::shared_ptr<const HLXVisionLib::VImage> image,
                               std::shared_ptr<const VFFInitBase> initialiser,
                               std::vector<std::shared_ptr<VCascadedRegressionModelBase>> refiners);

    // Landmarks for a detection: from the initialiser's points in its
    // rectangle (yaw 0), else from the model's mean shape; null when neither
    // gives a start.
    ResultPtr inq_face_result(const VFaceResult& face, unsigned no_itr);
    // Landmarks started from points (through the initialiser when it takes
    // points, the sparse cascade initialiser), in the model's rectangle of
    // them.
    ResultPtr inq_face_result(const HLXVisionLib::VPoint2DVec& points, unsigned no_itr);
    // One crop-cascade-refine pass; a rectangle that gives no crop warns and
    // leaves the points.
    void update_face_result(ResultPtr result, const HLXVisionLib::VRect& rect, unsigned no_itr);
    // The mean of no_samples runs from shape-model perturbations of the
    // points (the unperturbed run is made but not averaged). Without a shape
    // model, without samples, or when the perturbations do not fit the
    // points, a warning and null. no_itr is not used.
    ResultPtr inq_face_result_robust(const HLXVisionLib::VPoint2DVec& points, unsigned no_samples, unsigned no_itr);
    // The mean of count runs from mean shapes in perturbed rectangles, or
    // null when their pointwise spread is threshold or more (or no run was
    // made).
    ResultPtr inq_face_parameters_if_confident(const HLXVisionLib::VRect& rect, double threshold, int count);

    void set_shape_model(std::shared_ptr<const VFaceShapeModelBase> m) { shape_model = std::move(m); }
    const std::shared_ptr<VCascadedRegressionSessionState>& inq_state() const { return state; }

private:
    // A new state for the next face; false, with a warning, without a model
    // or image.
    bool start_face();

    std::shared_ptr<const VCascadedRegressionModelBase> model;
    std::vector<std::shared_ptr<VCascadedRegressionModelBase>> refiners;
    std::shared_ptr<const VFaceShapeModelBase> shape_model;
    std::shared_ptr<const HLXVisionLib::VImage> image;
    std::shared_ptr<VCascadedRegressionSessionState> state;
    std::shared_ptr<const VFFInitBase> initialiser;
};

}  // namespace HLXFaceLib

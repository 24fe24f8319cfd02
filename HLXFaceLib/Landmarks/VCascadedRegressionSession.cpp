/*
 * Runs a landmark cascade on one image, from a detection, from given points or from several starts
 * at once. A single pass goes from start points to crop, to unit crop coordinates, through the
 * model, back to image pixels and then through the refiners. It leaves its feature state and crop
 * map in the session state. The multi-start calls run all their starts in one crop, average there
 * and map only the mean back; they neither run the refiners nor touch the session state.
 */
#include "HLXFaceLib/Landmarks/VCascadedRegressionSession.h"

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/FaceFinder/VFFInitBase.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VFFInitCR.h"
#include "HLXFaceLib/Landmarks/VFaceShapeModelBase.h"
#include "HLXFaceLib/Landmarks/VMultiInitFeatureConf.h"
#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesStateBase.h"
#include "HLXVisionLib/Base/VWarn.h"

namespace HLXFaceLib {

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VTransform2DSim;

// This form has no refiners and no initialiser. update_face_result uses it for its refiner passes,
// which therefore do not nest further.
VCascadedRegressionSession::VCascadedRegressionSession(std::shared_ptr<const VCascadedRegressionModelBase> m,
                                                       std::shared_ptr<const VImage> im)
    : model(std::move(m)), image(std::move(im)), state(std::make_shared<VCascadedRegressionSessionState>())
{
}

VCascadedRegressionSession::VCascadedRegressionSession(std::shared_ptr<const VCascadedRegressionModelBase> m,
                                                       std::shared_ptr<const VImage> im,
                                                       std::shared_ptr<const VFFInitBase> init,
                                                       std::vector<std::shared_ptr<VCascadedRegressionModelBase>> r)
    : model(std::move(m)), refiners(std::move(r)), image(std::move(im)),
      state(std::make_shared<VCascadedRegressionSessionState>()), initialiser(std::move(init))
{
}

bool VCascadedRegressionSession::start_face()
{
    // A new object, not a cleared one, so a caller that copied the pointer keeps the state of the
    // earlier face.
    state = std::make_shared<VCascadedRegressionSessionState>();
    if (model && image)
        return true;
    VWarn("VCascadedRegressionSession::inq_face_result -- no model or image\n");
    return false;
}

VCascadedRegressionSession::ResultPtr VCascadedRegressionSession::inq_face_result(const VFaceResult& face,
                                                                                  unsigned no_itr)
{
    if (!start_face())
        return nullptr;
    ResultPtr result;
    if (initialiser)
        result = std::make_shared<VCascadedRegressionResult>(initialiser->init_points(*image, face.rect));
    else
        result = model->init_average_face_points_from_face_detection(face);
    if (!result)
        return nullptr;
    update_face_result(result, face.rect, no_itr);
    return result;
}

VCascadedRegressionSession::ResultPtr VCascadedRegressionSession::inq_face_result(const VPoint2DVec& points,
                                                                                  unsigned no_itr)
{
    if (!start_face())
        return nullptr;
    ResultPtr result;
    // The cast of a null initialiser is null too, so a session without one also starts from the
    // points as given.
    if (const auto* cr = dynamic_cast<const VFFInitCR*>(initialiser.get()))
        result = std::make_shared<VCascadedRegressionResult>(cr->init_points(image, points));
    else
        result = std::make_shared<VCascadedRegressionResult>(points);
    // The rectangle comes from the start after the initialiser has had its say, not from the
    // points passed in.
    update_face_result(result, model->inq_rect_from_features(*result), no_itr);
    return result;
}

void VCascadedRegressionSession::update_face_result(ResultPtr result, const VRect& rect, unsigned no_itr)
{
    if (!result || !model || !image)
        return;
    auto sim = std::make_shared<VTransform2DSim>();
    const VImage crop = model->inq_cropped_image(rect, *result, *image, sim.get());
    if (crop.inq_is_empty()) {
        VWarn("VCascadedRegressionSession::update_face_result -- no crop: the points are left\n");
        return;
    }
    // The right factor acts first: image to crop pixels, then division by the crop width. In a
    // crop 200 columns wide, crop pixel 100 becomes 0.5.
    const VTransform2DSim unit = VTransform2DSim::scale_transform(1.0 / crop.inq_no_cols()) * *sim;
    result->features = unit.apply(result->features);
    const auto features_state = model->update_face_result(result, crop, no_itr, nullptr);
    // The model worked on the points in unit coordinates; without this step the refiners and the
    // caller would take them for image pixels.
    result->features = unit.inq_inverse().apply(result->features);
    // The test is strict: with a cascade of 5 iterations, no_itr 5 skips the refiners and 6 lets
    // them run.
    if (model->inq_max_itr() < no_itr) {
        for (const auto& refiner : refiners) {
            if (!refiner)
                continue;
            VCascadedRegressionSession pass(refiner, image);
            // Each refiner starts from the points left by the one before it, so their order can
            // matter. A null result leaves the points as they were.
            if (const ResultPtr refined = pass.inq_face_result(result->features, 999))
                result->features = refined->features;
        }
    }
    state->features_state = features_state;
    // The stored map leads to crop pixels, not to unit coordinates. A pass that found no crop
    // returns earlier and stores neither value.
    state->crop_transform = sim;
}

VCascadedRegressionSession::ResultPtr
VCascadedRegressionSession::inq_face_result_robust(const VPoint2DVec& points, unsigned no_samples, unsigned)
{
    if (!model || !image)
        return nullptr;
    if (!shape_model) {
        VWarn("VCascadedRegressionSession::inq_face_result_robust -- no shape model\n");
        return nullptr;
    }
    if (no_samples == 0) {
        VWarn("VCascadedRegressionSession::inq_face_result_robust -- no samples to average\n");
        return nullptr;
    }
    // Element 0 is the unperturbed start. It fixes the rectangle below and is left out of the
    // mean.
    VCascadedRegressionModelBase::Results starts{std::make_shared<VCascadedRegressionResult>(points)};
    const bool sparse = model->inq_is_sparse();
    const VPoint2DVec p = sparse ? VCascadedRegressionModelBase::convert_sparse_pointset_to_full(points) : points;
    for (unsigned i = 0; i < no_samples; ++i) {
        VPoint2DVec q = shape_model->generate_perturbed_sample(p, 5, 0.15, 0.05, 0.2, 0.05);
        // The shape model is asked with the full set, so a sparse model needs its own points
        // picked out again. A sample of another size becomes empty here and fails the count check
        // that follows.
        if (sparse)
            q = q.inq_no_points() == p.inq_no_points() ? q.inq(VCascadedRegressionModelBase::inq_sparse_pointset_mask())
                                                        : VPoint2DVec();
        if (q.inq_no_points() != points.inq_no_points()) {
            VWarn("VCascadedRegressionSession::inq_face_result_robust -- the shape model's samples do not fit %u "
                  "points\n",
                  points.inq_no_points());
            return nullptr;
        }
        starts.push_back(std::make_shared<VCascadedRegressionResult>(q));
    }
    const VRect rect = model->inq_rect_from_features(*starts[0]);
    // One rectangle for all starts puts their results in the same crop coordinates, which is what
    // allows averaging them before the inverse is applied.
    const VTransform2DSim inverse = model->update_face_results(&starts, rect, *image);
    const unsigned n = points.inq_no_points();
    VPoint2DVec mean(static_cast<int>(n));
    // Starts at 1 to pass over the unperturbed run, which leaves exactly no_samples terms for the
    // division.
    for (unsigned k = 1; k < starts.size(); ++k)
        for (unsigned j = 0; j < n; ++j) {
            mean[j].x += starts[k]->features[j].x / no_samples;
            mean[j].y += starts[k]->features[j].y / no_samples;
        }
    for (unsigned j = 0; j < n; ++j)
        mean[j] = VPoint2D(mean[j].x, mean[j].y);
    return std::make_shared<VCascadedRegressionResult>(inverse.apply(mean));
}

VCascadedRegressionSession::ResultPtr
VCascadedRegressionSession::inq_face_parameters_if_confident(const VRect& rect, double threshold, int count)
{
    if (!model || !image)
        return nullptr;
    VCascadedRegressionModelBase::Results starts = model->inq_initial_parameters(rect, count);
    if (starts.empty())
        return nullptr;
    const VTransform2DSim inverse = model->update_face_results(&starts, rect, *image);
    VPoint2DVec mean;
    // Measured before the map back to the image, so the threshold is in the coordinates of the
    // crop and not in image pixels.
    const double spread = VMultiInitFeatureConf::calculate_mvar_conf_pointwise(starts, &mean);
    if (threshold > spread)
        return std::make_shared<VCascadedRegressionResult>(inverse.apply(mean));
    return nullptr;
}

}  // namespace HLXFaceLib

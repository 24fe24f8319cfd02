/*
 * Picks one of two cascades by the yaw of the result and serves both turning directions with the
 * second one by mirroring. The yaw is set from the detection when the start shape is made, and the
 * same threshold test then selects features, regressors and reductions, so that they come from one
 * cascade. Mirroring takes two steps that belong together: inq_cropped_image flips the crop before
 * the run and update_face_result flips the points after it.
 */
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelMultiYaw.h"

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Models/VDimRedBase.h"

#include <cmath>

namespace HLXFaceLib {

using HLXVisionLib::VArray;
using HLXVisionLib::VDimRedBase;
using HLXVisionLib::VFile;
using HLXVisionLib::VImage;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using HLXVisionLib::VTransform2DSim;

VCascadedRegressionModelMultiYaw::VCascadedRegressionModelMultiYaw() = default;
VCascadedRegressionModelMultiYaw::~VCascadedRegressionModelMultiYaw() = default;

bool VCascadedRegressionModelMultiYaw::inq_uses_yaw_cascade(const VCascadedRegressionResult& result) const
{
    // The comparison is strict: with a threshold of 0.35, a yaw of 0.35 stays frontal, while 0.4
    // and -0.4 both take the second cascade.
    return std::abs(result.yaw) > yaw_threshold;
}

std::shared_ptr<VPoseIndexedFeaturesStateBase>
VCascadedRegressionModelMultiYaw::update_face_result(ResultPtr result, const VImage& crop, unsigned no_itr,
                                                     VArray* update_out) const
{
    auto state = VCascadedRegressionModelBase::update_face_result(result, crop, no_itr, update_out);
    // The flip width of 1.0 relies on the points being in unit crop coordinates: x = 0.3 becomes
    // 0.7. Points in pixels would land in the wrong place.
    if (result && result->yaw < -yaw_threshold)
        result->features.flip_x(1.0);
    return state;
}

VImage VCascadedRegressionModelMultiYaw::inq_cropped_image(const VRect& rect, const VCascadedRegressionResult& result,
                                                           const VImage& image, VTransform2DSim* sim_out) const
{
    VImage crop = VCascadedRegressionModelBase::inq_cropped_image(rect, result, image, sim_out);
    // sim_out is not mirrored with the pixels and still describes the unmirrored crop, which is
    // why the points have to be flipped back before they are mapped to the image.
    if (!crop.inq_is_empty() && result.yaw < -yaw_threshold)
        crop.flip_x();
    return crop;
}

VCascadedRegressionModelBase::ResultPtr
VCascadedRegressionModelMultiYaw::init_average_face_points_from_face_detection(const VFaceResult& face) const
{
    const bool turned = std::abs(face.mean_yaw) > yaw_threshold;
    // The turned shape is placed without mirroring for either sign of yaw. For a negative yaw the
    // crop is mirrored instead, and the shape fits the face as it appears there.
    auto r = std::make_shared<VCascadedRegressionResult>(place_shape(turned ? yaw_mean_shape : mean_shape, face.rect));
    r->yaw = face.mean_yaw;
    return r;
}

VString VCascadedRegressionModelMultiYaw::inq_modelname() const { return VString("multi_yaw"); }

std::shared_ptr<const VPoseIndexedFeaturesBase>
VCascadedRegressionModelMultiYaw::inq_features(const VCascadedRegressionResult& result, unsigned itr) const
{
    return entry(inq_uses_yaw_cascade(result) ? yaw_feature_sets : feature_sets, itr);
}

VCascadedRegressionModelBase::RegressorList
VCascadedRegressionModelMultiYaw::inq_regressors(const VCascadedRegressionResult& result, unsigned itr,
                                                 VArray*) const
{
    const RegressorList& list = inq_uses_yaw_cascade(result) ? yaw_regressors : regressors;
    if (itr >= list.size())
        return {};
    return {list[itr]};
}

std::shared_ptr<const VDimRedBase> VCascadedRegressionModelMultiYaw::inq_dim_red(
    const VCascadedRegressionResult& result, unsigned itr) const
{
    return entry(inq_uses_yaw_cascade(result) ? yaw_dim_reds : dim_reds, itr);
}

bool VCascadedRegressionModelMultiYaw::read(VFile* file)
{
    // Clearing before the frontal body is read means that a failure there leaves the second
    // cascade empty instead of holding parts of an earlier model.
    yaw_mean_shape.clear();
    yaw_dim_reds.clear();
    yaw_regressors.clear();
    yaw_feature_sets.clear();
    return read_frontal(file) && file->read(&yaw_mean_shape) && read_dim_red_vec(file, &yaw_dim_reds) &&
        read_regressor_vec(file, &yaw_regressors) && read_features_vec(file, &yaw_feature_sets);
}

bool VCascadedRegressionModelMultiYaw::write_body(VFile* file) const
{
    // write_frontal answers false for a null file, so the chain ends before the file is used here.
    // The order has to match read.
    return write_frontal(file) && file->write(yaw_mean_shape) && write_dim_red_vec(file, yaw_dim_reds) &&
        write_regressor_vec(file, yaw_regressors) && write_features_vec(file, yaw_feature_sets);
}

}  // namespace HLXFaceLib

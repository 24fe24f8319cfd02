/*
 * Supplies the parts the base cascade asks for from parallel lists indexed by iteration, and the
 * mean shape a run starts from. The feature sets alone decide how many iterations there are; the
 * regressors and reductions are looked up with the same index. The body is read and written by
 * read_frontal and write_frontal, which derived kinds call before handling their own items, so the
 * two must keep the same order.
 */
#include "HLXFaceLib/Landmarks/VCascadedRegressionModelFrontal.h"

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Learning/VRegressMultiPredBase.h"
#include "HLXVisionLib/Models/VDimRedBase.h"

namespace HLXFaceLib {

using HLXVisionLib::VArray;
using HLXVisionLib::VDimRedBase;
using HLXVisionLib::VFile;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using HLXVisionLib::VTransform2DSim;

VCascadedRegressionModelFrontal::VCascadedRegressionModelFrontal() = default;
VCascadedRegressionModelFrontal::~VCascadedRegressionModelFrontal() = default;

VPoint2DVec VCascadedRegressionModelFrontal::place_shape(const VPoint2DVec& shape, const VRect& rect) const
{
    // The scale is the base's rect_scale, also used for the crop, so the start shape and the crop
    // refer to the same rectangle. With a 100 x 100 face and a rect_scale of 1.5, a distance of
    // 0.1 in the shape becomes 15 pixels.
    const VTransform2DSim sim(VRect(1, 1), rect.inq_rescale_height_width(rect_scale));
    return sim.apply(shape);
}

VCascadedRegressionModelBase::ResultPtr
VCascadedRegressionModelFrontal::init_average_face_points_from_face_detection(const VFaceResult& face) const
{
    return std::make_shared<VCascadedRegressionResult>(place_shape(mean_shape, face.rect));
}

unsigned VCascadedRegressionModelFrontal::inq_max_itr() const { return unsigned(feature_sets.size()); }

VString VCascadedRegressionModelFrontal::inq_modelname() const { return VString("frontal"); }

bool VCascadedRegressionModelFrontal::sparse_regressors(const RegressorList& list)
{
    // Each point takes two outputs, x and y. The first regressor speaks for the whole list, and a
    // null first entry counts as not sparse.
    return !list.empty() && list[0] && list[0]->inq_no_outputs() == 2 * inq_no_sparse_points();
}

bool VCascadedRegressionModelFrontal::inq_is_sparse() const { return sparse_regressors(regressors); }

std::shared_ptr<const VPoseIndexedFeaturesBase>
VCascadedRegressionModelFrontal::inq_features(const VCascadedRegressionResult&, unsigned itr) const
{
    return entry(feature_sets, itr);
}

VCascadedRegressionModelBase::RegressorList
VCascadedRegressionModelFrontal::inq_regressors(const VCascadedRegressionResult&, unsigned itr, VArray*) const
{
    // Past the end the answer is an empty list, not a list holding a null.
    if (itr >= regressors.size())
        return {};
    return {regressors[itr]};
}

std::shared_ptr<const VDimRedBase> VCascadedRegressionModelFrontal::inq_dim_red(const VCascadedRegressionResult&,
                                                                              unsigned itr) const
{
    return entry(dim_reds, itr);
}

bool VCascadedRegressionModelFrontal::read_frontal(VFile* file)
{
    mean_shape.clear();
    // The chain stops at the first item that fails. The list readers clear their own lists, but
    // only once they are reached, so after an early failure the later lists still hold what they
    // held before.
    return file && file->read(&mean_shape) && read_settings(file) && read_dim_red_vec(file, &dim_reds) &&
        read_regressor_vec(file, &regressors) && read_features_vec(file, &feature_sets);
}

bool VCascadedRegressionModelFrontal::write_frontal(VFile* file) const
{
    return file && file->write(mean_shape) && write_settings(file) && write_dim_red_vec(file, dim_reds) &&
        write_regressor_vec(file, regressors) && write_features_vec(file, feature_sets);
}

bool VCascadedRegressionModelFrontal::read(VFile* file) { return read_frontal(file); }

bool VCascadedRegressionModelFrontal::write_body(VFile* file) const { return write_frontal(file); }

}  // namespace HLXFaceLib

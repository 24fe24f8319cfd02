#include "HLXFaceLib/Landmarks/VFFInitCR.h"

#include "HLXFaceLib/Landmarks/VCascadedRegressionModelUpdater.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VCascadedRegressionSession.h"
#include "HLXFaceLib/Landmarks/VFaceShapeModelBase.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <stdexcept>

namespace HLXFaceLib {

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

VFFInitCR::VFFInitCR(std::shared_ptr<VCascadedRegressionModelBase> m, std::shared_ptr<const VFaceShapeModelBase> s)
    : model(std::move(m)), shape_model(std::move(s))
{
}

VFeaturesResultBase VFFInitCR::init_points(const VImage&, const VRect&) const
{
    throw std::logic_error("The method or operation is not implemented.");
}

VFeaturesResultBase VFFInitCR::init_points(std::shared_ptr<const VImage> image, const VPoint2DVec& points) const
{
    VFeaturesResultBase out;
    out.features = points;
    if (!model || !image || points.inq_no_points() != 49) {
        VWarn("VFFInitCR::init_points -- a model, an image and 49 points are needed (%u given)\n",
              points.inq_no_points());
        return out;
    }
    VCascadedRegressionSession session(model, image);
    session.set_shape_model(shape_model);
    const VPoint2DVec sparse = points.inq(VCascadedRegressionModelBase::inq_sparse_pointset_mask());
    const auto r = session.inq_face_result(sparse, 999);
    if (!r)
        return out;
    const VPoint2DVec full = VCascadedRegressionModelBase::convert_sparse_pointset_to_full(r->features);
    if (!shape_model) {
        VWarn("VFFInitCR::init_points -- no shape model: the ten regressed points alone\n");
        out.features = full;
        return out;
    }
    out.features = shape_model->inq_project_to_model(full, 1, 2.0);
    return out;
}

void VFFInitCR::set_shape_model(std::shared_ptr<const VFaceShapeModelBase> shape)
{
    shape_model = std::move(shape);
    if (auto* updater = dynamic_cast<VCascadedRegressionModelUpdater*>(model.get()))
        updater->set_shape_model(shape_model);
}

}  // namespace HLXFaceLib

// VFFInitCR: initial landmarks from a sparse cascade: the ten sparse points
// of a 49-point set refined by the cascade, then completed to 49 points by
// the face shape model. It takes points, not rectangles.
#pragma once

#include "HLXFaceLib/FaceFinder/VFFInitBase.h"

#include <memory>

namespace HLXFaceLib {

class VCascadedRegressionModelBase;
class VFaceShapeModelBase;

class VFFInitCR : public VFFInitBase
{
public:
    VFFInitCR(std::shared_ptr<VCascadedRegressionModelBase> model, std::shared_ptr<const VFaceShapeModelBase> shape);

    // Throws std::logic_error ("The method or operation is not implemented.").
    VFeaturesResultBase init_points(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& rect) const override;
    // The ten sparse points of the 49-point set run through the whole
    // cascade, projected onto the shape model (1 mode, limit 2). Without a
    // shape model the ten regressed points in an otherwise unset 49-point
    // set; a set of other than 49 points, a warning and the points as given.
    VFeaturesResultBase init_points(std::shared_ptr<const HLXVisionLib::VImage> image,
                                    const HLXVisionLib::VPoint2DVec& points) const;
    // Also the updater's shape model when the model is one.
    void set_shape_model(std::shared_ptr<const VFaceShapeModelBase> shape);

private:
    std::shared_ptr<VCascadedRegressionModelBase> model;
    std::shared_ptr<const VFaceShapeModelBase> shape_model;
};

}  // namespace HLXFaceLib

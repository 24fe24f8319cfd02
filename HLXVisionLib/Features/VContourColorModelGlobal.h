// VContourColorModelGlobal: the contour colour model with one colour model
// per region, fitted over the whole region with the region's probability
// map as weights and evaluated per pixel. Each constructor gives every
// region a new Gaussian (VColorModelMVG); set_color_model installs another
// kind (the lip finder's mixtures) as a clone the model owns.
//
//   VContourColorModelGlobal model(strips, mean_contours, 5.0, V_COLOR_CONVERT_RGB2LAB);
//   model.estimate_color_models();
//   model.calculate_log_likelihoods_for_contour_tracing();
//   VArray cost = model.inq_cost_function(0, 1, true);
#pragma once

#include "HLXVisionLib/Features/VColorModelBase.h"
#include "HLXVisionLib/Features/VContourColorModelBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VContourColorModelGlobal : public VContourColorModelBase
{
public:
    VContourColorModelGlobal(const VImage& image, const VContour& contour, const double& transition_width,
                             VColorConvertType conversion);
    VContourColorModelGlobal(const VImage& image, const VContour& upper, const VContour& lower,
                             const double& transition_width, VColorConvertType conversion);
    VContourColorModelGlobal(const VImage& image, const VContourVec& contours, const double& transition_width,
                             VColorConvertType conversion);
    VContourColorModelGlobal(const std::vector<VImage>& images, const std::vector<VContour>& contours,
                             const double& transition_width, VColorConvertType conversion);
    // Copies own clones of the source's models.
    VContourColorModelGlobal(const VContourColorModelGlobal& other);
    VContourColorModelGlobal& operator=(const VContourColorModelGlobal& other);
    ~VContourColorModelGlobal() override;

    // Fits region i's model when its mask holds at least min_region_pixels
    // pixels and marks it valid; otherwise marks it invalid (the model keeps
    // what it had).
    void estimate_color_model(int i) override;
    std::unique_ptr<VContourColorModelBase> clone() const override;
    using VContourColorModelBase::inq_color_features;
    VArray inq_color_features(int i) const override;
    // Writes, for every pixel where mask > 0, the log-likelihood of its
    // colour under region i's model into out (other pixels keep their
    // values); fits the model first when it is not valid, and leaves out
    // unchanged when it still is not.
    void calculate_log_likelihood(int i, const VArray& mask, VArray* out) override;

    // Stores a clone of model for region i (the caller keeps its own) and
    // marks the region's model valid. A null model or a region out of range
    // warns and changes nothing.
    void set_color_model(int i, const VColorModelBase* model);
    // The region's model (owned by this object); out of range gives an
    // empty Gaussian with a warning.
    const VColorModelBase& inq_color_model(int i) const;

protected:
    // A single Gaussian's densities come straight from the feature planes;
    // any other model is asked pixel by pixel, about 60 units a pixel for
    // a three-component mixture.
    int inq_density_units(int i) const override;

private:
    void create_models();

    std::vector<std::unique_ptr<VColorModelBase>> color_models;
};

}  // namespace HLXVisionLib

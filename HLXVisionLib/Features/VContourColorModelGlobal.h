// VContourColorModelGlobal: the colour models of the two regions on either
// side of a roughly horizontal contour, and the cost map they give for
// tracing that contour with the contour chain model. Region 0 lies above
// the contour (rows with a positive signed vertical distance), region 1
// below it. Each region keeps a soft probability map, a 0/1 mask (map > 0)
// and a classification band around the contour; its colour model is one
// Gaussian over the image's colour features (RGB, or CIE Lab), fitted over
// the region's mask with the map values as weights, and its log-likelihoods
// are evaluated inside the band.
//
//   VContourColorModelGlobal model(strips, mean_contours, 5.0, V_COLOR_CONVERT_RGB2LAB);
//   model.estimate_color_models();
//   model.calculate_log_likelihoods_for_contour_tracing();
//   VArray cost = model.inq_cost_function(0, 1, true);
//
// The cost is low where the log-likelihood ratio of the two regions changes
// fastest: the gradient magnitude of the masked ratio (through
// VPreProcGradient), made absolute, scaled and subtracted from its largest
// value. In this system that gradient is zero, so the cost map is all zeros
// of the image's size, and the gradient's warning is logged on each call.
//
// Soft maps from the signed distance d and the transition width w:
//   above(d) = 0 for d <= 0, 1 for d >= w, exp((d - w) / (0.5 w)) between;
//   below(d) = above(-d).
// Bands: -10 w < d < 10 w for one image and one contour; for a row of
// images -m < d < m with m = max(4 int(w), 20).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Features/VColourConvert.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"

#include <vector>

namespace HLXVisionLib {

class VContour;

class VContourColorModelGlobal
{
public:
    // One image and one contour crossing it: two regions.
    VContourColorModelGlobal(const VImage& image, const VContour& contour, const double& transition_width,
                             VColorConvertType conversion);
    // One contour per image: the images side by side (concat_right) and
    // their distance images likewise, treated as one contour and two
    // regions. Lists of different lengths, images of different heights or
    // no images warn and make a model without regions.
    VContourColorModelGlobal(const std::vector<VImage>& images, const std::vector<VContour>& contours,
                             const double& transition_width, VColorConvertType conversion);

    // Fits region i's Gaussian when its mask holds at least
    // min_region_pixels pixels and marks it valid; otherwise marks it
    // invalid (the Gaussian keeps what it had).
    void estimate_color_model(int i);
    // Every region, data-parallel.
    void estimate_color_models();
    // Writes, for every pixel where mask > 0, the log density of its colour
    // under region i's Gaussian into out (other pixels keep their values);
    // fits the model first when it is not valid, and leaves out unchanged
    // when it still is not.
    void calculate_log_likelihood(int i, const VArray& mask, VArray* out);
    // Each region's log-likelihoods over its band, data-parallel.
    void calculate_log_likelihoods_for_contour_tracing();

    // The cost of the contour between regions a and b (weighted: the
    // gradient times 100000 and the summed likelihoods, otherwise times 10),
    // an image-sized array; all zeros while either model is invalid.
    // Regions out of range warn and give an empty array.
    VArray inq_cost_function(const unsigned& a, const unsigned& b, bool weighted) const;

    int inq_no_regions() const { return static_cast<int>(region_masks.size()); }
    // A copy of the region's mask; empty, with a warning, out of range.
    VArray inq_region_mask(int i) const;
    // The region's Gaussian (owned by this object); out of range gives an
    // empty Gaussian with a warning.
    const VProbModelMVarGauss& inq_color_model(int i) const;
    bool inq_model_valid(int i) const;
    const VImage& inq_original_image() const { return original_image; }
    const std::vector<VArray>& inq_region_probability_maps() const { return region_probability_maps; }
    const std::vector<VArray>& inq_log_likelihoods() const { return log_likelihoods; }
    const std::vector<VArray>& inq_classification_regions() const { return classification_regions; }
    const std::vector<VArray>& inq_distance_images() const { return distance_images; }
    const VArray& inq_color_features() const { return color_features; }

    // The soft maps and the band of a distance image.
    VArray estimate_region_probability_map(const VArray& distance, bool above) const;
    VArray create_classification_region_map(const VArray& distance, double half_width) const;

    // Smallest mask pixel count for which a region's model is fitted.
    int min_region_pixels = 80;

private:
    // Regions, maps, bands and colour features from one distance image.
    void build(const VArray& distance, double band_half_width, VColorConvertType conversion);
    void convert_image_colorspace(VColorConvertType conversion);
    bool region_ok(int i, const char* who) const;

    std::vector<VArray> log_likelihoods;
    std::vector<VArray> classification_regions;
    std::vector<VArray> region_probability_maps;
    std::vector<VArray> region_masks;
    std::vector<VArray> distance_images;
    double transition_width = 0.0;
    std::vector<char> model_valid;
    VImage original_image;
    VArray color_features;
    std::vector<VProbModelMVarGauss> color_models;
};

}  // namespace HLXVisionLib

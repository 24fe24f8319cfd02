#include "HLXVisionLib/Features/VContourColorModelGlobal.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Processing/VPreProcGradient.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// Regularisation added to each colour Gaussian's covariance diagonal.
const double kCovarianceFloor = 1e-4;

}  // namespace

VContourColorModelGlobal::VContourColorModelGlobal(const VImage& image, const VContour& contour,
                                                   const double& width, VColorConvertType conversion)
    : transition_width(width), original_image(image)
{
    if (image.inq_is_empty() || !std::isfinite(width) || width < 0.0) {
        VWarn("VContourColorModelGlobal::VContourColorModelGlobal -- the image is empty or the transition width is "
              "not usable\n");
        return;
    }
    build(contour.inq_signed_vertical_distance_image(image.inq_no_cols(), image.inq_no_rows()), 10.0 * width,
          conversion);
}

VContourColorModelGlobal::VContourColorModelGlobal(const std::vector<VImage>& images,
                                                   const std::vector<VContour>& contours, const double& width,
                                                   VColorConvertType conversion)
    : transition_width(width)
{
    bool usable = !images.empty() && images.size() == contours.size() && std::isfinite(width) && width >= 0.0;
    for (size_t i = 0; usable && i < images.size(); ++i)
        usable = !images[i].inq_is_empty() && images[i].inq_no_rows() == images[0].inq_no_rows() &&
                 images[i].inq_no_layers() == images[0].inq_no_layers();
    if (!usable) {
        VWarn("VContourColorModelGlobal::VContourColorModelGlobal -- one contour per image is needed, the images "
              "of one height and layer count, and a usable transition width\n");
        return;
    }
    VArray distance;
    for (size_t i = 0; i < images.size(); ++i) {
        original_image.concat_right(images[i]);
        distance.concat_right(
            contours[i].inq_signed_vertical_distance_image(images[i].inq_no_cols(), images[i].inq_no_rows()));
    }
    const double m = std::max(4.0 * static_cast<int>(std::min(width, 1.0e8)), 20.0);
    build(distance, m, conversion);
}

void VContourColorModelGlobal::build(const VArray& distance, double band_half_width, VColorConvertType conversion)
{
    if (distance.inq_no_rows() != original_image.inq_no_rows() ||
        distance.inq_no_cols() != original_image.inq_no_cols()) {
        VWarn("VContourColorModelGlobal::build -- the contour's distance image does not fit the image\n");
        return;
    }
    distance_images.push_back(distance);
    region_probability_maps.push_back(estimate_region_probability_map(distance, true));
    region_probability_maps.push_back(estimate_region_probability_map(distance, false));
    // With one contour both regions share the band.
    const VArray band = create_classification_region_map(distance, band_half_width);
    for (const VArray& map : region_probability_maps) {
        region_masks.push_back(map > 0.0);
        classification_regions.push_back(band);
        log_likelihoods.push_back(VArray(distance.inq_no_rows(), distance.inq_no_cols()));
        model_valid.push_back(0);
        color_models.emplace_back();
    }
    convert_image_colorspace(conversion);
    min_region_pixels = 80;
}

VArray VContourColorModelGlobal::estimate_region_probability_map(const VArray& distance, bool above) const
{
    const double w = transition_width;
    VArray map(distance.inq_no_rows(), distance.inq_no_cols());
    const double* d = distance.inq_data_ptr();
    double* p = map.inq_data_ptr();
    for (unsigned int i = 0; i < map.inq_no_elements(); ++i) {
        const double x = above ? d[i] : -d[i];
        if (!(x > 0.0))
            p[i] = 0.0;
        else if (x >= w)
            p[i] = 1.0;
        else
            p[i] = std::exp((x - w) / (0.5 * w));
    }
    return map;
}

VArray VContourColorModelGlobal::create_classification_region_map(const VArray& distance, double m) const
{
    VArray band(distance.inq_no_rows(), distance.inq_no_cols());
    const double* d = distance.inq_data_ptr();
    double* b = band.inq_data_ptr();
    for (unsigned int i = 0; i < band.inq_no_elements(); ++i)
        b[i] = (-m < d[i] && d[i] < m) ? 1.0 : 0.0;
    return band;
}

void VContourColorModelGlobal::convert_image_colorspace(VColorConvertType conversion)
{
    VArray image;
    image.from_vimage(original_image, 1.0);
    if (image.inq_no_layers() == 3 && image.inq_no_dims() == 3)
        color_features = VColourConvert().convert(image, conversion);
    else
        color_features = image;
}

bool VContourColorModelGlobal::region_ok(int i, const char* who) const
{
    if (i >= 0 && i < inq_no_regions())
        return true;
    VWarn("VContourColorModelGlobal::%s -- region %d is out of range\n", who, i);
    return false;
}

void VContourColorModelGlobal::estimate_color_model(int i)
{
    if (!region_ok(i, "estimate_color_model"))
        return;
    const VArray& mask = region_masks[i];
    if (mask.inq_sum_all() < min_region_pixels) {
        model_valid[i] = 0;
        return;
    }
    const VArray data = color_features.inq_stacks(mask);
    const VArray weights = region_probability_maps[i].inq_stacks(mask);
    VProbModelMVarGauss fitted;
    fitted.fit_ml_weighted(data, weights, V_GAUSS_FULL, kCovarianceFloor);
    if (fitted.inq_no_dims() != data.inq_no_rows() || data.inq_no_rows() == 0) {
        model_valid[i] = 0;
        return;
    }
    color_models[i] = fitted;
    model_valid[i] = 1;
}

void VContourColorModelGlobal::estimate_color_models()
{
    const int n = inq_no_regions();
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i)
        estimate_color_model(i);
}

void VContourColorModelGlobal::calculate_log_likelihood(int i, const VArray& mask, VArray* out)
{
    if (!region_ok(i, "calculate_log_likelihood") || !out)
        return;
    if (!model_valid[i])
        estimate_color_model(i);
    if (!model_valid[i])
        return;
    const unsigned int rows = color_features.inq_no_rows(), cols = color_features.inq_no_cols();
    const unsigned int channels = color_features.inq_no_layers();
    if (mask.inq_no_rows() != rows || mask.inq_no_cols() != cols || out->inq_no_rows() != rows ||
        out->inq_no_cols() != cols) {
        VWarn("VContourColorModelGlobal::calculate_log_likelihood -- the mask and output must have the image's "
              "size\n");
        return;
    }
    const VProbModelMVarGauss& model = color_models[i];
    const size_t plane = static_cast<size_t>(rows) * cols;
    const double* features = color_features.inq_data_ptr();
    const double* m = mask.inq_data_ptr();
    double* o = out->inq_data_ptr();
    VArray x(channels, 1);
    for (size_t p = 0; p < plane; ++p) {
        if (!(m[p] > 0.0))
            continue;
        for (unsigned int c = 0; c < channels; ++c)
            x.inq_data_ptr()[c] = features[p + c * plane];
        o[p] = model.inq_one_log_prob(x);
    }
}

void VContourColorModelGlobal::calculate_log_likelihoods_for_contour_tracing()
{
    const int n = inq_no_regions();
#pragma omp parallel for schedule(static)
    for (int i = 0; i < n; ++i)
        calculate_log_likelihood(i, classification_regions[i], &log_likelihoods[i]);
}

VArray VContourColorModelGlobal::inq_cost_function(const unsigned& a, const unsigned& b, bool weighted) const
{
    if (!region_ok(static_cast<int>(std::min<unsigned>(a, 1u << 30)), "inq_cost_function") ||
        !region_ok(static_cast<int>(std::min<unsigned>(b, 1u << 30)), "inq_cost_function"))
        return VArray();
    const unsigned int rows = original_image.inq_no_rows(), cols = original_image.inq_no_cols();
    if (!model_valid[a] || !model_valid[b])
        return VArray(rows, cols);
    const VArray band = classification_regions[a].inq_pointwise_multiply(classification_regions[b]);
    const VArray ratio = (log_likelihoods[a] - log_likelihoods[b]).inq_pointwise_multiply(band);
    VArray orientation;
    const VArray gradient =
        VPreProcGradient::inq_gradient_mag_or(ratio, &orientation, false).inq_pointwise_multiply(band);
    VArray k = gradient.inq_fabs();
    if (weighted)
        k = (k * 100000.0).inq_pointwise_multiply(log_likelihoods[a].inq_exp() + log_likelihoods[b].inq_exp());
    else
        k *= 10.0;
    return (k * -1.0) + k.inq_max_val();
}

VArray VContourColorModelGlobal::inq_region_mask(int i) const
{
    if (!region_ok(i, "inq_region_mask"))
        return VArray();
    return region_masks[i];
}

const VProbModelMVarGauss& VContourColorModelGlobal::inq_color_model(int i) const
{
    static const VProbModelMVarGauss none;
    if (!region_ok(i, "inq_color_model"))
        return none;
    return color_models[i];
}

bool VContourColorModelGlobal::inq_model_valid(int i) const
{
    return i >= 0 && i < inq_no_regions() && model_valid[i] != 0;
}

}  // namespace HLXVisionLib

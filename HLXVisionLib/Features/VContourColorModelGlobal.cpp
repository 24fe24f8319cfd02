/*
 * Each region is paired by index with one owned colour model, while the base class holds the maps,
 * masks, features and validity flags that go with it. Fitting gathers a region's masked pixels
 * into a channels by count matrix, trains that region's model on it and sets its flag. Evaluating
 * a region's log-likelihoods reads the flag and runs the fit first if it is not set. Code that
 * changes a model must keep its flag in step, since a set flag means the model is used as it
 * stands.
 */
#include "HLXVisionLib/Features/VContourColorModelGlobal.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VColorModelMVG.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace HLXVisionLib {

namespace {

// The elements of a[0 .. n - 1] that are not 0 (NaN counts).
size_t nonzero_count(const double* a, size_t n)
{
    // With n = 5 the SSE2 loop takes elements 0-1 and 2-3 and the scalar loop element 4; without
    // SSE2, p is still 0 and the scalar loop does it all.
    size_t count = 0, p = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    for (; p + 1 < n; p += 2) {
        const int bits = _mm_movemask_pd(_mm_cmpneq_pd(_mm_loadu_pd(a + p), zero));
        // bits has one bit per element, so 3 adds 1 + 1 = 2 and 2 adds 0 + 1 = 1.
        count += static_cast<size_t>((bits & 1) + (bits >> 1));
    }
#endif
    for (; p < n; ++p)
        count += a[p] != 0.0;
    return count;
}

}  // namespace

VContourColorModelGlobal::VContourColorModelGlobal(const VImage& image, const VContour& contour,
                                                   const double& width, VColorConvertType conversion)
    : VContourColorModelBase(image, contour, width, conversion)
{
    // This has to follow the base constructor, which makes the region masks whose number sets how
    // many models are created.
    create_models();
}

VContourColorModelGlobal::VContourColorModelGlobal(const VImage& image, const VContour& upper,
                                                   const VContour& lower, const double& width,
                                                   VColorConvertType conversion)
    : VContourColorModelBase(image, upper, lower, width, conversion)
{
    create_models();
}

VContourColorModelGlobal::VContourColorModelGlobal(const VImage& image, const VContourVec& contours,
                                                   const double& width, VColorConvertType conversion)
    : VContourColorModelBase(image, contours, width, conversion)
{
    create_models();
}

VContourColorModelGlobal::VContourColorModelGlobal(const std::vector<VImage>& images,
                                                   const std::vector<VContour>& contours, const double& width,
                                                   VColorConvertType conversion)
    : VContourColorModelBase(images, contours, width, conversion)
{
    create_models();
}

VContourColorModelGlobal::VContourColorModelGlobal(const VContourColorModelGlobal& other)
    : VContourColorModelBase(other)
{
    // The base copy brought the validity flags along, so the clones must keep the source's order
    // for each flag to match its model.
    for (const auto& m : other.color_models)
        color_models.push_back(m->clone());
}

VContourColorModelGlobal& VContourColorModelGlobal::operator=(const VContourColorModelGlobal& other)
{
    if (this == &other)
        return *this;
    copy_base_members(other);
    std::vector<std::unique_ptr<VColorModelBase>> models;
    for (const auto& m : other.color_models)
        models.push_back(m->clone());
    // The old models are released only here, once every clone exists.
    color_models = std::move(models);
    return *this;
}

VContourColorModelGlobal::~VContourColorModelGlobal() = default;

void VContourColorModelGlobal::create_models()
{
    color_models.clear();
    for (int i = 0; i < inq_no_regions(); ++i)
        color_models.push_back(std::make_unique<VColorModelMVG>());
}

std::unique_ptr<VContourColorModelBase> VContourColorModelGlobal::clone() const
{
    return std::make_unique<VContourColorModelGlobal>(*this);
}

VArray VContourColorModelGlobal::inq_color_features(int i) const
{
    if (!region_ok(i, "inq_color_features"))
        return VArray();
    return color_models[i]->inq_model_parameters();
}

void VContourColorModelGlobal::estimate_color_model(int i)
{
    if (!region_ok(i, "estimate_color_model"))
        return;
    const VArray& mask = region_masks[i];
    const VArray& map = region_probability_maps[i];
    // The first call may convert the image here; other threads fitting regions wait for that
    // conversion.
    const VArray& color_features = features();
    const unsigned int channels = color_features.inq_no_layers();
    const size_t plane = static_cast<size_t>(color_features.inq_no_rows()) * color_features.inq_no_cols();
    const double* m = mask.inq_data_ptr();
    const size_t count = nonzero_count(m, plane);
    // The mask is 0/1, so its pixel count is its sum.
    if (mask.inq_no_elements() != plane || map.inq_no_elements() != plane || count == 0 ||
        static_cast<double>(count) < min_region_pixels) {
        // With the default minimum of 80, 79 pixels end here and 80 are fitted. The separate test
        // for 0 keeps a minimum of 0 or less from training on no pixels.
        model_valid[i] = 0;
        return;
    }
    // The region's pixels as one column each, with their weights, in buffers
    // each thread keeps from one fit to the next.
    thread_local VArray data, weights;
    // Sized anew on each call because count differs between regions. Channel c of column j lies at
    // c * count + j, so each channel is one contiguous row.
    data.create(channels, static_cast<unsigned int>(count), 1);
    weights.create(1, static_cast<unsigned int>(count), 1);
    const double* features = color_features.inq_data_ptr();
    const double* pm = map.inq_data_ptr();
    double* pd = data.inq_data_ptr();
    double* pw = weights.inq_data_ptr();
    size_t j = 0;
    // Same result as the general loop below, with one pointer per channel. For plane = 1000 and
    // count = 200, channel 2 of pixel p is read at p + 2000 and written at 400 + j.
    if (channels == 3) {
        const double* f0 = features;
        const double* f1 = features + plane;
        const double* f2 = f1 + plane;
        double* d0 = pd;
        double* d1 = pd + count;
        double* d2 = d1 + count;
        for (size_t p = 0; p < plane; ++p) {
            // This must stay the same test as in nonzero_count: j then ends exactly at count, the
            // length of the buffers' rows.
            if (m[p] == 0.0)
                continue;
            pw[j] = pm[p];
            d0[j] = f0[p];
            d1[j] = f1[p];
            d2[j] = f2[p];
            ++j;
        }
    } else {
        for (size_t p = 0; p < plane; ++p) {
            if (m[p] == 0.0)
                continue;
            pw[j] = pm[p];
            for (unsigned int c = 0; c < channels; ++c)
                pd[c * count + j] = features[p + c * plane];
            ++j;
        }
    }
    color_models[i]->train_weighted_model(data, weights);
    // Flags are chars, so threads fitting different regions write separate memory locations.
    model_valid[i] = 1;
}

void VContourColorModelGlobal::calculate_log_likelihood(int i, const VArray& mask, VArray* out)
{
    if (!region_ok(i, "calculate_log_likelihood") || !out)
        return;
    if (!model_valid[i])
        estimate_color_model(i);
    // The fit declines a region with too few pixels, so the flag is tested again.
    if (!model_valid[i])
        return;
    const VArray& color_features = features();
    const unsigned int rows = color_features.inq_no_rows(), cols = color_features.inq_no_cols();
    const unsigned int channels = color_features.inq_no_layers();
    if (mask.inq_no_rows() != rows || mask.inq_no_cols() != cols || out->inq_no_rows() != rows ||
        out->inq_no_cols() != cols) {
        VWarn("VContourColorModelGlobal::calculate_log_likelihood -- the mask and output must have the image's "
              "size\n");
        return;
    }
    const VColorModelBase& model = *color_models[i];
    const size_t plane = static_cast<size_t>(rows) * cols;
    const double* features = color_features.inq_data_ptr();
    const double* m = mask.inq_data_ptr();
    double* o = out->inq_data_ptr();
    // A single Gaussian over the feature planes: its densities straight from
    // the planes.
    const auto* gaussian = dynamic_cast<const VColorModelMVG*>(&model);
    // A model installed from outside may have another number of dimensions than the image has
    // channels. That, another kind of model or a false return from the plane routine leads to the
    // pixel loop below.
    if (gaussian && gaussian->inq_gaussian().inq_no_dims() == channels &&
        gaussian->inq_gaussian().inq_log_prob_of_planes(features, plane, m, o))
        return;
    VArray x(channels, 1);
    for (size_t p = 0; p < plane; ++p) {
        // Written as a negation so that a NaN in the mask is skipped as well.
        if (!(m[p] > 0.0))
            continue;
        for (unsigned int c = 0; c < channels; ++c)
            x.inq_data_ptr()[c] = features[p + c * plane];
        o[p] = model.inq_one_log_prob(x);
    }
}

// Gives only a work estimate, so it does not alter any likelihood. A full Gaussian of few enough
// dimensions counts 2 units a pixel and everything else 60, thirty times as much. The index is not
// checked here, so i must be in range.
int VContourColorModelGlobal::inq_density_units(int i) const
{
    constexpr int s_per_pixel_units = 60;
    const auto* gaussian = dynamic_cast<const VColorModelMVG*>(color_models[i].get());
    if (gaussian && gaussian->inq_gaussian().inq_type() == V_GAUSS_FULL &&
        gaussian->inq_gaussian().inq_no_dims() <= VProbModelMVarGauss::s_max_plane_dims)
        return s_density_units;
    return s_per_pixel_units;
}

void VContourColorModelGlobal::set_color_model(int i, const VColorModelBase* model)
{
    if (!region_ok(i, "set_color_model"))
        return;
    if (!model) {
        VWarn("VContourColorModelGlobal::set_color_model -- no model given for region %d\n", i);
        return;
    }
    // The clone is made before the old model is released, so model may point to the region's
    // current one. A later fit trains the installed model in place and so keeps its kind.
    color_models[i] = model->clone();
    model_valid[i] = 1;
}

const VColorModelBase& VContourColorModelGlobal::inq_color_model(int i) const
{
    // One shared instance, so the returned reference stays valid after the call.
    static const VColorModelMVG none;
    if (!region_ok(i, "inq_color_model"))
        return none;
    // The reference holds until set_color_model replaces this region's model or the whole object
    // is assigned to or destroyed.
    return *color_models[i];
}

}  // namespace HLXVisionLib

#include "HLXFaceLib/Landmarks/VCascadedRegressionModelBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Processing/VGaussianBlur.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <cmath>

namespace HLXFaceLib {

using HLXVisionLib::VGaussianBlur;
using HLXVisionLib::VImage;
using HLXVisionLib::VRect;
using HLXVisionLib::VTransform2DSim;

namespace {

bool finite_rect(const VRect& r)
{
    return std::isfinite(r.width) && std::isfinite(r.height) && std::isfinite(r.angle) && r.center.inq_is_set() &&
        std::isfinite(r.center.x) && std::isfinite(r.center.y);
}

// The image mapped from `from` onto the target square and sampled on it.
VImage warp_onto(const VImage& image, const VRect& from, const VRect& target)
{
    VTransform2DSim sim;
    if (!sim.compute(from, target))
        return VImage();
    return sim.apply_to_image(image, target);
}

}  // namespace

VImage VCascadedRegressionModelBase::resample_image_for_ff(const VImage& image, const VRect& rect, int size,
                                                           double sigma_div)
{
    if (image.inq_is_empty()) {
        VWarn("VCascadedRegressionModelBase::resample_image_for_ff -- empty image\n");
        return VImage();
    }
    if (size <= 0 || size > max_patch_size) {
        VWarn("VCascadedRegressionModelBase::resample_image_for_ff -- patch size %d out of range\n", size);
        return VImage();
    }
    if (!finite_rect(rect) || !(rect.width > 0) || !(rect.height > 0)) {
        VWarn("VCascadedRegressionModelBase::resample_image_for_ff -- the rectangle has no area\n");
        return VImage();
    }
    if (!std::isfinite(sigma_div) || !(sigma_div > 0)) {
        VWarn("VCascadedRegressionModelBase::resample_image_for_ff -- blur divisor %g is not positive\n", sigma_div);
        return VImage();
    }
    const double f = rect.width / size;
    if (f < 2)
        return warp_onto(VGaussianBlur::blur(image, f / sigma_div), rect, VRect(size, size));

    // Twice the patch's resolution with a margin of two samples on every
    // side, blurred, then every second sample.
    const VRect wide = rect.inq_rescale_height_width((size + 2.0) / size);
    const int m = 2 * size + 4;
    const VImage fine = warp_onto(image, wide, VRect(m, m));
    if (fine.inq_no_rows() != unsigned(m) || fine.inq_no_cols() != unsigned(m))
        return VImage();
    const VImage blurred = VGaussianBlur::blur(fine, 2 / sigma_div);
    const unsigned n = unsigned(size), layers = image.inq_no_layers();
    VImage out(n, n, layers);
    out.set_color_type(image.inq_color_type());
    for (unsigned l = 0; l < layers; ++l)
        for (unsigned j = 0; j < n; ++j)
            for (unsigned k = 0; k < n; ++k)
                out.set(j, k, l, blurred.inq(2 * j + 2, 2 * k + 2, l));
    return out;
}

}  // namespace HLXFaceLib

#include "HLXVisionLib/Processing/VEdgeMap.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Processing/VPreProcConvolver.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <cmath>

namespace HLXVisionLib {

void VEdgeMap::set_image(const VImage& image, double scale)
{
    const double W = image.inq_no_cols(), H = image.inq_no_rows();
    if (!(scale > 0.0) || !std::isfinite(scale))
        VWarn("VEdgeMap::set_image -- scale %g is not a positive number: the transform stays\n", scale);
    else if (scale != 1.0 && W > 0 && H > 0)
        transform = std::make_unique<VTransform2DSim>(VRect(W, H), VRect(W / scale, H / scale));
    const VImage grey = image.inq_rgb_to_gray();
    VImage resampled;
    if (grey.inq_is_empty() || transform->inq_is_identity()) {
        resampled = grey;
    } else {
        // The box around the picture's mapped frame; its first corner
        // becomes map pixel (0, 0).
        const VRect box(transform->apply(VPoint2D(0, 0)), transform->apply(VPoint2D(W, H)));
        resampled = transform->apply_to_image(grey, box);
    }
    const unsigned int rows = resampled.inq_no_rows(), cols = resampled.inq_no_cols();
    gx = VArray(rows, cols);
    gy = VArray(rows, cols);
    VPreProcConvolver::convolve_raw_kernel(resampled, &gx, VPreProcConvolver::FILTER_SOBELX_3x3, 3, 3);
    VPreProcConvolver::convolve_raw_kernel(resampled, &gy, VPreProcConvolver::FILTER_SOBELY_3x3, 3, 3);
}

}  // namespace HLXVisionLib

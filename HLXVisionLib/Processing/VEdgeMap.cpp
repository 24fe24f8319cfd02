#include "HLXVisionLib/Processing/VEdgeMap.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace HLXVisionLib {

namespace {

// The 3 x 3 Sobel derivative (dx, dy) of an 8-bit plane into out, zeros
// outside the plane; false when OpenCV refuses.
bool sobel_into(const cv::Mat& plane, int dx, int dy, cv::Mat* out)
{
    try {
        cv::Sobel(plane, *out, CV_64F, dx, dy, 3, 1.0, 0.0, cv::BORDER_CONSTANT);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

void VEdgeMap::set_image(const VImage& image, double scale)
{
    const double W = image.inq_no_cols(), H = image.inq_no_rows();
    if (!(scale > 0.0) || !std::isfinite(scale))
        VWarn("VEdgeMap::set_image -- scale %g is not a positive number: the transform stays\n", scale);
    else if (scale != 1.0 && W > 0 && H > 0)
        transform = std::make_unique<VTransform2DSim>(VRect(W, H), VRect(W / scale, H / scale));
    // A one-layer picture is its own grey.
    VImage converted;
    if (image.inq_no_layers() != 1)
        converted = image.inq_rgb_to_gray();
    const VImage& grey = image.inq_no_layers() == 1 ? image : converted;
    VImage transformed;
    if (!grey.inq_is_empty() && !transform->inq_is_identity()) {
        // The box around the picture's mapped frame; its first corner
        // becomes map pixel (0, 0).
        const VRect box(transform->apply(VPoint2D(0, 0)), transform->apply(VPoint2D(W, H)));
        transformed = transform->apply_to_image(grey, box);
    }
    const VImage& resampled = transformed.inq_is_empty() ? grey : transformed;
    const unsigned int rows = resampled.inq_no_rows(), cols = resampled.inq_no_cols();
    if (rows == 0 || cols == 0) {
        gx = VArray(rows, cols);
        gy = VArray(rows, cols);
        return;
    }
    // Every element is written below.
    gx.create(rows, cols, 1);
    gy.create(rows, cols, 1);
    // The Sobel kernels' convolution with zeros outside the picture; their
    // integer weights make every sum exact, so OpenCV's separable filter
    // gives the same values as the direct 3 x 3 sum.
    const cv::Mat grey_plane(int(rows), int(cols), CV_8U, resampled.inq_data_ptr());
    cv::Mat x(int(rows), int(cols), CV_64F, gx.inq_data_ptr()), y(int(rows), int(cols), CV_64F, gy.inq_data_ptr());
    // The two derivatives side by side; an exception may not leave a
    // parallel region, so a failure is carried out of it.
    bool failed = false;
#pragma omp parallel sections num_threads(2) reduction(|| : failed)
    {
#pragma omp section
        if (!sobel_into(grey_plane, 1, 0, &x))
            failed = true;
#pragma omp section
        if (!sobel_into(grey_plane, 0, 1, &y))
            failed = true;
    }
    if (failed) {
        VWarn("VEdgeMap::set_image -- the derivatives could not be computed: the map is zero\n");
        gx = VArray(rows, cols);
        gy = VArray(rows, cols);
        return;
    }
    if (x.data != reinterpret_cast<uchar*>(gx.inq_data_ptr()))
        x.copyTo(cv::Mat(int(rows), int(cols), CV_64F, gx.inq_data_ptr()));
    if (y.data != reinterpret_cast<uchar*>(gy.inq_data_ptr()))
        y.copyTo(cv::Mat(int(rows), int(cols), CV_64F, gy.inq_data_ptr()));
}

}  // namespace HLXVisionLib

#include "HLXVisionLib/Processing/VPreProcCanny.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace HLXVisionLib {

VPreProcCanny::VPreProcCanny(int low) : low_threshold(low) {}

VArray VPreProcCanny::run(const VArray& image) const
{
    return run_canny(image, low_threshold, ratio, aperture_size);
}

VArray VPreProcCanny::run_canny(const VArray& image, int low, int ratio, int aperture)
{
    cv::Mat edges;
    if (!run_canny_bytes(image, low, ratio, aperture, &edges))
        return VArray();
    VArray out;
    out.from_cv_mat(edges);
    return out;
}

bool VPreProcCanny::run_canny_bytes(const VArray& image, int low, int ratio, int aperture, cv::Mat* edges)
{
    if (image.inq_is_empty()) {
        VWarn("VPreProcCanny::run_canny -- the image is empty\n");
        return false;
    }
    if (aperture != 3 && aperture != 5 && aperture != 7) {
        VWarn("VPreProcCanny::run_canny -- the aperture size %d is not 3, 5 or 7\n", aperture);
        return false;
    }
    if (image.inq_no_dims() > 3 || (image.inq_no_layers() != 1 && image.inq_no_layers() != 3)) {
        VWarn("VPreProcCanny::run_canny -- the image must have one or three layers\n");
        return false;
    }
    cv::Mat grey = image.inq_is_grayscale() ? image.to_cv_mat_uchar() : image.inq_rgb_to_gray().to_cv_mat_uchar();
    if (grey.empty()) {
        VWarn("VPreProcCanny::run_canny -- the image cannot be made 8-bit\n");
        return false;
    }
    try {
        cv::Canny(grey, *edges, static_cast<double>(low), static_cast<double>(low) * ratio, aperture, false);
    } catch (const cv::Exception& e) {
        VWarn("VPreProcCanny::run_canny -- OpenCV refused the image: %s\n", e.what());
        return false;
    }
    return true;
}

}  // namespace HLXVisionLib

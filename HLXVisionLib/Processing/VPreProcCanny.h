// VPreProcCanny: binary edge maps by OpenCV's Canny detector. The array is
// made 8-bit (after grey conversion when it has colour layers) and the
// edges come back as a one-layer array of 255 on edge pixels and 0
// elsewhere, with the thresholds low and low x ratio, the given Sobel
// aperture and the L1 gradient norm.
//
//   VArray edges = VPreProcCanny(20).run(strip);         // thresholds 20, 60
//   VArray fine = VPreProcCanny::run_canny(strip, 5, 2, 3);
//
// An empty array, an array of neither one nor three layers and an aperture
// other than 3, 5 or 7 warn and give an empty array.
#pragma once

#include <opencv2/core.hpp>

namespace HLXVisionLib {

class VArray;

class VPreProcCanny
{
public:
    // Low threshold 30, ratio 3, aperture 3.
    VPreProcCanny() = default;
    // The low threshold given, ratio 3, aperture 3.
    explicit VPreProcCanny(int low);

    VArray run(const VArray& image) const;
    static VArray run_canny(const VArray& image, int low, int ratio, int aperture);
    // The same edges as 8-bit values in *edges (rows x cols); false, with
    // the warning, where run_canny gives an empty array.
    static bool run_canny_bytes(const VArray& image, int low, int ratio, int aperture, cv::Mat* edges);

    int inq_low_threshold() const { return low_threshold; }
    int inq_ratio() const { return ratio; }
    int inq_aperture_size() const { return aperture_size; }
    void set_low_threshold(int low) { low_threshold = low; }
    void set_ratio(int r) { ratio = r; }
    void set_aperture_size(int a) { aperture_size = a; }

private:
    int low_threshold = 30;
    int ratio = 3;
    int aperture_size = 3;
};

}  // namespace HLXVisionLib

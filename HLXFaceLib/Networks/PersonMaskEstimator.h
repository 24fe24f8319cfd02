// PersonMaskEstimator: the selfie segmentation network (MediaPipe's
// general selfie model) as a person matte of a whole picture: the
// probability that each pixel shows a person.
//
// The network sees the whole picture twice as 256 x 256 RGB, values
// x / 255: letterboxed (its longer side scaled to 256 by area, centred, the
// rest black), since squeezed to a square the people of a wide picture grow
// too thin for it to find, and squeezed, since thin limbs keep more of
// their width that way. The part of each matte under the picture is scaled
// back to the picture's size (bilinear), the larger of the two taken at
// each pixel, and the result filtered by a guided filter led by the picture
// (OpenCV's ximgproc::guidedFilter), so the matte's edges follow the
// picture's; the result is clamped to [0, 1]. Pictures longer than
// guide_max_side are filtered at that size and the result scaled up.
//
// The graph is read from the data folder's face networks; it may start
// loading on a thread of its own (preload), the first estimate waits for it.
// A missing or damaged graph leaves the estimator "not installed" with one
// warning, and every estimate then gives an empty matrix. One caller at a
// time (calls are serialised by a mutex). The graph runs on the caller's
// thread alone, with the outputs of the caller's team; the scaling and the
// filter run on the team.
#pragma once

#include "HLXFaceLib/Networks/SingleGraphEstimator.h"
#include "HLXVisionLib/Base/VString.h"

#include <opencv2/core.hpp>


namespace HLXVisionLib {
class VImage;
}

namespace HLXFaceLib {

class PersonMaskEstimator : public SingleGraphEstimator
{
public:
    static constexpr int input_size = 256;
    // The guided filter's radius in matte pixels (scaled to the picture)
    // and its regularisation on the picture's values in [0, 1].
    static constexpr double guide_radius = 1.5;
    static constexpr double guide_eps = 1e-3;
    // The longest side the filter works at: a larger picture's matte is
    // filtered at this size (the picture shrunk by area as the guide) and
    // then scaled to the picture bilinearly.
    static constexpr double guide_max_side = 1024.0;

    explicit PersonMaskEstimator(const HLXVisionLib::VString& data_folder);

    // Whether the data folder holds the selfie graph, as its manifest says.
    static bool inq_installed(const HLXVisionLib::VString& data_folder);
    // Whether this estimator's graph loaded (loading it now if need be);
    // preload() starts the loading on a thread of its own.
    using SingleGraphEstimator::inq_installed;

    // The picture's person matte: CV_32F, the picture's rows and columns,
    // values in [0, 1]. Empty when the network is not installed, or with a
    // warning when the picture is empty or neither grey nor RGB.
    cv::Mat estimate(const HLXVisionLib::VImage& picture);
    // The network's own 256 x 256 matte of the letterboxed picture
    // (CV_32F), before the cut, the scaling and the filter; empty as above.
    cv::Mat estimate_network_matte(const HLXVisionLib::VImage& picture);
    // The larger of the two views' mattes at the picture's size, before the
    // filter (CV_32F); empty as above.
    cv::Mat estimate_unfiltered(const HLXVisionLib::VImage& picture);
    // Where a picture of that size lies in the letterboxed input.
    static cv::Rect s_letterbox(cv::Size picture);

private:
    // The network's matte of the letterboxed picture, and the picture as
    // 8-bit RGB.
    cv::Mat network_matte(const HLXVisionLib::VImage& picture, cv::Mat* rgb);
    // Both views' mattes of the picture, scaled to size (the picture's
    // when empty) and the larger taken; *rgb receives the picture as RGB.
    cv::Mat views_matte(const HLXVisionLib::VImage& picture, cv::Mat* rgb, cv::Size size);
    // The network's matte of the RGB picture scaled into box of the input
    // (black around it); empty when the network fails.
    cv::Mat run_view(const cv::Mat& rgb, const cv::Rect& box);
};

}  // namespace HLXFaceLib

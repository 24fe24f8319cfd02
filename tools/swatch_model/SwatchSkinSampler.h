// SwatchSkinSampler: the skin swatches of the faces of a photograph. dlib's
// frontal face detector searches the grey picture at its own size (faces of
// 80 pixels and more) and, when it finds none there, once more enlarged 2.5
// times (bilinear; faces down to 32 pixels), dlib's 68-point shape
// predictor (the data folder's copy of libdlib-data's
// shape_predictor_68_face_landmarks.dat, through VDlibFaceLandmarks) places
// each face's points in the picture itself, SwatchSkinRegions cuts the
// skin, and SwatchModel::extract_swatches samples 32 swatches from each
// region of at least 100 pixels.
//
// Not shared between threads.
#pragma once

#include "HLXFaceLib/Landmarks/VDlibFaceLandmarks.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <opencv2/core.hpp>

#include <vector>

namespace SwatchModelTool {

class SwatchSkinSampler
{
public:
    static constexpr int swatches_per_region = 32;
    static constexpr int least_pixels = 100;
    // The enlargement of the second search.
    static constexpr double enlargement = 2.5;

    // Reads the shape predictor from the data folder; a missing or damaged
    // file warns and leaves the sampler not installed.
    explicit SwatchSkinSampler(const HLXVisionLib::VString& data_folder);

    bool inq_installed() const { return landmarks.inq_installed(); }
    // Every face's 68 points, in picture pixels, in the detector's order;
    // none for a picture other than 8-bit BGR or when not installed.
    std::vector<std::vector<HLXVisionLib::VPoint2D>> find_faces(const cv::Mat& bgr);
    // The swatches (3 x 32 values) of every region, face by face in Region
    // order, leaving out regions of fewer than least_pixels pixels; faces,
    // when not null, gets the number of faces found.
    std::vector<ZShortVectorN> sample_regions(const cv::Mat& bgr, int* faces);

    // An 8-bit BGR picture as a zpf_bgra8 map (alpha full), an 8-bit grey
    // one as a zpf_y8 map; an empty map, with a warning, for another picture.
    static ZGeneralPixelMap s_pixel_map(const cv::Mat& picture);

private:
    HLXVisionLib::VDlibFaceLandmarks landmarks;
};

}  // namespace SwatchModelTool

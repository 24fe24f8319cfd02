// VDlibFaceLandmarks: dlib's frontal face detector and its 68-point shape
// predictor (libdlib-data's shape_predictor_68_face_landmarks.dat, which the
// build links into the data folder) on a BGR picture: every face's box and
// its 68 points in the markup's order, in picture pixels. A picture under
// 400 pixels wide is searched enlarged twice (dlib's pyramid_up). The mean
// face tables' maker checks the face mesh against it, and the face
// networks' tests use it as their outside reference.
//
// Not shared between threads.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VDlibFaceLandmarks
{
public:
    struct Face {
        // Left, top, right, bottom (inclusive), picture pixels.
        cv::Rect box;
        std::vector<VPoint2D> points;  // 68
    };

    // Reads the predictor from the data folder; a missing or damaged file
    // warns and leaves the object not installed.
    explicit VDlibFaceLandmarks(const VString& data_folder);
    ~VDlibFaceLandmarks();
    VDlibFaceLandmarks(const VDlibFaceLandmarks&) = delete;
    VDlibFaceLandmarks& operator=(const VDlibFaceLandmarks&) = delete;

    bool inq_installed() const { return loaded; }
    // The faces of an 8-bit BGR picture; none for another picture or when
    // not installed.
    std::vector<Face> find(const cv::Mat& bgr);
    // The faces of an 8-bit grey picture searched as it is (no enlargement);
    // none for another picture or when not installed.
    std::vector<Face> find_grey(const cv::Mat& grey);
    // The 68 points dlib's predictor places in a box of an 8-bit grey
    // picture; empty for another picture, an empty box or when not installed.
    std::vector<VPoint2D> predict_grey(const cv::Mat& grey, const cv::Rect& box);

private:
    struct Dlib;
    std::unique_ptr<Dlib> dlib_parts;
    bool loaded = false;
};

}  // namespace HLXVisionLib

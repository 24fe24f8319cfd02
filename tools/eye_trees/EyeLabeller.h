// EyeLabeller: the eye labels of one face for the eye trees and their
// checks, from the face networks alone: the face mesh's refined eye
// contours (corners and lid lines) and the iris network's iris (centre,
// radius), never a stage of the eye detector.
//
// Eyes are ordered as the picture shows them: eye 0 is the one with the
// smaller x (the subject's right eye in an upright photograph).
#pragma once

#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXFaceLib/Networks/IrisEstimator.h"
#include "HLXVisionLib/Base/VString.h"

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace EyeTrees {

struct EyeLabel {
    cv::Point2d centre;        // the mean of the outline's points
    cv::Point2d left_corner;   // the corner with the smaller x
    cv::Point2d right_corner;
    std::vector<cv::Point2d> outline;  // closed: one corner, upper lid, other corner, lower lid
    std::size_t other_corner = 0;      // the outline index of the second corner
    cv::Point2d iris_centre;
    double iris_radius = 0;
    double pupil_ratio = -1;  // pupil over iris radius where measured (PupilMeasure), else -1

    // The upper lid (the outline from corner to corner over the top) and the lower one.
    std::vector<cv::Point2d> upper_lid() const;
    std::vector<cv::Point2d> lower_lid() const;
};

struct FaceLabels {
    std::array<EyeLabel, 2> eyes;
    double inq_eye_distance() const;
    // The labels carried through the 2 x 3 affine map m (CV_64F); eyes
    // reordered by x; the iris radius scaled by the map's mean scale.
    FaceLabels inq_mapped(const cv::Mat& m) const;
};

class EyeLabeller
{
public:
    // Starts reading both networks at once.
    explicit EyeLabeller(const HLXVisionLib::VString& data_folder);

    // Whether both networks are installed.
    static bool s_inq_installed(const HLXVisionLib::VString& data_folder);

    // The labels of the face in `box` of an 8-bit BGR picture; false (with
    // a warning from the estimator) when the mesh or an iris is not found,
    // or the mesh's face flag is below one half.
    bool label(const cv::Mat& bgr, const cv::Rect2d& box, FaceLabels* labels);

private:
    HLXFaceLib::FaceMeshEstimator mesh_;
    HLXFaceLib::IrisEstimator iris_;
};

}  // namespace EyeTrees

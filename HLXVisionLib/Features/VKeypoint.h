// VKeypoint: an image feature point, a plane point with the neighbourhood
// diameter, orientation, strength and pyramid level its detector reports.
// This header holds the least of the keypoint value: the value itself, its
// conversions to and from OpenCV's keypoint and the rectangle queries; the
// detectors that find keypoints are not part of it.
//
// Set flag: the default keypoint is an unset (0, 0) with every field 0;
// every other constructor, every set and the copy assignment give a set
// keypoint, whatever the flag of the keypoint copied.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <opencv2/core/types.hpp>

#include <vector>

namespace HLXVisionLib {

class VRect;

class VKeypoint : public VPoint2D
{
public:
    VKeypoint() = default;
    // x, y, size, angle and response widened from single precision, and the
    // octave; OpenCV's class id is not kept.
    explicit VKeypoint(const cv::KeyPoint& k);
    VKeypoint(const VKeypoint& k);
    VKeypoint(const VPoint2D& point, double response, double size, double angle, int octave);
    VKeypoint& operator=(const VKeypoint& k);
    virtual ~VKeypoint();

    void set(const cv::KeyPoint& k);
    void set(const VKeypoint& k);
    void set(const VPoint2D& point, double response, double size, double angle, int octave);

    // Position, size, angle and response narrowed to single precision, the
    // octave, class id -1.
    cv::KeyPoint to_cv_keypoint() const;
    // In the (turned) rectangle, as VRect::inq_contains_point decides.
    bool inq_in_rect(const VRect& rect) const;
    // Copies of the keypoints inside the rectangle, in input order.
    static std::vector<VKeypoint> inq_keypoints_in_rect(const std::vector<VKeypoint>& keypoints, const VRect& rect);

    // Diameter of the feature's neighbourhood in pixels.
    double size = 0.0;
    // Orientation in degrees.
    double angle = 0.0;
    // Detector strength.
    double response = 0.0;
    // Pyramid level the feature was found on.
    int octave = 0;
};

}  // namespace HLXVisionLib

// PoseNetworkCrop: the square of a picture a pose network sees: its centre,
// its side and its turn (radians; the square's upward direction is the
// picture's turned by the angle, counter-clockwise on screen). Points are in
// continuous pixel coordinates, pixel (r, c) covering [c, c + 1) x [r, r + 1),
// in the picture and in the network's input alike.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Image/VImage.h"

#include <opencv2/core.hpp>

namespace BodySculpting {

class PoseNetworkCrop
{
public:
    PoseNetworkCrop() = default;
    PoseNetworkCrop(const HLXVisionLib::VPoint2D& centre, double side, double angle = 0.0);
    // The whole picture, centred in a square of its longer side.
    static PoseNetworkCrop s_whole(unsigned width, unsigned height);

    const HLXVisionLib::VPoint2D& inq_centre() const { return centre; }
    double inq_side() const { return side; }
    double inq_angle() const { return angle; }
    // Whether the side is positive and finite and the centre and angle finite.
    bool inq_is_valid() const;

    // The affine map from picture points to the points of a size x size
    // network input, and back.
    cv::Matx23d to_network(int size) const;
    HLXVisionLib::VPoint2D to_picture(const HLXVisionLib::VPoint2D& network_point, int size) const;
    HLXVisionLib::VPoint2D to_network_point(const HLXVisionLib::VPoint2D& picture_point, int size) const;

    // The square resampled (bilinear, black outside the picture) as a
    // size x size RGB image, CV_8UC3; a gray picture is repeated in all three
    // channels. An invalid crop, an empty picture or a picture that is not 1,
    // 3 or 4 layers warns and gives an empty Mat.
    cv::Mat cut(const HLXVisionLib::VImage& picture, int size) const;
    // A size x size CV_32F map of the network's input square laid back over a
    // picture of width x height (bilinear; outside the square 0).
    cv::Mat put_back(const cv::Mat& map, unsigned width, unsigned height) const;

private:
    HLXVisionLib::VPoint2D centre = HLXVisionLib::VPoint2D(0.0, 0.0);
    double side = 0.0;
    double angle = 0.0;
};

}  // namespace BodySculpting

/*
 * Maps between a picture and the turned square of it that a network sees, for points and for whole
 * images. to_network builds the one affine map that everything else uses: the point methods apply
 * it or its inverse, cut warps the picture forward through it, and put_back uses it to look up a
 * network map for each picture pixel. Both warps pass it through centred first, because OpenCV
 * places pixel centres at whole numbers.
 */
#include "BodySculpting/Estimation/PoseNetworkCrop.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace BodySculpting {

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;

namespace {

// A map of continuous coordinates as OpenCV's warps take it (pixel centres
// at whole numbers): x -> A(x + 0.5) - 0.5.
cv::Matx23d centred(const cv::Matx23d& a)
{
    // Halving shows the shift: with a(0, 0) = 0.5 and no offset, m(0, 2) becomes -0.25, so pixels
    // 0 and 1 land at -0.25 and 0.25, evenly about output pixel 0.
    cv::Matx23d m = a;
    m(0, 2) += 0.5 * (a(0, 0) + a(0, 1)) - 0.5;
    m(1, 2) += 0.5 * (a(1, 0) + a(1, 1)) - 0.5;
    return m;
}

}  // namespace

PoseNetworkCrop::PoseNetworkCrop(const VPoint2D& c, double s, double a) : centre(c.x, c.y), side(s), angle(a)
{
}

PoseNetworkCrop PoseNetworkCrop::s_whole(unsigned width, unsigned height)
{
    // A 640 x 480 picture gives centre (320, 240) and side 640, which leaves bands 80 picture
    // pixels high above and below it. A picture of no pixels gives side 0, an invalid crop.
    return PoseNetworkCrop(VPoint2D(width / 2.0, height / 2.0), std::max(width, height), 0.0);
}

bool PoseNetworkCrop::inq_is_valid() const
{
    return std::isfinite(side) && side > 0 && std::isfinite(centre.x) && std::isfinite(centre.y) &&
           std::isfinite(angle);
}

cv::Matx23d PoseNetworkCrop::to_network(int size) const
{
    // u = k R(angle) (p - c) + size / 2, R turning the picture so that the
    // square's upward direction points up (y grows downwards on screen).
    const double k = size / side, ca = std::cos(angle), sa = std::sin(angle);
    const cv::Matx22d r(k * ca, -k * sa, k * sa, k * ca);
    cv::Matx23d m;
    for (int i = 0; i < 2; ++i) {
        m(i, 0) = r(i, 0);
        m(i, 1) = r(i, 1);
        // The offset sends the centre to the middle of the input: at k = 0.5, angle 0, size 256
        // and centre.x = 300 it is 128 - 150 = -22, and 300 maps to 128.
        m(i, 2) = size / 2.0 - (r(i, 0) * centre.x + r(i, 1) * centre.y);
    }
    return m;
}

VPoint2D PoseNetworkCrop::to_network_point(const VPoint2D& p, int size) const
{
    const cv::Matx23d m = to_network(size);
    return VPoint2D(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2));
}

VPoint2D PoseNetworkCrop::to_picture(const VPoint2D& u, int size) const
{
    cv::Matx23d inv;
    cv::invertAffineTransform(to_network(size), inv);
    return VPoint2D(inv(0, 0) * u.x + inv(0, 1) * u.y + inv(0, 2), inv(1, 0) * u.x + inv(1, 1) * u.y + inv(1, 2));
}

cv::Mat PoseNetworkCrop::cut(const VImage& picture, int size) const
{
    if (!inq_is_valid() || size <= 0) {
        VWarn("PoseNetworkCrop::cut -- the square has no valid centre, side or angle\n");
        return cv::Mat();
    }
    const unsigned layers = picture.inq_no_layers();
    if (picture.inq_no_rows() == 0 || picture.inq_no_cols() == 0 || (layers != 1 && layers != 3 && layers != 4)) {
        VWarn("PoseNetworkCrop::cut -- the picture is empty or not gray, RGB or RGBA\n");
        return cv::Mat();
    }
    cv::Mat rgb;
    if (layers == 4) {
        std::vector<cv::Mat> planes = picture.to_cv_mat_uchar_vec();
        // Drops the fourth layer, so alpha has no influence on the colours.
        planes.resize(3);
        cv::merge(planes, rgb);
    } else {
        rgb = picture.to_cv_mat_uchar(false);
        if (layers == 1)
            cv::cvtColor(rgb, rgb, cv::COLOR_GRAY2RGB);
    }
    cv::Mat out;
    const double k = size / side;
    // Shrinking far: smooth first so the bilinear samples do not alias.
    if (k < 0.5) {
        // In picture pixels, as the blur runs before the warp: a side of 1024 cut to 256 has k =
        // 0.25 and sigma 2. The zero kernel size lets OpenCV derive it from sigma.
        const double sigma = 0.5 / k;
        cv::GaussianBlur(rgb, rgb, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    }
    cv::warpAffine(rgb, out, centred(to_network(size)), cv::Size(size, size), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return out;
}

cv::Mat PoseNetworkCrop::put_back(const cv::Mat& map, unsigned width, unsigned height) const
{
    cv::Mat out;
    if (!inq_is_valid() || map.empty() || map.rows != map.cols || width == 0 || height == 0)
        return out;
    // The map already leads from the output (picture) to the source (network map), hence
    // WARP_INVERSE_MAP; without it OpenCV would invert it once more. The scale comes from
    // map.rows, so a map coarser than the network's input also fits the square.
    cv::warpAffine(map, out, centred(to_network(map.rows)), cv::Size(int(width), int(height)),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return out;
}

}  // namespace BodySculpting

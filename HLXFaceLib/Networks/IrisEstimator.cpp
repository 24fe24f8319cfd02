#include "HLXFaceLib/Networks/IrisEstimator.h"

#include "HLXFaceLib/Networks/FaceNetworkFiles.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"

#include <cmath>

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;

namespace HLXFaceLib {

namespace {

const char* const contour_output = "StatefulPartitionedCall/model/conv_eyes_contours_and_brows/BiasAdd";
const char* const iris_output = "StatefulPartitionedCall/model/conv_iris/BiasAdd";

bool finite_point(const VPoint2D& p)
{
    return p.inq_is_set() && std::isfinite(p.x) && std::isfinite(p.y);
}

// The x, y of each x, y, z triple of a network output mapped to the picture;
// empty when the output is short or holds a value that is not finite.
std::vector<VPoint2D> points_of(const cv::Mat& output, int count, const SquareNetworkCrop& crop)
{
    if (output.total() < size_t(3 * count) || output.type() != CV_32F)
        return {};
    const cv::Mat flat = output.isContinuous() ? output : output.clone();
    const float* v = flat.ptr<float>();
    std::vector<VPoint2D> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(v[3 * i]) || !std::isfinite(v[3 * i + 1]))
            return {};
        points.push_back(crop.to_picture(v[3 * i], v[3 * i + 1], IrisEstimator::input_size));
    }
    return points;
}

}  // namespace

IrisEstimator::IrisEstimator(const VString& folder)
    : SingleGraphEstimator(folder, FaceNetworkFiles::iris_graph, {contour_output, iris_output})
{
    // Layers of some ten microseconds: a team's waking costs more.
    graph.set_alone(true);
}

bool IrisEstimator::inq_installed(const VString& folder)
{
    return FaceNetworkGraph::s_inq_installed(folder, FaceNetworkFiles::iris_graph);
}

SquareNetworkCrop IrisEstimator::s_eye_crop(const VPoint2D& outer, const VPoint2D& inner, FaceMesh::Side side)
{
    if (!finite_point(outer) || !finite_point(inner))
        return SquareNetworkCrop();
    const double dx = inner.x - outer.x, dy = inner.y - outer.y;
    const double distance = std::hypot(dx, dy);
    if (!(distance >= 1.0) || !std::isfinite(distance))
        return SquareNetworkCrop();
    const VPoint2D centre(0.5 * (outer.x + inner.x), 0.5 * (outer.y + inner.y));
    // The eye's length enlarged: the same square whatever the face's turn.
    const double square_side = crop_scale * distance;
    // The subject's right eye is seen as it is, outer corner on the left; the
    // left eye is mirrored into that view.
    SquareNetworkCrop crop = side == FaceMesh::right_side
                                 ? SquareNetworkCrop(centre, square_side, std::atan2(dy, dx), false)
                                 : SquareNetworkCrop(centre, square_side, std::atan2(-dy, -dx), true);
    crop.set_edges_repeated(true);
    return crop;
}

IrisEstimator::Eye IrisEstimator::estimate(const VImage& picture, const VPoint2D& outer, const VPoint2D& inner,
                                           FaceMesh::Side side)
{
    std::lock_guard<std::mutex> lock(mutex);
    Eye eye;
    if (!load_once() || !s_usable_picture(picture, "IrisEstimator::estimate"))
        return eye;
    const SquareNetworkCrop crop = s_eye_crop(outer, inner, side);
    if (!crop.inq_is_valid()) {
        VWarn("IrisEstimator::estimate -- the eye corners are unset, not finite or less than a pixel apart\n");
        return eye;
    }
    const cv::Mat rgb = crop.cut(picture, input_size);
    std::vector<cv::Mat> outputs;
    if (rgb.empty() || !graph.run(s_input_blob(rgb, 1.0 / 255.0, 0.0), &outputs) || outputs.size() != 2)
        return eye;
    eye.contour = points_of(outputs[0], no_contour_points, crop);
    eye.iris = points_of(outputs[1], no_iris_points, crop);
    if (eye.contour.empty() || eye.iris.empty())
        return Eye();
    eye.centre = eye.iris[0];
    for (int i = 1; i < no_iris_points; ++i)
        eye.radius += std::hypot(eye.iris[i].x - eye.centre.x, eye.iris[i].y - eye.centre.y);
    eye.radius /= no_iris_points - 1;
    eye.crop = crop;
    return eye;
}

IrisEstimator::Eye IrisEstimator::estimate(const VImage& picture, const FaceMesh& mesh, FaceMesh::Side side)
{
    if (!mesh.inq_is_valid()) {
        VWarn("IrisEstimator::estimate -- the face mesh is not valid\n");
        return Eye();
    }
    const bool right = side == FaceMesh::right_side;
    return estimate(picture, mesh.inq_point(right ? right_outer_corner : left_outer_corner),
                    mesh.inq_point(right ? right_inner_corner : left_inner_corner), side);
}

}  // namespace HLXFaceLib

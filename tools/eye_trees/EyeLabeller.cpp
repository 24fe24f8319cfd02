/*
 * Turns the face networks' output for one face into two eye labels and carries such labels through
 * affine maps. The mesh runs on the given box, the iris network then runs on each side of that
 * mesh, and each eye gets an outline that starts at its outer corner and marks the inner one by
 * index. The lid lines are cut from the outline by that index, so the order of its points must
 * survive any change.
 */
#include "tools/eye_trees/EyeLabeller.h"

#include "HLXFaceLib/Networks/FaceBox.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXVisionLib/Image/VImage.h"

#include <algorithm>
#include <cmath>

namespace EyeTrees {

using HLXFaceLib::FaceMesh;

// Both corners belong to the line. With 16 outline points and other_corner 8 it holds points 0 to
// 8; an empty outline gives an empty line.
std::vector<cv::Point2d> EyeLabel::upper_lid() const
{
    const std::size_t end = std::min(other_corner + 1, outline.size());
    return std::vector<cv::Point2d>(outline.begin(), outline.begin() + static_cast<std::ptrdiff_t>(end));
}

// Runs from the second corner back to the first. With 16 points and other_corner 8 it holds points
// 8 to 15 and then point 0, which closes the outline.
std::vector<cv::Point2d> EyeLabel::lower_lid() const
{
    if (outline.empty())
        return {};
    std::vector<cv::Point2d> lid(outline.begin() + static_cast<std::ptrdiff_t>(std::min(other_corner, outline.size())),
                                 outline.end());
    lid.push_back(outline.front());
    return lid;
}

double FaceLabels::inq_eye_distance() const
{
    const cv::Point2d d = eyes[1].centre - eyes[0].centre;
    return std::sqrt(d.dot(d));
}

namespace {

cv::Point2d map_point(const cv::Mat& m, const cv::Point2d& p)
{
    return cv::Point2d(m.at<double>(0, 0) * p.x + m.at<double>(0, 1) * p.y + m.at<double>(0, 2),
                       m.at<double>(1, 0) * p.x + m.at<double>(1, 1) * p.y + m.at<double>(1, 2));
}

}  // namespace

FaceLabels FaceLabels::inq_mapped(const cv::Mat& m) const
{
    CV_Assert(m.rows == 2 && m.cols == 3 && m.type() == CV_64F);
    // The square root of the determinant's size is the mean scale: stretches of 2 and 8 give 4. A
    // mirroring map has a negative determinant, hence the absolute value.
    const double scale = std::sqrt(std::abs(m.at<double>(0, 0) * m.at<double>(1, 1) - m.at<double>(0, 1) * m.at<double>(1, 0)));
    FaceLabels out;
    for (int k = 0; k < 2; ++k) {
        const EyeLabel& a = eyes[static_cast<std::size_t>(k)];
        EyeLabel& b = out.eyes[static_cast<std::size_t>(k)];
        // The copy also carries other_corner, which stays right because the outline points are
        // mapped in place, and pupil_ratio, a ratio that no scale changes.
        b = a;
        b.centre = map_point(m, a.centre);
        b.left_corner = map_point(m, a.left_corner);
        b.right_corner = map_point(m, a.right_corner);
        if (b.right_corner.x < b.left_corner.x)
            std::swap(b.left_corner, b.right_corner);
        for (cv::Point2d& p : b.outline)
            p = map_point(m, p);
        b.iris_centre = map_point(m, a.iris_centre);
        b.iris_radius = a.iris_radius * scale;
    }
    if (out.eyes[1].centre.x < out.eyes[0].centre.x)
        std::swap(out.eyes[0], out.eyes[1]);
    return out;
}

EyeLabeller::EyeLabeller(const HLXVisionLib::VString& data_folder) : mesh_(data_folder), iris_(data_folder)
{
    // Both networks read their graphs at once, each on a thread of its own.
    mesh_.preload();
    iris_.preload();
}

bool EyeLabeller::s_inq_installed(const HLXVisionLib::VString& data_folder)
{
    return HLXFaceLib::FaceMeshEstimator::s_inq_installed(data_folder) &&
           HLXFaceLib::IrisEstimator::inq_installed(data_folder);
}

// The caller may use *labels only after true: a failure on the second side leaves the first side's
// eye already written.
bool EyeLabeller::label(const cv::Mat& bgr, const cv::Rect2d& box, FaceLabels* labels)
{
    if (bgr.empty() || bgr.type() != CV_8UC3 || !labels)
        return false;
    const HLXVisionLib::VImage picture(bgr, true);
    HLXFaceLib::FaceBox face;
    face.centre_x = box.x + box.width / 2;
    face.centre_y = box.y + box.height / 2;
    face.width = box.width;
    face.height = box.height;
    face.score = 1;
    FaceMesh mesh;
    // A mesh whose face flag is below one half found no face.
    if (!mesh_.estimate(picture, face, mesh) || !mesh.inq_is_valid() || mesh.face_score < 0.5)
        return false;
    for (const FaceMesh::Side side : {FaceMesh::right_side, FaceMesh::left_side}) {
        const HLXFaceLib::IrisEstimator::Eye iris = iris_.estimate(picture, mesh, side);
        // Written as a negation so that a radius that is not a number is refused too.
        if (iris.inq_is_empty() || !(iris.radius > 0))
            return false;
        const int outer = side == FaceMesh::right_side ? HLXFaceLib::IrisEstimator::right_outer_corner
                                                       : HLXFaceLib::IrisEstimator::left_outer_corner;
        const int inner = side == FaceMesh::right_side ? HLXFaceLib::IrisEstimator::right_inner_corner
                                                       : HLXFaceLib::IrisEstimator::left_inner_corner;
        EyeLabel e;
        const std::vector<int>& contour = FaceMesh::s_eye_contour(side);
        cv::Point2d sum(0, 0);
        for (std::size_t i = 0; i < contour.size(); ++i) {
            const cv::Point3f& p = mesh.points[static_cast<std::size_t>(contour[i])];
            e.outline.emplace_back(p.x, p.y);
            sum += e.outline.back();
            if (contour[i] == inner)
                e.other_corner = i;
        }
        // Index 0 is the outer corner's place, so other_corner still at 0 means the inner corner
        // was not met in the contour.
        if (contour.empty() || contour.front() != outer || e.other_corner == 0)
            return false;
        e.centre = sum / static_cast<double>(contour.size());
        const cv::Point2d a = e.outline.front(), b = e.outline[e.other_corner];
        e.left_corner = a.x <= b.x ? a : b;
        e.right_corner = a.x <= b.x ? b : a;
        e.iris_centre = cv::Point2d(iris.centre.x, iris.centre.y);
        e.iris_radius = iris.radius;
        labels->eyes[side == FaceMesh::right_side ? 0 : 1] = e;
    }
    if (labels->eyes[1].centre.x < labels->eyes[0].centre.x)
        std::swap(labels->eyes[0], labels->eyes[1]);
    // Eyes that fall together are refused, because the samplers divide by this distance.
    return labels->inq_eye_distance() > 1;
}

}  // namespace EyeTrees

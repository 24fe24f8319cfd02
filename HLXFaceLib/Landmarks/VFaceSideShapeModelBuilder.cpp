#include "HLXFaceLib/Landmarks/VFaceSideShapeModelBuilder.h"

#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VFaceMeshPoints.h"
#include "HLXFaceLib/Networks/FaceBoxDetector.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <cmath>

namespace HLXFaceLib {

using HLXVisionLib::VFaceFeatures;
using HLXVisionLib::VFaceMeshPoints;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VTransform2DSim;

namespace {

// Procrustes rounds: the mean settles within rounding after a few.
constexpr int alignment_rounds = 10;

// The points moved to centroid 0 and scaled to unit norm.
VPoint2DVec normalised(const VPoint2DVec& p)
{
    const VPoint2D c = p.inq_mean();
    double norm = 0.0;
    VPoint2DVec out(p.inq_no_points());
    for (unsigned i = 0; i < p.inq_no_points(); ++i) {
        out.set(i, VPoint2D(p[i].x - c.x, p[i].y - c.y));
        norm += out[i].x * out[i].x + out[i].y * out[i].y;
    }
    norm = std::sqrt(norm);
    if (norm > 0.0)
        for (unsigned i = 0; i < out.inq_no_points(); ++i)
            out.set(i, VPoint2D(out[i].x / norm, out[i].y / norm));
    return out;
}

}  // namespace

struct VFaceSideShapeModelBuilder::Networks {
    explicit Networks(const HLXVisionLib::VString& folder) : boxes(folder), meshes(folder)
    {
        boxes.set_any_roll(false);
    }
    FaceBoxDetector boxes;
    FaceMeshEstimator meshes;
    bool installed = false;
};

VFaceSideShapeModelBuilder::VFaceSideShapeModelBuilder() = default;

VFaceSideShapeModelBuilder::VFaceSideShapeModelBuilder(const HLXVisionLib::VString& data_folder)
    : networks(std::make_unique<Networks>(data_folder))
{
    networks->installed =
        FaceBoxDetector::s_inq_installed(data_folder) && FaceMeshEstimator::s_inq_installed(data_folder);
}

VFaceSideShapeModelBuilder::~VFaceSideShapeModelBuilder() = default;

VPoint2DVec VFaceSideShapeModelBuilder::s_points_of_mesh(const FaceMesh& mesh)
{
    if (!mesh.inq_is_valid())
        return VPoint2DVec();
    VPoint2DVec p = VFaceFeatures::stasm_internal_to_external_features(VFaceMeshPoints::inq_internal_points(mesh));
    if (p.inq_no_points() != 49)
        return VPoint2DVec();
    p.push_back(mesh.inq_point(cheek_vertex_image_left));
    p.push_back(mesh.inq_point(cheek_vertex_image_right));
    return p;
}

bool VFaceSideShapeModelBuilder::add_shape(const VPoint2DVec& points)
{
    bool ok = points.inq_no_points() == unsigned(no_points);
    for (unsigned i = 0; ok && i < points.inq_no_points(); ++i)
        ok = points[i].inq_is_set() && std::isfinite(points[i].x) && std::isfinite(points[i].y);
    if (!ok) {
        VWarn("VFaceSideShapeModelBuilder::add_shape -- a shape needs %d set, finite points; left out\n", no_points);
        return false;
    }
    shapes.push_back(points);
    return true;
}

int VFaceSideShapeModelBuilder::add_picture(const cv::Mat& bgr, const std::vector<VPoint2DVec>& targets)
{
    if (!networks || !networks->installed || bgr.empty() || bgr.type() != CV_8UC3)
        return 0;
    const VImage picture(bgr, true);
    std::vector<VPoint2DVec> found;
    for (const FaceBox& box : networks->boxes.detect(picture)) {
        FaceMesh mesh;
        if (networks->meshes.estimate(picture, box, mesh)) {
            const VPoint2DVec p = s_points_of_mesh(mesh);
            if (p.inq_no_points() == unsigned(no_points))
                found.push_back(p);
        }
    }
    int added = 0;
    for (const VPoint2DVec& target : targets) {
        if (target.inq_no_points() != 49)
            continue;
        const double eyes = target[0].inq_dist(target[6]);
        const VPoint2DVec* best = nullptr;
        double best_d = 0.1 * eyes;
        for (const VPoint2DVec& p : found) {
            double d = 0.0;
            for (unsigned i = 0; i < 49; ++i)
                d += p[i].inq_dist(target[i]) / 49.0;
            if (d <= best_d) {
                best_d = d;
                best = &p;
            }
        }
        if (best && add_shape(*best))
            ++added;
    }
    return added;
}

std::vector<VPoint2DVec> VFaceSideShapeModelBuilder::inq_aligned_shapes() const
{
    if (shapes.size() < 2)
        return {};
    VPoint2DVec mean = normalised(shapes[0]);
    std::vector<VPoint2DVec> aligned(shapes.size());
    for (int round = 0; round < alignment_rounds; ++round) {
        VPoint2DVec sum(no_points);
        for (size_t k = 0; k < shapes.size(); ++k) {
            aligned[k] = VTransform2DSim(shapes[k], mean).apply(shapes[k]);
            for (unsigned i = 0; i < unsigned(no_points); ++i)
                sum.set(i, VPoint2D(sum[i].x + aligned[k][i].x, sum[i].y + aligned[k][i].y));
        }
        // The new mean, put back on the first shape's orientation so that
        // the rounds cannot turn the frame.
        const VPoint2DVec next = normalised(sum);
        mean = normalised(VTransform2DSim(next, mean).apply(next));
    }
    return aligned;
}

std::shared_ptr<VFaceShapeModelLinear> VFaceSideShapeModelBuilder::build() const
{
    const std::vector<VPoint2DVec> aligned = inq_aligned_shapes();
    if (aligned.empty()) {
        VWarn("VFaceSideShapeModelBuilder::build -- %d shapes, at least 2 needed\n", inq_no_shapes());
        return nullptr;
    }
    auto model = std::make_shared<VFaceShapeModelLinear>();
    for (const VPoint2DVec& p : aligned)
        model->add_sample(p);
    model->finalise_cov();
    model->set_external_points_flag(1);
    return model;
}

}  // namespace HLXFaceLib

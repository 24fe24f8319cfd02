#include "HLXFaceLib/FaceFinder/VFFInitFaceMesh.h"

#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VFaceMeshPoints.h"
#include "HLXFaceLib/Networks/FaceBox.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"

#include <cmath>

namespace HLXFaceLib {

using HLXVisionLib::VPoint2DVec;

VFFInitFaceMesh::VFFInitFaceMesh(const HLXVisionLib::VString& data_folder)
    : estimator(std::make_shared<FaceMeshEstimator>(data_folder))
{
}

VFFInitFaceMesh::~VFFInitFaceMesh() = default;

void VFFInitFaceMesh::init()
{
    ready = estimator->load();
}

VPoint2DVec VFFInitFaceMesh::s_external_points(const FaceMesh& mesh)
{
    if (!mesh.inq_is_valid())
        return VPoint2DVec();
    return HLXVisionLib::VFaceFeatures::stasm_internal_to_external_features(
        HLXVisionLib::VFaceMeshPoints::inq_internal_points(mesh));
}

VFeaturesResultBase VFFInitFaceMesh::init_points(const HLXVisionLib::VImage& image,
                                                 const HLXVisionLib::VRect& rect) const
{
    VFeaturesResultBase result;
    if (!ready || !std::isfinite(rect.angle))
        return result;
    FaceBox box;
    box.centre_x = rect.center.x;
    box.centre_y = rect.center.y;
    box.width = rect.width;
    box.height = rect.height;
    box.roll = std::remainder(rect.angle, 2.0 * M_PI);
    auto mesh = std::make_shared<FaceMesh>();
    if (estimator->estimate(image, box, *mesh) && mesh->face_score >= s_min_face_score) {
        result.features = s_external_points(*mesh);
        if (result.features.inq_no_points() > 0)
            result.face_mesh = std::move(mesh);
    }
    return result;
}

}  // namespace HLXFaceLib

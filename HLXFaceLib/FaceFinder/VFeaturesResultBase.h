// VFeaturesResultBase: the landmark result of one face: its points in the
// external 49-point scheme (a point at (0, 0) counts as missing), the raw
// class scores of named face attributes, the occlusion values and the
// per-point uncertainties an initialiser delivers, a flag and a value
// carried with the result, and the face mesh the points were read off when
// the initialiser made one. A plain record; copies are deep (the mesh is
// shared, and never changed once made).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace HLXFaceLib {

class FaceMesh;

class VFeaturesResultBase
{
public:
    // No points, no attributes, empty arrays, flag false, value -1.
    VFeaturesResultBase();
    VFeaturesResultBase(const VFeaturesResultBase&) = default;
    VFeaturesResultBase(VFeaturesResultBase&&) = default;
    VFeaturesResultBase& operator=(const VFeaturesResultBase&) = default;
    VFeaturesResultBase& operator=(VFeaturesResultBase&&) = default;
    virtual ~VFeaturesResultBase();

    // 2P x N: column n holds result n's first P points (P those of the
    // first result) as x0, y0, x1, y1, ... A result with fewer than P points
    // (or a null one) warns and gives an empty array.
    // The first 49 features (the external scheme) in the full 77-point
    // internal scheme; an empty set when there are fewer than 49.
    virtual HLXVisionLib::VPoint2DVec inq_features_all() const;

    static HLXVisionLib::VArray extract_ky_features(const std::vector<std::shared_ptr<VFeaturesResultBase>>& results);

    HLXVisionLib::VPoint2DVec features;
    // Attribute name (for example "pred_mouth_open") to its class scores.
    std::map<std::string, HLXVisionLib::VArray> attributes;
    HLXVisionLib::VArray occlusions;
    bool flag = false;
    double value = -1.0;
    HLXVisionLib::VArray variances;
    // The face mesh of the initial points (picture pixels, top-down), null
    // when the initialiser is not the face mesh's.
    std::shared_ptr<const FaceMesh> face_mesh;
};

}  // namespace HLXFaceLib

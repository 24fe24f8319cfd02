// VFFInitFaceMesh: initial landmarks from the face mesh network: the mesh
// of the face in the detection rectangle (the rectangle taken as the face
// box, its angle as the roll), read off as the 77 internal points and
// reduced to the 49 external ones. It predicts no attributes (the mesh
// places the inner lips itself, so the mouth needs no open-or-shut guess);
// the result carries the mesh itself beside its points.
//
// A crop the mesh refuses (degenerate rectangle, empty picture, networks
// not installed) or whose face score is below s_min_face_score (no face
// there) gives a result without points. init loads the networks
// (inq_ready tells whether they are); several sessions may share one
// provider, the estimator takes one caller at a time.
#pragma once

#include "HLXFaceLib/FaceFinder/VFFInitBase.h"
#include "HLXVisionLib/Base/VString.h"

#include <memory>

namespace HLXFaceLib {

class FaceMesh;
class FaceMeshEstimator;

class VFFInitFaceMesh : public VFFInitBase
{
public:
    // The face mesh's presence probability below which its crop holds no
    // face (the mesh network's usual cut).
    static constexpr double s_min_face_score = 0.5;

    explicit VFFInitFaceMesh(const HLXVisionLib::VString& data_folder);
    ~VFFInitFaceMesh() override;

    VFeaturesResultBase init_points(const HLXVisionLib::VImage& image,
                                    const HLXVisionLib::VRect& rect) const override;
    using VFFInitBase::init_points;
    // Loads the mesh networks (a warning when they are not installed).
    void init() override;
    bool inq_ready() const { return ready; }

    // The 49 external points of a mesh; an empty set for a mesh that is
    // not valid.
    static HLXVisionLib::VPoint2DVec s_external_points(const FaceMesh& mesh);

private:
    std::shared_ptr<FaceMeshEstimator> estimator;
    bool ready = false;
};

}  // namespace HLXFaceLib

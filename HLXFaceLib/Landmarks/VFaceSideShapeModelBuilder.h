// VFaceSideShapeModelBuilder: builds the face finder's side shape model, the
// linear shape model that completes a face's 49 external landmarks to 51
// points. Points 49 and 50 are the two cheeks: the face mesh's vertices 205
// (the subject's right cheek, on the picture's left in a frontal face) and
// 425 (the left cheek), the centres of the cheeks below the cheekbones.
//
// Shapes are taken from face meshes (the 49 external points through
// VFaceMeshPoints, then the two cheek vertices), aligned to their common
// mean by generalised Procrustes analysis (a least-squares similarity per
// shape; the mean kept at centroid 0 and unit norm), and the aligned shapes
// give the model's mean, covariance and modes. The model is tagged linear
// and carries the external-points flag.
//
// add_picture needs the face networks of the data folder; the rest works on
// given shapes. Not shared between threads.
#pragma once

#include "HLXFaceLib/Landmarks/VFaceShapeModelLinear.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

namespace HLXFaceLib {

class FaceBoxDetector;
class FaceMesh;
class FaceMeshEstimator;

class VFaceSideShapeModelBuilder
{
public:
    static constexpr int no_points = 51;
    // Mesh vertices of points 49 and 50.
    static constexpr int cheek_vertex_image_left = 205;
    static constexpr int cheek_vertex_image_right = 425;

    VFaceSideShapeModelBuilder();
    // With the face networks of the data folder, for add_picture.
    explicit VFaceSideShapeModelBuilder(const HLXVisionLib::VString& data_folder);
    ~VFaceSideShapeModelBuilder();
    VFaceSideShapeModelBuilder(const VFaceSideShapeModelBuilder&) = delete;
    VFaceSideShapeModelBuilder& operator=(const VFaceSideShapeModelBuilder&) = delete;

    // The 51 points of a mesh in picture pixels; empty when the mesh is not
    // valid.
    static HLXVisionLib::VPoint2DVec s_points_of_mesh(const FaceMesh& mesh);

    // A shape of 51 set, finite points; another one warns and is left out.
    bool add_shape(const HLXVisionLib::VPoint2DVec& points);
    // The meshes of the faces of a BGR picture whose 49 external points lie
    // nearest each target (mean distance within a tenth of the target's
    // outer eye corner distance); targets without such a mesh add nothing.
    // The number of shapes added; 0 without the networks.
    int add_picture(const cv::Mat& bgr, const std::vector<HLXVisionLib::VPoint2DVec>& targets);
    int inq_no_shapes() const { return static_cast<int>(shapes.size()); }
    const std::vector<HLXVisionLib::VPoint2DVec>& inq_shapes() const { return shapes; }

    // The shapes aligned to their mean (centroid 0, unit norm), in order;
    // empty below two shapes.
    std::vector<HLXVisionLib::VPoint2DVec> inq_aligned_shapes() const;
    // The model of the aligned shapes; null, with a warning, below two
    // shapes.
    std::shared_ptr<VFaceShapeModelLinear> build() const;

private:
    struct Networks;
    std::unique_ptr<Networks> networks;
    std::vector<HLXVisionLib::VPoint2DVec> shapes;
};

}  // namespace HLXFaceLib

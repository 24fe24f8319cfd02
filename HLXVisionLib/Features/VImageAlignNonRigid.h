// VImageAlignNonRigid: image alignment by a moving-least-squares transform
// (Euclidean moving least squares by default; similarity or affine), fitted
// to point correspondences directly or robustly, and images warped through
// a regular mesh grid over the target rectangle, optionally with the stored
// source points added to the mesh. There is no transform until the first
// fit; applying before then warns and gives the input.
#pragma once

#include "HLXVisionLib/Features/VImageAlignBase.h"
#include "HLXVisionLib/Transforms/VTransformType.h"

#include <vector>

namespace HLXVisionLib {

class VImageAlignNonRigid : public VImageAlignBase
{
public:
    VImageAlignNonRigid();
    // The defaults, then the type, then compute(source, destination).
    VImageAlignNonRigid(std::vector<VPoint2D> source, std::vector<VPoint2D> destination, VTransformType type);
    ~VImageAlignNonRigid() override;

    unsigned int inq_opt_no_params() override { return 7; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VString inq_sub_component_name() const override;
    // "image_align_nonrigid_config".
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // A missing "transform_type" reads as Euclidean; the transform is left
    // alone. Mesh grid sizes of 0 or above 10000 are refused (warning,
    // value kept).
    bool read_config_from_xml(const VXmlNode& node) override;

    // Unequal lists warn and change nothing; pairs with an unset point on
    // either side are left out, the others fitted and stored.
    bool compute(std::vector<VPoint2D> source, std::vector<VPoint2D> destination) override;
    double compute_robust(std::vector<VPoint2D> source, std::vector<VPoint2D> destination,
                          VTransform2DBase* pre_transform) override;
    std::vector<VPoint2D> inq_source_points() const override { return source_points; }
    std::vector<VPoint2D> inq_destination_points() const override { return destination_points; }

    using VImageAlignBase::apply;
    // Through the mesh grid into the image's own rectangle; the clip type
    // is not used.
    VArray apply(const VArray& image, VImageClipType clip) const override;
    // Through the mesh grid into the given rectangle.
    VArray apply(const VArray& image, VRect rect) const override;

    VTransformType inq_transform_type() const { return transform_type; }
    unsigned int inq_no_ransac_iterations() const { return no_ransac_iterations; }
    double inq_ransac_inlier_distance() const { return ransac_inlier_distance; }
    unsigned int inq_no_ransac_points() const { return no_ransac_points; }
    unsigned int inq_mesh_grid_x() const { return mesh_grid_x; }
    unsigned int inq_mesh_grid_y() const { return mesh_grid_y; }
    bool inq_mesh_include_source_points() const { return mesh_include_source_points; }
    void set_transform_type(VTransformType type) { transform_type = type; }
    void set_mesh_grid(unsigned int nx, unsigned int ny);
    void set_mesh_include_source_points(bool on) { mesh_include_source_points = on; }
    void set_no_ransac_points(unsigned int n) { no_ransac_points = n; }

private:
    unsigned int no_ransac_iterations = 300;
    double ransac_inlier_distance = 1.0;
    VTransformType transform_type = V_TRANSFORM_MLS_EUCLIDEAN;
    unsigned int no_ransac_points = 8;
    std::vector<VPoint2D> source_points;
    std::vector<VPoint2D> destination_points;
    unsigned int mesh_grid_x = 20;
    unsigned int mesh_grid_y = 20;
    bool mesh_include_source_points = false;
};

}  // namespace HLXVisionLib

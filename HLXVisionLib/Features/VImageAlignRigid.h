// VImageAlignRigid: image alignment by one global transform of a configured
// type (Euclidean by default; similarity, affine or projective), fitted to
// point correspondences directly or robustly by random-sample consensus.
// It holds a Euclidean identity from construction, whatever the configured
// type, until a fit, a configuration or a parameter update replaces it.
#pragma once

#include "HLXVisionLib/Features/VImageAlignBase.h"
#include "HLXVisionLib/Transforms/VTransformType.h"

#include <vector>

namespace HLXVisionLib {

class VImageAlignRigid : public VImageAlignBase
{
public:
    VImageAlignRigid();
    ~VImageAlignRigid() override;

    unsigned int inq_opt_no_params() override { return 3; }
    bool update_from_opt_parameters() override;
    bool register_opt_parameters() override;
    VString inq_sub_component_name() const override;
    // "image_align_rigid_config".
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // A missing "transform_type" reads as Euclidean; the transform becomes a
    // new identity of the read type.
    bool read_config_from_xml(const VXmlNode& node) override;

    // A new transform of the configured type computed from the pairs
    // replaces the old one; every pair is stored.
    bool compute(std::vector<VPoint2D> source, std::vector<VPoint2D> destination) override;
    // Unequal point lists warn and give 0 with nothing changed.
    double compute_robust(std::vector<VPoint2D> source, std::vector<VPoint2D> destination,
                          VTransform2DBase* pre_transform) override;
    std::vector<VPoint2D> inq_source_points() const override { return source_points; }
    std::vector<VPoint2D> inq_destination_points() const override { return destination_points; }

    unsigned int inq_no_ransac_iterations() const { return no_ransac_iterations; }
    double inq_ransac_inlier_distance() const { return ransac_inlier_distance; }
    VTransformType inq_transform_type() const { return transform_type; }
    void set_no_ransac_iterations(unsigned int n) { no_ransac_iterations = n; }
    void set_ransac_inlier_distance(double d) { ransac_inlier_distance = d; }
    // The transform becomes a new identity of the type.
    void set_transform_type(VTransformType type);

private:
    unsigned int no_ransac_iterations = 300;
    double ransac_inlier_distance = 1.0;
    VTransformType transform_type = V_TRANSFORM_EUCLIDEAN;
    std::vector<VPoint2D> source_points;
    std::vector<VPoint2D> destination_points;
};

}  // namespace HLXVisionLib

// VKProcrustes: Procrustes alignment to one of several templates. Training
// aligns all shapes to one global template (VProcrustes), clusters them by
// k-means into no_desired_clusters groups, refines each group's normalised
// template by alternating closest-template alignment and averaging (at
// most no_iterations rounds, stopping when no shape changes group), and
// drops groups of fewer than min_examples_per_cluster shapes, highest
// index first, refining again after each drop. A template's index is its
// cluster index.
//
// Shape forms as for VProcrustes: point form, 2 x N arrays and 2N x K data
// matrices. Degenerate inputs: no_desired_clusters of 0 or not below the
// number of shapes, shapes of different sizes and odd data matrices refuse
// training with a warning; a group that loses every shape in a refinement
// round gets an empty template, which is never the closest and which
// pruning removes (when min_examples_per_cluster is above 0).
//
// Component: "VKProcrustes" settings ("no_iterations",
// "min_examples_per_cluster", "no_desired_clusters"); "VKProcrustesParams"
// with "no_templates" and the point vectors "template_0", "template_1", ...
// Reading the parameters stops at the first missing template with false.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include <vector>

namespace HLXVisionLib {

class VKProcrustes : public VPipelineComponentBase
{
public:
    VKProcrustes();
    explicit VKProcrustes(std::vector<VArray>& shapes);
    explicit VKProcrustes(std::vector<std::vector<VPoint2D>> shapes);
    explicit VKProcrustes(const VArray& data);
    ~VKProcrustes() override;

    VString inq_component_name() const override { return VString("VKProcrustes"); }
    VString inq_sub_component_name() const override { return VString("VKProcrustes"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    void train(const VArray& data);
    // Every point enters, set or not.
    void train(std::vector<std::vector<VPoint2D>> shapes);
    // Leaves the shapes aligned to the global template.
    void train(std::vector<VArray>& shapes);

    // Onto the closest template (the lowest index on ties); no templates
    // give an empty array and index 0.
    VArray align(const VArray& shape, unsigned int* cluster) const;
    // Every column of a 2N x K matrix onto its closest template, with the
    // 1 x K labels; another row count (or no template) warns and gives an
    // empty array, the labels untouched.
    VArray align(const VArray& data, VArray* labels) const;
    std::vector<VArray> align(const std::vector<VArray>& shapes, std::vector<unsigned int>* clusters) const;
    std::vector<std::vector<VPoint2D>> align(const std::vector<std::vector<VPoint2D>>& shapes,
                                             std::vector<unsigned int>* clusters) const;
    // All points, set or not; the result all set.
    std::vector<VPoint2D> align(const std::vector<VPoint2D>& shape, unsigned int* cluster) const;
    VArray normalise(const VArray& shape) const;

    // The closest template over the set points only (at least 3); 0 with a
    // warning on failure.
    unsigned int inq_cluster_index(const std::vector<VPoint2D>& shape) const;
    std::vector<VPoint2D> inq_template(unsigned int c) const;
    VArray inq_template_array(unsigned int c) const;
    unsigned int inq_no_templates() const { return static_cast<unsigned int>(templates.size()); }

    unsigned int no_iterations = 10;
    unsigned int no_desired_clusters = 3;
    unsigned int min_examples_per_cluster = 100;

private:
    // 2N of the templates, 0 without one.
    unsigned int landmark_rows() const;
    void refine(VArray* D, VArray* labels, VArray* previous);

    std::vector<VArray> templates;
};

}  // namespace HLXVisionLib

// VProcrustes: generalised Procrustes analysis of 2-D shapes (ordered
// landmark lists). Training builds a template, the mean training shape at
// centroid (0, 0) and unit root-sum-of-squares size, by aligning every
// shape onto the current template with a least-squares similarity and
// averaging, for no_iteration rounds (always the full count). align then
// maps a shape of the same landmark count into the template's frame.
//
// Shape forms: point form (vector of VPoint2D; only set points count),
// array form (2 x N, row 0 the x and row 1 the y coordinates, every column
// counts) and data matrix (2N x K, one shape per column, interleaved x1,
// y1, ..., xN, yN).
//
// Degenerate inputs: a landmark set in no training shape stays (0, 0)
// unset in the template; a shape (or sum) whose set points all coincide is
// centred but not scaled, with a warning; a data matrix of an odd row
// count, or shapes of different landmark counts, refuse training with a
// warning and leave the template as it was.
//
// Component: "VProcrustes" settings element with "no_iteration";
// "VProcrustesParams" element with the template as the point-vector
// property "template". No side file.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include <vector>

namespace HLXVisionLib {

class VProcrustes : public VPipelineComponentBase
{
public:
    VProcrustes();
    // Each trains at once (the array shapes come back aligned, as train
    // leaves them).
    explicit VProcrustes(const VArray& data);
    explicit VProcrustes(std::vector<VArray>& shapes);
    explicit VProcrustes(std::vector<std::vector<VPoint2D>> shapes);
    ~VProcrustes() override;

    VString inq_component_name() const override { return VString("VProcrustes"); }
    VString inq_sub_component_name() const override { return VString("VProcrustes"); }
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    // A missing key leaves its field; always true.
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    // From a data matrix (not changed).
    void train(const VArray& data);
    // From array-form shapes, each left as its last alignment.
    void train(std::vector<VArray>& shapes);
    // From point-form shapes (a copy).
    void train(std::vector<std::vector<VPoint2D>> shapes);

    std::vector<VPoint2D> normalise(const std::vector<VPoint2D>& shape) const;
    VArray normalise(const VArray& shape) const;

    // Onto the template by the similarity over the landmarks set in both;
    // unset points come back as (0, 0) unset. A shape of another landmark
    // count comes back unaligned.
    std::vector<VPoint2D> align(const std::vector<VPoint2D>& shape) const;
    // A 2 x N shape (always one shape, also for a one-landmark template)
    // or a 2N x K data matrix; other row counts warn and give an empty
    // array.
    VArray align(const VArray& data) const;
    std::vector<VArray> align(const std::vector<VArray>& shapes) const;
    std::vector<std::vector<VPoint2D>> align(const std::vector<std::vector<VPoint2D>>& shapes) const;

    std::vector<VPoint2D> inq_template() const { return shape_template; }
    // 2 x N with every point; empty without a template.
    VArray inq_template_array() const;

    unsigned int no_iteration = 10;

private:
    // The data matrix's columns as 2 x N shapes; false for an odd row count.
    static bool split_columns(const VArray& data, std::vector<VArray>* shapes);
    static VArray to_column(const VArray& shape);

    std::vector<VPoint2D> shape_template;
};

}  // namespace HLXVisionLib

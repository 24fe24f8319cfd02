// VDimRedBase: the pipeline component that maps D-dimensional columns to a
// smaller number of values and back. Data matrices hold one sample per
// column (D rows, N columns). Kinds: VDimRedPCA, VDimRedKMeans and
// VDimRedLDA, created by type name through new_instance.
//
// Binary form (save, load, write, read): input then output dimensions as
// 32-bit little-endian integers; the kinds append their own fields.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VFile;

class VDimRedBase : public VPipelineComponentBase
{
public:
    VDimRedBase();
    ~VDimRedBase() override;

    // "VDimRedKMeans", "VDimRedLDA" (with a principal-component step of
    // 20), "VDimRedPCA" and the k-means kind's own name "KMeans",
    // case-sensitively; any other name warns and gives an empty pointer.
    static std::shared_ptr<VDimRedBase> new_instance(const VString& type);
    static std::vector<VString> inq_object_types();

    unsigned int inq_opt_no_params() override { return 1; }
    // Output dimensions from parameter 0.
    bool update_from_opt_parameters() override;
    // Parameter 0: "no_out_dim", 1 to 200 in steps of 10, starting at 10.
    bool register_opt_parameters() override;
    VString inq_component_name() const override { return VString("VDimRedBase"); }
    // An empty "VDimRedBaseParams" element.
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString path) override;
    bool read_params_from_xml(const VXmlNode& node) override;

    virtual double train(const VArray& X) = 0;
    // Y is not used.
    virtual double train(const VArray& X, const VArray& Y);
    virtual VArray reduce_dim(const VArray& X) const = 0;
    // Kinds without a reconstruction warn and give an empty array.
    virtual VArray reconstruct(const VArray& Y) const;
    // False, with a warning, when the file cannot be opened or a write or
    // read falls short; a failed read leaves the component as it was.
    virtual bool save(VString path);
    virtual bool load(VString path);
    virtual bool write(VFile& file);
    virtual bool read(VFile& file);
    virtual bool inq_trained() { return false; }

    int inq_input_dimensions() const { return input_dimensions; }
    int inq_output_dimensions() const { return output_dimensions; }
    void set_output_dimensions(int n) { output_dimensions = n; }

protected:
    int input_dimensions = 0;
    int output_dimensions = 0;
};

namespace VDimRedFunctions {

// The text of a property, and its value as a number; false when the
// property is missing or its text is not a number.
bool read_int(const VXmlNode& node, const char* name, long long* value);
bool read_flag(const VXmlNode& node, const char* name, bool* value);

}  // namespace VDimRedFunctions

}  // namespace HLXVisionLib

// VRegionDescriptorPixels: the region's grey values themselves, row after
// row, as one column of width * height values. The row count must match the
// region always, the column count only with the fixed-size flag (other
// widths are resized).
#pragma once

#include "HLXVisionLib/Features/VRegionDescriptorBase.h"

#include <memory>
#include <vector>

namespace HLXVisionLib {

class VRegionDescriptorPixels : public VRegionDescriptorBase
{
public:
    VRegionDescriptorPixels();
    ~VRegionDescriptorPixels() override;

    VString inq_sub_component_name() const override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString file_name) override;
    bool read_config_from_xml(const VXmlNode& node) override;
    bool read_params_from_xml(const VXmlNode& node) override;
    unsigned int inq_descriptor_length() const override;
    using VRegionDescriptorBase::compute;
    VArray compute(const VArray& image) const override;
    // Takes an unset region from the first image.
    bool train(const std::vector<VArray>& images) override;
    std::shared_ptr<VRegionDescriptorBase> clone() const override;
};

}  // namespace HLXVisionLib

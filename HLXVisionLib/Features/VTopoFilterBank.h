// VTopoFilterBank: 17 filter responses per pixel over the L*a*b* picture:
// the three channels blurred at sigma 1, 2 and 4 (rows 0-8), Laplacians of
// the lightness at sigma 1, 2, 4 and 8 (rows 9-12) and the x and y
// derivatives of the lightness at sigma 2 and 4 (rows 13-16; the gradient
// kernels of this system answer zeros, with a warning each). After compute
// the responses are one matrix of 17 rows and width * height columns,
// column x + y * width for pixel (x, y).
#pragma once

#include "HLXVisionLib/Features/VTopoBase.h"

namespace HLXVisionLib {

class VXmlDoc;
class VXmlNode;

class VTopoFilterBank : public VTopoBase
{
public:
    static constexpr int kFilters = 17;

    VTopoFilterBank();
    ~VTopoFilterBank() override;

    VString inq_sub_component_name() const override;
    // "VTopoDenseSift" without properties.
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // Nothing to read: true.
    bool read_config_from_xml(const VXmlNode& node) override;

    // A three-layer RGB picture; another one is refused (false, the
    // responses emptied).
    bool compute(const VArray& image) override;
    using VTopoBase::inq_descriptor;
    // 17 x 1, or empty with a warning before compute or outside the image.
    VArray inq_descriptor(int x, int y) const override;
    // The responses themselves; warns before compute.
    const VArray& inq_descriptor_full() const;
    int inq_descriptor_length() const override { return no_filters; }

private:
    int no_filters = kFilters;
    int width = 0;
    int height = 0;
    VArray responses;
};

}  // namespace HLXVisionLib

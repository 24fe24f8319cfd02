// VTopoRgbXy: the three colour values of a pixel, unscaled, optionally
// followed by its x and y. After compute the descriptors are one matrix,
// column x + y * width for pixel (x, y).
#pragma once

#include "HLXVisionLib/Features/VTopoBase.h"

namespace HLXVisionLib {

class VXmlDoc;
class VXmlNode;

class VTopoRgbXy : public VTopoBase
{
public:
    VTopoRgbXy();
    // Constructs, then computes with the flag.
    VTopoRgbXy(const VArray& image, bool with_xy);
    ~VTopoRgbXy() override;

    VString inq_sub_component_name() const override;
    // "VTopoRgbXyConfig" with "with_XY".
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    // Reads "with_XY" when present; true.
    bool read_config_from_xml(const VXmlNode& node) override;

    // Without coordinates, whatever the configuration said.
    bool compute(const VArray& image) override;
    // A picture of other than three layers is refused (warning, false,
    // empty descriptors).
    bool compute(const VArray& image, bool with_xy);
    using VTopoBase::inq_descriptor;
    // Empty, with a warning, outside the computed picture.
    VArray inq_descriptor(int x, int y) const override;
    VArray inq_descriptor_full() const { return descriptors; }
    // The columns listed (a row or column of column numbers).
    VArray inq_descriptor_indices(const VArray& indices) const;
    int inq_descriptor_length() const override { return 3 + 2 * static_cast<int>(with_xy_flag); }
    bool inq_with_xy() const { return with_xy_flag; }

private:
    VArray descriptors;
    bool with_xy_flag = false;
};

}  // namespace HLXVisionLib

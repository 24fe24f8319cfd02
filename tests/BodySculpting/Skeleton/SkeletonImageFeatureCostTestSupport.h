// A small region descriptor for the skeleton image feature cost's tests,
// fuzz harness and benchmark: the mean grey of each quarter of the region's
// columns.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Features/VRegionDescriptorBase.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"

#include <memory>

namespace bodytest {

class QuarterMeans : public HLXVisionLib::VRegionDescriptorBase
{
public:
    // Regions of rows x cols pixels.
    explicit QuarterMeans(int rows = 4, int cols = 16) { set_height_width(rows, cols, true); }
    HLXVisionLib::VString inq_sub_component_name() const override { return HLXVisionLib::VString("QuarterMeans"); }
    HLXVisionLib::VXmlNode write_config_to_xml(HLXVisionLib::VXmlDoc& doc) override
    {
        return HLXVisionLib::VXmlNode(doc, "quarter_means");
    }
    bool read_config_from_xml(const HLXVisionLib::VXmlNode&) override { return true; }
    unsigned int inq_descriptor_length() const override { return 4; }
    HLXVisionLib::VArray compute(const HLXVisionLib::VArray& region) const override
    {
        HLXVisionLib::VArray out(4, 1);
        const unsigned int cols = region.inq_no_cols(), rows = region.inq_no_rows();
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned int c = 0; c < cols; ++c)
                out.inq_data_ptr()[c * 4 / cols] += *region.inq_data_ptr(r, c) / (rows * cols / 4.0);
        return out;
    }
    using HLXVisionLib::VRegionDescriptorBase::compute;
    std::shared_ptr<HLXVisionLib::VRegionDescriptorBase> clone() const override
    {
        return std::make_shared<QuarterMeans>(*this);
    }
};

}  // namespace bodytest

// VSegmentDescriptorBoWTexton: the bag-of-words segment descriptor over a
// texton dictionary (VWordsTexton of 100 words by default).
#pragma once

#include "HLXVisionLib/Features/VSegmentDescriptorBoWBase.h"

namespace HLXVisionLib {

class VSegmentDescriptorBoWTexton : public VSegmentDescriptorBoWBase
{
public:
    VSegmentDescriptorBoWTexton();
    ~VSegmentDescriptorBoWTexton() override;

    VString inq_sub_component_name() const override { return "VSegmentDescriptorBoWTexton"; }

protected:
    std::unique_ptr<VWordsBase> new_dictionary() const override;
};

}  // namespace HLXVisionLib

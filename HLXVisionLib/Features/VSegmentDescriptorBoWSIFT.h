// VSegmentDescriptorBoWSIFT: the bag-of-words segment descriptor over a
// dense-SIFT dictionary (VWordsDenseSift of 100 words by default).
#pragma once

#include "HLXVisionLib/Features/VSegmentDescriptorBoWBase.h"

namespace HLXVisionLib {

class VSegmentDescriptorBoWSIFT : public VSegmentDescriptorBoWBase
{
public:
    VSegmentDescriptorBoWSIFT();
    ~VSegmentDescriptorBoWSIFT() override;

    VString inq_sub_component_name() const override { return "VSegmentDescriptorBoWSIFT"; }

protected:
    std::unique_ptr<VWordsBase> new_dictionary() const override;
};

}  // namespace HLXVisionLib

// VWordsDenseSift: a visual-word dictionary over the 128 dense SIFT values of
// every pixel (VTopoSIFT with its defaults); no whitening by default.
#pragma once

#include "HLXVisionLib/Features/VTopoSIFT.h"
#include "HLXVisionLib/Features/VWordsBase.h"

#include <memory>

namespace HLXVisionLib {

class VWordsDenseSift : public VWordsBase
{
public:
    explicit VWordsDenseSift(unsigned int clusters);
    ~VWordsDenseSift() override;

    VString inq_sub_component_name() const override { return "VWordsDenseSift"; }
    bool ini_descriptors(const VArray& image) override;
    VArray extract_descriptor(int x, int y) override;

    std::unique_ptr<VTopoSIFT> dense_sift;
};

}  // namespace HLXVisionLib

// VWordsTexton: a visual-word dictionary over the 17 filter-bank responses
// of every pixel (VTopoFilterBank), whitened by default. The word map copies
// whole rows out of the responses and frees the bank afterwards, so the
// large response matrix does not outlive the call.
#pragma once

#include "HLXVisionLib/Features/VTopoFilterBank.h"
#include "HLXVisionLib/Features/VWordsBase.h"

#include <memory>

namespace HLXVisionLib {

class VWordsTexton : public VWordsBase
{
public:
    explicit VWordsTexton(unsigned int clusters);
    ~VWordsTexton() override;

    VString inq_sub_component_name() const override { return "VWordsTexton"; }
    VArray assign_to_words(const VArray& image) override;
    using VWordsBase::assign_to_words;
    // Creates the bank when there is none.
    bool ini_descriptors(const VArray& image) override;
    VArray extract_descriptor(int x, int y) override;

    std::unique_ptr<VTopoFilterBank> filter_bank;
};

}  // namespace HLXVisionLib

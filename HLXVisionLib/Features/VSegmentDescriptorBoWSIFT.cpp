/*
 * Gives the shared bag-of-words descriptor its dense-SIFT dictionary, created after init_base
 * because that call sets the descriptor length to 0.
 */
#include "HLXVisionLib/Features/VSegmentDescriptorBoWSIFT.h"

#include "HLXVisionLib/Features/VWordsDenseSift.h"

namespace HLXVisionLib {

VSegmentDescriptorBoWSIFT::VSegmentDescriptorBoWSIFT()
{
    init_base();
    ini_external_descriptors();
}

VSegmentDescriptorBoWSIFT::~VSegmentDescriptorBoWSIFT() = default;

std::unique_ptr<VWordsBase> VSegmentDescriptorBoWSIFT::new_dictionary() const
{
    return std::make_unique<VWordsDenseSift>(100);
}

}  // namespace HLXVisionLib

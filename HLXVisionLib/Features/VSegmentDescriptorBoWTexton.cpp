/*
 * Gives the shared bag-of-words descriptor its texton dictionary, created after init_base because
 * that call sets the descriptor length to 0.
 */
#include "HLXVisionLib/Features/VSegmentDescriptorBoWTexton.h"

#include "HLXVisionLib/Features/VWordsTexton.h"

namespace HLXVisionLib {

VSegmentDescriptorBoWTexton::VSegmentDescriptorBoWTexton()
{
    init_base();
    ini_external_descriptors();
}

VSegmentDescriptorBoWTexton::~VSegmentDescriptorBoWTexton() = default;

std::unique_ptr<VWordsBase> VSegmentDescriptorBoWTexton::new_dictionary() const
{
    return std::make_unique<VWordsTexton>(100);
}

}  // namespace HLXVisionLib

/*
 * Keeps one canonical classifier purely as the holder of the ensemble's settings, and builds each
 * batch of untrained members by copying settings 0 to 6 out of it.
 */
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProjBagging.h"

#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProj.h"

#include <algorithm>

namespace HLXVisionLib {

VClassifyLogBoostRBFProjBagging::VClassifyLogBoostRBFProjBagging()
{
    initialise_canonical();
}

VClassifyLogBoostRBFProjBagging::~VClassifyLogBoostRBFProjBagging() = default;

bool VClassifyLogBoostRBFProjBagging::initialise_canonical()
{
    // A canonical member already present is kept, so a repeated call does not reset its settings.
    if (!canonical)
        canonical = std::make_shared<VClassifyLogBoostRBFProj>();
    return true;
}

bool VClassifyLogBoostRBFProjBagging::create_classifiers(unsigned int n)
{
    members.clear();
    // The downcast is unchecked: canonical has to hold a VClassifyLogBoostRBFProj, as
    // initialise_canonical arranges when it creates one.
    const auto* settings = static_cast<const VClassifyLogBoostRBFProj*>(canonical.get());
    for (unsigned int i = 0; i < n; ++i) {
        auto m = std::make_shared<VClassifyLogBoostRBFProj>();
        for (int s = 0; s < 7; ++s)
            m->set_parameter(static_cast<VClassifyLogBoostRBFProjParam>(s), settings->inq_parameter(static_cast<VClassifyLogBoostRBFProjParam>(s)));
        members.push_back(m);
    }
    return true;
}

std::shared_ptr<VClassifyBase> VClassifyLogBoostRBFProjBagging::clone() const
{
    auto c = std::make_shared<VClassifyLogBoostRBFProjBagging>();
    copy_base_to(c.get());
    copy_classifiers(c);
    return c;
}

}  // namespace HLXVisionLib

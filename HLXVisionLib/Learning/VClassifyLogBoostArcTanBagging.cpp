/*
 * Backs a bagging ensemble with arctan members: the constructor makes one canonical classifier,
 * and create_classifiers discards the present members and builds n fresh ones from its settings.
 */
#include "HLXVisionLib/Learning/VClassifyLogBoostArcTanBagging.h"

#include "HLXVisionLib/Learning/VClassifyLogBoostArcTan.h"

#include <algorithm>

namespace HLXVisionLib {

VClassifyLogBoostArcTanBagging::VClassifyLogBoostArcTanBagging()
{
    initialise_canonical();
}

VClassifyLogBoostArcTanBagging::~VClassifyLogBoostArcTanBagging() = default;

bool VClassifyLogBoostArcTanBagging::initialise_canonical()
{
    if (!canonical)
        canonical = std::make_shared<VClassifyLogBoostArcTan>();
    return true;
}

bool VClassifyLogBoostArcTanBagging::create_classifiers(unsigned int n)
{
    members.clear();
    // The cast holds as long as canonical is the object made by initialise_canonical.
    const auto* settings = static_cast<const VClassifyLogBoostArcTan*>(canonical.get());
    for (unsigned int i = 0; i < n; ++i) {
        auto m = std::make_shared<VClassifyLogBoostArcTan>();
        // Covers the four enumerators 0 to 3; a new setting needs a higher bound to reach the
        // members.
        for (int s = 0; s < 4; ++s)
            m->set_parameter(static_cast<VClassifyLogBoostArcTanParam>(s), settings->inq_parameter(static_cast<VClassifyLogBoostArcTanParam>(s)));
        members.push_back(m);
    }
    return true;
}

std::shared_ptr<VClassifyBase> VClassifyLogBoostArcTanBagging::clone() const
{
    auto c = std::make_shared<VClassifyLogBoostArcTanBagging>();
    copy_base_to(c.get());
    copy_classifiers(c);
    return c;
}

}  // namespace HLXVisionLib

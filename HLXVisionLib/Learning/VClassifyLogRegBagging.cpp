/*
 * Fills the ensemble in one of two ways, each discarding the members held before:
 * create_classifiers makes untrained members with the canonical classifier's two settings, while
 * load restores fitted ones from numbered files.
 */
#include "HLXVisionLib/Learning/VClassifyLogRegBagging.h"

#include "HLXVisionLib/Learning/VClassifyLogReg.h"

#include <algorithm>

namespace HLXVisionLib {

VClassifyLogRegBagging::VClassifyLogRegBagging()
{
    initialise_canonical();
}

VClassifyLogRegBagging::~VClassifyLogRegBagging() = default;

bool VClassifyLogRegBagging::initialise_canonical()
{
    // An existing canonical member keeps its settings.
    if (!canonical)
        canonical = std::make_shared<VClassifyLogReg>();
    return true;
}

bool VClassifyLogRegBagging::create_classifiers(unsigned int n)
{
    members.clear();
    const auto* settings = static_cast<const VClassifyLogReg*>(canonical.get());
    for (unsigned int i = 0; i < n; ++i) {
        auto m = std::make_shared<VClassifyLogReg>();
        for (int s = 0; s < 2; ++s)
            m->set_parameter(static_cast<VClassifyLogRegParam>(s), settings->inq_parameter(static_cast<VClassifyLogRegParam>(s)));
        members.push_back(m);
    }
    return true;
}

std::shared_ptr<VClassifyBase> VClassifyLogRegBagging::clone() const
{
    auto c = std::make_shared<VClassifyLogRegBagging>();
    copy_base_to(c.get());
    copy_classifiers(c);
    return c;
}

bool VClassifyLogRegBagging::load(const VString& folder, const VString& prefix, int count)
{
    members.clear();
    // A negative count leaves an empty ensemble and returns true, as the loop never runs.
    no_classifiers = std::max(count, 0);
    bool result = true;
    for (int i = 0; i < count; ++i) {
        const VString file = folder + prefix + VString::format("_%d.bin", i);
        auto member = std::make_shared<VClassifyLogReg>();
        if (result)
            result = member->load(file);
        // The member is added even when unread, so the list length agrees with no_classifiers. An
        // unread one has no features and bias 0, hence its answer of 0.5.
        members.push_back(member);
    }
    return result;
}

}  // namespace HLXVisionLib

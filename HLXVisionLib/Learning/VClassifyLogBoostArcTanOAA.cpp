/*
 * Supplies the one-against-all base with arctan members: the constructor makes the canonical
 * classifier if there is none, and create_classifiers and clone name the concrete types.
 */
#include "HLXVisionLib/Learning/VClassifyLogBoostArcTanOAA.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostArcTan.h"

namespace HLXVisionLib {

VClassifyLogBoostArcTanOAA::VClassifyLogBoostArcTanOAA()
{
    initialise();
}

VClassifyLogBoostArcTanOAA::~VClassifyLogBoostArcTanOAA() = default;

bool VClassifyLogBoostArcTanOAA::initialise()
{
    if (!canonical)
        canonical = std::make_shared<VClassifyLogBoostArcTan>();
    return true;
}

bool VClassifyLogBoostArcTanOAA::create_classifiers(unsigned int n)
{
    // The 4 is the number of enumerators in VClassifyLogBoostArcTanParam.
    make_members<VClassifyLogBoostArcTan, VClassifyLogBoostArcTanParam>(n, 4);
    return true;
}

std::shared_ptr<VClassifyBase> VClassifyLogBoostArcTanOAA::clone() const
{
    return finish_clone(std::make_shared<VClassifyLogBoostArcTanOAA>());
}

}  // namespace HLXVisionLib

/*
 * Supplies the one-against-all base with its concrete member type: the constructor sets up the
 * canonical member and create_classifiers derives the others from it.
 */
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProjOAA.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProj.h"

namespace HLXVisionLib {

VClassifyLogBoostRBFProjOAA::VClassifyLogBoostRBFProjOAA()
{
    initialise();
}

VClassifyLogBoostRBFProjOAA::~VClassifyLogBoostRBFProjOAA() = default;

bool VClassifyLogBoostRBFProjOAA::initialise()
{
    if (!canonical)
        canonical = std::make_shared<VClassifyLogBoostRBFProj>();
    return true;
}

bool VClassifyLogBoostRBFProjOAA::create_classifiers(unsigned int n)
{
    make_members<VClassifyLogBoostRBFProj, VClassifyLogBoostRBFProjParam>(n, 7);
    // The centres depend on both R and rbf_range, so they are laid out once both are in place; R =
    // 9 and range 3 give a spacing of 0.75.
    for (const std::shared_ptr<VClassifyBinaryBase>& m : members)
        std::static_pointer_cast<VClassifyLogBoostRBFProj>(m)->compute_rbf_means();
    return true;
}

std::shared_ptr<VClassifyBase> VClassifyLogBoostRBFProjOAA::clone() const
{
    return finish_clone(std::make_shared<VClassifyLogBoostRBFProjOAA>());
}

}  // namespace HLXVisionLib

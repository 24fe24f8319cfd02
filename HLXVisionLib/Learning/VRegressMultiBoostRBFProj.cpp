/*
 * Supplies the single-to-multi base with VRegressBoostRBFProj, both as the template set up on
 * construction and as the type created for each output.
 */
#include "HLXVisionLib/Learning/VRegressMultiBoostRBFProj.h"

#include "HLXVisionLib/Learning/VRegressBoostRBFProj.h"

namespace HLXVisionLib {

VRegressMultiBoostRBFProj::VRegressMultiBoostRBFProj()
{
    initialise();
}

VRegressMultiBoostRBFProj::~VRegressMultiBoostRBFProj() = default;

bool VRegressMultiBoostRBFProj::initialise()
{
    ensure_template<VRegressBoostRBFProj>();
    return true;
}

bool VRegressMultiBoostRBFProj::create_regressors(unsigned int n)
{
    // The count covers indexes from 0, so 9 ends at parameter 8.
    return make_regressors<VRegressBoostRBFProj, VRegressBoostRBFProjParam>(n, 9);
}

}  // namespace HLXVisionLib

/*
 * Binds the shared single-to-multi base to VRegressBoostArcTan by naming the type of its template
 * and of its per-output regressors.
 */
#include "HLXVisionLib/Learning/VRegressMultiBoostArcTan.h"

#include "HLXVisionLib/Learning/VRegressBoostArcTan.h"

namespace HLXVisionLib {

VRegressMultiBoostArcTan::VRegressMultiBoostArcTan()
{
    // Inside a constructor this call runs this class's own initialise.
    initialise();
}

VRegressMultiBoostArcTan::~VRegressMultiBoostArcTan() = default;

bool VRegressMultiBoostArcTan::initialise()
{
    ensure_template<VRegressBoostArcTan>();
    return true;
}

bool VRegressMultiBoostArcTan::create_regressors(unsigned int n)
{
    return make_regressors<VRegressBoostArcTan, VRegressBoostArcTanParam>(n, 4);
}

}  // namespace HLXVisionLib

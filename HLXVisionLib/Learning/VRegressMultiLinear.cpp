/*
 * Plugs VRegressLinear into the single-to-multi base as template and per-output type.
 */
#include "HLXVisionLib/Learning/VRegressMultiLinear.h"

#include "HLXVisionLib/Learning/VRegressLinear.h"

namespace HLXVisionLib {

VRegressMultiLinear::VRegressMultiLinear()
{
    initialise();
}

VRegressMultiLinear::~VRegressMultiLinear() = default;

bool VRegressMultiLinear::initialise()
{
    ensure_template<VRegressLinear>();
    return true;
}

bool VRegressMultiLinear::create_regressors(unsigned int n)
{
    // 2 covers the whole of VRegressLinearParam and must grow with it.
    return make_regressors<VRegressLinear, VRegressLinearParam>(n, 2);
}

}  // namespace HLXVisionLib

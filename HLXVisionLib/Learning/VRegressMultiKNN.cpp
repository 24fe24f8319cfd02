/*
 * Plugs VRegressKNN into the single-to-multi base, which handles the template and the regressors
 * made from it.
 */
#include "HLXVisionLib/Learning/VRegressMultiKNN.h"

#include "HLXVisionLib/Learning/VRegressKNN.h"

namespace HLXVisionLib {

VRegressMultiKNN::VRegressMultiKNN()
{
    initialise();
}

VRegressMultiKNN::~VRegressMultiKNN() = default;

bool VRegressMultiKNN::initialise()
{
    ensure_template<VRegressKNN>();
    return true;
}

bool VRegressMultiKNN::create_regressors(unsigned int n)
{
    // Raising this count would hand over further template settings too.
    return make_regressors<VRegressKNN, VRegressKNNParam>(n, 2);
}

}  // namespace HLXVisionLib

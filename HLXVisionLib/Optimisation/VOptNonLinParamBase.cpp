#include "HLXVisionLib/Optimisation/VOptNonLinParamBase.h"

namespace HLXVisionLib {

VOptNonLinParamBase::~VOptNonLinParamBase() = default;

void VOptNonLinParamBase::update_gradients(const VArray& g)
{
    gradient = g;
    gradient_set = true;
}

}  // namespace HLXVisionLib

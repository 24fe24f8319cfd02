/*
 * Reuses the parent class's gate fit and makes nodes of its own kind, so that children created by
 * a split or a read keep the fixed-variance cost.
 */
#include "HLXVisionLib/Learning/VTreeContinuousLogRegFixedVar.h"

namespace HLXVisionLib {

VTreeContinuousLogRegFixedVar::VTreeContinuousLogRegFixedVar(double min_var, unsigned int to_split)
    : VTreeContinuousLogReg(min_var, to_split)
{
}

VTreeContinuousLogRegFixedVar::~VTreeContinuousLogRegFixedVar() = default;

bool VTreeContinuousLogRegFixedVar::train()
{
    return VTreeContinuousLogReg::train();
}

std::shared_ptr<VTreeContinuousBase> VTreeContinuousLogRegFixedVar::new_node() const
{
    return std::make_shared<VTreeContinuousLogRegFixedVar>(min_variance, no_data_to_split);
}

}  // namespace HLXVisionLib

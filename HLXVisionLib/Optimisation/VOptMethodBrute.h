// VOptMethodBrute: every state in turn, as an odometer over the variables
// (the last variable turning fastest), from every variable at its minimum;
// finished when the first variable carries out.
#pragma once

#include "HLXVisionLib/Optimisation/VOptMethodBase.h"

namespace HLXVisionLib {

class VOptMethodBrute : public VOptMethodBase
{
public:
    VOptMethodBrute(Variable* variables, int n, VString log_path) : VOptMethodBase(variables, n, log_path) {}

    // The first variable's place in its range, in percent.
    int progress() override;
    void initialise(bool from_scratch) override;
    void update_variables(double fitness) override;
};

}  // namespace HLXVisionLib

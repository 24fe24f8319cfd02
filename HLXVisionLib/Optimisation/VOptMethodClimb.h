// VOptMethodClimb: hill climbing, one variable changed per step. A change
// that scores below the best so far is undone; the next change picks a
// variable with more than one value at random and moves a numeric one a
// step up or down, or draws a textual one afresh.
#pragma once

#include "HLXVisionLib/Optimisation/VOptMethodBase.h"

namespace HLXVisionLib {

class VOptMethodClimb : public VOptMethodBase
{
public:
    VOptMethodClimb(Variable* variables, int n, VString log_path) : VOptMethodBase(variables, n, log_path) {}

    int progress() override { return 0; }
    // From scratch: the library generator reseeded from the clock, then a
    // random state. Always: variable 0 chosen and its value saved.
    void initialise(bool from_scratch) override;
    void update_variables(double fitness) override;

private:
    int chosen = 0;
    double saved_value = 0.0;
    double climb_best = -1e30;
};

}  // namespace HLXVisionLib

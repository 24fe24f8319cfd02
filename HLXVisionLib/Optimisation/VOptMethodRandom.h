// VOptMethodRandom: a fresh random state after every score; the iteration
// limit ends the search.
#pragma once

#include "HLXVisionLib/Optimisation/VOptMethodBase.h"

namespace HLXVisionLib {

class VOptMethodRandom : public VOptMethodBase
{
public:
    VOptMethodRandom(Variable* variables, int n, VString log_path) : VOptMethodBase(variables, n, log_path) {}

    int progress() override { return 0; }
    void initialise(bool from_scratch) override
    {
        if (from_scratch)
            draw_all();
    }
    void update_variables(double) override { draw_all(); }
    // Redraws every variable.
    void set_random() { draw_all(); }
};

}  // namespace HLXVisionLib

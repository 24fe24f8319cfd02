/*
 * Enumerates the grid of states by counting: the last variable steps first, and one that passes
 * its maximum returns to its minimum and carries to the variable before it.
 */
#include "HLXVisionLib/Optimisation/VOptMethodBrute.h"

#include "HLXVisionLib/Base/VMathFunctions.h"

namespace HLXVisionLib {

int VOptMethodBrute::progress()
{
    if (n == 0)
        return 100;
    const Variable& v = variables[0];
    const double range = v.max - v.min;
    // With an empty range the dividend is 0 at the minimum, so the minimum merely serves as a
    // non-zero divisor.
    const double divisor = range != 0.0 ? range : v.min;
    if (divisor == 0.0)
        return 0;
    return VRound(100.0 * (current[0] - v.min) / divisor);
}

void VOptMethodBrute::initialise(bool from_scratch)
{
    if (from_scratch)
        for (int i = 0; i < n; ++i)
            current[static_cast<size_t>(i)] = variables[i].min;
}

void VOptMethodBrute::update_variables(double)
{
    if (n == 0) {
        finished = true;
        return;
    }
    // Two variables of 1 ... 2 run (1,1), (1,2), (2,1), (2,2); then both carry and the search
    // finishes.
    for (int i = n - 1; i >= 0; --i) {
        const Variable& v = variables[i];
        double& x = current[static_cast<size_t>(i)];
        // A step that does not move on ends the variable's turn at once.
        const double next = v.step > 0.0 ? x + v.step : v.max + 1.0;
        if (next <= v.max) {
            x = next;
            return;
        }
        x = v.min;
    }
    finished = true;
}

}  // namespace HLXVisionLib

#include "HLXVisionLib/Optimisation/VOptMethodClimb.h"

#include "HLXVisionLib/Base/VRandom.h"

#include <ctime>
#include <vector>

namespace HLXVisionLib {

void VOptMethodClimb::initialise(bool from_scratch)
{
    if (from_scratch) {
        VSRand(static_cast<int>(std::time(nullptr)));
        draw_all();
    }
    chosen = 0;
    saved_value = n > 0 ? current[0] : 0.0;
    climb_best = -1e30;
}

void VOptMethodClimb::update_variables(double fitness)
{
    if (n == 0)
        return;
    if (fitness < climb_best)
        current[static_cast<size_t>(chosen)] = saved_value;
    else
        climb_best = fitness;
    // Only variables with a second value can move; without one the state
    // stays as it is and the iteration limit ends the search.
    std::vector<int> movable;
    for (int i = 0; i < n; ++i)
        if (variables[i].step > 0.0 && variables[i].max >= variables[i].min + variables[i].step)
            movable.push_back(i);
    if (movable.empty())
        return;
    int i = 0;
    do
        i = static_cast<int>(VRandInt(static_cast<unsigned int>(n - 1)));
    while (!(variables[i].step > 0.0 && variables[i].max >= variables[i].min + variables[i].step));
    chosen = i;
    double& x = current[static_cast<size_t>(i)];
    saved_value = x;
    const Variable& v = variables[i];
    if (v.quantitative) {
        double moved = x;
        // With two or more values one of the two directions stays inside,
        // unless the value itself lies outside the range: then it goes to
        // the nearer end.
        if (x < v.min || x > v.max) {
            moved = x < v.min ? v.min : v.max;
        } else {
            do
                moved = VRandInt(1u) == 1 ? x + v.step : x - v.step;
            while (moved < v.min || moved > v.max);
        }
        x = moved;
    } else {
        x = random_draw(i);
    }
}

}  // namespace HLXVisionLib

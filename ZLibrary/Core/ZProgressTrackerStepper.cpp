/*
 * Turns a count of equal steps into progress fractions: the constructor hands the base class the
 * end of the first step, and later calls to step() move the milestone on.
 */
#include "ZLibrary/Core/ZProgressTrackerStepper.h"

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"

namespace {

double first_step_end(int n)
{
    if (n < 1) {
        ZProgramErrorOutput::do_warn(ZUString("progress stepper needs at least one step"),
                                     "ZProgressTrackerStepper", 27);
        return 1.0;
    }
    return 1.0 / n;
}

}  // namespace

ZProgressTrackerStepper::ZProgressTrackerStepper(int n)
    : ZProgressTracker(first_step_end(n)), n_steps(n < 1 ? 0 : n), steps_taken(0)
{
}

void ZProgressTrackerStepper::step()
{
    if (steps_taken < n_steps) {
        ++steps_taken;
        // The constructor already passed 1/n, so the first call only counts; with n = 4 the next
        // ones send 0.5, 0.75 and 1.0.
        if (steps_taken > 1)
            update_milestone_internal(static_cast<double>(steps_taken) / static_cast<double>(n_steps));
    }
}

// Progress tracker for a loop of n equal steps.
#pragma once

#include "ZLibrary/Core/ZProgressTracker.h"

class ZProgressTrackerStepper : public ZProgressTracker
{
public:
    // A count below 1 is reported as an internal error and gives a tracker
    // whose only step is already the whole job; step() then does nothing.
    explicit ZProgressTrackerStepper(int n);

    // Called at the start of each of the n iterations.
    void step();

    int inq_n_steps() const { return n_steps; }
    int inq_steps_taken() const { return steps_taken; }

private:
    int n_steps = 0;
    int steps_taken = 0;
};

// VTimer: a stopwatch of the process's processor time (all threads; waiting
// does not count) with a running mean over laps.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <cstdint>

namespace HLXVisionLib {

class VTimer
{
public:
    VTimer();

    // The first call only starts; each later one first ends a lap.
    void start();
    // Seconds of processor time since the timer was made or last started.
    double inq_time() const;
    // label, ": ", the seconds with six decimals and " secs".
    void print_time(const VString& label);
    // The same with the mean lap time; before any lap this is 0 / 0, a
    // not-a-number value.
    void print_mean_time(const VString& label);

private:
    std::int64_t start_clock;
    double total = 0.0;
    int laps = 0;
    bool first_start = true;
};

}  // namespace HLXVisionLib

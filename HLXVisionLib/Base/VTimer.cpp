/*
 * Turns differences of std::clock readings into seconds. start adds each finished lap to a total
 * that print_mean_time divides by the lap count, while inq_time and print_time change nothing.
 */
#include "HLXVisionLib/Base/VTimer.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <ctime>

namespace HLXVisionLib {

namespace {

std::int64_t now()
{
    return static_cast<std::int64_t>(std::clock());
}

// The platform's clock ticks a million times a second.
constexpr double ticks_per_second = 1000000.0;

}  // namespace

VTimer::VTimer() : start_clock(now()) {}

void VTimer::start()
{
    // One reading ends the old lap and begins the next, so no time is lost between them.
    const std::int64_t t = now();
    if (first_start) {
        first_start = false;
    } else {
        total += (t - start_clock) / ticks_per_second;
        ++laps;
    }
    start_clock = t;
}

double VTimer::inq_time() const
{
    return (now() - start_clock) / ticks_per_second;
}

void VTimer::print_time(const VString& label)
{
    VPrint(label + VString::format(": %f secs\n", inq_time()));
}

void VTimer::print_mean_time(const VString& label)
{
    VPrint(label + VString::format(": %f secs\n", total / laps));
}

}  // namespace HLXVisionLib

#include "ZLibrary/Core/ZTimer.h"

#include <chrono>
#include <ctime>

ZTimer::ZTimer(bool start_now)
{
    if (start_now) {
        cpu_start = get_curr_cpu_time();
        real_start = get_curr_real_time();
    }
}

double ZTimer::get_curr_cpu_time()
{
    return static_cast<double>(clock()) / static_cast<double>(CLOCKS_PER_SEC);
}

double ZTimer::get_curr_real_time()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    return static_cast<double>(ns) / 1e9;
}

void ZTimer::start()
{
    if (cpu_start == 0.0)
        cpu_start = get_curr_cpu_time();
    if (real_start == 0.0)
        real_start = get_curr_real_time();
}

void ZTimer::stop()
{
    if (cpu_start != 0.0)
        cpu_total += get_curr_cpu_time() - cpu_start;
    if (real_start != 0.0)
        real_total += get_curr_real_time() - real_start;
    cpu_start = 0.0;
    real_start = 0.0;
}

void ZTimer::reset()
{
    cpu_total = 0.0;
    real_total = 0.0;
    if (cpu_start != 0.0)
        cpu_start = get_curr_cpu_time();
    if (real_start != 0.0)
        real_start = get_curr_real_time();
}

double ZTimer::find_elapsed_cpu_time() const
{
    return cpu_start != 0.0 ? get_curr_cpu_time() - cpu_start : 0.0;
}

double ZTimer::find_elapsed_real_time() const
{
    return real_start != 0.0 ? get_curr_real_time() - real_start : 0.0;
}

double ZTimer::inq_elapsed_cpu_time() const
{
    return cpu_total + find_elapsed_cpu_time();
}

double ZTimer::inq_elapsed_real_time() const
{
    return real_total + find_elapsed_real_time();
}

// ZTimer: an accumulating stopwatch measuring processor time and wall-clock
// time side by side, in seconds. A start value of exactly 0 means that the
// clock is not running.
#pragma once

class ZTimer
{
public:
    explicit ZTimer(bool start = false);

    // Starts each clock that is not running; a running clock keeps its start.
    void start();
    // Banks the current interval into the totals and stops both clocks.
    void stop();
    // Clears the totals; a running clock restarts from now, a stopped one
    // stays stopped.
    void reset();

    // The current interval alone (0 when stopped).
    double find_elapsed_cpu_time() const;
    double find_elapsed_real_time() const;
    // The totals plus the current interval.
    double inq_elapsed_cpu_time() const;
    double inq_elapsed_real_time() const;

    bool is_running() const { return cpu_start != 0.0 || real_start != 0.0; }

    static double get_curr_cpu_time();
    static double get_curr_real_time();

private:
    double cpu_start = 0.0;
    double real_start = 0.0;
    double cpu_total = 0.0;
    double real_total = 0.0;
};

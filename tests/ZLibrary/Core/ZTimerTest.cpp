/*
 * Checks ZTimer against real delays, and that NestableTimer keeps its name and produces no
 * message. Sleeping lets wall-clock time pass with almost no processor time, while spinning uses
 * both, so the two clocks can be told apart. Lower limits stay close to the requested delay, while
 * upper limits are generous because a busy machine can stretch any pause.
 */
#include "ZLibrary/Core/ZTimer.h"
#include "ZLibrary/Core/NestableTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

void sleep_seconds(double s)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// Keeps the processor busy for about s seconds of wall-clock time.
double spin_seconds(double s)
{
    const double end = ZTimer::get_curr_real_time() + s;
    // volatile forces each addition to be carried out; otherwise the loop could be optimised away.
    volatile double sink = 0.0;
    while (ZTimer::get_curr_real_time() < end)
        for (int i = 0; i < 1000; ++i)
            sink = sink + i * 0.5;
    return sink;
}

// Keeps the processor busy until this process has used about s seconds of
// processor time (however loaded the machine is), or 30 s have passed.
double spin_cpu_seconds(double s)
{
    const double start = ZTimer::get_curr_cpu_time();
    // A wall-clock limit, so the loop also ends when the process gets hardly any processor time.
    const double give_up = ZTimer::get_curr_real_time() + 30.0;
    volatile double sink = 0.0;
    while (ZTimer::get_curr_cpu_time() - start < s && ZTimer::get_curr_real_time() < give_up)
        for (int i = 0; i < 1000; ++i)
            sink = sink + i * 0.5;
    return sink;
}

}  // namespace

TEST(ZTimerTest, NewTimerIsStoppedAndZero)
{
    ZTimer t(false);
    EXPECT_FALSE(t.is_running());
    sleep_seconds(0.02);
    EXPECT_EQ(t.find_elapsed_real_time(), 0.0);
    EXPECT_EQ(t.find_elapsed_cpu_time(), 0.0);
    EXPECT_EQ(t.inq_elapsed_real_time(), 0.0);
    EXPECT_EQ(t.inq_elapsed_cpu_time(), 0.0);
}

TEST(ZTimerTest, StartedTimerMeasuresWallClock)
{
    ZTimer t(true);
    EXPECT_TRUE(t.is_running());
    sleep_seconds(0.1);
    EXPECT_GE(t.find_elapsed_real_time(), 0.1);
    EXPECT_LT(t.find_elapsed_real_time(), 2.0);
    // No banked time yet: the total is the current interval.
    const double interval = t.find_elapsed_real_time();
    // The total adds the running interval to what earlier stops have banked. It is read after the
    // interval, so it cannot be smaller.
    const double total = t.inq_elapsed_real_time();
    EXPECT_GE(total, interval);
    EXPECT_NEAR(total, interval, 0.05);
}

TEST(ZTimerTest, IntervalsAccumulateAndResetClears)
{
    ZTimer t(false);
    t.start();
    sleep_seconds(0.2);
    t.stop();
    const double first = t.inq_elapsed_real_time();
    EXPECT_GE(first, 0.2);
    // Stopping moves the interval into the total, so the current interval reads exactly 0 again.
    EXPECT_EQ(t.find_elapsed_real_time(), 0.0);

    // Stopped: nothing is added while time passes.
    sleep_seconds(0.1);
    // Exact equality is right here, because a stopped timer returns the banked value without
    // reading the clock difference.
    EXPECT_EQ(t.inq_elapsed_real_time(), first);

    t.start();
    sleep_seconds(0.2);
    t.stop();
    // Two intervals of at least 0.2 s add up; the 0.1 s pause between them does not count.
    EXPECT_GE(t.inq_elapsed_real_time(), 0.4);
    EXPECT_LT(t.inq_elapsed_real_time(), 0.4 + 1.5);

    t.reset();
    EXPECT_EQ(t.inq_elapsed_real_time(), 0.0);
    EXPECT_EQ(t.inq_elapsed_cpu_time(), 0.0);
    EXPECT_FALSE(t.is_running());
    sleep_seconds(0.02);
    EXPECT_EQ(t.inq_elapsed_real_time(), 0.0);
}

TEST(ZTimerTest, SecondStartKeepsTheFirstStart)
{
    ZTimer t(false);
    t.start();
    sleep_seconds(0.1);
    // Starting a running timer must change nothing. If it restarted the interval, the next reading
    // would be close to 0 instead of at least 0.1.
    t.start();
    EXPECT_GE(t.find_elapsed_real_time(), 0.1);
}

TEST(ZTimerTest, ResetOfRunningTimerRestartsIt)
{
    ZTimer t(true);
    sleep_seconds(0.15);
    t.stop();
    t.start();
    sleep_seconds(0.05);
    // Drops both the banked 0.15 s and the current 0.05 s but leaves the timer running. Without
    // the reset the total would be at least 0.2 s, well above the 0.1 s limit below.
    t.reset();
    EXPECT_TRUE(t.is_running());
    EXPECT_LT(t.inq_elapsed_real_time(), 0.1);
    sleep_seconds(0.05);
    EXPECT_GE(t.inq_elapsed_real_time(), 0.05);
}

TEST(ZTimerTest, ProcessorTimeFollowsWork)
{
    ZTimer t(true);
    // Waits for processor time rather than wall-clock time, so the lower limit holds on a loaded
    // machine too.
    spin_cpu_seconds(0.2);
    t.stop();
    EXPECT_GT(t.inq_elapsed_cpu_time(), 0.15);
    EXPECT_LT(t.inq_elapsed_cpu_time(), 5.0);

    // Sleeping costs (almost) no processor time.
    ZTimer idle(true);
    sleep_seconds(0.2);
    idle.stop();
    EXPECT_LT(idle.inq_elapsed_cpu_time(), 0.1);
    EXPECT_GE(idle.inq_elapsed_real_time(), 0.2);
}

TEST(ZTimerTest, CurrentReadingsAdvance)
{
    const double r0 = ZTimer::get_curr_real_time();
    const double c0 = ZTimer::get_curr_cpu_time();
    // Spins instead of sleeping, because the processor time must advance as well.
    spin_seconds(0.05);
    EXPECT_GT(r0, 0.0);
    EXPECT_GE(ZTimer::get_curr_real_time() - r0, 0.05);
    EXPECT_GT(ZTimer::get_curr_cpu_time(), c0);
}

TEST(NestableTimerTest, KeepsItsNameAndReportsNothing)
{
    NestableTimer timer(ZString("processEyes"));
    EXPECT_TRUE(timer.inq_name() == "processEyes");
    timer.increment_instance_count();
    // These calls return nothing to check, so the test shows only that they run and leave the name
    // alone.
    timer.post_message(ZString("step"));
    timer.report(ZString("step"));
    timer.report(ZString("step"), true, 3ul);
    timer.decrement_instance_count();
    EXPECT_TRUE(timer.create_message(ZString("step")).is_null());
    EXPECT_TRUE(timer.inq_name() == "processEyes");
}

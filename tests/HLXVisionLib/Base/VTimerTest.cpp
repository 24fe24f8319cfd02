/*
 * Checks that the timer counts processor time from its construction or latest start, and that laps
 * run from one start to the next. Work comes from busy, which burns processor time, and a Messages
 * object catches the printed text for comparison.
 */
#include "HLXVisionLib/Base/VTimer.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <string>
#include <thread>

using HLXVisionLib::VString;
using HLXVisionLib::VTimer;
using visiontest::Messages;

namespace {

// Spends about the given processor seconds on this thread.
void busy(double seconds)
{
    const std::clock_t start = std::clock();
    // Volatile keeps the compiler from dropping the summing loop, whose result nobody reads.
    volatile double sink = 0;
    while (static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC < seconds)
        for (int i = 0; i < 1000; ++i)
            sink = sink + i;
}

TEST(VTimerTest, MeasuresProcessorTimeNotWaiting)
{
    VTimer timer;
    EXPECT_LT(timer.inq_time(), 0.05);
    busy(0.3);
    const double worked = timer.inq_time();
    EXPECT_GT(worked, 0.25);
    EXPECT_LT(worked, 0.6);
    // Restarting drops the 0.3 seconds already counted, which alone would break the 0.1 limit
    // below.
    timer.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(timer.inq_time(), 0.1);
}

TEST(VTimerTest, PrintsLabelSecondsWithSixDecimals)
{
    VTimer timer;
    Messages messages;
    timer.print_time("load");
    ASSERT_EQ(messages.count(), 1u);
    EXPECT_TRUE(std::regex_match(messages.texts()[0], std::regex("load: 0\\.[0-9]{6} secs\n")))
        << messages.texts()[0];
}

TEST(VTimerTest, TheFirstStartEndsNoLap)
{
    VTimer timer;
    timer.start();
    {
        Messages messages;
        timer.print_mean_time("mean");
        ASSERT_EQ(messages.count(), 1u);
        // 0 laps: 0 / 0.
        EXPECT_TRUE(std::regex_match(messages.texts()[0], std::regex("mean: -?nan secs\n"))) << messages.texts()[0];
    }
    busy(0.1);
    timer.start();
    busy(0.1);
    timer.start();
    Messages messages;
    timer.print_mean_time("mean");
    ASSERT_EQ(messages.count(), 1u);
    std::smatch m;
    const std::string text = messages.texts()[0];
    ASSERT_TRUE(std::regex_match(text, m, std::regex("mean: ([0-9]+\\.[0-9]{6}) secs\n"))) << text;
    const double mean = std::stod(m[1]);
    // Two laps of about 0.1 give a mean near 0.1. Were the first start counted as an empty lap,
    // 0.2 / 3 = 0.067 would fall under this bound.
    EXPECT_GT(mean, 0.08);
    EXPECT_LT(mean, 0.2);
}

}  // namespace

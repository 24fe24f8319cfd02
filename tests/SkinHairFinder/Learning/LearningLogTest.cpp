// Levelled log: at the default verbosity 3 errors and warnings reach the
// warning sink and messages standard output, progress is dropped; a higher
// verbosity shows progress, a lower one hides warnings.
#include "SkinHairFinder/Learning/LearningLog.h"

#include "tests/SkinHairFinder/Learning/LearningTestSupport.h"

#include <gtest/gtest.h>

using namespace SkinHair;

TEST(LearningLogLevels, DefaultShowsWarningsNotProgress)
{
    ASSERT_EQ(LearningLog::inq_verbosity(), 3);
    learningtest::Warnings warnings;
    testing::internal::CaptureStdout();
    LearningLog::s_message(LearningLog::WARNING, "a warning");
    LearningLog::s_message(LearningLog::ERROR, "an error\n");
    LearningLog::s_message(LearningLog::MESSAGE, "a message");
    LearningLog::s_message(LearningLog::PROGRESS, "progress");
    LearningLog::set_verbosity(5);
    LearningLog::s_message(LearningLog::PROGRESS, "shown progress");
    LearningLog::set_verbosity(1);
    LearningLog::s_message(LearningLog::WARNING, "hidden warning");
    LearningLog::set_verbosity(3);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "a message\nshown progress\n");
    ASSERT_EQ(warnings.count(), 2);
    EXPECT_EQ(warnings.texts[0], "a warning\n");
    EXPECT_EQ(warnings.texts[1], "an error\n");
}

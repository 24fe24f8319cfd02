// The hair-processing switch: on until it is switched off.
#include "Beautifier/B3Config.h"

#include <gtest/gtest.h>

TEST(B3ConfigTest, OnUntilSwitchedOff)
{
    EXPECT_TRUE(B3Config::inq_hair_processing_enabled());
    B3Config::set_hair_processing_enabled(false);
    EXPECT_FALSE(B3Config::inq_hair_processing_enabled());
    B3Config::set_hair_processing_enabled(true);
    EXPECT_TRUE(B3Config::inq_hair_processing_enabled());
}

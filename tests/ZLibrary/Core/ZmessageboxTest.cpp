/*
 * Checks that zmessagebox swallows its message: standard output stays empty and the installed
 * error sink receives no report.
 */
#include "ZLibrary/Core/zmessagebox.h"

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "SpineTestSupport.h"

#include <gtest/gtest.h>

TEST(zmessagebox, DropsTheTextWithoutReporting)
{
    spinetest::RecordingSink rec;
    testing::internal::CaptureStdout();
    zmessagebox(ZUString("Error initializing hair finder\n"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(rec.reports.empty());
}

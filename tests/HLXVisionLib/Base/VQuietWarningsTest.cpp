// Held-back warnings: counted, not delivered, on the holding thread only;
// printed listings still go out, and warnings flow again afterwards.
#include "HLXVisionLib/Base/VQuietWarnings.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using HLXVisionLib::VQuietWarnings;
using HLXVisionLib::VString;
using visiontest::Messages;

TEST(VQuietWarnings, HoldsBackWarningsOfItsThreadWhileItLives)
{
    Messages m;
    VWarn("before\n");
    {
        VQuietWarnings outer;
        VWarn("held %d\n", 1);
        VWarn(VString("held ") + VString("2\n"));
        VPrint("printed %d\n", 3);
        {
            VQuietWarnings inner;
            VWarn("held 3\n");
            EXPECT_EQ(inner.inq_count(), 1u);
        }
        // Another thread's warnings are not held back.
        std::thread other([] { VWarn("from another thread\n"); });
        other.join();
        EXPECT_EQ(outer.inq_count(), 3u);
    }
    VWarn("after\n");
    const std::vector<std::string> texts = m.texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "before\n");
    EXPECT_EQ(texts[1], "printed 3\n");
    EXPECT_EQ(texts[2], "from another thread\n");
    EXPECT_EQ(texts[3], "after\n");
    EXPECT_FALSE(VQuietWarnings::hold_back());
}

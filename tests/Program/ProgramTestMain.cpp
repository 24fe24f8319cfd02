// Entry of the program's start-up tests. Unlike the other test programs it
// makes no application object: each test builds the program's own
// (KYBodyApplication) from the command line it checks.
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "tests/LeakSuppressions.h"

#include <gtest/gtest.h>
#include <clocale>
#include <cstdlib>

// The QML engine's type registrations also stay until exit.
extern "C" const char* __lsan_default_suppressions()
{
    return KY_SYSTEM_LEAK_SUPPRESSIONS "leak:libQt5Qml\n";
}

int main(int argc, char** argv)
{
    HLXVisionLib::VEnterThreadPolicy(argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}

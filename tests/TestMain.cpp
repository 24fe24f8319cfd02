// Common entry of every test executable: a headless Qt application,
// so code that needs QApplication (dialogs, images, fonts) runs under ctest.
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "tests/LeakSuppressions.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <clocale>
#include <cstdlib>

// Under LeakSanitizer: what system libraries keep past exit is not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return KY_SYSTEM_LEAK_SUPPRESSIONS;
}

int main(int argc, char** argv)
{
    // OpenCV's OpenCL layer opens the system's OpenCL loader on first use and
    // closes it again when it finds no device; LeakSanitizer then walks the
    // thread-local storage the closed library left behind and dies at exit
    // ("Tracer caught signal 11"), depending only on how the executable is
    // laid out. The tests check OpenCV's CPU paths.
    if (!std::getenv("OPENCV_OPENCL_RUNTIME"))
        setenv("OPENCV_OPENCL_RUNTIME", "disabled", 1);
    // Tests run under the program's thread policy: OpenMP workers that
    // wait passively (this starts the executable again once to set it).
    HLXVisionLib::VEnterThreadPolicy(argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // What the program keeps for its user (the face editor's user presets
    // and their index) goes to a folder of this process: never into the
    // real home, and never shared by the test processes ctest runs at once.
    QTemporaryDir user_data;
    if (user_data.isValid())
        setenv("XDG_DATA_HOME", user_data.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    // QApplication sets the C locale from the environment; the library must
    // not depend on it, but the test run starts from the neutral state.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}

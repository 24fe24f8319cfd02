// The project file's reader over arbitrary bytes (see fuzz_project_file.h).
#include "fuzz/fuzz_project_file.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static local is initialised once, so this setup runs on the first input and later inputs
    // reuse it.
    static const bool silenced = (qInstallMessageHandler(fuzz_support::quiet_messages), true);
    (void)silenced;
    static int argc = 1;
    static char name[] = "fuzz_project_file";
    static char* argv[] = {name, nullptr};
    // Must come before the application is built, which reads this variable to pick its platform
    // plugin; offscreen needs no display.
    static const bool platform = (qputenv("QT_QPA_PLATFORM", "offscreen"), true);
    (void)platform;
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    static KYBodyMain* main = new KYBodyMain(new KYBodySettings(), nullptr, HLXVisionLib::VString(), false);
    fuzz_project_file_one(data, size, main);
    return 0;
}

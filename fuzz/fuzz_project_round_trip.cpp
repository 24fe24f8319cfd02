// The project file opened, saved, opened and saved again over arbitrary
// bytes (see fuzz_project_round_trip.h).
#include "fuzz/fuzz_project_round_trip.h"

#include "Source/Application/KYBodySettings.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <omp.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Along with silencing messages, this holds OpenMP to one thread, before anything below can
    // start a parallel region.
    static const bool silenced = (qInstallMessageHandler(fuzz_support::quiet_messages), omp_set_num_threads(1), true);
    (void)silenced;
    static int argc = 1;
    static char name[] = "fuzz_project_round_trip";
    static char* argv[] = {name, nullptr};
    static const bool platform = (qputenv("QT_QPA_PLATFORM", "offscreen"), true);
    (void)platform;
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    static KYBodyMain* main = new KYBodyMain(new KYBodySettings(), nullptr, HLXVisionLib::VString(), false);
    static QTemporaryDir* folder = new QTemporaryDir();
    // Inputs above 1,048,576 bytes are passed over; one of exactly that size still runs.
    if (size > (1u << 20))
        return 0;
    // The variable's presence alone selects the opener, so even an empty or "0" value turns it on,
    // and three saves are then made instead of two.
    fuzz_project_round_trip_one(data, size, main, folder->path(), std::getenv("FUZZ_THROUGH_OPENER") != nullptr);
    return 0;
}

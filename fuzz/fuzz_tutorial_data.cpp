// The tutorial folder's description files and the tutorials' progress
// settings over arbitrary bytes (see fuzz_tutorial_data.h).
#include "fuzz/fuzz_tutorial_data.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdlib>
#include <string>

#include <unistd.h>

// The first input sets up the Qt application, the message silencing and a scratch folder; every
// later input reuses them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // QCoreApplication keeps referring to argc and argv for its whole life, so they must be static
    // too.
    static int argc = 1;
    static char name[] = "fuzz_tutorial_data";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    static const bool silenced = (fuzz_tutorial_data_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps parallel fuzzing processes out of each other's files.
    static const std::string folder =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_tutorial_data" + std::to_string(getpid());
    static const bool made = QDir().mkpath(QString::fromStdString(folder));
    (void)made;
    fuzz_tutorial_data_one(data, size, folder);
    return 0;
}

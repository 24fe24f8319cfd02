// The body project's older XML and binary project files over arbitrary
// bytes (see fuzz_legacy_project.h).
#include "fuzz/fuzz_legacy_project.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_legacy_project_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string base =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_legacy_project" + std::to_string(getpid());
    fuzz_legacy_project_one(data, size, base);
    return 0;
}

// The automatic line-constraint estimator's file form over arbitrary bytes
// (see fuzz_auto_line_estimator.h).
#include "fuzz/fuzz_auto_line_estimator.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_auto_line_estimator_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string base =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_auto_line_estimator" + std::to_string(getpid());
    fuzz_auto_line_estimator_one(data, size, base + ".bin", base + "-again.bin");
    return 0;
}

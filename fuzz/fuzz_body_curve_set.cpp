// The curve-set readers of a right-arm set over arbitrary bytes (see
// fuzz_body_curve_set.h).
#include "fuzz/fuzz_body_curve_set.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_body_curve_set_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_body_curve_set" + std::to_string(getpid()) + ".bin";
    fuzz_body_curve_set_one(data, size, path);
    return 0;
}

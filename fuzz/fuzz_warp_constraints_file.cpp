// The warp-constraint set's older file form over arbitrary bytes (see
// fuzz_warp_constraints.h).
#include "fuzz/fuzz_warp_constraints.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_warp_constraints_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    // The process id in the name keeps harness processes that run side by side from overwriting
    // each other's scratch files; the static builds the name once and reuses it for later inputs.
    static const std::string base =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_warp_constraints_file" + std::to_string(getpid());
    fuzz_warp_constraints_file_one(data, size, base + ".bin", base + "-again.bin");
    return 0;
}

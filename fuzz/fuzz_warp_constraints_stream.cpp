// The warp-constraint set's project record over arbitrary bytes (see
// fuzz_warp_constraints.h).
#include "fuzz/fuzz_warp_constraints.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_warp_constraints_silence(), true);
    (void)silenced;
    fuzz_warp_constraints_stream_one(data, size);
    return 0;
}

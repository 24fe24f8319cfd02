// The mask's stream record and stored run-length data over arbitrary bytes
// (see fuzz_mask_streams.h).
#include "fuzz/fuzz_mask_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_mask_streams_silence(), true);
    (void)silenced;
    fuzz_mask_streams_one(data, size);
    return 0;
}

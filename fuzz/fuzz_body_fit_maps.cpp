// Byte-chosen network maps through the body fit (see fuzz_body_fit_maps.h).
#include "fuzz/fuzz_body_fit_maps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_body_fit_maps_silence(), true);
    (void)silenced;
    fuzz_body_fit_maps_one(data, size);
    return 0;
}

// The skin map's stream record reader over arbitrary bytes (see
// fuzz_skin_map.h).
#include "fuzz/fuzz_skin_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_skin_map_silence(), true);
    (void)silenced;
    fuzz_skin_map_one(data, size);
    return 0;
}

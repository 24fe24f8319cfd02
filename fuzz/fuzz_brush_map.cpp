// The brush drawable's stored masks, matrices and dabs over arbitrary bytes
// (see fuzz_brush_map.h).
#include "fuzz/fuzz_brush_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_brush_map_silence(), true);
    (void)silenced;
    fuzz_brush_map_one(data, size);
    return 0;
}

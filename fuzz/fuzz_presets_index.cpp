// The presets index reader over arbitrary text (see fuzz_presets_index.h).
#include "fuzz/fuzz_presets_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_presets_index_silence(), true);
    (void)silenced;
    fuzz_presets_index_one(data, size);
    return 0;
}

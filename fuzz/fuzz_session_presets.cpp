// The session presets reader over arbitrary streams (see
// fuzz_session_presets.h).
#include "fuzz/fuzz_session_presets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_session_presets_silence(), true);
    (void)silenced;
    fuzz_session_presets_one(data, size);
    return 0;
}

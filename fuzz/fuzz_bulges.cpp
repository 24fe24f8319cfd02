// The bulge record's stream and XML readers over arbitrary bytes (see
// fuzz_bulges.h).
#include "fuzz/fuzz_bulges.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_bulges_silence(), true);
    (void)silenced;
    fuzz_bulges_one(data, size);
    return 0;
}

// The preprocessing chain over arbitrary descriptions and configuration
// documents (see fuzz_preproc_chain.h).
#include "fuzz/fuzz_preproc_chain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_preproc_chain_silence(), true);
    (void)silenced;
    fuzz_preproc_chain_one(data, size);
    return 0;
}

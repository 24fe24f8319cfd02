// The shape-model component readers over arbitrary bytes (see
// fuzz_shape_prior_files.h).
#include "fuzz/fuzz_shape_prior_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_shape_prior_files_silence(), true);
    (void)silenced;
    fuzz_shape_prior_files_one(data, size);
    return 0;
}

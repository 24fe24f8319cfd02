// The random field's model reader over arbitrary bytes (see
// fuzz_crf_model.h).
#include "fuzz/fuzz_crf_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_crf_model_one(data, size);
    return 0;
}

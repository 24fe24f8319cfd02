// The sparse colour histogram's 8-bit stream form over arbitrary bytes (see
// fuzz_sparse_hist_stream.h).
#include "fuzz/fuzz_sparse_hist_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_sparse_hist_stream_silence(), true);
    (void)silenced;
    fuzz_sparse_hist_stream_one(data, size);
    return 0;
}

// The stream forms of the array, the point and the rectangle over arbitrary
// bytes (see fuzz_arrays.h).
#include "fuzz/fuzz_arrays.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_arrays_silence(), true);
    (void)silenced;
    fuzz_array_stream_one(data, size);
    return 0;
}

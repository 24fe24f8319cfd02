// The stored forms of the spline and Bezier curves over arbitrary bytes,
// each followed by queries (see fuzz_curve_streams.h).
#include "fuzz/fuzz_curve_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_curve_streams_silence(), true);
    (void)silenced;
    fuzz_curve_streams_one(data, size);
    return 0;
}

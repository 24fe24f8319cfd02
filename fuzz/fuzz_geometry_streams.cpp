// The stream forms of the point vector, the contour, the contour vector and
// the segment list over arbitrary bytes (see fuzz_geometry.h).
#include "fuzz/fuzz_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_geometry_silence(), true);
    (void)silenced;
    fuzz_geometry_streams_one(data, size);
    return 0;
}

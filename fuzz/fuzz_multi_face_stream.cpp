// The multi-face project stream reader over arbitrary streams (see
// fuzz_multi_face_stream.h).
#include "fuzz/fuzz_multi_face_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_multi_face_stream_silence(), true);
    (void)silenced;
    fuzz_multi_face_stream_one(data, size);
    return 0;
}

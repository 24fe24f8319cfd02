// libFuzzer harness: the object-stream reader (read_stream and stream_in).
#include "fuzz/fuzz_object_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_object_stream_one(data, size);
    return 0;
}

// libFuzzer harness: the EXIF reader over TIFF and JPEG bytes, and writing
// back what it read.
#include "fuzz/fuzz_exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_exif_one(data, size);
    return 0;
}

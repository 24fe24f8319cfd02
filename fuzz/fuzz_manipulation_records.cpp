// The stored records of the body manipulation over arbitrary bytes (see
// fuzz_manipulation_records.h).
#include "fuzz/fuzz_manipulation_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_manipulation_records_silence(), true);
    (void)silenced;
    fuzz_manipulation_records_one(data, size);
    return 0;
}

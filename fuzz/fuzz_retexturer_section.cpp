// The reader of the retexturer's project section over arbitrary bytes (see
// fuzz_retexturer_section.h).
#include "fuzz/fuzz_retexturer_section.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_retexturer_section_silence(), true);
    (void)silenced;
    fuzz_retexturer_section_one(data, size);
    return 0;
}

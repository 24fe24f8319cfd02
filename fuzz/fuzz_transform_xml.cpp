// The plane transforms' XML parameters over arbitrary bytes (see
// fuzz_transform_xml.h).
#include "fuzz/fuzz_transform_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_transform_xml_silence(), true);
    (void)silenced;
    fuzz_transform_xml_one(data, size);
    return 0;
}

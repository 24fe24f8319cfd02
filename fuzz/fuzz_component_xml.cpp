// The model-component XML readers over arbitrary documents (see
// fuzz_component_xml.h).
#include "fuzz/fuzz_component_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_component_xml_silence(), true);
    (void)silenced;
    fuzz_component_xml_one(data, size);
    return 0;
}

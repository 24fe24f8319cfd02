// Every typed XML property reader over the children of an arbitrary
// document's root (see fuzz_geometry.h).
#include "fuzz/fuzz_geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_geometry_silence(), true);
    (void)silenced;
    fuzz_xml_properties_one(data, size);
    return 0;
}

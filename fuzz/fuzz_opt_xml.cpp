// The XML readers of the optimisation and 3-D transform parameters over
// arbitrary bytes (see fuzz_opt_xml.h). The searches' logs go to the
// working directory: ./fuzz.sh runs the harness in a scratch folder.
#include "fuzz/fuzz_opt_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_opt_xml_silence(), true);
    (void)silenced;
    fuzz_opt_xml_one(data, size);
    return 0;
}

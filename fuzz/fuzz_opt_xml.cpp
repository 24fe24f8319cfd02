// The XML readers of the optimisation and 3-D transform parameters over
// arbitrary bytes (see fuzz_opt_xml.h). The searches' logs go to a scratch
// folder.
#include "fuzz/fuzz_opt_xml.h"

#include <cstdlib>
#include <unistd.h>

namespace {

bool into_scratch_folder()
{
    char folder[] = "/tmp/fuzz_opt_xml-XXXXXX";
    return mkdtemp(folder) && chdir(folder) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_opt_xml_silence(), true);
    static const bool moved = into_scratch_folder();
    (void)silenced;
    (void)moved;
    fuzz_opt_xml_one(data, size);
    return 0;
}

// The XML readers of the optimisation and 3-D transform parameters over
// arbitrary bytes (see fuzz_opt_xml.h). The searches' logs go to a scratch
// folder of their own; the working directory, where libFuzzer keeps the
// corpus and findings paths it was given, stays as it is.
#include "fuzz/fuzz_opt_xml.h"

#include <cstdlib>
#include <string>

namespace {

HLXVisionLib::VString scratch_folder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_opt_xml-logs-XXXXXX";
    if (!mkdtemp(&folder[0])) {
        std::fprintf(stderr, "fuzz_opt_xml: no scratch folder for the search logs\n");
        std::abort();
    }
    return HLXVisionLib::VString(folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_opt_xml_silence(), true);
    static const bool logs = (fuzz_opt_xml_detail::log_folder() = scratch_folder(), true);
    (void)silenced;
    (void)logs;
    fuzz_opt_xml_one(data, size);
    return 0;
}

// The readers of the skin-texture exemplar files and the photometric
// record over arbitrary bytes (see fuzz_photometric_exemplars.h).
#include "fuzz/fuzz_photometric_exemplars.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_photometric_exemplars_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_photometric_exemplars" +
                                    std::to_string(getpid()) + ".bin";
    fuzz_photometric_exemplars_one(data, size, path);
    return 0;
}

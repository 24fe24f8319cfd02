// The Gaussian mixture's file reader over arbitrary bytes, then densities
// (see fuzz_mixture_file.h).
#include "fuzz/fuzz_mixture_file.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_mixture_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_mixture_file" + std::to_string(getpid()) + ".bin";
    fuzz_mixture_file_one(data, size, path);
    return 0;
}

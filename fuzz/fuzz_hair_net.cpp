// The hair network's model-file reader over arbitrary files (see
// fuzz_hair_net.h).
#include "fuzz/fuzz_hair_net.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_hair_net_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    // Built once, on the first call; the process number keeps parallel runs from overwriting one
    // another's model file, while each input in a run replaces the last.
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_hair_net" + std::to_string(getpid()) + ".net";
    fuzz_hair_net_one(data, size, path);
    return 0;
}

// The skeleton's stream, vision-file and XML readers over arbitrary bytes
// (see fuzz_skeleton.h).
#include "fuzz/fuzz_skeleton.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_skeleton_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_skeleton" + std::to_string(getpid()) + ".bin";
    fuzz_skeleton_one(data, size, path);
    return 0;
}

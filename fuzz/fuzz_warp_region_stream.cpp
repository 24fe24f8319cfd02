// The warp-constraint region readers over arbitrary bytes (see
// fuzz_warp_region_stream.h).
#include "fuzz/fuzz_warp_region_stream.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The comma expression installs the quiet message handler and yields true; as a function-local
    // static it runs on the first input alone, before any reader can print a message.
    static const bool silenced = (fuzz_warp_region_stream_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_warp_region_stream" + std::to_string(getpid()) + ".bin";
    fuzz_warp_region_stream_one(data, size, path);
    return 0;
}

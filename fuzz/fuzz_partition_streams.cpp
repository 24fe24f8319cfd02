// The partition's and the priority order's stream, file and XML readers
// over arbitrary bytes (see fuzz_partition_streams.h).
#include "fuzz/fuzz_partition_streams.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_partition_streams_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_partition_streams" + std::to_string(getpid()) + ".bin";
    fuzz_partition_streams_one(data, size, path);
    return 0;
}

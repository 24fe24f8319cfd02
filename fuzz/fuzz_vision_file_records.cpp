// The vision file's records, containers, zlib block and mask record over
// arbitrary bytes (see fuzz_vision_file_records.h).
#include "fuzz/fuzz_vision_file_records.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_vision_file_records_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_vision_file_records" + std::to_string(getpid()) + ".bin";
    fuzz_vision_file_records_one(data, size, path);
    return 0;
}

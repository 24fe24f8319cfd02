// The body project's data files (the curve statistics' training files and
// the skeleton positioner's mixture) over arbitrary bytes (see
// fuzz_body_data_files.h).
#include "fuzz/fuzz_body_data_files.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_body_data_files_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_body_data_files" +
                                    std::to_string(getpid()) + ".bin";
    fuzz_body_data_files_one(data, size, path);
    return 0;
}

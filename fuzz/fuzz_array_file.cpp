// The array readers of the array file (read, read_as_float, load_binary) over
// arbitrary bytes (see fuzz_arrays.h).
#include "fuzz/fuzz_arrays.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_arrays_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_array_file" + std::to_string(getpid()) + ".bin";
    fuzz_array_file_one(data, size, path);
    return 0;
}

// The array readers of delimited text (dlm_read) over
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
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_array_text" + std::to_string(getpid()) + ".bin";
    fuzz_array_text_one(data, size, path);
    return 0;
}

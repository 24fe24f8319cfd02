// The scrambled model-file reader over arbitrary bytes (see
// fuzz_scrambled_file.h).
#include "fuzz/fuzz_scrambled_file.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

// Passes the input to the shared driver with a scratch file path, since the reader opens a file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* tmp = std::getenv("TMPDIR");
    // Built on the first call only; the process id keeps parallel jobs from overwriting each
    // other's file, and an empty TMPDIR falls back to /tmp.
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_scrambled_file" + std::to_string(getpid()) + ".zsd";
    fuzz_scrambled_file_one(data, size, path);
    return 0;
}

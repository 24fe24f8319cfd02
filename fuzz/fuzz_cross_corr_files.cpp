// The cross-correlation descriptors' side-file readers over arbitrary bytes
// (see fuzz_cross_corr_files.h).
#include "fuzz/fuzz_cross_corr_files.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_cross_corr_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    // The process id in the name keeps fuzzing processes running side by side from overwriting
    // each other's file; the path is built once, and later inputs rewrite the same file.
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_cross_corr_files" + std::to_string(getpid()) + ".bin";
    fuzz_cross_corr_files_one(data, size, path);
    return 0;
}

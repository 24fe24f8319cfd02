// The probability models' file and stream readers over arbitrary bytes (see
// fuzz_prob_model_files.h).
#include "fuzz/fuzz_prob_model_files.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_prob_model_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_prob_model_files" + std::to_string(getpid()) + ".bin";
    fuzz_prob_model_files_one(data, size, path);
    return 0;
}

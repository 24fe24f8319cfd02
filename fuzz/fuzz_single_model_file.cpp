// BodyModel::read over arbitrary single-model files (see
// fuzz_single_model_file.h).
#include "fuzz/fuzz_single_model_file.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_single_model_file_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_single_model_file" + std::to_string(getpid()) + ".kym";
    fuzz_single_model_file_one(data, size, path);
    return 0;
}

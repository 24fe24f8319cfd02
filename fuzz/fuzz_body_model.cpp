// The body model's stream, vision-file and XML readers over arbitrary bytes,
// each into a fresh model (see fuzz_body_model.h).
#include "fuzz/fuzz_body_model.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_body_model_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_body_model" + std::to_string(getpid()) + ".bin";
    fuzz_body_model_one(data, size, path);
    return 0;
}

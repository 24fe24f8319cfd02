// The body models collection's stream, binary-file and XML readers over
// arbitrary bytes (see fuzz_body_models.h).
#include "fuzz/fuzz_body_models.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_body_models_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_body_models" + std::to_string(getpid()) + ".bin";
    fuzz_body_models_one(data, size, path);
    return 0;
}

// The landmark model file reader over arbitrary files (see
// fuzz_landmark_model_file.h).
#include "fuzz/fuzz_landmark_model_file.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

// Silences messages and fixes the scratch path on the first call, then hands each input to the
// shared routine; the process id keeps parallel runs off each other's file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_landmark_model_file_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_landmark_model_file" + std::to_string(getpid()) + ".bin";
    fuzz_landmark_model_file_one(data, size, path);
    return 0;
}

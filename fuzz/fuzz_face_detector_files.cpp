// The face detector's bank-file and verifier readers over arbitrary files (see
// fuzz_face_detector_files.h).
#include "fuzz/fuzz_face_detector_files.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_face_detector_files_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_face_detector_files" + std::to_string(getpid()) + ".dat";
    fuzz_face_detector_files_one(data, size, path);
    return 0;
}

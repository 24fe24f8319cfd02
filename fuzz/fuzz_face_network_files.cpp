// The face networks' manifest and graph reading over arbitrary bytes (see
// fuzz_face_network_files.h).
#include "fuzz/fuzz_face_network_files.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_face_network_files_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string folder =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_face_network_files" + std::to_string(getpid());
    static const bool made = (::mkdir(folder.c_str(), 0700), true);
    (void)made;
    fuzz_face_network_files_one(data, size, folder);
    return 0;
}

// The lip finder's data files over arbitrary bytes (see fuzz_lip_models.h).
#include "fuzz/fuzz_lip_models.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// Prepares a per-process folder on the first call, then passes each input to the shared routine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_lip_models_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    // The lambda runs once, so the folder is made before the valid set is written into it.
    static const std::string folder = [tmp] {
        const std::string f = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_lip_models" + std::to_string(getpid());
        mkdir(f.c_str(), 0700);
        return f;
    }();
    fuzz_lip_models_one(data, size, folder);
    return 0;
}

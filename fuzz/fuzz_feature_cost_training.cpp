// The training-file readers of the skeleton image feature cost over
// arbitrary bytes (see fuzz_feature_cost_training.h).
#include "fuzz/fuzz_feature_cost_training.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_feature_cost_training_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_feature_cost_training" +
                                    std::to_string(getpid()) + ".bin";
    fuzz_feature_cost_training_one(data, size, path);
    return 0;
}

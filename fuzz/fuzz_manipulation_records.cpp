// The stored records of the body manipulation over arbitrary bytes (see
// fuzz_manipulation_records.h).
#include "fuzz/fuzz_manipulation_records.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_manipulation_records_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string base =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_manipulation_records" + std::to_string(getpid());
    fuzz_manipulation_records_one(data, size, base + ".bin", base + "_again.bin");
    return 0;
}

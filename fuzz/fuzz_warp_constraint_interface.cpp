// The stored forms of the body application's constraint interface over
// arbitrary bytes (see fuzz_warp_constraint_interface.h).
#include "fuzz/fuzz_warp_constraint_interface.h"

#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (fuzz_warp_constraint_interface_silence(), true);
    (void)silenced;
    const char* tmp = std::getenv("TMPDIR");
    static const std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_warp_constraint_interface" +
                                    std::to_string(getpid());
    fuzz_warp_constraint_interface_one(data, size, base + ".bin", base + ".xml");
    return 0;
}

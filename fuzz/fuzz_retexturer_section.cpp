// The reader of the retexturer's project section over arbitrary bytes (see
// fuzz_retexturer_section.h).
#include "fuzz/fuzz_retexturer_section.h"

#include <omp.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The layers are a few hundred bytes: on a team of every core each
    // parallel loop costs more in waking and parking threads than its work,
    // so the harness keeps OpenMP's teams to one thread (the two-plane
    // inflation still runs its two sections).
    static const bool silenced = (fuzz_retexturer_section_silence(), omp_set_num_threads(1), true);
    (void)silenced;
    fuzz_retexturer_section_one(data, size);
    return 0;
}

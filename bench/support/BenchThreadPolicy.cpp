// Linked into every benchmark: the benchmark runs under the program's
// thread policy (passive OpenMP workers), set before main and before any
// parallel region, whichever main the benchmark has.
#include "HLXVisionLib/Base/VThreadPolicy.h"

namespace {

__attribute__((constructor)) void enter_thread_policy(int argc, char** argv, char**)
{
    HLXVisionLib::VEnterThreadPolicy(argc, argv);
}

}  // namespace

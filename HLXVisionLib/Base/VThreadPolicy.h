// The thread policy of the whole product. Every OpenMP region and OpenCV
// loop of the libraries and programs follows it.
//
// 1. A parallel region opens only above a measured work size. A loop counts
//    its work in units of about one nanosecond of one core (a few arithmetic
//    operations; one pixel of a simple per-pixel map is one unit, a bilinear
//    sample of three channels about four) and asks VParallelTeam for its
//    team:
//
//        const int team = VParallelTeam(n_items * units_per_item);
//    #pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
//
//    Waking a sleeping worker costs about 20 microseconds on a busy machine
//    (15 workers: 330 us for the region; 4 workers: 90 us), and on a
//    machine whose every core is taken a worker may wait a whole time slice
//    (milliseconds) before it runs, while the region waits for the last of
//    them. Measured there, regions of 0.2-2 ms took two to three times as
//    long on all cores as on one. So a region runs on the process's whole
//    team, and not at all below VParallelMinWork (about 2 ms on one core):
//    under it the calling thread runs the loop alone. The team's size does
//    not follow the work: OpenMP ends the workers a smaller team leaves out
//    and starts new ones for the next larger team, and regions of changing
//    sizes spent most of their time creating threads (a constrained re-warp
//    of 17 ms on one core took 500 ms). A region nested in another one, and a
//    program limited to one thread, always run alone.
//    Loops that need only the decision use VParallelWorth:
//
//    #pragma omp parallel for reduction(+ : sum) if (VParallelWorth(work))
//
// 2. Workers wait passively. Spinning workers took whole cores from the
//    interface thread and from each other: 2-5 ms operations became
//    20-100 ms on a busy machine (an empty region with spinning waits cost
//    8 ms there). OpenMP reads its wait policy when the runtime loads,
//    before main, so VEnterThreadPolicy, the first statement of every main
//    (the program, the test main, the benchmark mains), sets
//    OMP_WAIT_POLICY=PASSIVE and starts the program again once with it.
//    A wait policy set by the user is kept.
//
// 3. Results never depend on the team: items are independent or written to
//    their own slots, and per-thread partial results are merged in a fixed
//    order.
//
// 4. OpenCV's loops follow the same policy. Every program that holds the
//    vision library runs OpenCV's parallel loops on the product's backend
//    (VOpenCVThreadBackend, installed as the program loads): they run on
//    the OpenMP workers, with the team VOpenCVTeam gives. A call whose work
//    is too small for any team opens a VCallingThreadOnly scope: its OpenMP
//    regions and OpenCV loops run on its thread, while other threads keep
//    their teams. A call of many short OpenCV loops that read the thread
//    count to shape their work (a network's forward pass in dnn) opens a
//    VOpenCVThreadBackend::OneThreadAsTeam scope instead: its loops run on
//    its thread and compute as on the team it names (the caller's), so the
//    results stay those of that team; independent calls of that kind run
//    side by side, one a thread. Nothing process-wide (omp_set_num_threads,
//    cv::setNumThreads) is changed for one call: that would take the
//    threads of every other thread's loops meanwhile. Loops of the product
//    on OpenCV's pool go through VOpenCVThreadBackend::s_parallel_for,
//    which runs a one-thread decision directly: OpenCV lets one loop at a
//    time through its pool and runs a loop started meanwhile on its
//    caller's thread, so a loop that runs alone anyway does not take the
//    pool from another thread.
#pragma once

#include "HLXVisionLib/Base/VCallingThreadOnly.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace HLXVisionLib {

// The least work, in units, for which a parallel region opens.
constexpr long long VParallelMinWork = 2000000;

// The threads a region of `work` units uses: 1 (run on the calling thread)
// below VParallelMinWork, inside another region, inside a VCallingThreadOnly
// scope of the calling thread or when the process runs one thread; otherwise
// the process's thread count.
inline int VParallelTeam(long long work)
{
    if (!(work >= VParallelMinWork) || omp_in_parallel() || VCallingThreadOnly::s_inq_active())
        return 1;
    return std::max(1, omp_get_max_threads());
}

// Whether a region of `work` units opens at all.
inline bool VParallelWorth(long long work)
{
    return VParallelTeam(work) > 1;
}

// The threads an OpenCV loop of `stripes` stripes started by the calling
// thread uses: 1 for fewer than two stripes, inside an OpenMP region or a
// VCallingThreadOnly scope, or when `limit` (the count given to
// cv::setNumThreads, negative for none) is 0 or 1; otherwise the process's
// OpenMP team, no larger than the limit. Like VParallelTeam, the team does
// not follow the stripes, so that OpenMP keeps its workers.
inline int VOpenCVTeam(int stripes, int limit)
{
    if (stripes < 2 || limit == 0 || limit == 1 || omp_in_parallel() || VCallingThreadOnly::s_inq_active())
        return 1;
    const int team = std::max(1, omp_get_max_threads());
    return limit > 1 ? std::min(team, limit) : team;
}

// Whether OpenMP's workers of this process wait passively.
inline bool VPassiveWaitInEffect()
{
    const char* policy = std::getenv("OMP_WAIT_POLICY");
    return policy != nullptr && (policy[0] == 'p' || policy[0] == 'P');
}

// Sets the passive wait policy for the process and, when it was not set,
// starts the program again from its own executable with the same arguments,
// so that the OpenMP runtime reads it as it loads. Call it first in main,
// before any thread or parallel region exists. Returns only when the policy
// was already set (true) or the program could not be started again (false,
// with one line on standard error; the program goes on with spinning waits).
inline bool VEnterThreadPolicy(int argc, char** argv)
{
    if (std::getenv("OMP_WAIT_POLICY") != nullptr)
        return true;
    if (setenv("OMP_WAIT_POLICY", "PASSIVE", 1) != 0 || argc < 1 || argv == nullptr) {
        std::fputs("The thread wait policy could not be set; OpenMP workers will spin while idle\n", stderr);
        return false;
    }
    execv("/proc/self/exe", argv);
    unsetenv("OMP_WAIT_POLICY");
    std::fputs("The program could not be started again with passive OpenMP workers; they will spin while idle\n",
               stderr);
    return false;
}

}  // namespace HLXVisionLib

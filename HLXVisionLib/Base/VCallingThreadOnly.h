// VCallingThreadOnly: while one lives, every parallel loop the thread that
// made it starts runs on that thread alone: the OpenMP regions that ask
// VParallelTeam or VParallelWorth, the loops that go through VParallelFor,
// and OpenCV's own loops once VEnterThreadPolicy has put the product's
// backend under OpenCV (see VThreadPolicy.h). It is the thread's own
// setting: other threads' loops keep their teams, and nothing of OpenCV's
// or OpenMP's process-wide state changes. Scopes nest; the setting ends
// with the outermost.
//
//     {
//         VCallingThreadOnly alone;   // small work: waking workers costs more
//         fit(...);
//     }
#pragma once

namespace HLXVisionLib {

class VCallingThreadOnly
{
public:
    VCallingThreadOnly() { ++depth; }
    ~VCallingThreadOnly() { --depth; }
    VCallingThreadOnly(const VCallingThreadOnly&) = delete;
    VCallingThreadOnly& operator=(const VCallingThreadOnly&) = delete;

    // Whether the calling thread is inside a scope.
    static bool s_inq_active() { return depth > 0; }

private:
    static inline thread_local int depth = 0;
};

}  // namespace HLXVisionLib

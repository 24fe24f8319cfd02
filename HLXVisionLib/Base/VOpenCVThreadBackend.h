// VOpenCVThreadBackend: OpenCV's parallel loops run on the product's OpenMP
// workers and under the product's thread policy (VThreadPolicy.h) instead of
// on OpenCV's own pool. One decision, VOpenCVTeam, gives each loop its team:
// the calling thread alone inside a VCallingThreadOnly scope, inside an
// OpenMP region or for a single stripe; otherwise the process's OpenMP team,
// no larger than the count given to cv::setNumThreads. The team depends only
// on the calling thread, so one thread's choice never reaches another's
// loops.
//
// The vision library installs one for the process as the program loads
// (s_install from a static initialiser), before main and before any other
// thread exists: OpenCV's backend may not change while loops run.
// Installing again does nothing.
//
// OpenCV itself lets one parallel loop at a time through its pool: a loop
// started while another thread's loop runs goes on its caller's thread.
// Loops of the product go through s_parallel_for, which runs a one-thread
// decision directly and leaves OpenCV's pool to other threads.
//
// Some of OpenCV's code shapes its work by the thread count it reads (dnn's
// layers choose their stripes and kernels by it, so a network's outputs on
// one thread and on a team can differ in the last bits). A OneThreadAsTeam
// scope runs the calling thread's OpenCV loops on that thread alone while
// OpenCV reads the team it names: the outputs of that team, without waking
// it.
#pragma once

#include "HLXVisionLib/Base/VCallingThreadOnly.h"

#include <opencv2/core/parallel/parallel_backend.hpp>
#include <opencv2/core/utility.hpp>

#include <omp.h>

#include <atomic>

namespace HLXVisionLib {

class VOpenCVThreadBackend : public cv::parallel::ParallelForAPI
{
public:
    // The backend's name.
    static constexpr const char* k_name = "kelvary-openmp";

    // Runs the stripes 0 to tasks - 1 on the team VOpenCVTeam gives; every
    // stripe runs once. An exception out of a stripe is passed on after the
    // loop.
    void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override;
    // The OpenMP thread number inside a loop, 0 outside one.
    int getThreadNum() const override;
    // The team a loop of many stripes started by the calling thread gets
    // (1 inside a VCallingThreadOnly scope, after cv::setNumThreads(0) or
    // (1)); inside a OneThreadAsTeam scope, the team it names.
    int getNumThreads() const override;
    // Sets the largest team (0 or 1: every loop on its caller's thread;
    // negative: the process's OpenMP team); returns the count set before.
    int setNumThreads(int threads) override;
    const char* getName() const override { return k_name; }

    // Puts the product's backend under OpenCV (once per process; later calls
    // only answer). False, with one warning, when OpenCV refused it.
    static bool s_install();
    // Whether OpenCV's loops run on the product's backend.
    static bool s_inq_installed();

    // While one lives, the OpenCV loops the thread that made it starts run
    // on that thread, and OpenCV's thread count (cv::getNumThreads) reads
    // `team` there (at least 1). The thread's own setting, like
    // VCallingThreadOnly; scopes nest, each restoring the count before it.
    class OneThreadAsTeam
    {
    public:
        explicit OneThreadAsTeam(int team) : before(reported) { reported = team < 1 ? 1 : team; }
        ~OneThreadAsTeam() { reported = before; }
        OneThreadAsTeam(const OneThreadAsTeam&) = delete;
        OneThreadAsTeam& operator=(const OneThreadAsTeam&) = delete;

        // The team OpenCV reads on the calling thread, 0 outside any scope.
        static int s_inq_team() { return reported; }

    private:
        int before;
        static inline thread_local int reported = 0;
    };

    // Runs body (callable with a cv::Range) over range: directly on the
    // calling thread inside an OpenMP region, a VCallingThreadOnly or a
    // OneThreadAsTeam scope, otherwise through cv::parallel_for_ with
    // nstripes as OpenCV takes it.
    template <typename Body>
    static void s_parallel_for(const cv::Range& range, const Body& body, double nstripes = -1.0)
    {
        if (range.empty())
            return;
        if (omp_in_parallel() || VCallingThreadOnly::s_inq_active() || OneThreadAsTeam::s_inq_team() > 0) {
            body(range);
            return;
        }
        cv::parallel_for_(range, body, nstripes);
    }

private:
    std::atomic<int> limit{-1};
};

}  // namespace HLXVisionLib

/*
 * Runs OpenCV's parallel loops on OpenMP threads, with the team size taken from VOpenCVTeam and
 * the stored limit. A static initialiser registers the backend when the library is loaded; later
 * calls of s_install only report the outcome.
 */
#include "HLXVisionLib/Base/VOpenCVThreadBackend.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <opencv2/core/utility.hpp>

#include <omp.h>

#include <exception>
#include <memory>
#include <mutex>

namespace HLXVisionLib {

void VOpenCVThreadBackend::parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data)
{
    if (tasks <= 0 || body == nullptr)
        return;
    const int team =
        OneThreadAsTeam::s_inq_team() > 0 ? 1 : VOpenCVTeam(tasks, limit.load(std::memory_order_relaxed));
    if (team <= 1) {
        // A team of one gets the whole range in a single call on the calling thread, without
        // opening a parallel region.
        body(0, tasks, data);
        return;
    }
    // OpenCV's stripes keep their own exceptions; anything else that escapes
    // one is kept here, as an exception may not leave an OpenMP region.
    std::exception_ptr failure;
    std::mutex failure_mutex;
#pragma omp parallel for schedule(dynamic) num_threads(team)
    for (int i = 0; i < tasks; ++i) {
        try {
            body(i, i + 1, data);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failure_mutex);
            // Only the first exception is kept for the caller; the remaining iterations still run.
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

int VOpenCVThreadBackend::getThreadNum() const
{
    return omp_get_thread_num();
}

int VOpenCVThreadBackend::getNumThreads() const
{
    if (OneThreadAsTeam::s_inq_team() > 0)
        return OneThreadAsTeam::s_inq_team();
    return VOpenCVTeam(2, limit.load(std::memory_order_relaxed));
}

int VOpenCVThreadBackend::setNumThreads(int threads)
{
    // Every negative value is stored as -1, and the previous limit is returned.
    return limit.exchange(threads < 0 ? -1 : threads);
}

namespace {

std::atomic<bool> installed{false};

}  // namespace

bool VOpenCVThreadBackend::s_install()
{
    static std::once_flag once;
    // The exception is caught inside the lambda, so call_once counts a refusal as done: it is not
    // tried again, and installed stays false.
    std::call_once(once, [] {
        try {
            cv::parallel::setParallelForBackend(std::make_shared<VOpenCVThreadBackend>(), true);
            installed = true;
        } catch (const cv::Exception& e) {
            VWarn("VOpenCVThreadBackend::s_install -- OpenCV refused the backend: %s\n", e.what());
        }
    });
    return installed.load();
}

bool VOpenCVThreadBackend::s_inq_installed()
{
    return installed.load();
}

namespace {

// Every program holding this library runs OpenCV's loops under the policy.
[[maybe_unused]] const bool installed_at_load = VOpenCVThreadBackend::s_install();

}  // namespace

}  // namespace HLXVisionLib

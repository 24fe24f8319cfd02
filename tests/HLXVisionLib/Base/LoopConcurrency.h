// How many stripes of one OpenCV parallel loop the calling thread's loops
// run at once: a loop of `stripes` stripes whose every stripe waits (up to
// six seconds) until all of them have started. A loop on a team of at least
// `stripes` threads runs them all at once (the wait is long enough for a
// loaded machine to wake every thread of the team); a loop OpenCV runs on its
// caller's thread hands its body the whole range in one call, which sees
// every stripe started and does not wait: that gives 1.
#pragma once

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace visiontest {

inline int stripes_at_once(int stripes)
{
    std::atomic<int> started{0}, running{0}, most{0};
    cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& r) {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        started += r.end - r.start;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
        while (started.load() < stripes && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        --running;
    });
    return most.load();
}

}  // namespace visiontest

// SyncThreads: a reusable barrier for the row bands of one render. The
// participant count is fixed by the first begin() and never changes; each
// cycle ends when that many callers have reached wait_for_all_threads().
//
// A cycle counter guards the wait against spurious wake-ups, so no band
// leaves a cycle before the last one has arrived.
#pragma once

#include <condition_variable>
#include <mutex>

class SyncThreads
{
public:
    SyncThreads() = default;
    SyncThreads(const SyncThreads&) = delete;
    SyncThreads& operator=(const SyncThreads&) = delete;

    // Sets the participant count when it is still 0 (a count below 1 is
    // taken as 1); later calls change nothing.
    void begin(int n);
    // Blocks until every participant of the current cycle has arrived.
    // Called without a begin, it returns at once.
    void wait_for_all_threads();

    int inq_no_participants() const;
    int inq_no_remaining() const;

private:
    int no_participants = 0;
    int no_remaining = 0;
    unsigned long cycle = 0;
    // Standard (pthread) primitives, which ThreadSanitizer follows: what a
    // band wrote before a meeting is seen ordered before what the others do
    // after it.
    mutable std::mutex mutex;
    std::condition_variable condition;
};

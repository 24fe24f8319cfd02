/*
 * Makes a fixed number of threads wait for each other, again and again, with one mutex guarding
 * all the counters.
 */
#include "Beautifier/Engine/SyncThreads.h"

void SyncThreads::begin(int n)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (no_participants != 0)
        return;
    no_participants = n < 1 ? 1 : n;
    no_remaining = no_participants;
}

void SyncThreads::wait_for_all_threads()
{
    std::unique_lock<std::mutex> lock(mutex);
    if (no_participants == 0)
        return;
    if (--no_remaining > 0) {
        const unsigned long mine = cycle;
        while (cycle == mine)
            condition.wait(lock);
        return;
    }
    // Refilled before the lock is released, so a thread that comes straight back counts towards
    // the next cycle.
    no_remaining = no_participants;
    ++cycle;
    condition.notify_all();
}

int SyncThreads::inq_no_participants() const
{
    std::unique_lock<std::mutex> lock(mutex);
    return no_participants;
}

int SyncThreads::inq_no_remaining() const
{
    std::unique_lock<std::mutex> lock(mutex);
    return no_remaining;
}

#include "Beautifier/Engine/SyncThreads.h"

#include <QElapsedTimer>

namespace {

thread_local double thread_wait_ms = 0.0;

}  // namespace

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
        QElapsedTimer clock;
        clock.start();
        const unsigned long mine = cycle;
        while (cycle == mine)
            condition.wait(lock);
        thread_wait_ms += double(clock.nsecsElapsed()) * 1e-6;
        return;
    }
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

double SyncThreads::s_inq_thread_wait_ms()
{
    return thread_wait_ms;
}

void SyncThreads::s_restart_thread_wait()
{
    thread_wait_ms = 0.0;
}

void SyncThreads::s_add_thread_wait_ms(double ms)
{
    if (ms > 0.0)
        thread_wait_ms += ms;
}

#include "Beautifier/Engine/SyncThreads.h"

#include <QMutexLocker>

void SyncThreads::begin(int n)
{
    QMutexLocker lock(&mutex);
    if (no_participants != 0)
        return;
    no_participants = n < 1 ? 1 : n;
    no_remaining = no_participants;
}

void SyncThreads::wait_for_all_threads()
{
    QMutexLocker lock(&mutex);
    if (no_participants == 0)
        return;
    if (--no_remaining > 0) {
        const unsigned long mine = cycle;
        while (cycle == mine)
            condition.wait(&mutex);
        return;
    }
    no_remaining = no_participants;
    ++cycle;
    condition.wakeAll();
}

int SyncThreads::inq_no_participants() const
{
    QMutexLocker lock(&mutex);
    return no_participants;
}

int SyncThreads::inq_no_remaining() const
{
    QMutexLocker lock(&mutex);
    return no_remaining;
}

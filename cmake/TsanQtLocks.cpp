// Linked into every program of the ThreadSanitizer build (KY_TSAN): Qt 5's
// locks made visible to ThreadSanitizer.
//
// QMutex, QReadWriteLock and QWaitCondition lock and wait in libQt5Core
// through futexes of their own, and that library is not instrumented, so
// ThreadSanitizer never sees the order a lock gives: every access guarded
// by a contended QMutex was reported as a race. The entry points our code
// calls are defined here over Qt's own (found with dlvsym) and tell
// ThreadSanitizer what each one orders: taking a lock acquires it, giving it
// back releases it; a wait gives back and retakes its lock, and is ordered
// after the wake-up that ended it. The inline fast paths of QBasicMutex are
// atomic operations on the mutex's own address, compiled into our code and
// seen already; the same address is used here.
//
// A functor handed to another thread with QMetaObject::invokeMethod goes
// through Qt's event queue, unseen as well: it is wrapped here, so that the
// call is ordered after the caller's work before it and, for a blocking
// call, the caller's return after the call. A function handed to a
// QThreadPool (Qt's image conversions and smooth scaling hand theirs to the
// global pool from inside libQt5Gui) is wrapped the same way, and
// QSemaphore's release and acquire (with which those callers wait for their
// functions) order as a lock does. A QFuture's results and its end, reported
// by the thread that runs its function (QtConcurrent::run's task, compiled
// into our code) and waited for or read on another, are ordered through the
// state the future's copies share.
//
// What else Qt does inside libQt5Core (its event queue for other events,
// QThread's end) is still unseen: those reports stay in
// cmake/tsan-suppressions.txt.
#include <QDeadlineTimer>
#include <QFutureInterfaceBase>
#include <QMetaObject>
#include <QMutex>
#include <QReadWriteLock>
#include <QSemaphore>
#include <QThreadPool>
#include <QWaitCondition>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace {

// Qt's own definition of a symbol, ending the program when there is none:
// carrying on would give no lock at all.
template <class F>
F qt_own(const char* name)
{
    void* f = dlvsym(RTLD_NEXT, name, "Qt_5");
    if (!f)
        f = dlsym(RTLD_NEXT, name);
    if (!f) {
        std::fprintf(stderr, "TsanQtLocks: libQt5Core has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

// A functor slot handed to invokeMethodImpl, wrapped: its call acquires
// what the caller released before handing it over, and releases what its
// destruction and a blocking caller acquire once the call is done.
class TsanSlot : public QtPrivate::QSlotObjectBase
{
public:
    TsanSlot(QtPrivate::QSlotObjectBase* inner, void* done) : QSlotObjectBase(&impl), inner(inner), done(done) {}

private:
    static void impl(int which, QSlotObjectBase* self, QObject* receiver, void** args, bool* ret)
    {
        TsanSlot* slot = static_cast<TsanSlot*>(self);
        switch (which) {
        case Destroy:
            // On whichever thread gave the last reference back, after the
            // call (a blocking caller's, before its wait has returned).
            __tsan_acquire(slot);
            slot->inner->destroyIfLastRef();
            delete slot;
            break;
        case Call:
            __tsan_acquire(slot);
            slot->inner->call(receiver, args);
            __tsan_release(slot);
            if (slot->done)
                __tsan_release(slot->done);
            break;
        case Compare:
            *ret = slot->inner->compare(args);
            break;
        default:
            break;
        }
    }

    QtPrivate::QSlotObjectBase* inner;
    void* done;
};

}  // namespace

// --- QMetaObject::invokeMethod with a functor ------------------------------------------------

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    static const auto real = qt_own<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    if (!slot)
        return real(object, slot, type, ret);
    // A blocking call's caller waits on its own frame, which outlives the
    // call; others are not waited for.
    char done = 0;
    TsanSlot* wrapped = new TsanSlot(slot, type == Qt::BlockingQueuedConnection ? &done : nullptr);
    __tsan_release(wrapped);
    const bool invoked = real(object, wrapped, type, ret);
    if (type == Qt::BlockingQueuedConnection)
        __tsan_acquire(&done);
    return invoked;
}

// --- QMutex ---------------------------------------------------------------------------------

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = qt_own<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    real(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = qt_own<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool taken = real(this, timeout);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

void QMutex::unlock() noexcept
{
    static const auto real = qt_own<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    real(this);
}

// --- QBasicMutex's slow paths (its inline lock and unlock) --------------------------------------

void QBasicMutex::lockInternal() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = qt_own<void (*)(QBasicMutex*)>("_ZN11QBasicMutex12lockInternalEv");
    real(this);
    __tsan_acquire(this);
}

bool QBasicMutex::lockInternal(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = qt_own<bool (*)(QBasicMutex*, int)>("_ZN11QBasicMutex12lockInternalEi");
    const bool taken = real(this, timeout);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

void QBasicMutex::unlockInternal() noexcept
{
    static const auto real = qt_own<void (*)(QBasicMutex*)>("_ZN11QBasicMutex14unlockInternalEv");
    __tsan_release(this);
    real(this);
}

// --- QReadWriteLock -------------------------------------------------------------------------

void QReadWriteLock::lockForRead()
{
    static const auto real = qt_own<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock11lockForReadEv");
    real(this);
    __tsan_acquire(this);
}

bool QReadWriteLock::tryLockForRead()
{
    static const auto real = qt_own<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock14tryLockForReadEv");
    const bool taken = real(this);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

bool QReadWriteLock::tryLockForRead(int timeout)
{
    static const auto real = qt_own<bool (*)(QReadWriteLock*, int)>("_ZN14QReadWriteLock14tryLockForReadEi");
    const bool taken = real(this, timeout);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

void QReadWriteLock::lockForWrite()
{
    static const auto real = qt_own<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock12lockForWriteEv");
    real(this);
    __tsan_acquire(this);
}

bool QReadWriteLock::tryLockForWrite()
{
    static const auto real = qt_own<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock15tryLockForWriteEv");
    const bool taken = real(this);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

bool QReadWriteLock::tryLockForWrite(int timeout)
{
    static const auto real = qt_own<bool (*)(QReadWriteLock*, int)>("_ZN14QReadWriteLock15tryLockForWriteEi");
    const bool taken = real(this, timeout);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

void QReadWriteLock::unlock()
{
    static const auto real = qt_own<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock6unlockEv");
    __tsan_release(this);
    real(this);
}

// --- QWaitCondition -------------------------------------------------------------------------

bool QWaitCondition::wait(QMutex* lock, QDeadlineTimer deadline)
{
    static const auto real =
        qt_own<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
            "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(lock);
    const bool woken = real(this, lock, deadline);
    __tsan_acquire(this);
    __tsan_acquire(lock);
    return woken;
}

bool QWaitCondition::wait(QMutex* lock, unsigned long time)
{
    static const auto real =
        qt_own<bool (*)(QWaitCondition*, QMutex*, unsigned long)>(
            "_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(lock);
    const bool woken = real(this, lock, time);
    __tsan_acquire(this);
    __tsan_acquire(lock);
    return woken;
}

bool QWaitCondition::wait(QReadWriteLock* lock, QDeadlineTimer deadline)
{
    static const auto real =
        qt_own<bool (*)(QWaitCondition*, QReadWriteLock*, QDeadlineTimer)>(
            "_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer");
    __tsan_release(lock);
    const bool woken = real(this, lock, deadline);
    __tsan_acquire(this);
    __tsan_acquire(lock);
    return woken;
}

bool QWaitCondition::wait(QReadWriteLock* lock, unsigned long time)
{
    static const auto real =
        qt_own<bool (*)(QWaitCondition*, QReadWriteLock*, unsigned long)>(
            "_ZN14QWaitCondition4waitEP14QReadWriteLockm");
    __tsan_release(lock);
    const bool woken = real(this, lock, time);
    __tsan_acquire(this);
    __tsan_acquire(lock);
    return woken;
}

void QWaitCondition::wakeOne()
{
    static const auto real = qt_own<void (*)(QWaitCondition*)>("_ZN14QWaitCondition7wakeOneEv");
    __tsan_release(this);
    real(this);
}

void QWaitCondition::wakeAll()
{
    static const auto real = qt_own<void (*)(QWaitCondition*)>("_ZN14QWaitCondition7wakeAllEv");
    __tsan_release(this);
    real(this);
}

// --- QThreadPool with a function --------------------------------------------------------------

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    static const auto real = qt_own<void (*)(QThreadPool*, std::function<void()>, int)>(
        "_ZN11QThreadPool5startESt8functionIFvvEEi");
    // The function runs after the caller's work before the start, and what
    // it holds is freed on the pooled thread after that. The wrapper is too
    // large for std::function's own room, so it stays at one address while
    // the function is moved on; the call acquires that address before it
    // reads anything of the wrapper.
    struct Handed {
        std::function<void()> inner;
        void operator()()
        {
            __tsan_acquire(this);
            if (inner)
                inner();
        }
    };
    static_assert(sizeof(Handed) > 2 * sizeof(void*), "the wrapper must live on the heap");
    std::function<void()> wrapped = Handed{std::move(functionToRun)};
    __tsan_release(wrapped.target<Handed>());
    real(this, std::move(wrapped), priority);
}

// --- QSemaphore -----------------------------------------------------------------------------

void QSemaphore::acquire(int n)
{
    static const auto real = qt_own<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7acquireEi");
    real(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    static const auto real = qt_own<bool (*)(QSemaphore*, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool taken = real(this, n);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    static const auto real = qt_own<bool (*)(QSemaphore*, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool taken = real(this, n, timeout);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

void QSemaphore::release(int n)
{
    static const auto real = qt_own<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    real(this, n);
}

// --- QFutureInterfaceBase -------------------------------------------------------------------

namespace {

// The state a future's copies share: the interface's one pointer, after its
// virtual table.
const void* future_state(const QFutureInterfaceBase* f)
{
    static_assert(sizeof(QFutureInterfaceBase) == 2 * sizeof(void*), "a virtual table and one pointer");
    return *reinterpret_cast<const void* const*>(reinterpret_cast<const char*>(f) + sizeof(void*));
}

}  // namespace

void QFutureInterfaceBase::reportResultsReady(int beginIndex, int endIndex)
{
    static const auto real =
        qt_own<void (*)(QFutureInterfaceBase*, int, int)>("_ZN20QFutureInterfaceBase18reportResultsReadyEii");
    __tsan_release(const_cast<void*>(future_state(this)));
    real(this, beginIndex, endIndex);
}

void QFutureInterfaceBase::reportFinished()
{
    static const auto real = qt_own<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    __tsan_release(const_cast<void*>(future_state(this)));
    real(this);
}

void QFutureInterfaceBase::waitForFinished()
{
    static const auto real = qt_own<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    real(this);
    __tsan_acquire(const_cast<void*>(future_state(this)));
}

void QFutureInterfaceBase::waitForResult(int resultIndex)
{
    static const auto real =
        qt_own<void (*)(QFutureInterfaceBase*, int)>("_ZN20QFutureInterfaceBase13waitForResultEi");
    real(this, resultIndex);
    __tsan_acquire(const_cast<void*>(future_state(this)));
}

bool QFutureInterfaceBase::isFinished() const
{
    static const auto real =
        qt_own<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase10isFinishedEv");
    const bool finished = real(this);
    if (finished)
        __tsan_acquire(const_cast<void*>(future_state(this)));
    return finished;
}

// The last copy to go clears the results: it comes after every other
// copy's use.
bool QFutureInterfaceBase::derefT() const
{
    static const auto real = qt_own<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase6derefTEv");
    __tsan_release(const_cast<void*>(future_state(this)));
    const bool others = real(this);
    if (!others)
        __tsan_acquire(const_cast<void*>(future_state(this)));
    return others;
}

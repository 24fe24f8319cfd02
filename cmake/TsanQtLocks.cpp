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
// call, the caller's return after the call.
//
// What else Qt does inside libQt5Core (its event queue for other events,
// QThread's end) is still unseen: those reports stay in
// cmake/tsan-suppressions.txt.
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutex>
#include <QReadWriteLock>
#include <QWaitCondition>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>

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

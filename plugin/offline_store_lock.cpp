#include "offline_store.h"

#include "event_handle.h"
#include "local_block.h"

namespace {

// Global: the host runs in session 0, an administrator's corvane-admin in another.
const WCHAR kLockName[] = L"Global\\CorvaneOfflineStore";
// SYSTEM and Administrators alone may take it: no other user's program can hold up the writes.
const WCHAR kLockAccess[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";

} // namespace

OfflineStoreLock OfflineStoreLock::Take(DWORD waitMs)
{
    const LocalBlock descriptor = SecurityDescriptorOf(kLockAccess);
    if (!descriptor)
        return {};
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    EventHandle mutex(CreateMutexW(&attributes, FALSE, kLockName));
    if (!mutex)
        return {};
    // Abandoned: its holder ended without releasing it. The store is whole all the same, since
    // every write replaces it in one step, and the lock is now ours.
    const DWORD waited = WaitForSingleObject(mutex.get(), waitMs);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED)
        return {};
    OfflineStoreLock lock;
    lock.mutex_ = mutex.release();
    return lock;
}

// A mutex belongs to the thread that took it: the holder must end on that thread.
void OfflineStoreLock::Release()
{
    if (mutex_) {
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
        mutex_ = nullptr;
    }
}

OfflineStoreLock::~OfflineStoreLock() { Release(); }

OfflineStoreLock::OfflineStoreLock(OfflineStoreLock &&other) noexcept : mutex_(other.mutex_)
{
    other.mutex_ = nullptr;
}

OfflineStoreLock &OfflineStoreLock::operator=(OfflineStoreLock &&other) noexcept
{
    if (this != &other) {
        Release();
        mutex_ = other.mutex_;
        other.mutex_ = nullptr;
    }
    return *this;
}

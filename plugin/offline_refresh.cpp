#include "offline_refresh.h"

#include "offline_updates.h"
#include "wiped_block.h"

#include <memory>
#include <new>
#include <wchar.h>

namespace {

volatile LONG refreshesRunning = 0;

struct RefreshJob {
    OfflineEntry entry;
    WipedBlock password; // a copy of the password's UTF-16 and its terminator
    DWORD users = 0;
    LONG removalsSeen = 0;
    HMODULE module = nullptr; // the thread's reference to the DLL
};

DWORD WINAPI RefreshOnThread(void *context)
{
    RefreshJob *job = static_cast<RefreshJob *>(context);
    if (MakePasswordVerifier(reinterpret_cast<const WCHAR *>(job->password.data()), job->entry.verifier)) {
        job->password = WipedBlock();
        StoreOfflineEntry(std::move(job->entry), job->users, job->removalsSeen, kOfflineLockWaitMs);
    }
    const HMODULE module = job->module;
    delete job; // the password is wiped here at the latest
    InterlockedDecrement(&refreshesRunning);
    FreeLibraryAndExitThread(module, 0);
}

WipedBlock CopyPassword(const WCHAR *password)
{
    const DWORD bytes = static_cast<DWORD>((wcslen(password) + 1) * sizeof(WCHAR));
    WipedBlock copy = WipedBlock::Allocate(bytes);
    if (copy)
        CopyMemory(copy.data(), password, bytes);
    return copy;
}

} // namespace

bool RefreshOfflineEntryLater(OfflineEntry &&entry, const WCHAR *password, DWORD users)
{
    if (!password || !*password)
        return false;
    if (InterlockedIncrement(&refreshesRunning) > kMaxOfflineRefreshes) {
        InterlockedDecrement(&refreshesRunning);
        return false;
    }
    std::unique_ptr<RefreshJob> job(new (std::nothrow) RefreshJob);
    if (job) {
        job->entry = std::move(entry);
        job->password = CopyPassword(password);
        job->users = users;
        // Removals made from here on may be of this very user: the renewal then gives way.
        job->removalsSeen = OfflineRemovals();
    }
    HANDLE thread = nullptr;
    if (job && job->password &&
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&RefreshOnThread),
                           &job->module)) {
        // Suspended, so that its priority is lowered before it takes any time from the logon.
        thread = CreateThread(nullptr, 0, RefreshOnThread, job.get(), CREATE_SUSPENDED, nullptr);
        if (!thread)
            FreeLibrary(job->module);
    }
    if (!thread) {
        InterlockedDecrement(&refreshesRunning);
        return false; // the job, and its copy of the password, go here
    }
    SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
    job.release(); // the thread's from here on
    ResumeThread(thread);
    CloseHandle(thread);
    return true;
}

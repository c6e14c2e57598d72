// Work that a server can hold up past every limit the client knows of: Wine's client waits
// without end for an answer longer than one TLS record, whatever time limit it was given. The
// work runs on a thread of its own and is waited for at most a given time.
#pragma once

#include <windows.h>

#include <memory>

namespace bounded_run_detail {

template <typename Job> struct Start {
    std::shared_ptr<Job> job; // the thread's reference
    void (*work)(Job &);
};

template <typename Job> DWORD WINAPI Run(void *context)
{
    std::unique_ptr<Start<Job>> start(static_cast<Start<Job> *>(context));
    start->work(*start->job);
    return 0; // a thread left behind lets go of the job here; it may be the last to hold it
}

} // namespace bounded_run_detail

// True when `work` ended on `job` within `milliseconds` (INFINITE: no bound). False when it did
// not, or no thread could be started: the job must then not be read, as the thread may still
// be writing it.
template <typename Job> bool RunWithin(DWORD milliseconds, const std::shared_ptr<Job> &job, void (*work)(Job &))
{
    auto *start = new bounded_run_detail::Start<Job>{job, work};
    HANDLE thread = CreateThread(nullptr, 0, bounded_run_detail::Run<Job>, start, 0, nullptr);
    if (!thread) {
        delete start;
        return false;
    }
    const bool ended = WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

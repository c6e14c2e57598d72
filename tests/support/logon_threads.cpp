#include "logon_threads.h"

#include <vector>

namespace {

struct LogonThread {
    CorvanePlugin *plugin = nullptr;
    const wchar_t *user = nullptr;
    const wchar_t *password = nullptr;
    volatile LONG *stop = nullptr;
    LogonTally tally;

    static DWORD WINAPI Run(void *self)
    {
        LogonThread &t = *static_cast<LogonThread *>(self);
        for (int i = 0; !*t.stop && i < 10000; ++i) {
            const LogonOutcome got = RunLogon(*t.plugin, t.user, t.password);
            ++t.tally.logons;
            t.tally.allowed += got.result != 0;
            t.tally.connectionErrors += !got.errorText.empty();
            t.tally.otherChanges += !got.otherChanges.empty();
        }
        return 0;
    }
};

} // namespace

LogonTally LogonsFromThreads(CorvanePlugin &plugin, const wchar_t *user, const wchar_t *password, size_t threads,
                             DWORD ms)
{
    volatile LONG stop = 0;
    std::vector<LogonThread> logons(threads);
    std::vector<HANDLE> handles;
    for (LogonThread &t : logons) {
        t.plugin = &plugin;
        t.user = user;
        t.password = password;
        t.stop = &stop;
        if (HANDLE h = CreateThread(nullptr, 0, LogonThread::Run, &t, 0, nullptr))
            handles.push_back(h);
    }
    Sleep(ms);
    InterlockedExchange(&stop, 1);
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, 60000);
    for (HANDLE h : handles)
        CloseHandle(h);
    LogonTally sum;
    for (const LogonThread &t : logons) {
        sum.logons += t.tally.logons;
        sum.allowed += t.tally.allowed;
        sum.connectionErrors += t.tally.connectionErrors;
        sum.otherChanges += t.tally.otherChanges;
    }
    return sum;
}

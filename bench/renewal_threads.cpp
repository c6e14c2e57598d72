#include "renewal_threads.h"

namespace {

volatile LONG started = 0;
volatile LONG running = 0;
volatile LONG threadCpu = -1, renewalThreadCpu = -1;

void MoveTo(LONG cpu)
{
    if (cpu >= 0)
        SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR(1) << cpu);
}

// The loader calls the program's TLS callbacks on the new thread before its start routine and
// again once it has ended it (also through FreeLibraryAndExitThread, as the renewal ends), so
// the count needs nothing of the plug-in.
void NTAPI WatchThread(PVOID, DWORD reason, PVOID)
{
    if (reason != DLL_THREAD_ATTACH && reason != DLL_THREAD_DETACH)
        return;
    const bool renewal = GetThreadPriority(GetCurrentThread()) == THREAD_PRIORITY_LOWEST;
    if (reason == DLL_THREAD_ATTACH)
        MoveTo(renewal ? renewalThreadCpu : threadCpu);
    if (!renewal)
        return;
    if (reason == DLL_THREAD_ATTACH) {
        InterlockedIncrement(&started);
        InterlockedIncrement(&running);
    } else {
        InterlockedDecrement(&running);
    }
}

} // namespace

// Between mingw-w64's __xl_a and __xl_z, so that the program's TLS directory lists it; `used`,
// since nothing refers to it by name.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK corvane_bench_watch_thread =
    WatchThread;

void PlaceThreads(int cpu, int renewalCpu)
{
    InterlockedExchange(&threadCpu, cpu);
    InterlockedExchange(&renewalThreadCpu, renewalCpu);
    MoveTo(cpu);
}

LONG RenewalsStarted() { return started; }
LONG RenewalsRunning() { return running; }

bool AwaitRenewals(DWORD ms)
{
    const DWORD start = GetTickCount();
    while (running > 0 && GetTickCount() - start < ms)
        Sleep(20);
    return running == 0;
}

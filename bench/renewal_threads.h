// The plug-in's offline renewals (plugin/offline_refresh.h) as this process sees them: every
// thread that starts at THREAD_PRIORITY_LOWEST is one, since the renewal lowers its thread's
// priority before resuming it and no other thread here starts so.
#pragma once

#include <windows.h>

// From now on this thread and every thread that starts but the renewals run on CPU `cpu`, and
// the renewals on `renewalCpu`: both must be among the process's CPUs (Wine refuses any other,
// and sets the affinity on the Linux thread). Below 0, threads run where the process may.
void PlaceThreads(int cpu, int renewalCpu);

// Renewal threads started since the program began, and those running now.
LONG RenewalsStarted();
LONG RenewalsRunning();

// Waits, at most `ms`, until no renewal runs; false when one still does.
bool AwaitRenewals(DWORD ms);

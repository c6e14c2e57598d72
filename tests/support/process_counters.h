// What a process holds, for checks that nothing grows with the number of logons.
#pragma once

#include <windows.h>

// Committed private memory, summed over the address space: Wine's GetProcessMemoryInfo leaves
// PrivateUsage at 0.
SIZE_T PrivateBytes();

// The bytes of every heap's blocks in use: committed memory grows in steps of many pages, too
// coarse to see a few bytes per logon over a few thousand logons.
SIZE_T HeapBytesInUse();

// The process's open handles, from the system's handle table: Wine 8's GetProcessHandleCount
// answers 0. -1 when the table cannot be read.
long HandleCount();

// The process's threads, from a snapshot of the system's; -1 when none can be taken.
long ThreadCount();

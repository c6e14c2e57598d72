#include "process_counters.h"

#include <tlhelp32.h>

#include <vector>

SIZE_T PrivateBytes()
{
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const BYTE *at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const BYTE *>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += region.RegionSize;
        // In 32 bits a region at 0xFFFF0000 of 0x10000 bytes ends at 0, below `at`; without the
        // break the walk would begin again at address 0.
        if (reinterpret_cast<UINT_PTR>(region.BaseAddress) + region.RegionSize < reinterpret_cast<UINT_PTR>(at))
            break;
    }
    return total;
}

SIZE_T HeapBytesInUse()
{
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    SIZE_T total = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        // The lock keeps other threads from changing the heap during the walk; a heap that cannot
        // be locked is left out of the total.
        if (!HeapLock(heaps[i]))
            continue;
        // HeapWalk starts at the first block only when lpData is null, hence the zeroed entry.
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

long HandleCount()
{
    // SYSTEM_HANDLE_TABLE_ENTRY_INFO, as a 32-bit process sees it.
    struct HandleEntry {
        USHORT process, creatorBackTrace;
        UCHAR type, attributes;
        USHORT value;
        void *object;
        ULONG access;
    };
    using QueryFn = LONG(WINAPI *)(ULONG, void *, ULONG, ULONG *);
    static const auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    const ULONG kSystemHandleInformation = 16;
    const LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
    if (!query)
        return -1;
    std::vector<BYTE> buffer(1 << 20);
    ULONG needed = 0;
    LONG status;
    // The buffer doubles from 1 MB until the table fits; at 256 MB the mismatch status stands and
    // the result is -1.
    while ((status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) ==
               kInfoLengthMismatch &&
           buffer.size() < (256u << 20))
        buffer.resize(buffer.size() * 2);
    if (status != 0)
        return -1;
    const ULONG entries = *reinterpret_cast<ULONG *>(buffer.data());
    const auto *entry = reinterpret_cast<const HandleEntry *>(buffer.data() + sizeof(ULONG_PTR));
    const USHORT self = static_cast<USHORT>(GetCurrentProcessId());
    long count = 0;
    for (ULONG i = 0; i < entries; ++i)
        count += entry[i].process == self;
    return count;
}

long ThreadCount()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    const DWORD self = GetCurrentProcessId();
    long count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self)
            ++count;
    CloseHandle(snapshot);
    return count;
}

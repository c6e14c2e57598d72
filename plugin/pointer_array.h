// Room for one more pointer in an array on the process heap, grown by doubling: the lists of
// entries and of DNs that one logon keeps.
#pragma once

#include <windows.h>

// False, with the array as it was, when the heap has no room.
template <typename T> bool MakeRoomForOne(T **&items, ULONG count, ULONG &capacity)
{
    if (count < capacity)
        return true;
    const ULONG grownCapacity = capacity ? 2 * capacity : 16;
    const SIZE_T bytes = grownCapacity * sizeof(T *);
    void *grown = items ? HeapReAlloc(GetProcessHeap(), 0, items, bytes) : HeapAlloc(GetProcessHeap(), 0, bytes);
    if (!grown)
        return false;
    items = static_cast<T **>(grown);
    capacity = grownCapacity;
    return true;
}

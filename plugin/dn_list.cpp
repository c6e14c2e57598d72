/*
 * Owns an array of DN strings; the array comes from the process heap and the strings from the
 * global heap, so Release frees each its own way.
 */
#include "dn_list.h"

#include "pointer_array.h"

#include <wchar.h>

DnList::~DnList() { Release(); }

DnList::DnList(DnList &&other) noexcept : items_(other.items_), count_(other.count_), capacity_(other.capacity_)
{
    // Left empty, so the other list's destructor frees nothing now held here.
    other.items_ = nullptr;
    other.count_ = other.capacity_ = 0;
}

DnList &DnList::operator=(DnList &&other) noexcept
{
    if (this != &other) {
        Release();
        items_ = other.items_;
        count_ = other.count_;
        capacity_ = other.capacity_;
        other.items_ = nullptr;
        other.count_ = other.capacity_ = 0;
    }
    return *this;
}

void DnList::Release()
{
    for (ULONG i = 0; i < count_; ++i)
        GlobalFree(items_[i]);
    if (items_)
        HeapFree(GetProcessHeap(), 0, items_);
    items_ = nullptr;
    count_ = capacity_ = 0;
}

bool DnList::Add(WideText dn)
{
    // Keeps null out of the array, since Holds hands each item to wcscmp.
    if (!dn)
        return false;
    if (!MakeRoomForOne(items_, count_, capacity_))
        return false; // the copy is released by its holder
    // Ownership passes only once a slot exists: with count_ 2, the DN goes to items_[2].
    items_[count_++] = dn.release();
    return true;
}

bool DnList::Holds(const WCHAR *dn) const
{
    // Letter case counts: "CN=a" does not match "cn=a".
    for (ULONG i = 0; i < count_; ++i) {
        if (wcscmp(items_[i], dn) == 0)
            return true;
    }
    return false;
}

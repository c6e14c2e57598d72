// The group DNs one logon has met, each a copy of its own.
#pragma once

#include "text_blocks.h"

class DnList {
public:
    DnList() = default;
    ~DnList();
    DnList(const DnList &) = delete;
    DnList &operator=(const DnList &) = delete;
    DnList(DnList &&other) noexcept;
    DnList &operator=(DnList &&other) noexcept;

    // Takes the copy over; false (and the copy released) when there is no room for it.
    bool Add(WideText dn);
    // True when one of the DNs equals dn unit for unit, as the lists compare.
    bool Holds(const WCHAR *dn) const;
    ULONG Count() const { return count_; }
    const WCHAR *At(ULONG index) const { return items_[index]; }

private:
    void Release();
    WCHAR **items_ = nullptr;
    ULONG count_ = 0, capacity_ = 0;
};

// The administrator and user group lists: adminGroup0..255 and userGroup0..255.
#pragma once

#include "text_blocks.h"

#include <windows.h>

class SettingsReader;

constexpr int kListEntries = 256;

// The value name of the list's entry at `index`: the list's name and the index in decimal.
constexpr int kListEntryNameUnits = 2048;
void FormListEntryName(const WCHAR *listName, int index, WCHAR (&valueName)[kListEntryNameUnits]);

// The list's entry at `index` as the logon reads it, a text setting; none where it reads as none,
// which ends the list. An entry stored as another type than text reads as none too, and the
// reader remembers it: the logon that met it is refused.
WideText ReadListEntry(const SettingsReader &settings, const WCHAR *listName, int index);

// One list as far as the logon has read it. Entries are read from index 0, each at most once
// per logon, and only as far as a question needs: up to its match or to the list's end (the
// first entry that reads as none, or index 255). What was read lives as long as the object,
// which a logon makes afresh, so a change to a list takes effect at the next logon.
class GroupList {
public:
    GroupList(const SettingsReader &settings, const WCHAR *listName) : settings_(settings), name_(listName) {}
    GroupList(const GroupList &) = delete;
    GroupList &operator=(const GroupList &) = delete;

    // The index of the entry that equals dn, unit for unit, or -1: the DN as the directory sent
    // it, the entry as the registry holds it, both UTF-16, so no code page can make two names
    // one. The entries already read are asked first; the list is read on only past them.
    int Find(const WCHAR *dn);

private:
    const SettingsReader &settings_;
    const WCHAR *name_;
    WideText entries_[kListEntries];
    int read_ = 0;      // entries_[0 .. read_-1] hold the list's first entries
    bool ended_ = false; // the read at index read_ found none, or every index was read
};

// The offline store as the tests see it, through the store's own code (corvane_core, so only
// INTERNAL tests link this): its file removed, its entries read back as plain records, an entry
// changed or added under the store's lock, as the plug-in itself changes it.
#pragma once

#include "offline_entry.h" // the plug-in's

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// 100 ns units, as FILETIME counts them (a day: the plug-in's kFileTimeUnitsPerDay).
constexpr ULONGLONG kFileTimeMinute = 60ULL * 10000000;
constexpr ULONGLONG kFileTimeHour = 60 * kFileTimeMinute;

// One entry of the store, copied out of it.
struct CachedUser {
    std::wstring server, baseDn, userContainer, schema;
    std::wstring userDn, accountName, principalName;
    std::vector<std::wstring> groups;
    ULONGLONG madeAt = 0;
    DWORD wrongPasswords = 0;
    std::string verifier; // its count, salt and hash: a renewed entry has another salt
};

// Deletes the store's file; false when it is there afterwards.
bool RemoveOfflineStore();
bool OfflineStoreExists();

// The store's entries; empty when it is missing or does not read.
std::vector<CachedUser> ReadCachedUsers();
// The entry that `accountName` (as the directory spells it) names, or null.
const CachedUser *FindCachedUser(const std::vector<CachedUser> &users, const std::wstring &accountName);

// `change` applied to the entry of `accountName` and the store written again, under its lock;
// false when there is no such entry or the store could not be written.
bool ChangeCachedEntry(const std::wstring &accountName, const std::function<void(OfflineEntry &)> &change);

// An entry of the given directory and names, made now, with the verifier of `password`, added to
// the store under its lock; false when it could not be written.
bool AddCachedEntry(const DirectoryIdentity &directory, const WCHAR *userDn, const WCHAR *accountName,
                    const WCHAR *password, ULONGLONG madeAt);

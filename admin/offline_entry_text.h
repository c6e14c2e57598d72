// How corvane-admin words the offline store and its entries, for explain and offline list: times
// in UTC, as the store keeps them, so that a report reads the same on every machine.
#pragma once

#include "offline_entry.h"
#include "offline_store.h"

#include <windows.h>

#include <string>

// "2026-01-05 10:22:13 UTC".
std::string UtcTime(ULONGLONG fileTime);
// A length of time, to the largest two units that say it: "3 days 2 hours", "5 minutes",
// "less than a minute".
std::string Duration(ULONGLONG units);
// "server 127.0.0.1, base_dn "ou=groups,dc=example,dc=org", user_container ..., schema not set".
std::string DirectoryText(const DirectoryIdentity &directory);
// What a store that is not Read is, and what Corvane makes of it.
const char *StoreStateText(OfflineStoreState state);
// The entry's DN and names, one a line, each line after `indent`.
void PrintEntryNames(const OfflineEntry &entry, const char *indent);

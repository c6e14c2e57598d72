// Entries the offline store's tests and their writer program make and recognise, and the store
// removed around each test. A generation is a whole store made from one number alone, so that a
// store read back can be told to be exactly one that was written.
#pragma once

#include "offline_entry.h"

#include <string>

// A copy of the text in a global block, as the store holds its texts.
WideText CopyWideTextOf(const std::wstring &text);

// An entry of `name` (its DN, account name and `groups` groups made from it) made at `madeAt`,
// with a verifier of fixed bytes: the store keeps verifiers, it never checks them.
OfflineEntry TestEntry(const std::wstring &name, ULONG groups, ULONGLONG madeAt);

// Every field the same: texts unit for unit (none as none), the groups in their order.
bool SameEntry(const OfflineEntry &a, const OfflineEntry &b);

// Generation k: 1 + k % 4 entries of 150 groups each, made at k.
void FillGeneration(OfflineEntries &entries, ULONG k);
// The generation the entries are exactly, or 0.
ULONG GenerationOf(const OfflineEntries &entries);

// The store, the next store a killed writer left and both folders, gone.
void RemoveOfflineStoreAndFolders();

// corvane-admin offline list / forget: the offline store as the plug-in keeps it, read and changed
// by the plug-in's own code. Exit status 0 done, 1 nothing found or failed.
#pragma once

#include <windows.h>

// Every cached user: the names, the DN, the entry's age and the settings it was made under, its
// attempts left under today's offline_attempts; never a verifier, only that there is one.
int RunOfflineList();

// The entries the name finds, as a logon would find them, under each set of settings the store
// holds entries of.
int RunOfflineForget(const WCHAR *userName);

// The whole store, removed under its lock.
int RunOfflineForgetAll();

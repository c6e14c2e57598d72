// The logon decision.
#pragma once

#include "corvane.h"

// True when one of the user's groups is listed and the directory accepts the password. Writes
// info->isAdmin = 1 for an allowed administrator and info->errorText on a connection failure alone.
// `observer` hears every step (corvane-admin explain); the plug-in passes none.
//
// With offline_days set, a logon that no server answered is decided by the user's cached entry.
// `use` says whether the logon also keeps the store up to date (the plug-in's: counts wrong
// passwords, renews and removes entries) or only reads it (corvane-admin explain).
class LogonObserver;
enum class OfflineUse { ReadOnly, Update };
bool DecideLogon(const WCHAR *userName, const WCHAR *password, LoginInfo *info, LogonObserver *observer = nullptr,
                 OfflineUse use = OfflineUse::ReadOnly);

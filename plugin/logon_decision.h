// The logon decision.
#pragma once

#include "corvane.h"

// True when one of the user's groups is listed and the directory accepts the password. Writes
// info->isAdmin = 1 for an allowed administrator and info->errorText on a connection failure alone.
// `observer` hears every step (corvane-admin explain); the plug-in passes none.
class LogonObserver;
bool DecideLogon(const WCHAR *userName, const WCHAR *password, LoginInfo *info, LogonObserver *observer = nullptr);

// Logons that no server answers, decided by the offline store that the online logons before
// them left: the whole logon through the real DLL, and its PBKDF2 check made alone beside it.
#pragma once

#include "corvane.h"

// With the settings key as the online logons had it but for a `port` that refuses (port is no
// part of what an entry is made under, so the user's entry still counts), and `user`'s entry in
// the store; 0 when every logon was allowed from the store.
int OfflineTimings(UserLoginFn userLogin, const WCHAR *user, const WCHAR *password, int logons);

// corvane-admin explain USER: one logon through the plug-in's own code, every step printed, with
// the near misses of each group DN in the lists; when no server answers, what the user's cached
// entry decides, read but never changed. Exit status 0 allowed, 1 refused, 2 error.
#pragma once

#include <windows.h>

// `password` none: no bind as the user is tried, and the decision says what it would take.
int RunExplain(const WCHAR *userName, const WCHAR *password);

// corvane-admin check: the offline cache's settings (offline_days, offline_users,
// offline_attempts), each with its default and range, as the plug-in's ReadOfflineSettings takes
// them, and the cache with no TLS to protect the passwords its verifiers are made from.
#pragma once

#include "check_run.h"

void CheckOfflineCache(CheckRun &run);

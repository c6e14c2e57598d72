// corvane-admin check, against the directory: whether any entry under base_dn holds the
// attribute that the groups are searched by.
#pragma once

#include "check_run.h"
#include "session_settings.h"

// A search that finds no such entry is a problem (no group is ever found by that attribute);
// one that is not answered within the timeout, on a session of its own, or that fails, a warning.
void CheckGroupsCarryFilter(CheckRun &run, const SessionSettings &session);

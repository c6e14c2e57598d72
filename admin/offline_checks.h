// corvane-admin check, offline: the settings as Corvane reads them, before anything is sent.
#pragma once

#include "check_run.h"

// Every value as stored and as read, the layout, the settings that must be there, the DNs, the
// numbers, port, tls, the search account's password and the two lists.
void CheckOffline(CheckRun &run);

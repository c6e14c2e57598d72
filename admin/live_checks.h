// corvane-admin check, against the directory: every listed server opened as Corvane opens it,
// then, on a session as a logon opens it, the entries the settings name, the server's schema
// for filter, and whether any group holds it.
#pragma once

#include "check_run.h"
#include "session_settings.h"

// `session` as ReadSessionSettings read it, with nothing refused: only then is anything sent.
void CheckLive(CheckRun &run, SessionSettings &session);

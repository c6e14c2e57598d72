// corvane-admin check, against the directory: whether the attribute that filter names holds what
// the schema setting searches it for.
#pragma once

#include "check_run.h"
#include "session_settings.h"

// rfc2307 searches the groups' `filter` attribute for the user's logon name, rfc2307bis and ad
// for the user's DN: the server's schema says which of the two the attribute holds. A mismatch,
// or an attribute the schema lacks, is a problem; a schema that cannot be read within the
// timeout, on a session of its own, a warning. True when the schema says the attribute holds
// what the layout searches it for.
bool CheckMemberAttribute(CheckRun &run, const SessionSettings &session);

// Active Directory's memberships from the user's token: the SIDs of the user entry's tokenGroups.
#pragma once

#include "directory_session.h"
#include "group_walk.h"
#include "logon_observer.h"

// The groups under `baseDn` whose SIDs the user's tokenGroups holds, offered to the walk in the
// server's order. The user's entry is read by a base search (Active Directory computes
// tokenGroups for nothing else) for tokenGroups and objectSid; the SIDs of the user's own domain
// are then looked up by objectSid, at most kGroupsPerSearch a search, by DN alone. Well-known and
// BUILTIN SIDs, and those of other domains, are never looked up. A token that is missing, empty
// or holds a value that is no SID finds nothing, as does a base search that is not complete; a
// lookup that is not complete counts for nothing and ends the lookups there. False when a search
// closed the session.
bool VisitTokenGroups(DirectorySession &session, LogonObserver *trace, const WCHAR *userDn, const WCHAR *baseDn,
                      GroupWalk &walk);

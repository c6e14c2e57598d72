// Groups that list other groups by DN: the levels above a user's direct groups.
#pragma once

#include "directory_session.h"
#include "dn_list.h"
#include "group_walk.h"
#include "search_answer.h"

// At most this many DNs in the filter of one search; a level with more is asked in several.
constexpr ULONG kGroupsPerSearch = 50;

// The groups under `baseDn` that `filter` finds, asked for by DN alone and offered to the walk as
// found by `step` (and, when new, added to `level`, if given) in the server's order; an entry
// without a DN is passed over. Nothing is offered unless the answer is complete (Found or None).
SearchOutcome OfferGroupsFound(DirectorySession &session, LogonStep step, LogonObserver *trace, const WCHAR *baseDn,
                               const WCHAR *filter, GroupWalk &walk, DnList *level);

// Up to `nesting` levels above the groups in `level`: each level is the groups under `baseDn`
// whose `memberAttribute` lists a group of the level below, asked as
// "(|(memberAttribute=G1)...(memberAttribute=Gn))". Every group found is offered to the walk,
// which passes over the groups it met before, so that a cycle ends, and stops at its most
// groups. An answer that is not complete ends the walk there: what it did not say grants nothing.
// False when a search closed the session.
bool FollowNestedGroups(DirectorySession &session, LogonObserver *trace, const WCHAR *baseDn,
                        const WCHAR *memberAttribute, DWORD nesting, DnList level, GroupWalk &walk);

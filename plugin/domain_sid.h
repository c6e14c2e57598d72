// Active Directory's SIDs as the directory sends them: the primary group's (the user's domain SID
// and the RID in primaryGroupID) and those of the user's token.
#pragma once

#include "text_blocks.h"

#include <windows.h>
#include <winldap.h>

// The primary group's SID in its text form (S-1-5-21-...-RID), made of the user's objectSid
// (binary, as the directory sends it) without its last part, and of primaryGroupID (decimal
// text). None when either is not what Active Directory sends: a SID of revision 1 whose length
// is its sub-authority count's, with at least two parts, and a RID of digits only that fits 32 bits.
WideText PrimaryGroupSid(const berval &objectSid, const berval &primaryGroupId);

// True for a SID as Active Directory sends it: revision 1, 1 to 15 parts, and a length that is its
// part count's.
bool IsWellFormedSid(const berval &sid);

// True when `sid` is of the user's domain: well-formed, with as many parts as the user's own
// objectSid and all but the last the same (the authority and the domain's parts).
bool IsOfUsersDomain(const berval &userSid, const berval &sid);

// A well-formed SID's text form (S-1-5-21-...); none otherwise.
WideText SidText(const berval &sid);

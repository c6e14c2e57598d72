// Active Directory's primary group: the user's domain SID and the RID in primaryGroupID.
#pragma once

#include "text_blocks.h"

#include <windows.h>
#include <winldap.h>

// The primary group's SID in its text form (S-1-5-21-...-RID), made of the user's objectSid
// (binary, as the directory sends it) without its last part, and of primaryGroupID (decimal
// text). None when either is not what Active Directory sends: a SID of revision 1 whose length
// is its sub-authority count's, with at least two parts, and a RID of digits only that fits 32 bits.
WideText PrimaryGroupSid(const berval &objectSid, const berval &primaryGroupId);

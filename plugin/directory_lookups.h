// The two questions put to the directory about the user who logs on.
#pragma once

#include "global_text.h"
#include "ldap_holders.h"

// The entries under base_dn whose `filter` attribute equals the user name, or none when the
// search failed (an exceeded size limit included), answered with search references, or filter
// is not set.
LdapResult SearchMemberships(const char *userName);

struct PrimaryGroupFinding {
    LdapWideText primaryGroupDn; // only ever together with userDn
    LdapWideText userDn;
};

// The user's own entry under user_container, and the group under base_dn that carries the same
// value of groupAttribute as the first value in the user's entry. A value that the code page
// cannot carry exactly names no group.
PrimaryGroupFinding FindPrimaryGroup(const char *userName);

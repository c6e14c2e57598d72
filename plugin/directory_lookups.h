// The two questions put to the directory about the user who logs on.
#pragma once

#include "global_text.h"
#include "ldap_holders.h"

// The entries under base_dn whose `filter` attribute equals the user name, or none when the
// search failed (an exceeded size limit included) or filter is not set.
LdapResult SearchMemberships(const char *userName);

struct PrimaryGroupFinding {
    LdapText primaryGroupDn; // only ever together with userDn
    LdapText userDn;
};

// The user's own entry under user_container, and the group under base_dn that carries the same
// value of groupAttribute as the first value in the user's entry.
PrimaryGroupFinding FindPrimaryGroup(const char *userName);

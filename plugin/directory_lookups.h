// The two questions put to the directory about the user who logs on, on the logon's session.
#pragma once

#include "directory_session.h"
#include "ldap_holders.h"
#include "text_blocks.h"

struct UserAndPrimaryGroup {
    LdapWideText userDn;         // the user's own entry, for the password check
    LdapWideText primaryGroupDn; // only ever together with userDn
};

// A search that runs out of time closes the session (DirectorySession); what it would have found
// is then missing, and the logon refuses.

// The user's own entry under user_container, and the group under base_dn that carries the same
// value of groupAttribute as the first value in the user's entry. A value that the code page
// cannot carry exactly names no group.
UserAndPrimaryGroup FindUserAndPrimaryGroup(DirectorySession &session, const char *userName);

// Called with the DN of one group; the DN lives only for the call.
using GroupDnVisitor = void (*)(const WCHAR *groupDn, void *context);

// The entries under base_dn whose `filter` attribute equals the user name: visit is called for
// each one's DN, in the server's order; an entry without a DN is passed over. Nothing is visited
// when filter is not set or the search failed, an exceeded size limit and search references
// included: such a result is no list of the user's groups.
void VisitMembershipDns(DirectorySession &session, const char *userName, GroupDnVisitor visit, void *context);

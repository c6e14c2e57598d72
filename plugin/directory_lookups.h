// The two questions put to the directory about the user who logs on, on the logon's session.
#pragma once

#include "directory_session.h"
#include "ldap_holders.h"
#include "text_blocks.h"

struct UserAndPrimaryGroup {
    LdapWideText userDn;         // the user's own entry, for the password check: always a DN fit to bind as
    LdapWideText primaryGroupDn; // only ever together with userDn
    NarrowText userName;         // the name as the user's entry spells it (UTF-8); only with userDn
};

// A request that fails closes the session (DirectorySession::Fail); what it would have found
// is then missing, and the logon refuses.

// The user's own entry under user_container: the first entry the search returns, and only when
// one of its values of user_attribute equals the name typed, ignoring letter case as Windows
// does for account names (an exact value preferred); a DN that is blank, not a DN, or that the
// client had to repair is no entry to bind as. With it, the group under base_dn that carries the
// first value of groupAttribute in the user's entry. `typedUtf8` is the typed name in UTF-8.
UserAndPrimaryGroup FindUserAndPrimaryGroup(DirectorySession &session, const WCHAR *typedName, const char *typedUtf8);

// Called with the DN of one group; the DN lives only for the call.
using GroupDnVisitor = void (*)(const WCHAR *groupDn, void *context);

// The entries under base_dn whose `filter` attribute equals `userName` (UTF-8): visit is called
// for each one's DN, in the server's order; an entry without a DN is passed over. Nothing is
// visited when filter is not set or the search did not end in success, an exceeded size limit,
// a referral and search references included: such a result is no list of the user's groups.
void VisitMembershipDns(DirectorySession &session, const char *userName, GroupDnVisitor visit, void *context);

// True for a DN that a bind may name: not empty, no repair mark, and starting as a DN does
// (an attribute type, then "=").
bool IsBindableDn(const WCHAR *dn);

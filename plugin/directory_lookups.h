// The two questions put to the directory about the user who logs on, on the logon's session.
#pragma once

#include "account_name.h"
#include "directory_layout.h"
#include "directory_session.h"
#include "dn_list.h"
#include "group_walk.h"
#include "ldap_holders.h"
#include "search_settings.h"
#include "text_blocks.h"

struct UserAndPrimaryGroup {
    LdapWideText userDn;         // the user's own entry, for the password check: always a DN fit to bind as
    LdapWideText primaryGroupDn; // only ever together with userDn
    NarrowText userName;         // the name as the user's entry spells it (UTF-8); only with userDn
    // With askBothNames: the entry's user_attribute and userPrincipalName values, the one that
    // matched as confirmed, the other its first exact value; only with userDn.
    WideText accountName, principalName;
    DnList memberOf;             // rfc2307bis with member_of: the groups the entry lists, exact DNs
    bool memberOfRead = false;   // the entry was asked for member_of (its list may still be empty)
    bool sessionLost = false;    // a request failed and closed the session: the logon refuses
};

// A request that fails closes the session (DirectorySession::Fail); what it would have found
// is then missing, and the logon refuses. `trace`, when given, hears of every step.

// The user's own entry under user_container: the one entry of a search's answer of which a value
// of the attribute searched equals the name, ignoring letter case as Windows does for account
// names (an exact value preferred); none when no entry or more than one does. The searches, in
// order (AccountSearches): the principal name by userPrincipalName, then, when that found no
// entry, the account name by user_attribute. A DN that is blank, not a DN, or that the client
// had to repair is no entry to bind as. With it, the primary group under base_dn: the group that
// carries the first value of groupAttribute in the user's entry or, in Active Directory without
// groupAttribute and with ad_groups in_chain, the group whose objectSid is the user's domain SID
// and primaryGroupID (with token, the token holds it).
UserAndPrimaryGroup FindUserAndPrimaryGroup(DirectorySession &session, const DirectoryLayout &layout,
                                            const SearchSettings &search, const AccountSearches &names,
                                            LogonObserver *trace);

// The user's groups under base_dn, offered to the walk in the server's order; an entry without a
// DN is passed over. Nothing is offered when filter is not set or a search did not end in
// success, an exceeded size limit, a referral and search references included: such a result is
// no list of the user's groups.
// - rfc2307: the groups whose `filter` attribute equals `userName` (UTF-8), the entry's spelling;
// - rfc2307bis: the groups whose `filter` attribute holds the user's DN (or the entry's member_of
//   values), then `nesting` levels of the groups that list those;
// - Active Directory: with ad_groups token, the groups whose SIDs the user's tokenGroups holds
//   (token_groups.h), the primary group among them; with in_chain, the groups that hold the
//   user's DN at any depth (the matching rule in chain).
// False when a request closed the session.
bool VisitMemberships(DirectorySession &session, const DirectoryLayout &layout, const SearchSettings &search,
                      const UserAndPrimaryGroup &found, const char *userName, GroupWalk &walk, LogonObserver *trace);

// True for a DN that a bind may name: not empty, no repair mark, and starting as a DN does
// (an attribute type, then "=").
bool IsBindableDn(const WCHAR *dn);

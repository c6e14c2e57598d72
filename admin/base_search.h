// corvane-admin check's own reads of single entries (the root DSE, the subschema entry).
#pragma once

#include "directory_session.h"
#include "ldap_holders.h"

struct BaseEntry {
    ULONG code = LDAP_NO_RESULTS_RETURNED; // the search's result code, or the client's error
    LdapResult entry;                      // the entry's own message; none when none came
};

// A base search of `dn` within the session's limit, read one message at a time: Wine's
// ldap_first_entry asserts on an answer that starts with anything but an entry.
BaseEntry SearchBase(DirectorySession &session, const WCHAR *dn, const WCHAR *filter, WCHAR **attributes);

// The same for the first entry of the subtree under `base` that matches (a size limit of one:
// the limit's result code with an entry is an entry found).
BaseEntry SearchFirst(DirectorySession &session, const WCHAR *base, const WCHAR *filter, WCHAR **attributes);

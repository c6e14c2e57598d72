// Move-only holders for what the LDAP client hands over, each with its own matching release.
#pragma once

#include <windows.h>
#include <winldap.h>
#include <winber.h>
#include <memory>

struct LdapMemFree {
    void operator()(char *text) const { ldap_memfreeA(text); }
};
struct LdapMsgFree {
    void operator()(LDAPMessage *result) const { ldap_msgfree(result); }
};
struct LdapValueFree {
    void operator()(char **values) const { ldap_value_freeA(values); }
};
struct BerCursorFree {
    // 0: the buffer under the cursor belongs to the result, not to the cursor.
    void operator()(BerElement *cursor) const { ber_free(cursor, 0); }
};

using LdapText = std::unique_ptr<char, LdapMemFree>;         // a DN or an attribute name
using LdapResult = std::unique_ptr<LDAPMessage, LdapMsgFree>; // a search result and its entries
using LdapValues = std::unique_ptr<char *, LdapValueFree>;    // a value list
using BerCursor = std::unique_ptr<BerElement, BerCursorFree>; // an attribute cursor

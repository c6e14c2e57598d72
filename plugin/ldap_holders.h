// Move-only holders for what the LDAP client hands over, each with its own matching release.
#pragma once

#include <windows.h>
#include <winldap.h>
#include <winber.h>
#include <memory>

struct LdapUnbind {
    void operator()(LDAP *session) const { ldap_unbind(session); }
};
struct LdapMemFree {
    void operator()(char *text) const { ldap_memfreeA(text); }
};
struct LdapMemFreeW {
    void operator()(WCHAR *text) const { ldap_memfreeW(text); }
};
struct LdapMsgFree {
    void operator()(LDAPMessage *result) const { ldap_msgfree(result); }
};
struct LdapValueFreeLen {
    void operator()(berval **values) const { ldap_value_free_len(values); }
};
struct BerCursorFree {
    // 0: the buffer under the cursor belongs to the result, not to the cursor.
    void operator()(BerElement *cursor) const { ber_free(cursor, 0); }
};

using LdapSession = std::unique_ptr<LDAP, LdapUnbind>;           // a session, unbound at the end
using LdapText = std::unique_ptr<char, LdapMemFree>;          // an attribute name
using LdapWideText = std::unique_ptr<WCHAR, LdapMemFreeW>;    // a DN, exactly as the directory sent it
using LdapResult = std::unique_ptr<LDAPMessage, LdapMsgFree>; // a search result and its entries
using LdapBinaryValues = std::unique_ptr<berval *, LdapValueFreeLen>; // a value list, bytes as sent
using BerCursor = std::unique_ptr<BerElement, BerCursorFree>;  // an attribute cursor

// The directory requests of the benchmark's floors, made directly with wldap32 as Corvane makes
// them, and the places where a floor pauses for the registry reads Corvane makes there.
#pragma once

#include <windows.h>
#include <winldap.h>

#include <functional>
#include <string>
#include <vector>

// Where the directory calls of a logon pause for the registry: before the session, before the
// user search, before the group search, at each group compared, before the membership search,
// and before the user's bind (when the settings key's notification is looked at).
struct ReadHooks {
    std::function<void()> session, userSearch, groupSearch, membershipSearch;
    std::function<void(size_t)> group;
    std::function<void()> concluded = [] {};
};

ReadHooks NoReads();

// The answer to request `id`, waited for within `limit`: its result code, LDAP_TIMEOUT without one.
ULONG Await(LDAP *ld, ULONG id, l_timeval *limit);

// How a search goes out besides its base, filter and attributes: ManageDsaIT always, as Corvane
// sends it, and Active Directory's domain scope only under `ad`.
struct SearchShape {
    ULONG scope = LDAP_SCOPE_SUBTREE;
    bool domainScope = false;
};

// One search, its whole answer into `result`; `attributes` empty asks for every attribute. The
// request carries `limit` as its time limit, as Corvane's carries its timeout.
ULONG Search(LDAP *ld, const wchar_t *base, const std::string &filter, const std::vector<const char *> &attributes,
             l_timeval *limit, LDAPMessage **result, const SearchShape &shape = {});

// The session a floor logs on with, as Corvane opens it: LDAP v3, no referrals, connected and
// bound within `limit`, anonymously or as `bindDn`; none (and nothing left open) when a step fails.
LDAP *OpenFloorSession(const char *host, int port, l_timeval &limit, const WCHAR *bindDn = nullptr,
                       const WCHAR *password = nullptr);

// A filter value with *, (, ), \ and every byte from 0x80 up escaped, as Corvane sends it.
std::string Escaped(const std::wstring &value);

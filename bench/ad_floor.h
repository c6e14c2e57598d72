// An Active Directory logon (schema ad) made directly with wldap32: the requests Corvane sends
// to the Samba fixture's domain (tests/env/samba-fixture.sh), in clear text on port 389.
#pragma once

#include "floor_requests.h"

#include <string>
#include <vector>

// The fixture's domain as the benchmark's settings name it.
namespace AdDomain {
constexpr WCHAR kSearchAccount[] = L"reader@example.com";
constexpr WCHAR kSearchPassword[] = L"reader-pw";
constexpr WCHAR kDomains[] = L"EXAMPLE example.com";
constexpr WCHAR kBaseDn[] = L"DC=example,DC=com";
constexpr WCHAR kUsers[] = L"OU=people,DC=example,DC=com";
constexpr int kPort = 389;
} // namespace AdDomain

struct AdLogon {
    std::string server; // the domain controller's address
    const WCHAR *user, *password;
    bool inChain;  // ad_groups in_chain; else token
    bool listed;   // a group of the user's is listed: the user's bind follows
};

// The search account's bind and the user search by sAMAccountName, then with the token: the base
// search of the user's DN for tokenGroups and objectSid and the lookup of its SIDs of the user's
// domain under base_dn, fifty a search; with in_chain: the primary group by objectSid and the
// groups that hold the user at any depth; each group compared once; the user's bind when listed.
// 1 when that bind was accepted, 0 without it, -1 when the session could not be opened. `met`,
// when given, receives the groups in the order compared.
int AdDirectoryLogon(const AdLogon &logon, const ReadHooks &hooks, std::vector<std::wstring> *met = nullptr);

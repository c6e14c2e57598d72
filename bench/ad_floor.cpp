#include "ad_floor.h"

#include "domain_sid.h"
#include "ldap_holders.h"

#include <algorithm>
#include <set>

namespace {

const SearchShape kSubtree{LDAP_SCOPE_SUBTREE, true};
const SearchShape kBase{LDAP_SCOPE_BASE, true};
constexpr size_t kSidsPerLookup = 50;

std::string Narrow(const std::wstring &text)
{
    char narrow[1024];
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

LdapResult Ask(LDAP *ld, const wchar_t *base, const std::string &filter, const std::vector<const char *> &attributes,
                 l_timeval &limit, const SearchShape &shape)
{
    LDAPMessage *result = nullptr;
    Search(ld, base, filter, attributes, &limit, &result, shape);
    return LdapResult(result);
}

LdapBinaryValues Values(LDAP *ld, LDAPMessage *entry, const wchar_t *attribute)
{
    return LdapBinaryValues(entry ? ldap_get_values_lenW(ld, entry, const_cast<WCHAR *>(attribute)) : nullptr);
}

// The first value of a list, or none.
const berval *First(const LdapBinaryValues &values)
{
    return values ? values.get()[0] : nullptr;
}

// The texts of the token's SIDs of the user's domain, in the token's order.
std::vector<std::wstring> DomainSids(LDAP *ld, LDAPMessage *entry)
{
    const LdapBinaryValues user = Values(ld, entry, L"objectSid");
    const LdapBinaryValues token = Values(ld, entry, L"tokenGroups");
    std::vector<std::wstring> sids;
    for (berval **value = token.get(); First(user) && value && *value; ++value) {
        const WideText sid = IsOfUsersDomain(*First(user), **value) ? SidText(**value) : nullptr;
        if (sid)
            sids.push_back(sid.get());
    }
    return sids;
}

} // namespace

int AdDirectoryLogon(const AdLogon &logon, const ReadHooks &hooks, std::vector<std::wstring> *met)
{
    hooks.session();
    l_timeval limit{15, 0};
    const LdapSession session(OpenFloorSession(logon.server.c_str(), AdDomain::kPort, limit,
                                                AdDomain::kSearchAccount, AdDomain::kSearchPassword));
    LDAP *ld = session.get();
    if (!ld)
        return -1;

    hooks.userSearch();
    LdapWideText userDn;
    std::string primarySid;
    {
        const LdapResult user = Ask(ld, AdDomain::kUsers, "(sAMAccountName=" + Escaped(logon.user) + ")",
                                      {"sAMAccountName", "objectSid", "primaryGroupID"}, limit, kSubtree);
        LDAPMessage *entry = ldap_first_entry(ld, user.get());
        // As Corvane reads the entry: the name to confirm, the SID and the primary group's RID.
        const LdapBinaryValues name = Values(ld, entry, L"sAMAccountName");
        const LdapBinaryValues sid = Values(ld, entry, L"objectSid");
        const LdapBinaryValues rid = Values(ld, entry, L"primaryGroupID");
        const WideText primary = First(sid) && First(rid) ? PrimaryGroupSid(*First(sid), *First(rid)) : nullptr;
        if (!entry || !name || !primary)
            return -1; // not the fixture's user: nothing to measure
        userDn.reset(ldap_get_dnW(ld, entry));
        primarySid = Narrow(primary.get());
    }

    std::set<std::wstring> seen;
    size_t compared = 0;
    // The groups of one answer, each compared the first time it is met.
    auto take = [&](const LdapResult &answer) {
        for (LDAPMessage *e = ldap_first_entry(ld, answer.get()); e; e = ldap_next_entry(ld, e)) {
            const LdapWideText dn(ldap_get_dnW(ld, e));
            if (dn && seen.insert(dn.get()).second) {
                if (met)
                    met->push_back(dn.get());
                hooks.group(compared++);
            }
        }
    };

    if (logon.inChain) {
        hooks.groupSearch();
        take(Ask(ld, AdDomain::kBaseDn, "(objectSid=" + primarySid + ")", {"1.1"}, limit, kSubtree));
        hooks.membershipSearch();
        take(Ask(ld, AdDomain::kBaseDn, "(member:1.2.840.113556.1.4.1941:=" + Escaped(userDn.get()) + ")", {"1.1"},
                 limit, kSubtree));
    } else {
        hooks.membershipSearch();
        std::vector<std::wstring> sids;
        {
            const LdapResult token =
                Ask(ld, userDn.get(), "(objectClass=*)", {"tokenGroups", "objectSid"}, limit, kBase);
            sids = DomainSids(ld, ldap_first_entry(ld, token.get()));
        }
        for (size_t first = 0; first < sids.size(); first += kSidsPerLookup) {
            const size_t last = std::min(sids.size(), first + kSidsPerLookup);
            std::string filter;
            for (size_t i = first; i < last; ++i)
                filter += "(objectSid=" + Narrow(sids[i]) + ")";
            take(Ask(ld, AdDomain::kBaseDn, last - first > 1 ? "(|" + filter + ")" : filter, {"1.1"}, limit,
                     kSubtree));
        }
    }

    hooks.concluded();
    if (!logon.listed)
        return 0;
    const ULONG bind = ldap_simple_bindW(ld, userDn.get(), const_cast<WCHAR *>(logon.password));
    return Await(ld, bind, &limit) == LDAP_SUCCESS ? 1 : 0;
}

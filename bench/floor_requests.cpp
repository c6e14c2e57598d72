#include "floor_requests.h"

#include <stdio.h>

ReadHooks NoReads()
{
    return {[] {}, [] {}, [] {}, [] {}, [](size_t) {}};
}

ULONG Await(LDAP *ld, ULONG id, l_timeval *limit)
{
    LDAPMessage *answer = nullptr;
    if (ldap_result(ld, id, LDAP_MSG_ALL, limit, &answer) == 0 || !answer)
        return LDAP_TIMEOUT;
    const ULONG code = ldap_result2error(ld, answer, 0);
    ldap_msgfree(answer);
    return code;
}

ULONG Search(LDAP *ld, const wchar_t *base, const std::string &filter, const std::vector<const char *> &attributes,
             l_timeval *limit, LDAPMessage **result, const SearchShape &shape)
{
    char narrowBase[256];
    WideCharToMultiByte(CP_ACP, 0, base, -1, narrowBase, sizeof narrowBase, nullptr, nullptr);
    LDAPControlA manageDsaIt = {const_cast<char *>("2.16.840.1.113730.3.4.2"), {0, nullptr}, FALSE};
    LDAPControlA domainScope = {const_cast<char *>("1.2.840.113556.1.4.1339"), {0, nullptr}, FALSE};
    LDAPControlA *controls[] = {&manageDsaIt, shape.domainScope ? &domainScope : nullptr, nullptr};
    std::vector<char *> attrs;
    for (const char *attribute : attributes)
        attrs.push_back(const_cast<char *>(attribute));
    attrs.push_back(nullptr);
    *result = nullptr;
    const ULONG code = ldap_search_ext_sA(ld, narrowBase, shape.scope, const_cast<char *>(filter.c_str()),
                                          attributes.empty() ? nullptr : attrs.data(), 0, controls, nullptr, limit,
                                          0, result);
    ldap_count_references(ld, *result);
    return code;
}

LDAP *OpenFloorSession(const char *host, int port, l_timeval &limit, const WCHAR *bindDn, const WCHAR *password)
{
    ULONG version = LDAP_VERSION3;
    ldap_set_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &version);
    LDAP *ld = ldap_initA(const_cast<char *>(host), port);
    if (!ld)
        return nullptr;
    if (ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_SUCCESS ||
        ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF) != LDAP_SUCCESS ||
        ldap_connect(ld, &limit) != LDAP_SUCCESS ||
        Await(ld, bindDn ? ldap_simple_bindW(ld, const_cast<WCHAR *>(bindDn), const_cast<WCHAR *>(password))
                         : ldap_simple_bindA(ld, nullptr, nullptr),
              &limit) != 0) {
        ldap_unbind(ld);
        return nullptr;
    }
    return ld;
}

std::string Escaped(const std::wstring &value)
{
    char utf8[1024];
    const int n = WideCharToMultiByte(CP_UTF8, 0, value.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
    std::string out;
    for (int i = 0; i + 1 < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        char hex[4];
        snprintf(hex, sizeof hex, "\\%02x", b);
        out += (b >= 0x80 || b == '*' || b == '(' || b == ')' || b == '\\') ? std::string(hex) : std::string(1, char(b));
    }
    return out;
}

#include "domain_administrator.h"

#include "test_env.h"

#include <windows.h>
#include <winldap.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

struct Unbind {
    void operator()(LDAP *session) const { ldap_unbind(session); }
};
using Session = std::unique_ptr<LDAP, Unbind>;
struct MessageFree {
    void operator()(LDAPMessage *message) const { ldap_msgfree(message); }
};
struct ValuesFree {
    void operator()(WCHAR **values) const { ldap_value_freeW(values); }
};

// The fixture leaves the Administrator's password beside address.env.
std::wstring AdministratorPassword()
{
    std::string path = ToWinePath(RequiredEnv("CORVANE_SAMBA_ENV"));
    path = path.substr(0, path.find_last_of('/') + 1) + "admin.pw";
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    EXPECT_FALSE(line.empty()) << "no password in " << path;
    return std::wstring(line.begin(), line.end()); // ASCII
}

Session AsAdministrator()
{
    std::wstring address = SambaAddress();
    Session session(ldap_sslinitW(&address[0], 636, 1));
    if (!session)
        return nullptr;
    ULONG version = LDAP_VERSION3;
    ldap_set_option(session.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
    std::wstring dn = L"CN=Administrator,CN=Users,DC=example,DC=com", password = AdministratorPassword();
    const ULONG bound = ldap_simple_bind_sW(session.get(), &dn[0], &password[0]);
    EXPECT_EQ(bound, 0u) << "the domain's Administrator";
    return bound == LDAP_SUCCESS ? std::move(session) : nullptr;
}

} // namespace

std::wstring DomainAccountDn(const std::wstring &name) { return L"CN=" + name + L",OU=accounts,DC=example,DC=com"; }

int BadPasswordCount(const std::wstring &dn)
{
    Session session = AsAdministrator();
    if (!session)
        return -1;
    std::wstring base = dn, filter = L"(objectClass=*)", attribute = L"badPwdCount";
    WCHAR *attributes[] = {&attribute[0], nullptr};
    LDAPMessage *raw = nullptr;
    const ULONG code = ldap_search_sW(session.get(), &base[0], LDAP_SCOPE_BASE, &filter[0], attributes, 0, &raw);
    std::unique_ptr<LDAPMessage, MessageFree> result(raw);
    LDAPMessage *entry = code == LDAP_SUCCESS ? ldap_first_entry(session.get(), result.get()) : nullptr;
    std::unique_ptr<WCHAR *, ValuesFree> values(entry ? ldap_get_valuesW(session.get(), entry, &attribute[0]) : nullptr);
    EXPECT_NE(values, nullptr) << "badPwdCount of the account: search result " << code;
    return values && values.get()[0] ? _wtoi(values.get()[0]) : -1;
}

bool UnlockAccount(const std::wstring &dn)
{
    Session session = AsAdministrator();
    if (!session)
        return false;
    std::wstring target = dn, attribute = L"lockoutTime", zero = L"0";
    WCHAR *values[] = {&zero[0], nullptr};
    LDAPModW modification{LDAP_MOD_REPLACE, &attribute[0], {values}};
    LDAPModW *modifications[] = {&modification, nullptr};
    return ldap_modify_sW(session.get(), &target[0], modifications) == LDAP_SUCCESS;
}

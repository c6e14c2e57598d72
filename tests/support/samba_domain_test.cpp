/*
 * Gives each test a fresh Samba configuration and removes the key afterwards, and builds the
 * request lists that the logon tables compare with the log.
 */
#include "samba_domain_test.h"

#include "admin_tool.h"
#include "settings_key.h"

const char kSambaDomainSid[] = "S-1-5-21-1004336348-1177238915-682003330";

std::string SambaSid(int rid) { return std::string(kSambaDomainSid) + "-" + std::to_string(rid); }

std::vector<std::string> SambaChainSearches(const std::string &user, int primaryRid, bool bind)
{
    // The OID is Active Directory's in-chain matching rule, which follows nested groups. "=@ben"
    // later expands through kSambaNames to "=CN=ben,OU=people,DC=example,DC=com".
    std::vector<std::string> requests = {"(sAMAccountName=" + user + ")", "(objectSid=" + SambaSid(primaryRid) + ")",
                                         "(member:1.2.840.113556.1.4.1941:=@" + user + ")"};
    if (bind)
        requests.push_back("BIND @" + user);
    return requests;
}

namespace {

const TrailNames kSambaNames{"CN=", ",OU=people,DC=example,DC=com", "CN=", ",OU=groups,DC=example,DC=com"};

} // namespace

void SambaDomainTest::SetUp()
{
    SettingsKey::ConfigureSambaDomain(GetParam());
    // Stored after the settings, because ConfigureSambaDomain begins by emptying the key.
    ASSERT_EQ(RunAdmin(L"set-bind-password", "reader-pw\n").exitCode, 0u);
}

void SambaDomainTest::TearDown() { SettingsKey::Remove(); }

void SambaDomainTest::ExpectRows(const std::vector<LogonRow> &rows)
{
    ExpectLogonRows(plugin, log, kSambaNames, {"BIND reader@example.com"}, rows, "Samba");
}

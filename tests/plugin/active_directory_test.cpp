// Active Directory: the real DLL against a real Samba AD domain controller (tests/env/samba-fixture.sh)
// over StartTLS and LDAPS, with a search account, as such a domain demands. The users and groups
// are those of the other layouts' tests; each row gives the result, the flag and every search
// and bind that reached the server, as its log shows them.
#include "admin_tool.h"
#include "logon_rows.h"
#include "samba_domain_test.h"
#include "settings_key.h"

#include <gtest/gtest.h>

namespace {

// A logon's requests, the user found by another search than the account name's.
std::vector<std::string> FoundBy(const std::string &userSearch, std::vector<std::string> requests)
{
    requests[0] = userSearch;
    return requests;
}

class ActiveDirectoryTest : public SambaDomainTest {
protected:
    void SetUp() override
    {
        SambaDomainTest::SetUp();
        // The domain's root for both: every subtree search from it would end with a reference to
        // CN=Configuration, but for the domain-scope control.
        SettingsKey::SetText(L"user_container", L"DC=example,DC=com");
        // The primary group's own search and the chain; the token's rows: token_groups_test.cpp.
        SettingsKey::SetText(L"ad_groups", L"in_chain");
    }
};

TEST_P(ActiveDirectoryTest, GroupsAtEveryDepthThePrimaryGroupAndTheDomainsNames)
{
    ExpectRows({
        {"the primary group, by SID", L"ben", L"ben-pw", 1, true, SambaChainSearches("ben", 1112, true)},
        {"a direct membership", L"carla", L"carla-pw", 1, false, SambaChainSearches("carla", 513, true)},
        {"a group one level up", L"dan", L"dan-pw", 1, false, SambaChainSearches("dan", 513, true)},
        {"two levels up", L"gus", L"gus-pw", 1, false, SambaChainSearches("gus", 513, true)},
        {"three levels up", L"hana", L"hana-pw", 1, false, SambaChainSearches("hana", 513, true)},
        {"four levels up: the chain has no limit", L"ivan", L"ivan-pw", 1, false, SambaChainSearches("ivan", 513, true)},
        {"a cycle", L"luke", L"luke-pw", 1, false, SambaChainSearches("luke", 513, true)},
        {"an administrator group above", L"mona", L"mona-pw", 1, true, SambaChainSearches("mona", 513, true)},
        {"no group", L"erin", L"erin-pw", 0, false, SambaChainSearches("erin", 513, false)},
        {"a wrong password", L"dan", L"Dan-pw", 0, false, SambaChainSearches("dan", 513, true)},
        {"an empty password: no bind", L"dan", L"", 0, false, SambaChainSearches("dan", 513, false)},
        {"the domain's NetBIOS name", L"EXAMPLE\\ben", L"ben-pw", 1, true, SambaChainSearches("ben", 1112, true)},
        // A principal name is searched as one first: the domain gives each user ben@example.com.
        {"the domain's DNS name, in capitals: the principal name", L"ben@EXAMPLE.COM", L"ben-pw", 1, true,
         FoundBy("(userPrincipalName=ben@EXAMPLE.COM)", SambaChainSearches("ben", 1112, true))},
        {"another domain: no search", L"OTHER\\ben", L"ben-pw", 0, false, {}},
        {"another suffix: the principal name alone", L"ben@example.org", L"ben-pw", 0, false,
         {"(userPrincipalName=ben@example.org)"}},
    });
    SettingsKey::Delete(L"domain");
    ExpectRows({
        {"without domain, a down-level name is searched as typed", L"EXAMPLE\\ben", L"ben-pw", 0, false,
         {"(sAMAccountName=EXAMPLE\\5Cben)"}},
    });
}

// The name that naming suggests: primaryGroupID holds a RID, which no group carries, so it names
// the primary group as the RID does without groupAttribute, in any letter case.
TEST_P(ActiveDirectoryTest, PrimaryGroupIdAsGroupAttributeIsTheRid)
{
    for (const wchar_t *spelling : {L"primaryGroupID", L"PRIMARYGROUPID"}) {
        SettingsKey::SetText(L"groupAttribute", spelling);
        ExpectRows({
            {"the primary group, by SID", L"ben", L"ben-pw", 1, true, SambaChainSearches("ben", 1112, true)},
            {"no group", L"erin", L"erin-pw", 0, false, SambaChainSearches("erin", 513, false)},
        });
    }
    AdminRun check = RunAdmin(L"check");
    EXPECT_NE(check.output.find("warning: groupAttribute: primaryGroupID under schema ad"), std::string::npos)
        << check.output;
}

INSTANTIATE_TEST_SUITE_P(Transports, ActiveDirectoryTest, ::testing::Values(L"starttls", L"ldaps"));

} // namespace

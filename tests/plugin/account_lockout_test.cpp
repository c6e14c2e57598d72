// A search account whose stored password is wrong, against the Samba AD fixture's account with a
// lockout threshold of 5 (a password settings object of its own, so no other user of the domain
// can be locked): twenty logons count one bad password, the account stays unlocked, and the
// right password works at once.
#include "admin_tool.h"
#include "corvane_plugin.h"
#include "domain_administrator.h"
#include "settings_key.h"
#include "slapd_log.h"

#include <gtest/gtest.h>

namespace {

TEST(AccountLockoutTest, TwentyLogonsCountOneBadPassword)
{
    SettingsKey::ConfigureSambaDomain(L"ldaps");
    SettingsKey::SetText(L"user_container", L"DC=example,DC=com");
    SettingsKey::SetText(L"bind_dn", L"counted-reader@example.com");
    ASSERT_EQ(RunAdmin(L"set-bind-password", "not-the-counted-reader-pw\n").exitCode, 0u);
    const std::wstring account = DomainAccountDn(L"counted-reader");
    const int before = BadPasswordCount(account);
    ASSERT_GE(before, 0);
    SlapdLog log{"CORVANE_SAMBA_LOG"};
    log.Mark();
    {
        CorvanePlugin plugin;
        for (int logon = 0; logon < 20; ++logon) {
            const LogonOutcome got = RunLogon(plugin, L"ben", L"ben-pw");
            EXPECT_EQ(got.errorText, L"Error connecting to server") << "logon " << logon;
        }
        EXPECT_EQ(BadPasswordCount(account) - before, 1) << "one refusal, then nothing sent";
        EXPECT_EQ(log.Matching("BindSimple dn: counted-reader@example.com").size(), 1u);

        ASSERT_EQ(RunAdmin(L"set-bind-password", "counted-reader-pw\n").exitCode, 0u);
        const LogonOutcome ben = RunLogon(plugin, L"ben", L"ben-pw");
        EXPECT_EQ(ben.result, 1) << "never locked: the right password works at once";
        EXPECT_TRUE(ben.adminSet);
    }
    EXPECT_EQ(BadPasswordCount(account), 0) << "a good bind clears the count";
    SettingsKey::Remove();
}

} // namespace

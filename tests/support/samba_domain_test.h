// The tests' Samba domain as a fixture of table tests, over each transport it is given: the
// domain's settings (SettingsKey::ConfigureSambaDomain), the search account's password stored,
// and the rows of logons read against the domain controller's log.
#pragma once

#include "corvane_plugin.h"
#include "logon_rows.h"
#include "slapd_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The domain's fixed SID, and the SID of the entry with `rid` in it.
extern const char kSambaDomainSid[];
std::string SambaSid(int rid);

// A logon's requests with ad_groups=in_chain: the entry by sAMAccountName, the primary group by
// SID (513: Domain Users, 1112: admins), the groups that hold the user at any depth; and the bind
// as the user when a group allowed the logon.
std::vector<std::string> SambaChainSearches(const std::string &user, int primaryRid, bool bind);

class SambaDomainTest : public ::testing::TestWithParam<const wchar_t *> {
protected:
    void SetUp() override;
    void TearDown() override;

    // Every logon opens its session with the search account's bind.
    void ExpectRows(const std::vector<LogonRow> &rows);

    CorvanePlugin plugin;
    SlapdLog log{"CORVANE_SAMBA_LOG"};
};

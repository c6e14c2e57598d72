// The tests' Samba domain as a fixture of table tests, over each transport it is given: the
// domain's settings (SettingsKey::ConfigureSambaDomain), the search account's password stored,
// and the rows of logons read against the domain controller's log.
#pragma once

#include "corvane_plugin.h"
#include "logon_rows.h"
#include "slapd_log.h"

#include <gtest/gtest.h>

#include <string>

// The domain's fixed SID, and the SID of the entry with `rid` in it.
extern const char kSambaDomainSid[];
std::string SambaSid(int rid);

class SambaDomainTest : public ::testing::TestWithParam<const wchar_t *> {
protected:
    void SetUp() override;
    void TearDown() override;

    // Every logon opens its session with the search account's bind.
    void ExpectRows(const std::vector<LogonRow> &rows);

    CorvanePlugin plugin;
    SlapdLog log{"CORVANE_SAMBA_LOG"};
};

/*
 * Turns what the fixtures put in the environment into ports, paths and an address. The ports go
 * through RequiredEnv, so an unset variable fails the running test and then reads as port 0, which
 * atoi gives for an empty text. The Samba address takes one step more: its variable names a file,
 * which is searched for the address line.
 */
#include "test_env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

std::string RequiredEnv(const char *name)
{
    const char *value = getenv(name);
    // EXPECT and not ASSERT: ASSERT returns without a value, which a function returning a string
    // cannot do.
    EXPECT_NE(value, nullptr) << name << " is not set: run the tests through ctest";
    return value ? value : "";
}

int LdapPort() { return atoi(RequiredEnv("CORVANE_LDAP_PORT").c_str()); }
int NoAnonPort() { return atoi(RequiredEnv("CORVANE_NOANON_PORT").c_str()); }
int ClosedPort() { return atoi(RequiredEnv("CORVANE_CLOSED_PORT").c_str()); }
int RelayPort() { return atoi(RequiredEnv("CORVANE_RELAY_PORT").c_str()); }

std::string ToWinePath(const std::string &unixPath)
{
    // /tmp/log becomes Z:/tmp/log; an empty text or a path not starting with a slash passes
    // unchanged.
    return unixPath.empty() || unixPath[0] != '/' ? unixPath : "Z:" + unixPath;
}
int Relay2Port() { return atoi(RequiredEnv("CORVANE_RELAY2_PORT").c_str()); }
int ProviderPort() { return atoi(RequiredEnv("CORVANE_PROVIDER_PORT").c_str()); }
int ConsumerPort() { return atoi(RequiredEnv("CORVANE_CONSUMER_PORT").c_str()); }
int TlsPort() { return atoi(RequiredEnv("CORVANE_TLS_PORT").c_str()); }
int LdapsPort() { return atoi(RequiredEnv("CORVANE_LDAPS_PORT").c_str()); }
int DropPort() { return atoi(RequiredEnv("CORVANE_DROP_PORT").c_str()); }
int BisPort() { return atoi(RequiredEnv("CORVANE_BIS_PORT").c_str()); }
int DirsrvPort() { return atoi(RequiredEnv("CORVANE_DIRSRV_PORT").c_str()); }

std::wstring SambaAddress()
{
    std::ifstream file(ToWinePath(RequiredEnv("CORVANE_SAMBA_ENV")));
    const std::string key = "CORVANE_SAMBA_ADDRESS=";
    std::string line;
    while (std::getline(file, line)) {
        if (line.compare(0, key.size(), key) == 0)
            return std::wstring(line.begin() + key.size(), line.end()); // digits and dots
    }
    ADD_FAILURE() << "no address in the Samba fixture's address.env";
    return L"";
}

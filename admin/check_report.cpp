/*
 * Prints the findings of the check and counts the problems among them in one file-level counter,
 * which Problem raises and ProblemCount reads.
 */
#include "check_report.h"

#include <stdio.h>

namespace {

int problems = 0;

} // namespace

void Problem(const std::wstring &setting, const char *what)
{
    ++problems;
    printf("  problem: %ls: %s\n", setting.c_str(), what);
}

void Warning(const std::wstring &setting, const char *what) { printf("  warning: %ls: %s\n", setting.c_str(), what); }

int ProblemCount() { return problems; }

std::string LdapErrorText(unsigned long code)
{
    // 81 and 85 come from the client library and not from a server, so they get a description and
    // no RFC name.
    static const struct {
        unsigned long code;
        const char *name;
    } kNames[] = {
        {1, "operationsError"},
        {8, "strongAuthRequired"},
        {13, "confidentialityRequired"},
        {32, "noSuchObject"},
        {48, "inappropriateAuthentication"},
        {49, "invalidCredentials"},
        {50, "insufficientAccessRights"},
        {53, "unwillingToPerform"},
        {81, "the client lost the server"},
        {85, "the client's time limit"},
    };
    std::string text = "LDAP error " + std::to_string(code);
    // A code outside the table keeps the number alone: 4 gives "LDAP error 4".
    for (const auto &known : kNames)
        if (known.code == code)
            text += std::string(", ") + known.name;
    return text;
}

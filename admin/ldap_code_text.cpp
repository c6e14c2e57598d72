#include "ldap_code_text.h"

namespace {

const struct {
    unsigned long code;
    const char *name;
} kNames[] = {
    {1, "operationsError"},
    {4, "sizeLimitExceeded"},
    {8, "strongAuthRequired"},
    {10, "referral"},
    {13, "confidentialityRequired"},
    {32, "noSuchObject"},
    {48, "inappropriateAuthentication"},
    {49, "invalidCredentials"},
    {50, "insufficientAccessRights"},
    {51, "busy"},
    {52, "unavailable"},
    {53, "unwillingToPerform"},
    {81, "the client lost the server"},
    {82, "the client's own error"},
    {85, "the client's time limit"},
    {91, "the client could not connect"},
};

const char *KnownName(unsigned long code)
{
    for (const auto &known : kNames)
        if (known.code == code)
            return known.name;
    return nullptr;
}

} // namespace

std::string LdapErrorText(unsigned long code)
{
    std::string text = "LDAP error " + std::to_string(code);
    if (const char *name = KnownName(code))
        text += std::string(", ") + name;
    return text;
}

std::string LdapCodeName(unsigned long code)
{
    const char *name = KnownName(code);
    return name ? name : "LDAP error " + std::to_string(code);
}

// The Samba fixture's domain as its Administrator sees it, over LDAPS (Wine's client takes any
// certificate): an account's bad-password count, and unlocking it, as a domain's administrator
// would with their own tools.
#pragma once

#include <string>

// The DN of an account the fixture made under OU=accounts: "CN=NAME,OU=accounts,DC=example,DC=com".
std::wstring DomainAccountDn(const std::wstring &name);

// badPwdCount of the entry; -1 when it could not be read.
int BadPasswordCount(const std::wstring &dn);

// lockoutTime set to 0, which unlocks the account; false when the server refused.
bool UnlockAccount(const std::wstring &dn);

// LDAP result codes as the tools name them to an administrator.
#pragma once

#include <string>

// "LDAP error 8, strongAuthRequired": the code with RFC 4511's name for it, where it has one
// that an administrator meets.
std::string LdapErrorText(unsigned long code);
// The name alone ("strongAuthRequired"), or "LDAP error N" for a code without one here.
std::string LdapCodeName(unsigned long code);

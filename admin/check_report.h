// What corvane-admin check prints about one setting: problems, which it counts for its exit
// status, and warnings, which it does not.
#pragma once

#include <string>

// "  problem: SETTING: WHAT", counted.
void Problem(const std::wstring &setting, const char *what);
// "  warning: SETTING: WHAT": worth knowing, but Corvane works as it is.
void Warning(const std::wstring &setting, const char *what);
// The problems reported so far.
int ProblemCount();

// "LDAP error 8, strongAuthRequired": the code with RFC 4511's name for it, where it has one
// that an administrator meets.
std::string LdapErrorText(unsigned long code);
// The name alone ("strongAuthRequired"), or "result N" for a code without one here.
std::string LdapCodeName(unsigned long code);

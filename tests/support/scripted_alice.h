// alice's logon on the scripted server, answered as the tests' slapd holds her: 1 the session's
// bind, 2 the user search, 3 the primary group search (admins), 4 the membership search (staff),
// 5 her own bind. The same on every connection; binds are answered as unscripted ones are.
#pragma once

#include "scripted_ldap_server.h" // winsock2.h before windows.h

void ScriptAlice(ScriptedLdapServer &server);

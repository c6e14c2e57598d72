/*
 * Scripts one entry and a successful SearchDone for each of requests 2, 3 and 4, leaving other
 * requests to the server's defaults.
 */
#include "scripted_alice.h"

using namespace LdapReply;

void ScriptAlice(ScriptedLdapServer &server)
{
    server.Answer(2, {SearchEntry("uid=alice,ou=people,dc=example,dc=org", {{"gidNumber", {"5001"}}, {"uid", {"alice"}}}),
                      SearchDone(0)});
    server.Answer(3, {SearchEntry("cn=admins,ou=groups,dc=example,dc=org"), SearchDone(0)});
    server.Answer(4, {SearchEntry("cn=staff,ou=groups,dc=example,dc=org"), SearchDone(0)});
}

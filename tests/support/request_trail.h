// What a directory server logged of a client's requests since a mark, in order: slapd's stats log
// and the 389 Directory Server's access log write searches and binds alike
// (SRCH base="..." ... filter="...", BIND dn="..." method=128); Samba, at log level 10, writes
// "BindSimple dn: ..." and "ldapsrv_SearchRequest: LDAP Query: ... filter: [...] basedn: [...]".
#pragma once

#include "slapd_log.h"

#include <string>
#include <vector>

// Each search as its filter, each bind with a DN as "BIND <dn>"; anonymous binds are left out.
std::vector<std::string> RequestTrail(const SlapdLog &log);
// The same, once it holds at least `count` requests or about three seconds have passed: the 389
// Directory Server writes its access log a moment after it answers.
std::vector<std::string> AwaitTrail(const SlapdLog &log, size_t count);

// Shorthand for the tables: "@name" and "#name", after "=" or a blank, are replaced with `people` and `groups` around the
// name ("@ben" with "uid=ben,ou=people,dc=example,dc=org", say), up to the next ")" or the end.
struct TrailNames {
    std::string userPrefix, userSuffix;   // "uid=", ",ou=people,dc=example,dc=org"
    std::string groupPrefix, groupSuffix; // "cn=", ",ou=groups,dc=example,dc=org"
    std::string Expand(const std::string &shorthand) const;
};

// The requests as the table gives them, against the trail: equal, item by item, letter case
// aside (slapd writes a filter's escapes in capitals, 389-ds as they came), where an item
// that ends in "*" stands for any request that begins with what is before it. Empty when they
// match; else both lists, for the failure message.
std::string CompareTrail(const std::vector<std::string> &expected, const std::vector<std::string> &trail);

/* The native floor's parts shared by its two files: native_floor.c (the cases on slapd, the timing)
 * and native_ad_floor.c (the Active Directory cases on the Samba fixture). */
#pragma once

#include <ldap.h>

/* One search with ManageDsaIT, as Corvane sends it, and Active Directory's domain scope when
 * `domain_scope`; the request carries Corvane's time limit (its timeout, 15 s). */
int floor_search(LDAP *ld, const char *base, int scope, const char *filter, char **attrs, int domain_scope,
                 LDAPMessage **result);

/* A simple bind as `dn` with `password`; libldap's result code. */
int floor_bind(LDAP *ld, const char *dn, const char *password);

/* One Active Directory logon as Corvane makes it on the fixture at `url`, `in_chain` for ad_groups
 * in_chain, else token; 1 when the user's bind was accepted, 0 without it, -1 when the session or
 * the user's entry could not be had. */
int native_ad_logon(const char *url, const char *user, const char *password, int in_chain);

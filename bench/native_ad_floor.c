/* The Active Directory cases of the native floor: the requests Corvane sends under schema ad to
 * the Samba fixture, in clear text. The search account's bind; the user search by
 * sAMAccountName; with the token, the base search of the user's DN for tokenGroups and objectSid
 * and the lookup of the token's SIDs of the user's domain, fifty a search; in chain, the primary
 * group by objectSid and the groups that hold the user's DN at any depth; the user's bind. */
#include "native_floor.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define SIDS_PER_LOOKUP 50
#define SID_TEXT 192

static const char base_dn[] = "DC=example,DC=com";
static const char users[] = "OU=people,DC=example,DC=com";

/* A SID's text (S-1-5-21-...); 0 when the bytes are no SID. */
static int sid_text(const struct berval *value, char out[SID_TEXT])
{
    const unsigned char *b = (const unsigned char *)value->bv_val;
    unsigned long long authority = 0;
    size_t used;
    int i;
    if (value->bv_len < 8 || value->bv_len != 8 + 4 * (size_t)b[1])
        return 0;
    for (i = 2; i < 8; i++)
        authority = authority << 8 | b[i];
    used = (size_t)snprintf(out, SID_TEXT, "S-%u-%llu", b[0], authority);
    for (i = 0; i < b[1] && used < SID_TEXT; i++) {
        const unsigned char *s = b + 8 + 4 * i;
        used += (size_t)snprintf(out + used, SID_TEXT - used, "-%lu",
                                 s[0] | (unsigned long)s[1] << 8 | (unsigned long)s[2] << 16 | (unsigned long)s[3] << 24);
    }
    return used < SID_TEXT;
}

/* The domain of the entry's first objectSid, the SID without its RID and with its last dash;
 * 0 when there is none. */
static int domain_of(LDAP *ld, LDAPMessage *entry, char domain[SID_TEXT])
{
    struct berval **sid = ldap_get_values_len(ld, entry, "objectSid");
    char *dash;
    int found = sid && sid[0] && sid_text(sid[0], domain) && (dash = strrchr(domain, '-')) != NULL;
    if (found)
        dash[1] = 0;
    ldap_value_free_len(sid);
    return found;
}

/* The DNs of one answer's groups, each read as Corvane reads it. */
static void take(LDAP *ld, LDAPMessage *result)
{
    LDAPMessage *entry;
    for (entry = ldap_first_entry(ld, result); entry; entry = ldap_next_entry(ld, entry))
        ldap_memfree(ldap_get_dn(ld, entry));
    ldap_msgfree(result);
}

static void groups_in_chain(LDAP *ld, const char *user_dn, const char *primary_sid)
{
    char *dn_only[] = {"1.1", NULL}, filter[1024];
    LDAPMessage *result = NULL;
    snprintf(filter, sizeof filter, "(objectSid=%s)", primary_sid);
    floor_search(ld, base_dn, LDAP_SCOPE_SUBTREE, filter, dn_only, 1, &result);
    take(ld, result);
    /* The fixture's DNs hold nothing a filter must escape. */
    snprintf(filter, sizeof filter, "(member:1.2.840.113556.1.4.1941:=%s)", user_dn);
    result = NULL;
    floor_search(ld, base_dn, LDAP_SCOPE_SUBTREE, filter, dn_only, 1, &result);
    take(ld, result);
}

/* The lookups of the token's SIDs of `domain`, fifty a search, into one filter buffer. */
static void look_up(LDAP *ld, struct berval **token, const char *domain)
{
    char *dn_only[] = {"1.1", NULL}, sid[SID_TEXT];
    const size_t size = 16 * 1024, domain_length = strlen(domain);
    char *filter = malloc(size);
    int i = 0;
    while (filter && token && token[i]) {
        int in_filter = 0;
        size_t used = 2; /* room for "(|", written once the count is known */
        LDAPMessage *result = NULL;
        for (; token[i] && in_filter < SIDS_PER_LOOKUP; i++)
            if (sid_text(token[i], sid) && strncmp(sid, domain, domain_length) == 0 &&
                strchr(sid + domain_length, '-') == NULL) {
                used += (size_t)snprintf(filter + used, size - used, "(objectSid=%s)", sid);
                in_filter++;
            }
        if (in_filter == 0)
            break;
        if (in_filter > 1) {
            memcpy(filter, "(|", 2);
            snprintf(filter + used, size - used, ")");
        }
        floor_search(ld, base_dn, LDAP_SCOPE_SUBTREE, in_filter > 1 ? filter : filter + 2, dn_only, 1, &result);
        take(ld, result);
    }
    free(filter);
}

static void token_groups(LDAP *ld, const char *user_dn)
{
    char *token_attrs[] = {"tokenGroups", "objectSid", NULL}, domain[SID_TEXT];
    LDAPMessage *result = NULL, *entry;
    floor_search(ld, user_dn, LDAP_SCOPE_BASE, "(objectClass=*)", token_attrs, 1, &result);
    entry = ldap_first_entry(ld, result);
    if (entry && domain_of(ld, entry, domain)) {
        struct berval **token = ldap_get_values_len(ld, entry, "tokenGroups");
        ldap_msgfree(result);
        result = NULL;
        look_up(ld, token, domain); /* the answer released first, as Corvane does */
        ldap_value_free_len(token);
    }
    ldap_msgfree(result);
}

/* The user search and what Corvane reads of the entry: its DN, its name, its domain and the
 * primary group's SID; 0 when there is no such entry. */
static int find_user(LDAP *ld, const char *user, char **user_dn, char primary_sid[SID_TEXT])
{
    char *user_attrs[] = {"sAMAccountName", "objectSid", "primaryGroupID", NULL}, filter[256];
    LDAPMessage *result = NULL, *entry;
    struct berval **name, **rid;
    int found;
    snprintf(filter, sizeof filter, "(sAMAccountName=%s)", user);
    floor_search(ld, users, LDAP_SCOPE_SUBTREE, filter, user_attrs, 1, &result);
    entry = ldap_first_entry(ld, result);
    name = entry ? ldap_get_values_len(ld, entry, "sAMAccountName") : NULL;
    rid = entry ? ldap_get_values_len(ld, entry, "primaryGroupID") : NULL;
    found = name && rid && rid[0] && domain_of(ld, entry, primary_sid) &&
            strlen(primary_sid) + rid[0]->bv_len < SID_TEXT;
    if (found) {
        strncat(primary_sid, rid[0]->bv_val, rid[0]->bv_len);
        *user_dn = ldap_get_dn(ld, entry);
    }
    ldap_value_free_len(rid);
    ldap_value_free_len(name);
    ldap_msgfree(result);
    return found && *user_dn;
}

int native_ad_logon(const char *url, const char *user, const char *password, int in_chain)
{
    LDAP *ld = NULL;
    int version = LDAP_VERSION3, allowed = -1;
    char *user_dn = NULL, primary_sid[SID_TEXT];
    if (ldap_initialize(&ld, url) != LDAP_SUCCESS)
        return -1;
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    if (floor_bind(ld, "reader@example.com", "reader-pw") == LDAP_SUCCESS &&
        find_user(ld, user, &user_dn, primary_sid)) {
        if (in_chain)
            groups_in_chain(ld, user_dn, primary_sid);
        else
            token_groups(ld, user_dn);
        allowed = floor_bind(ld, user_dn, password) == LDAP_SUCCESS;
    }
    ldap_memfree(user_dn);
    ldap_unbind_ext_s(ld, NULL, NULL);
    return allowed;
}

/* The LDAP floor made natively with OpenLDAP's libldap, outside Wine: the same requests as a
 * Corvane logon (anonymous bind, user search, group search and membership search asking for
 * DNs alone, with ManageDsaIT, and the user's bind; for the nested case the memberships by DN
 * and three levels above them, fifty DNs a search; for the Active Directory cases those of
 * native_ad_floor.c), so that the cost of Wine shows.
 *   native_floor small|large|big|nested ITERATIONS PORT
 *   native_floor ad-token|ad-in-chain ITERATIONS ADDRESS */
#include "native_floor.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int compare(const void *a, const void *b)
{
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int floor_search(LDAP *ld, const char *base, int scope, const char *filter, char **attrs, int domain_scope,
                 LDAPMessage **result)
{
    LDAPControl manage = {"2.16.840.1.113730.3.4.2", {0, NULL}, 0};
    LDAPControl domain = {"1.2.840.113556.1.4.1339", {0, NULL}, 0};
    LDAPControl *controls[] = {&manage, domain_scope ? &domain : NULL, NULL};
    struct timeval limit = {15, 0};
    return ldap_search_ext_s(ld, base, scope, filter, attrs, 0, controls, NULL, &limit, 0, result);
}

int floor_bind(LDAP *ld, const char *dn, const char *password)
{
    struct berval secret;
    secret.bv_val = (char *)password;
    secret.bv_len = strlen(password);
    return ldap_sasl_bind_s(ld, dn, LDAP_SASL_SIMPLE, &secret, NULL, NULL, NULL);
}

static int search(LDAP *ld, const char *base, const char *filter, char **attrs, LDAPMessage **result)
{
    return floor_search(ld, base, LDAP_SCOPE_SUBTREE, filter, attrs, 0, result);
}

/* The groups of the nested case a logon meets, each once: the primary group, the direct groups
 * and three levels (bench/generate-directory.sh has 301 of them). */
#define MOST_GROUPS 1000
static char *seen[MOST_GROUPS];
static int seen_count;

/* Keeps the DN when it is new; the copy, or NULL when it was met before (or there is no room). */
static char *meet(const char *dn)
{
    int i;
    for (i = 0; i < seen_count; i++)
        if (strcmp(seen[i], dn) == 0)
            return NULL;
    if (seen_count == MOST_GROUPS)
        return NULL;
    return seen[seen_count++] = strdup(dn);
}

/* The groups of one answer, the new ones added to level[*count] for the level above. */
static void take(LDAP *ld, LDAPMessage *result, char **level, int *count)
{
    LDAPMessage *entry;
    for (entry = ldap_first_entry(ld, result); entry; entry = ldap_next_entry(ld, entry)) {
        char *dn = ldap_get_dn(ld, entry), *kept = dn ? meet(dn) : NULL;
        if (kept && level)
            level[(*count)++] = kept;
        ldap_memfree(dn);
    }
    ldap_msgfree(result);
}

/* The nested case after the user search: its primary group, the groups that list the user's DN,
 * then three levels of "(|(member=G1)...)" of at most fifty DNs. The DNs are plain ASCII without
 * a filter's metacharacters, as generate-directory.sh writes them. */
static void nested_groups(LDAP *ld, const char *user_dn, const char *gid)
{
    static const char base[] = "ou=nested,dc=example,dc=org";
    char *dn_only[] = {"1.1", NULL}, *filter = malloc(64 * 1024);
    static char *level[MOST_GROUPS], *above[MOST_GROUPS];
    int count = 0, depth, first, i;
    LDAPMessage *result = NULL;
    seen_count = 0;
    snprintf(filter, 64 * 1024, "(gidNumber=%s)", gid);
    search(ld, base, filter, dn_only, &result);
    take(ld, result, NULL, NULL);
    snprintf(filter, 64 * 1024, "(member=%s)", user_dn);
    search(ld, base, filter, dn_only, &result);
    take(ld, result, level, &count);
    for (depth = 1; depth <= 3 && count > 0; depth++) {
        int next = 0;
        for (first = 0; first < count; first += 50) {
            size_t used = 0;
            const int last = first + 50 < count ? first + 50 : count;
            if (last - first > 1)
                used += snprintf(filter + used, 64 * 1024 - used, "(|");
            for (i = first; i < last; i++)
                used += snprintf(filter + used, 64 * 1024 - used, "(member=%s)", level[i]);
            if (last - first > 1)
                snprintf(filter + used, 64 * 1024 - used, ")");
            search(ld, base, filter, dn_only, &result);
            take(ld, result, above, &next);
        }
        memcpy(level, above, next * sizeof *level);
        count = next;
    }
    for (i = 0; i < seen_count; i++)
        free(seen[i]);
    free(filter);
}

static int logon(const char *url, const char *user, const char *password, int listed, int nested)
{
    LDAP *ld = NULL;
    int version = LDAP_VERSION3, allowed = 0;
    char filter[256], gid[64], *gid_attrs[] = {"gidNumber", NULL}, *dn_only[] = {"1.1", NULL};
    struct berval anonymous = {0, NULL};
    LDAPMessage *result = NULL, *entry;
    struct berval **values;
    char *user_dn;

    if (ldap_initialize(&ld, url) != LDAP_SUCCESS)
        return -1;
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    if (ldap_sasl_bind_s(ld, NULL, LDAP_SASL_SIMPLE, &anonymous, NULL, NULL, NULL) != LDAP_SUCCESS)
        return -1;
    snprintf(filter, sizeof filter, "(uid=%s)", user);
    search(ld, "ou=people,dc=example,dc=org", filter, gid_attrs, &result);
    entry = ldap_first_entry(ld, result);
    user_dn = ldap_get_dn(ld, entry);
    values = ldap_get_values_len(ld, entry, "gidNumber");
    snprintf(gid, sizeof gid, "%.*s", (int)values[0]->bv_len, values[0]->bv_val);
    ldap_value_free_len(values);
    ldap_msgfree(result);
    if (nested) {
        nested_groups(ld, user_dn, gid);
    } else {
        snprintf(filter, sizeof filter, "(gidNumber=%s)", gid);
        search(ld, "ou=groups,dc=example,dc=org", filter, dn_only, &result);
        ldap_memfree(ldap_get_dn(ld, ldap_first_entry(ld, result)));
        ldap_msgfree(result);
        snprintf(filter, sizeof filter, "(memberUid=%s)", user);
        search(ld, "ou=groups,dc=example,dc=org", filter, dn_only, &result);
        for (entry = ldap_first_entry(ld, result); entry; entry = ldap_next_entry(ld, entry))
            ldap_memfree(ldap_get_dn(ld, entry));
        ldap_msgfree(result);
    }
    if (listed)
        allowed = floor_bind(ld, user_dn, password) == LDAP_SUCCESS;
    ldap_memfree(user_dn);
    ldap_unbind_ext_s(ld, NULL, NULL);
    return allowed;
}

/* One logon of the case: on slapd, or on the Samba fixture for the ad cases (their users as
 * logon_bench's: pia by her token, ivan in chain). */
static int case_logon(const char *url, const char *which, const char *user, const char *password, int listed)
{
    if (strcmp(which, "ad-token") == 0)
        return native_ad_logon(url, "pia", "pia-pw", 0);
    if (strcmp(which, "ad-in-chain") == 0)
        return native_ad_logon(url, "ivan", "ivan-pw", 1);
    return logon(url, user, password, listed, strcmp(which, "nested") == 0);
}

int main(int argc, char **argv)
{
    char url[128], user[32], password[40];
    int iterations, i, listed;
    double *ms;
    if (argc < 4) {
        fputs("usage: native_floor small|large|big|nested ITERATIONS PORT\n"
              "       native_floor ad-token|ad-in-chain ITERATIONS ADDRESS\n",
              stderr);
        return 2;
    }
    iterations = atoi(argv[2]);
    if (strncmp(argv[1], "ad-", 3) == 0)
        snprintf(url, sizeof url, "ldap://%s:389/", argv[3]);
    else
        snprintf(url, sizeof url, "ldap://127.0.0.1:%s/", argv[3]);
    snprintf(user, sizeof user, "bench-%s", argv[1]);
    snprintf(password, sizeof password, "bench-%s-pw", argv[1]);
    listed = strcmp(argv[1], "large") != 0; /* as the Wine cases: the large user is in no list */
    ms = calloc((size_t)iterations, sizeof *ms);
    if (!ms || case_logon(url, argv[1], user, password, listed) != listed) {
        fprintf(stderr, "native_floor: the %s logon did not decide %d\n", argv[1], listed);
        return 1;
    }
    for (i = 0; i < iterations; ++i) {
        const double t0 = now_ms();
        case_logon(url, argv[1], user, password, listed);
        ms[i] = now_ms() - t0;
    }
    qsort(ms, (size_t)iterations, sizeof *ms, compare);
    printf("  %-36s median %9.3f ms  (p10 %9.3f, p90 %9.3f)  %d logons, outside Wine\n", "native LDAP floor (libldap)",
           ms[iterations / 2], ms[(iterations - 1) / 10], ms[(iterations - 1) * 9 / 10], iterations);
    free(ms);
    return 0;
}

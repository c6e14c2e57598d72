// What a logon costs: Corvane's UserLogin through the real DLL, interleaved in one process with
// the parts of a logon made directly with wldap32 and the registry:
//   - the LDAP floor: the same requests, no registry at all;
//   - the registry alone: the reads Corvane makes, no LDAP;
//   - the new floor: both, each read where Corvane makes it (DN-only group searches, each list
//     entry read once per logon), the minimum for the same decision;
//   - the old floor: the design before that (group searches for every attribute, every list read
//     afresh for every group compared); not for the nested and the Active Directory cases, which
//     that design did not have.
// The Active Directory cases (schema ad, ad_groups token and in_chain) log on to the Samba
// fixture's domain controller at ADDRESS, in clear text; their registry reads are those Corvane
// makes since it reads one state of the settings (key_reads.h).
// The small case also runs with the offline cache on (small-cached): each allowed logon then
// hands a renewal to a thread of its own (at most two at once; the rest are dropped), which runs
// in this process beside the logons, on its CPUs or on one of their own, and the run ends once
// the last has written the store. The offline logons are decided by that store, with the same
// settings but a port that refuses (offline_logons.h).
// Runs inside Wine.
//   logon_bench small|large|big|nested ITERATIONS PORT   timings
//   logon_bench small-cached ITERATIONS PORT [CPU RENEWAL_CPU]
//                                                        timings; given both, the renewals on
//                                                        RENEWAL_CPU, every other thread on CPU
//   logon_bench offline LOGONS REFUSING_PORT             timings, from the store small-cached left
//   logon_bench ad-token|ad-in-chain ITERATIONS ADDRESS timings
//   logon_bench memory LOGONS PORT                       heap, committed bytes and handles, per logon
#include "ad_floor.h"
#include "corvane.h"
#include "corvane_key_writer.h"
#include "floor_requests.h"
#include "key_reads.h"
#include "leak_check.h"
#include "offline_logons.h"
#include "renewal_threads.h"
#include "sample_spread.h"
#include "secret_store.h"

#include <windows.h>
#include <winldap.h>
#include <winber.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

const WCHAR *const kKey = CorvaneKeyWriter::kPath;
const WCHAR kGroups[] = L"ou=groups,dc=example,dc=org";
const WCHAR kNested[] = L"ou=nested,dc=example,dc=org";

std::wstring GroupDn(const wchar_t *format, int number)
{
    WCHAR cn[64];
    wsprintfW(cn, format, number);
    return std::wstring(L"cn=") + cn + L"," + kGroups;
}

struct Case {
    const char *name;
    const WCHAR *user;
    const WCHAR *password;
    std::vector<std::wstring> adminList, userList;
    std::vector<std::wstring> asked; // the group DNs a logon compares: the primary group, then each membership
    int expected;
    bool nested = false; // rfc2307bis under ou=nested: the memberships by DN and three levels above them
    bool ad = false;     // schema ad on the Samba fixture's domain
    bool inChain = false; // ad_groups in_chain; else token
    bool cached = false;  // offline_days set
};

// The Samba fixture's lists, as its tests have them (tests/support/settings_key.cpp).
void AdLists(Case &c)
{
    c.adminList = {L"CN=admins,OU=groups,DC=example,DC=com"};
    c.userList = {L"CN=staff,OU=groups,DC=example,DC=com", L"CN=developers,OU=groups,DC=example,DC=com"};
    c.ad = true;
}

// The settings an Active Directory logon reads before its session opens, in Corvane's order:
// the layout, the search settings, the connection and the search account.
const std::vector<std::wstring> kAdSettingsRead = {
    L"schema", L"nesting", L"member_of", L"domain", L"ad_groups", L"user_container", L"user_attribute",
    L"groupAttribute", L"base_dn", L"filter", L"server", L"port", L"tls", L"timeout", L"bind_dn"};

// Lists of 5 that none of the user's groups is in but `lastUserEntry`, the user list's last entry;
// and the groups a logon compares: the primary group 500, then the memberships.
void ListsOfFive(Case &c, const std::wstring &lastUserEntry, const wchar_t *memberFormat, int memberships)
{
    for (int g = 901; g <= 905; ++g)
        c.adminList.push_back(GroupDn(L"group%04d", g));
    for (int g = 906; g <= 909; ++g)
        c.userList.push_back(GroupDn(L"group%04d", g));
    c.userList.push_back(lastUserEntry);
    c.asked.push_back(GroupDn(L"group%04d", 500));
    for (int g = 1; g <= memberships; ++g)
        c.asked.push_back(GroupDn(memberFormat, g));
}

// The generated directory (generate-directory.sh): bench-small in groups 1-3 (primary 500),
// bench-large in groups 1-200, bench-big in 300 groups of 3,000 members each.
Case MakeCase(const std::string &which)
{
    Case c;
    if (which == "small" || which == "small-cached") {
        // The user list's last entry is the third membership: allowed, the password checked.
        c = {"small: 3 groups, lists of 5", L"bench-small", L"bench-small-pw", {}, {}, {}, 1};
        ListsOfFive(c, GroupDn(L"group%04d", 3), L"group%04d", 3);
        if (which == "small-cached") {
            c.name = "small, offline cache on (offline_days 7): 3 groups, lists of 5";
            c.cached = true;
        }
    } else if (which == "large") {
        // 200 memberships and the primary group, no match: every list read to its end.
        c = {"large: 200 groups, lists of 256", L"bench-large", L"bench-large-pw", {}, {}, {}, 0};
        for (int i = 0; i < 256; ++i) {
            c.adminList.push_back(L"cn=admins-" + std::to_wstring(i) + L"," + kGroups);
            c.userList.push_back(L"cn=users-" + std::to_wstring(i) + L"," + kGroups);
        }
        c.asked.push_back(GroupDn(L"group%04d", 500));
        for (int g = 1; g <= 200; ++g)
            c.asked.push_back(GroupDn(L"group%04d", g));
    } else if (which == "nested") {
        // rfc2307bis, the usual nesting of 3: the primary group, 10 direct groups and 290 above
        // them in four searches (the third level's 100 DNs in two), 301 groups compared; the user
        // list's last entry is a group of the third level. The groups a logon compares, in the
        // order it meets them, are learnt from the directory (Timings).
        c = {"nested: 301 groups on 3 levels above 10, lists of 5", L"bench-nested", L"bench-nested-pw", {}, {}, {}, 1};
        c.nested = true;
        for (int g = 901; g <= 905; ++g)
            c.adminList.push_back(GroupDn(L"group%04d", g));
        for (int g = 906; g <= 909; ++g)
            c.userList.push_back(GroupDn(L"group%04d", g));
        c.userList.push_back(std::wstring(L"cn=n3-150,") + kNested);
    } else if (which == "ad-token") {
        // The token's own case: pia's primary group crew is inside the listed staff, which her
        // tokenGroups holds and no member value names her in.
        c = {"ad token: crew inside the listed staff, the primary group", L"pia", L"pia-pw", {}, {}, {}, 1};
        AdLists(c);
    } else if (which == "ad-in-chain") {
        // pia's logon is refused in chain (staff holds her primary group, not her): ivan is in
        // tier4, four levels below the listed staff, and in Domain Users as his primary group.
        c = {"ad in_chain: tier4 four levels below the listed staff", L"ivan", L"ivan-pw", {}, {}, {}, 1};
        AdLists(c);
        c.inChain = true;
    } else {
        // 300 groups of 3,000 members each; the last of them is the user list's last entry.
        c = {"big groups: 300 groups of 3,000 members, lists of 5", L"bench-big", L"bench-big-pw", {}, {}, {}, 1};
        ListsOfFive(c, GroupDn(L"big%03d", 300), L"big%03d", 300);
    }
    return c;
}

using Settings = std::vector<std::pair<std::wstring, std::wstring>>;

// The settings key made afresh with `values` and the case's lists; under ad, the search account's
// password stored as corvane-admin stores it.
bool WriteKey(const Settings &values, const Case &c)
{
    LONG rc = CorvaneKeyWriter::Reset();
    for (const auto &v : values)
        if (rc == ERROR_SUCCESS)
            rc = CorvaneKeyWriter::SetText(v.first, v.second);
    if (rc == ERROR_SUCCESS)
        rc = CorvaneKeyWriter::SetList(L"adminGroup", c.adminList);
    if (rc == ERROR_SUCCESS)
        rc = CorvaneKeyWriter::SetList(L"userGroup", c.userList);
    if (rc == ERROR_SUCCESS && c.ad)
        rc = StoreBindPassword(AdDomain::kSearchPassword);
    if (rc != ERROR_SUCCESS)
        fprintf(stderr, "logon_bench: cannot write the settings (error %ld)\n", static_cast<long>(rc));
    return rc == ERROR_SUCCESS;
}

// Corvane's settings for the Samba fixture at `address`: clear text on port 389 (neither port nor
// tls set).
bool WriteAdSettings(const Case &c, const std::string &address)
{
    return WriteKey({
        {L"server", std::wstring(address.begin(), address.end())},
        {L"schema", L"ad"},
        {L"ad_groups", c.inChain ? L"in_chain" : L"token"},
        {L"bind_dn", AdDomain::kSearchAccount},
        {L"domain", AdDomain::kDomains},
        {L"base_dn", AdDomain::kBaseDn},
        {L"user_container", AdDomain::kUsers},
    }, c);
}

bool WriteSettings(const Case &c, int port)
{
    Settings values = {
        {L"server", L"127.0.0.1"},
        {L"port", std::to_wstring(port)},
        {L"base_dn", c.nested ? kNested : kGroups},
        {L"filter", c.nested ? L"member" : L"memberUid"},
        {L"user_container", L"ou=people,dc=example,dc=org"},
        {L"user_attribute", L"uid"},
        {L"groupAttribute", L"gidNumber"},
    };
    if (c.nested)
        values.push_back({L"schema", L"rfc2307bis"});
    const DWORD days = 7;
    const std::vector<BYTE> daysBytes(reinterpret_cast<const BYTE *>(&days), reinterpret_cast<const BYTE *>(&days + 1));
    return WriteKey(values, c) &&
           (!c.cached || CorvaneKeyWriter::SetBytes(L"offline_days", daysBytes, REG_DWORD) == ERROR_SUCCESS);
}

// --- the registry reads ------------------------------------------------------------------------

// One read as Corvane makes it: open the key, read one value, close the key.
void ReadOnce(const std::wstring &name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    BYTE data[2048];
    DWORD bytes = sizeof data;
    RegQueryValueExW(key, name.c_str(), nullptr, nullptr, data, &bytes);
    RegCloseKey(key);
}

// The list reads of a logon, by the group DN whose comparison makes them.
using ReadPlan = std::vector<std::vector<std::wstring>>;

// The lists read from index 0 up to a match or their end, for every group compared.
ReadPlan AfreshPlan(const Case &c)
{
    ReadPlan plan;
    for (const std::wstring &dn : c.asked) {
        std::vector<std::wstring> reads;
        for (const auto *list : {&c.adminList, &c.userList}) {
            const std::wstring prefix = list == &c.adminList ? L"adminGroup" : L"userGroup";
            size_t i = 0;
            for (; i < list->size() && i < 256; ++i) {
                reads.push_back(prefix + std::to_wstring(i));
                if ((*list)[i] == dn)
                    break;
            }
            if (i == list->size() && i < 256)
                reads.push_back(prefix + std::to_wstring(i)); // the read that finds the end
        }
        plan.push_back(reads);
    }
    return plan;
}

// Each entry read once per logon: a comparison reads on only past what earlier ones read.
ReadPlan OncePlan(const Case &c)
{
    ReadPlan plan;
    size_t next[2] = {0, 0};
    bool ended[2] = {false, false};
    for (const std::wstring &dn : c.asked) {
        std::vector<std::wstring> reads;
        for (int l = 0; l < 2; ++l) {
            const auto &list = l == 0 ? c.adminList : c.userList;
            const std::wstring prefix = l == 0 ? L"adminGroup" : L"userGroup";
            if (std::find(list.begin(), list.begin() + next[l], dn) != list.begin() + next[l])
                continue;
            while (!ended[l] && next[l] < 256) {
                reads.push_back(prefix + std::to_wstring(next[l]));
                if (next[l] == list.size()) {
                    ended[l] = true;
                    break;
                }
                if (list[next[l]++] == dn)
                    break;
            }
        }
        plan.push_back(reads);
    }
    return plan;
}

size_t CountReads(const ReadPlan &plan)
{
    size_t n = 15; // schema, nesting, member_of, domain, server, port, tls, timeout, bind_dn,
                   // groupAttribute, user_attribute, user_container, base_dn twice, filter
    for (const auto &reads : plan)
        n += reads.size();
    return n;
}

// --- the directory requests, made directly ----------------------------------------------------

// The logon's LDAP requests: anonymous bind, user search, group search, membership search, the
// user's bind when a group is listed. `dnOnly` asks the group searches for "1.1".
int DirectoryLogon(const Case &c, int port, bool dnOnly, const ReadHooks &hooks)
{
    hooks.session();
    l_timeval limit{15, 0};
    LDAP *ld = OpenFloorSession("127.0.0.1", port, limit);
    if (!ld)
        return -1;
    char user[64];
    WideCharToMultiByte(CP_ACP, 0, c.user, -1, user, sizeof user, nullptr, nullptr);
    const std::vector<const char *> groupAttributes = dnOnly ? std::vector<const char *>{"1.1"}
                                                             : std::vector<const char *>{};

    hooks.userSearch();
    LDAPMessage *result = nullptr;
    // As Corvane asks since it confirms the name: the group attribute and the name's own, each
    // read by its name, and the memberships of the name as the entry spells it.
    Search(ld, L"ou=people,dc=example,dc=org", std::string("(uid=") + user + ")", {"gidNumber", "uid"}, &limit,
           &result);
    LDAPMessage *entry = ldap_first_entry(ld, result);
    WCHAR *userDn = ldap_get_dnW(ld, entry);
    berval **names = ldap_get_values_lenA(ld, entry, const_cast<char *>("uid"));
    const std::string spelled(names[0]->bv_val, names[0]->bv_len);
    ldap_value_free_len(names);
    berval **values = ldap_get_values_lenA(ld, entry, const_cast<char *>("gidNumber"));
    const std::string gid(values[0]->bv_val, values[0]->bv_len);
    ldap_value_free_len(values);
    ldap_msgfree(result);

    hooks.groupSearch();
    Search(ld, kGroups, "(gidNumber=" + gid + ")", groupAttributes, &limit, &result);
    ldap_memfreeW(ldap_get_dnW(ld, ldap_first_entry(ld, result)));
    ldap_msgfree(result);
    hooks.group(0);

    hooks.membershipSearch();
    Search(ld, kGroups, std::string("(memberUid=") + spelled + ")", groupAttributes, &limit, &result);
    size_t group = 1;
    for (LDAPMessage *e = ldap_first_entry(ld, result); e; e = ldap_next_entry(ld, e)) {
        ldap_memfreeW(ldap_get_dnW(ld, e));
        hooks.group(group++);
    }
    ldap_msgfree(result);

    int allowed = 0;
    if (c.expected)
        allowed = Await(ld, ldap_simple_bindW(ld, userDn, const_cast<WCHAR *>(c.password)), &limit) == LDAP_SUCCESS;
    ldap_memfreeW(userDn);
    ldap_unbind(ld);
    return allowed;
}

// The nested logon's requests, as Corvane makes them for rfc2307bis: anonymous bind, the user
// search, the primary group, the groups that list the user's DN, then each of three levels in
// searches of at most fifty DNs, "(|(member=G1)...)", each group compared once; the user's bind.
// `met`, when given, receives the groups in the order compared.
int NestedDirectoryLogon(const Case &c, int port, const ReadHooks &hooks, std::vector<std::wstring> *met = nullptr)
{
    hooks.session();
    l_timeval limit{15, 0};
    LDAP *ld = OpenFloorSession("127.0.0.1", port, limit);
    if (!ld)
        return -1;
    char user[64];
    WideCharToMultiByte(CP_ACP, 0, c.user, -1, user, sizeof user, nullptr, nullptr);

    hooks.userSearch();
    LDAPMessage *result = nullptr;
    Search(ld, L"ou=people,dc=example,dc=org", std::string("(uid=") + user + ")", {"gidNumber", "uid"}, &limit,
           &result);
    LDAPMessage *entry = ldap_first_entry(ld, result);
    WCHAR *userDn = ldap_get_dnW(ld, entry);
    ldap_value_free_len(ldap_get_values_lenA(ld, entry, const_cast<char *>("uid")));
    berval **values = ldap_get_values_lenA(ld, entry, const_cast<char *>("gidNumber"));
    const std::string gid(values[0]->bv_val, values[0]->bv_len);
    ldap_value_free_len(values);
    ldap_msgfree(result);

    std::set<std::wstring> seen;
    size_t compared = 0;
    // Compares a group met for the first time; true when it is new.
    auto meet = [&](const std::wstring &dn) {
        if (!seen.insert(dn).second)
            return false;
        if (met)
            met->push_back(dn);
        hooks.group(compared++);
        return true;
    };
    // The groups of one answer, each new one compared and kept for the level above.
    auto take = [&](LDAPMessage *answer, std::vector<std::wstring> *above) {
        for (LDAPMessage *e = ldap_first_entry(ld, answer); e; e = ldap_next_entry(ld, e)) {
            WCHAR *dn = ldap_get_dnW(ld, e);
            if (dn && meet(dn) && above)
                above->push_back(dn);
            ldap_memfreeW(dn);
        }
        ldap_msgfree(answer);
    };

    hooks.groupSearch();
    Search(ld, kNested, "(gidNumber=" + gid + ")", {"1.1"}, &limit, &result);
    WCHAR *primary = ldap_get_dnW(ld, ldap_first_entry(ld, result));
    meet(primary); // its groups above are not followed
    ldap_memfreeW(primary);
    ldap_msgfree(result);

    hooks.membershipSearch();
    std::vector<std::wstring> level;
    Search(ld, kNested, "(member=" + Escaped(userDn) + ")", {"1.1"}, &limit, &result);
    take(result, &level);
    for (int depth = 1; depth <= 3 && !level.empty(); ++depth) {
        std::vector<std::wstring> above;
        for (size_t first = 0; first < level.size(); first += 50) {
            const size_t last = std::min(level.size(), first + 50);
            std::string filter;
            for (size_t i = first; i < last; ++i)
                filter += "(member=" + Escaped(level[i]) + ")";
            if (last - first > 1)
                filter = "(|" + filter + ")";
            Search(ld, kNested, filter, {"1.1"}, &limit, &result);
            take(result, &above);
        }
        level = above;
    }

    int allowed = 0;
    if (c.expected)
        allowed = Await(ld, ldap_simple_bindW(ld, userDn, const_cast<WCHAR *>(c.password)), &limit) == LDAP_SUCCESS;
    ldap_memfreeW(userDn);
    ldap_unbind(ld);
    return allowed;
}

// The reads of `plan`, each where Corvane makes it.
ReadHooks ReadsOf(const ReadPlan &plan)
{
    return {[] {
                // The layout, then the connection and the search account, as Corvane reads them.
                for (const wchar_t *name : {L"schema", L"nesting", L"member_of", L"domain", L"server", L"port", L"tls",
                                            L"timeout", L"bind_dn"})
                    ReadOnce(name);
            },
            [] {
                for (const wchar_t *name : {L"groupAttribute", L"user_attribute", L"user_container"})
                    ReadOnce(name);
            },
            [] { ReadOnce(L"base_dn"); },
            [] {
                ReadOnce(L"base_dn");
                ReadOnce(L"filter");
            },
            [&plan](size_t group) {
                if (group < plan.size())
                    for (const std::wstring &name : plan[group])
                        ReadOnce(name);
            }};
}

void RegistryAlone(const ReadPlan &plan)
{
    const ReadHooks reads = ReadsOf(plan);
    reads.session();
    reads.userSearch();
    reads.groupSearch();
    reads.group(0);
    reads.membershipSearch();
    for (size_t g = 1; g < plan.size(); ++g)
        reads.group(g);
}

// --- measuring ---------------------------------------------------------------------------------

int CorvaneLogon(UserLoginFn userLogin, const Case &c)
{
    LoginInfo info{};
    return userLogin(c.user, c.password, &info);
}

// `where`: the port on 127.0.0.1, or the domain controller's address for the ad cases.
// `renewalCpu`: with the cache on, the CPU its renewals run on, every other thread on `cpu`;
// below 0, the process's.
int Timings(UserLoginFn userLogin, const std::string &which, int iterations, const std::string &where, int cpu = -1,
            int renewalCpu = -1)
{
    Case c = MakeCase(which);
    const int port = c.ad ? AdDomain::kPort : atoi(where.c_str());
    PlaceThreads(cpu, renewalCpu);
    const AdLogon ad{where, c.user, c.password, c.inChain, c.expected == 1};
    if (!(c.ad ? WriteAdSettings(c, where) : WriteSettings(c, port)))
        return 1;
    // The groups compared, in their order, learnt from the directory.
    if (c.nested)
        NestedDirectoryLogon(c, port, NoReads(), &c.asked);
    if (c.ad)
        AdDirectoryLogon(ad, NoReads(), &c.asked);
    const ReadPlan afresh = AfreshPlan(c), once = OncePlan(c);
    KeyReads adReads(kAdSettingsRead, once);
    const ReadHooks onceReads = c.ad ? adReads.Hooks() : ReadsOf(once), afreshReads = ReadsOf(afresh);

    struct Part {
        const char *name;
        std::function<int()> run;
        std::vector<double> ms;
    };
    auto directory = [&](bool dnOnly, const ReadHooks &hooks) {
        return c.ad ? AdDirectoryLogon(ad, hooks)
               : c.nested ? NestedDirectoryLogon(c, port, hooks)
                          : DirectoryLogon(c, port, dnOnly, hooks);
    };
    auto registryAlone = [&] {
        if (c.ad)
            adReads.Alone();
        else
            RegistryAlone(once);
        return c.expected;
    };
    // With the cache on: the renewals running as each of Corvane's logons starts.
    std::vector<LONG> renewalsAtStart;
    std::vector<Part> parts = {
        {"Corvane UserLogin",
         [&] {
             if (c.cached)
                 renewalsAtStart.push_back(RenewalsRunning());
             return CorvaneLogon(userLogin, c);
         },
         {}},
        {"LDAP floor (no registry)", [&] { return directory(true, NoReads()); }, {}},
        {"registry reads alone", registryAlone, {}},
        {"new floor (LDAP + reads once)", [&] { return directory(true, onceReads); }, {}},
        {"old floor (all attributes, afresh)", [&] { return directory(false, afreshReads); }, {}},
    };
    if (c.nested || c.ad)
        parts.pop_back(); // the design before had neither nesting nor Active Directory to compare with
    for (Part &p : parts) // warm-up, and a check that every part decides as expected
        if (p.run() != c.expected) {
            fprintf(stderr, "logon_bench: %s did not decide %d for %s\n", p.name, c.expected, c.name);
            return 1;
        }
    renewalsAtStart.clear();
    const LONG renewalsBefore = RenewalsStarted();
    const double loopStart = Now();
    for (int i = 0; i < iterations; ++i) {
        // Interleaved in a rotating order, so that drift in the machine's speed and the order
        // itself touch every part alike.
        for (size_t k = 0; k < parts.size(); ++k) {
            Part &p = parts[(k + static_cast<size_t>(i)) % parts.size()];
            const double t0 = Now();
            p.run();
            p.ms.push_back((Now() - t0) * 1000);
        }
    }
    const double loopSeconds = Now() - loopStart;
    const LONG renewals = RenewalsStarted() - renewalsBefore;
    printf("%s: %d logons of each part\n", c.name, iterations);
    if (c.ad)
        printf("  registry reads per logon: %u (one key, each list entry once, the search account's password "
               "decrypted)\n",
               static_cast<unsigned>(adReads.Count()));
    else if (c.nested)
        printf("  registry reads per logon: %u (each list entry once)\n", static_cast<unsigned>(CountReads(once)));
    else
        printf("  registry reads per logon: %u now (each list entry once), %u in the old design%s\n",
               static_cast<unsigned>(CountReads(once)), static_cast<unsigned>(CountReads(afresh)),
               c.cached ? "; Corvane reads 7 more with the cache on (offline_days, offline_users, offline_attempts; "
                          "server, base_dn, user_container and schema for the entry)"
                        : "");
    if (c.cached) {
        size_t running[3] = {0, 0, 0};
        for (LONG r : renewalsAtStart)
            ++running[r < 0 ? 0 : r > 2 ? 2 : r];
        const double n = static_cast<double>(renewalsAtStart.size());
        char where[96] = "on the benchmark's CPUs";
        if (renewalCpu >= 0)
            snprintf(where, sizeof where, "on CPU %d, every other thread on CPU %d", renewalCpu, cpu);
        printf("  renewals (%s): %ld started by the %d logons (the others dropped, two running), in %.1f s of "
               "logons; as a logon started, 2 ran at %.0f%%, 1 at %.0f%%, none at %.0f%%\n",
               where, static_cast<long>(renewals), iterations, loopSeconds, 100 * running[2] / n,
               100 * running[1] / n, 100 * running[0] / n);
    }
    for (const Part &p : parts)
        PrintTimes(p.name, p.ms);
    for (size_t floor = 3; floor < parts.size(); ++floor) {
        std::vector<double> ratios;
        for (int i = 0; i < iterations; ++i)
            ratios.push_back(parts[0].ms[i] / parts[floor].ms[i]);
        const Spread r = Summarise(ratios);
        printf("  Corvane / %-26s pairs: median %.3f  mean %.3f  (p10 %.3f, p90 %.3f)%s\n", parts[floor].name,
               r.median, r.mean, r.low, r.high,
               r.median < 1 && r.low < 1 && r.high > 1 ? "  [below 1 within the spread: noise]" : "");
    }
    return 0;
}

// --- memory and handles ------------------------------------------------------------------------

struct Growth {
    Footprint before, after;
};

// What `logon` leaves behind (leak_check.h), measured after a warm-up of 1,000 logons and after
// `logons` more; false when a logon decides otherwise than expected.
bool MeasureGrowth(const std::function<int()> &logon, int expected, int logons, Growth &growth)
{
    const int warmUp = 1000;
    for (int i = 1; i <= warmUp + logons; ++i) {
        if (logon() != expected) {
            fprintf(stderr, "logon_bench: logon %d did not decide %d\n", i, expected);
            return false;
        }
        if (i == warmUp)
            growth.before = MeasureFootprint();
    }
    growth.after = MeasureFootprint();
    return true;
}

int Memory(UserLoginFn userLogin, int logons, int port)
{
    const Case c = MakeCase("small");
    if (!WriteSettings(c, port))
        return 1;
    const ReadPlan once = OncePlan(c);
    const ReadHooks onceReads = ReadsOf(once);
    // The floor makes the same client calls: what it leaves behind is the client library's.
    Growth floor, corvane;
    if (!MeasureGrowth([&] { return DirectoryLogon(c, port, true, onceReads); }, c.expected, logons, floor) ||
        !MeasureGrowth([&] { return CorvaneLogon(userLogin, c); }, c.expected, logons, corvane))
        return 1;
    for (const auto &g : {std::make_pair("new floor", floor), std::make_pair("Corvane", corvane)}) {
        const LeakVerdict alone = JudgeGrowth(g.second.before, g.second.after, logons, ClientBytes());
        printf("memory: %-9s %d logons after 1,000: heap in use %+.1f B/logon, committed %+.1f B/logon, handles "
               "%+ld (%ld open)\n",
               g.first, logons, alone.heapPerLogon, alone.committedPerLogon,
               g.second.after.handles - g.second.before.handles, g.second.before.handles);
    }
    ClientBytes client;
    client.heap = static_cast<double>(floor.after.heap) - static_cast<double>(floor.before.heap);
    client.committed = static_cast<double>(floor.after.committed) - static_cast<double>(floor.before.committed);
    const LeakVerdict v = JudgeGrowth(corvane.before, corvane.after, logons, client);
    printf("memory: %s (Corvane beyond the floor: heap %+.1f B/logon, committed %+.1f B/logon, handles %+.3f/logon; "
           "allowed under %.0f B, %.1f B and %.1f)\n",
           v.flat ? "flat" : "GROWS", v.heapPerLogon, v.committedPerLogon, v.handlesPerLogon, kLeakBytesPerLogon,
           v.committedAllowance, kLeakHandlesPerLogon);
    return v.flat ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        fputs("usage: logon_bench small|large|big|nested ITERATIONS PORT\n"
              "       logon_bench small-cached ITERATIONS PORT [CPU RENEWAL_CPU]\n"
              "       logon_bench offline LOGONS REFUSING_PORT\n"
              "       logon_bench ad-token|ad-in-chain ITERATIONS ADDRESS\n"
              "       logon_bench memory LOGONS PORT\n",
              stderr);
        return 2;
    }
    HMODULE plugin = LoadLibraryW(L"Corvane.dll");
    auto userLogin = plugin ? reinterpret_cast<UserLoginFn>(reinterpret_cast<void *>(GetProcAddress(plugin, "UserLogin")))
                            : nullptr;
    if (!userLogin) {
        fputs("logon_bench: cannot load Corvane.dll beside the program\n", stderr);
        return 2;
    }
    const std::string mode = argv[1];
    int status = 0;
    if (mode == "memory") {
        status = Memory(userLogin, atoi(argv[2]), atoi(argv[3]));
    } else if (mode == "offline") {
        const Case c = MakeCase("small-cached");
        status = WriteSettings(c, atoi(argv[3])) ? OfflineTimings(userLogin, c.user, c.password, atoi(argv[2])) : 1;
    } else {
        const bool placed = argc > 5;
        status = Timings(userLogin, mode, atoi(argv[2]), argv[3], placed ? atoi(argv[4]) : -1,
                         placed ? atoi(argv[5]) : -1);
        // A renewal killed with the process would leave the store without its entry, or older.
        if (!AwaitRenewals(60000)) {
            fputs("logon_bench: a renewal still ran a minute after the logons\n", stderr);
            status = 1;
        }
    }
    CorvaneKeyWriter::Remove();
    FreeLibrary(plugin);
    return status;
}

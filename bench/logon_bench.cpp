// What a logon costs: Corvane's UserLogin through the real DLL, side by side with the floor, the
// same LDAP operations made directly with wldap32 plus the registry reads that reading every
// setting afresh requires. Runs inside Wine, in one process.
//   logon_bench small|large ITERATIONS PORT      timings
//   logon_bench memory PORT                      private bytes after 100 and 10,000 small logons
#include "corvane.h"

#include <windows.h>
#include <winldap.h>
#include <winber.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

const WCHAR kKey[] = L"SOFTWARE\\Velmo\\Corvane";
const WCHAR kGroups[] = L"ou=groups,dc=example,dc=org";

void SetText(HKEY key, const std::wstring &name, const std::wstring &text)
{
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

std::wstring GroupDn(int number)
{
    WCHAR dn[128];
    wsprintfW(dn, L"cn=group%04d,%s", number, kGroups);
    return dn;
}

struct Case {
    const char *name;
    const WCHAR *user;
    const WCHAR *password;
    std::vector<std::wstring> adminList, userList;
    int expected;
};

Case MakeCase(bool large)
{
    Case c;
    if (!large) {
        // Three memberships (groups 1-3) and the primary group 500; the user list's last entry
        // is the third membership, so the logon is allowed and the password checked.
        c = {"small: 3 groups, lists of 5", L"bench-small", L"bench-small-pw", {}, {}, 1};
        for (int g = 901; g <= 905; ++g)
            c.adminList.push_back(GroupDn(g));
        for (int g = 906; g <= 909; ++g)
            c.userList.push_back(GroupDn(g));
        c.userList.push_back(GroupDn(3));
    } else {
        // 200 memberships and the primary group, no match: every list read to its end.
        c = {"large: 200 groups, lists of 256", L"bench-large", L"bench-large-pw", {}, {}, 0};
        for (int i = 0; i < 256; ++i) {
            c.adminList.push_back(L"cn=admins-" + std::to_wstring(i) + L"," + kGroups);
            c.userList.push_back(L"cn=users-" + std::to_wstring(i) + L"," + kGroups);
        }
    }
    return c;
}

void WriteSettings(const Case &c, int port)
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    SetText(key, L"server", L"127.0.0.1");
    SetText(key, L"port", std::to_wstring(port));
    SetText(key, L"base_dn", kGroups);
    SetText(key, L"filter", L"memberUid");
    SetText(key, L"user_container", L"ou=people,dc=example,dc=org");
    SetText(key, L"user_attribute", L"uid");
    SetText(key, L"groupAttribute", L"gidNumber");
    for (size_t i = 0; i < c.adminList.size(); ++i)
        SetText(key, L"adminGroup" + std::to_wstring(i), c.adminList[i]);
    for (size_t i = 0; i < c.userList.size(); ++i)
        SetText(key, L"userGroup" + std::to_wstring(i), c.userList[i]);
    RegCloseKey(key);
}

// --- the floor ---------------------------------------------------------------------------------

// One required registry read: open the key, read one value, close the key.
void ReadOnce(const WCHAR *name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    BYTE data[2048];
    DWORD bytes = sizeof data;
    RegQueryValueExW(key, name, nullptr, nullptr, data, &bytes);
    RegCloseKey(key);
}

// Every value the read-afresh rule makes a logon read: the session's and the lookups' settings,
// and for each group DN asked about (the primary group, then each membership) both lists up to a
// match or their end.
struct ReadPlan {
    std::vector<std::vector<std::wstring>> perGroup;
    size_t Count() const
    {
        size_t n = 10; // server, port, tls, timeout, groupAttribute, user_attribute, user_container,
                       // base_dn twice, filter
        for (const auto &reads : perGroup)
            n += reads.size();
        return n;
    }
};

ReadPlan PlanReads(const Case &c, const std::vector<std::wstring> &groupsAsked)
{
    ReadPlan plan;
    for (const std::wstring &dn : groupsAsked) {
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
        plan.perGroup.push_back(reads);
    }
    return plan;
}

void ReadAll(const std::vector<std::wstring> &names)
{
    for (const std::wstring &name : names)
        ReadOnce(name.c_str());
}

// The LDAP operations of the logon, made directly, with each registry read where the plug-in
// makes it: a Wine process pays more per round trip while an LDAP connection is open.
// A request's answer within the limit, as the plug-in waits for its binds.
ULONG Await(LDAP *ld, ULONG id, l_timeval *limit)
{
    LDAPMessage *answer = nullptr;
    if (ldap_result(ld, id, LDAP_MSG_ALL, limit, &answer) == 0 || !answer)
        return LDAP_TIMEOUT;
    const ULONG code = ldap_result2error(ld, answer, 0);
    ldap_msgfree(answer);
    return code;
}

// The searches as the plug-in makes them: referral objects as entries, within the limit.
ULONG Search(LDAP *ld, char *base, char *filter, char **attrs, l_timeval *limit, LDAPMessage **result)
{
    LDAPControlA manageDsaIt = {const_cast<char *>("2.16.840.1.113730.3.4.2"), {0, nullptr}, FALSE};
    LDAPControlA *controls[] = {&manageDsaIt, nullptr};
    const ULONG code =
        ldap_search_ext_sA(ld, base, LDAP_SCOPE_SUBTREE, filter, attrs, 0, controls, nullptr, limit, 0, result);
    ldap_count_references(ld, *result);
    return code;
}

int FloorLogon(const Case &c, int port, const ReadPlan &plan)
{
    ReadAll({L"server", L"port", L"tls", L"timeout"});
    ULONG version = LDAP_VERSION3;
    ldap_set_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &version);
    LDAP *ld = ldap_initA(const_cast<char *>("127.0.0.1"), port);
    l_timeval limit{15, 0};
    if (!ld || ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_SUCCESS ||
        ldap_connect(ld, &limit) != LDAP_SUCCESS || Await(ld, ldap_simple_bindA(ld, nullptr, nullptr), &limit) != 0)
        return -1;
    char user[64];
    WideCharToMultiByte(CP_ACP, 0, c.user, -1, user, sizeof user, nullptr, nullptr);
    char filter[128];
    char *attrs[] = {const_cast<char *>("gidNumber"), nullptr};
    LDAPMessage *result = nullptr;
    ReadAll({L"groupAttribute", L"user_attribute", L"user_container"});
    wsprintfA(filter, "(uid=%s)", user);
    Search(ld, const_cast<char *>("ou=people,dc=example,dc=org"), filter, attrs, &limit, &result);
    LDAPMessage *entry = ldap_first_entry(ld, result);
    WCHAR *userDn = ldap_get_dnW(ld, entry);
    BerElement *cursor = nullptr;
    char *attribute = ldap_first_attributeA(ld, entry, &cursor);
    berval **values = ldap_get_values_lenA(ld, entry, attribute);
    wsprintfA(filter, "(gidNumber=%.*s)", static_cast<int>(values[0]->bv_len), values[0]->bv_val);
    ldap_value_free_len(values);
    ldap_memfreeA(attribute);
    ber_free(cursor, 0);
    ldap_msgfree(result);

    char *groups = const_cast<char *>("ou=groups,dc=example,dc=org");
    ReadAll({L"base_dn"});
    result = nullptr;
    Search(ld, groups, filter, nullptr, &limit, &result);
    ldap_memfreeW(ldap_get_dnW(ld, ldap_first_entry(ld, result)));
    ldap_msgfree(result);
    ReadAll(plan.perGroup[0]);

    ReadAll({L"base_dn", L"filter"});
    wsprintfA(filter, "(memberUid=%s)", user);
    result = nullptr;
    Search(ld, groups, filter, nullptr, &limit, &result);
    size_t group = 1;
    for (LDAPMessage *e = ldap_first_entry(ld, result); e; e = ldap_next_entry(ld, e)) {
        ldap_memfreeW(ldap_get_dnW(ld, e));
        if (group < plan.perGroup.size())
            ReadAll(plan.perGroup[group++]);
    }
    ldap_msgfree(result);

    int allowed = 0;
    if (c.expected)
        allowed = Await(ld, ldap_simple_bindW(ld, userDn, const_cast<WCHAR *>(c.password)), &limit) == LDAP_SUCCESS;
    ldap_memfreeW(userDn);
    ldap_unbind(ld);
    return allowed;
}

// --- measuring ---------------------------------------------------------------------------------

double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Spread {
    double median, low, high; // the median and the 10th and 90th percentiles
};

Spread Summarise(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[static_cast<size_t>(q * (samples.size() - 1) + 0.5)]; };
    return {at(0.5), at(0.1), at(0.9)};
}

int CorvaneLogon(UserLoginFn userLogin, const Case &c)
{
    LoginInfo info{};
    return userLogin(c.user, c.password, &info);
}

int Timings(UserLoginFn userLogin, bool large, int iterations, int port)
{
    const Case c = MakeCase(large);
    WriteSettings(c, port);
    std::vector<std::wstring> asked;
    asked.push_back(GroupDn(500));
    for (int g = 1; g <= (large ? 200 : 3); ++g)
        asked.push_back(GroupDn(g));
    const ReadPlan plan = PlanReads(c, asked);

    // Warm-up, and a check that both sides decide as expected.
    if (CorvaneLogon(userLogin, c) != c.expected || FloorLogon(c, port, plan) != c.expected) {
        fprintf(stderr, "logon_bench: the %s logon did not decide %d\n", c.name, c.expected);
        return 1;
    }
    std::vector<double> corvane, floor, ratios;
    for (int i = 0; i < iterations; ++i) {
        // Alternated, so that drift in the machine's speed touches both alike.
        double t0 = Now();
        CorvaneLogon(userLogin, c);
        double t1 = Now();
        FloorLogon(c, port, plan);
        double t2 = Now();
        corvane.push_back((t1 - t0) * 1000);
        floor.push_back((t2 - t1) * 1000);
        ratios.push_back((t1 - t0) / (t2 - t1));
    }
    const Spread sc = Summarise(corvane), sf = Summarise(floor), sr = Summarise(ratios);
    printf("%s\n", c.name);
    printf("  requests per logon: %s, %u registry reads\n",
           c.expected ? "6 LDAP (anonymous bind, 3 searches, user bind, unbind)"
                      : "5 LDAP (anonymous bind, 3 searches, unbind; no group listed, so no user bind)",
           static_cast<unsigned>(plan.Count()));
    printf("  Corvane UserLogin   median %9.3f ms   (p10 %9.3f, p90 %9.3f)   %d logons\n", sc.median, sc.low,
           sc.high, iterations);
    printf("  floor (LDAP + reads) median %8.3f ms   (p10 %9.3f, p90 %9.3f)\n", sf.median, sf.low, sf.high);
    printf("  ratio Corvane/floor  %.3f (median of medians), %.3f (median of pairs; p10 %.3f, p90 %.3f)\n",
           sc.median / sf.median, sr.median, sr.low, sr.high);
    return 0;
}

// Committed private memory, summed over the address space: Wine's GetProcessMemoryInfo leaves
// PrivateUsage at 0.
SIZE_T PrivateBytes()
{
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const BYTE *at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const BYTE *>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += region.RegionSize;
        if (reinterpret_cast<UINT_PTR>(region.BaseAddress) + region.RegionSize < reinterpret_cast<UINT_PTR>(at))
            break;
    }
    return total;
}

int Memory(UserLoginFn userLogin, int port)
{
    const Case c = MakeCase(false);
    WriteSettings(c, port);
    SIZE_T after100 = 0;
    for (int i = 1; i <= 10000; ++i) {
        if (CorvaneLogon(userLogin, c) != c.expected) {
            fprintf(stderr, "logon_bench: logon %d did not decide %d\n", i, c.expected);
            return 1;
        }
        if (i == 100)
            after100 = PrivateBytes();
    }
    const SIZE_T after10000 = PrivateBytes();
    const double grown = (static_cast<double>(after10000) - static_cast<double>(after100)) / 1024;
    printf("memory: private bytes %lu KiB after 100 small logons, %lu KiB after 10,000: %+.0f KiB\n",
           static_cast<unsigned long>(after100 / 1024), static_cast<unsigned long>(after10000 / 1024), grown);
    const bool ok = grown <= 512;
    printf("memory: %s (at most 512 KiB of growth)\n", ok ? "no growth per logon" : "GROWS");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fputs("usage: logon_bench small|large ITERATIONS PORT\n       logon_bench memory PORT\n", stderr);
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
    const int status = mode == "memory" ? Memory(userLogin, atoi(argv[2]))
                                        : Timings(userLogin, mode == "large", atoi(argv[2]), atoi(argc > 3 ? argv[3] : "0"));
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
    FreeLibrary(plugin);
    return status;
}

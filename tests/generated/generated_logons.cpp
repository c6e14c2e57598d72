// Logons that nobody chose: from a seed, a directory (users and groups with random names,
// memberships, passwords), rounds of random settings (lists with near misses, gaps and other
// registry types) and a sequence of logons. The expected answer of each logon comes from what was
// generated, in a few lines over that ground truth, never from the plug-in's code; the real DLL
// answers in one process, and every answer is compared.
//   generated_logons ldif SEED FILE               writes the seed's directory as LDIF
//   generated_logons check SEED PORT LOGONS       makes the logons against a slapd holding it
#include "ldap_relay.h" // winsock2.h before windows.h
#include "corvane_plugin.h"
#include "process_counters.h"
#include "settings_key.h"
#include "test_env.h"

#include <algorithm>
#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

using Random = std::mt19937;

int Pick(Random &random, int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); }
bool Chance(Random &random, int percent) { return Pick(random, 100) < percent; }

std::string Utf8(const std::wstring &text)
{
    std::string out(text.size() * 4 + 1, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], static_cast<int>(out.size()), nullptr,
                                      nullptr);
    out.resize(n > 0 ? n - 1 : 0);
    return out;
}

std::string Base64(const std::string &bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// An LDIF line, base64 when the value is not plain ASCII.
std::string Line(const char *attribute, const std::wstring &value)
{
    const std::string bytes = Utf8(value);
    const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > 0x1f && c < 0x7f; }) &&
                       !bytes.empty() && bytes[0] != ' ' && bytes[0] != ':' && bytes[0] != '<';
    return std::string(attribute) + (plain ? ": " + bytes : ":: " + Base64(bytes)) + "\n";
}

struct User {
    std::wstring name, dn, password;
    int gid;
};
struct Group {
    std::wstring dn;
    int gid;
    std::vector<std::wstring> members;
};
struct World {
    std::vector<User> users;
    std::vector<Group> groups; // in the order added, which is the order searches return them
};

bool IsAscii(const std::wstring &text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; });
}

// A random name: plain letters, filter metacharacters, Latin-1, or beyond the code page.
std::wstring RandomName(Random &random, int length)
{
    static const wchar_t plain[] = L"abcdefghijklmnopqrstuvwxyz0123456789-";
    static const wchar_t meta[] = L"*()\\";
    std::wstring name;
    const int kind = Pick(random, 10);
    for (int i = 0; i < length; ++i) {
        if (kind == 0 && i == length / 2)
            name += meta[Pick(random, 4)];
        else if (kind == 1 && i == 1)
            name += L'\u00e9';
        else if (kind == 2 && i == 1)
            name += L'\u0436';
        else
            name += plain[Pick(random, 37)];
    }
    return name;
}

World Generate(unsigned seed)
{
    Random random(seed);
    World world;
    const int groups = 30 + Pick(random, 20), users = 50 + Pick(random, 30);
    for (int g = 0; g < groups; ++g) {
        // Group names with an 'a' have a best-fit twin (a-macron) among the near misses below.
        std::wstring name = L"grp" + std::to_wstring(g) + L"-" + RandomName(random, 3 + Pick(random, 6));
        std::replace(name.begin(), name.end(), L'\\', L'-'); // a DN would need it escaped
        if (Chance(random, 20))
            name += L"-\u0410\u0434\u043c\u0438\u043d";
        world.groups.push_back({L"cn=" + name + L",ou=groups,dc=example,dc=org", 7000 + g, {}});
    }
    std::vector<std::wstring> taken;
    for (int u = 0; u < users; ++u) {
        std::wstring name = RandomName(random, 3 + Pick(random, 8));
        std::wstring lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
        if (name.find_first_of(L"\\") != std::wstring::npos ||
            std::find(taken.begin(), taken.end(), lower) != taken.end())
            continue; // uids match case-insensitively: one entry per name
        taken.push_back(lower);
        User user;
        user.name = name;
        user.dn = L"cn=user" + std::to_wstring(u) + (Chance(random, 20) ? L"-J\u014dhn" : L"") +
                  L",ou=people,dc=example,dc=org";
        user.password = L"pw-" + RandomName(random, 4 + Pick(random, 8));
        user.gid = Chance(random, 80) ? 7000 + Pick(random, groups) : 6999; // 6999: no such group
        world.users.push_back(user);
        for (Group &group : world.groups) // memberUid holds IA5 text: ASCII names only
            if (Chance(random, 8) && IsAscii(name))
                group.members.push_back(name);
    }
    return world;
}

void WriteLdif(const World &world, FILE *out)
{
    fputs("dn: dc=example,dc=org\nobjectClass: dcObject\nobjectClass: organization\ndc: example\no: Example\n\n"
          "dn: ou=people,dc=example,dc=org\nobjectClass: organizationalUnit\nou: people\n\n"
          "dn: ou=groups,dc=example,dc=org\nobjectClass: organizationalUnit\nou: groups\n\n",
          out);
    for (const User &u : world.users) {
        const std::wstring cn = u.dn.substr(3, u.dn.find(L',') - 3);
        fputs((Line("dn", u.dn) + "objectClass: inetOrgPerson\nobjectClass: posixAccount\n" + Line("uid", u.name) +
               Line("cn", cn) + "sn: Example\nuidNumber: 9000\ngidNumber: " + std::to_string(u.gid) +
               "\nhomeDirectory: /home/example\n" + Line("userPassword", u.password) + "\n")
                  .c_str(),
              out);
    }
    for (const Group &g : world.groups) {
        const std::wstring cn = g.dn.substr(3, g.dn.find(L',') - 3);
        std::string entry = Line("dn", g.dn) + "objectClass: posixGroup\n" + Line("cn", cn) +
                            "gidNumber: " + std::to_string(g.gid) + "\n";
        for (const std::wstring &m : g.members)
            entry += Line("memberUid", m);
        fputs((entry + "\n").c_str(), out);
    }
}

// --- settings -----------------------------------------------------------------------------------

enum class Stored { Text, Expandable, Missing, Empty, DwordZero };
struct Entry {
    std::wstring text;
    Stored stored;
};

// What a list entry might be: a group's DN or a near miss of one (letter case, a blank after a
// comma, a best-fit letter), and sometimes stored otherwise or not at all (a gap).
Entry RandomEntry(Random &random, const World &world)
{
    std::wstring dn = world.groups[Pick(random, static_cast<int>(world.groups.size()))].dn;
    switch (Pick(random, 10)) {
    case 0:
        dn[3] = static_cast<wchar_t>(towupper(dn[3]));
        break;
    case 1:
        dn.insert(dn.find(L',') + 1, L" ");
        break;
    case 2:
        std::replace(dn.begin(), dn.end(), L'a', L'\u0101');
        break;
    default:
        break;
    }
    const int how = Pick(random, 20);
    return {dn, how == 0 ? Stored::Missing : how == 1 ? Stored::Empty : how == 2 ? Stored::DwordZero
                : how == 3 ? Stored::Expandable : Stored::Text};
}

struct Settings {
    std::vector<Entry> adminList, userList;
    bool timeout = false; // 5 s; otherwise not set (15 s)
};

Settings RandomSettings(Random &random, const World &world, int port)
{
    SettingsKey::ConfigureExampleOrg(port);
    Settings s;
    for (auto *list : {&s.adminList, &s.userList}) {
        const int length = Pick(random, 7);
        for (int i = 0; i < length; ++i)
            list->push_back(RandomEntry(random, world));
        const wchar_t *name = list == &s.adminList ? L"adminGroup" : L"userGroup";
        for (int i = 0; i < length; ++i) {
            const Entry &e = (*list)[i];
            const std::wstring value = name + std::to_wstring(i);
            if (e.stored == Stored::Text || e.stored == Stored::Expandable)
                SettingsKey::SetText(value, e.text, e.stored == Stored::Text ? REG_SZ : REG_EXPAND_SZ);
            else if (e.stored == Stored::Empty)
                SettingsKey::SetText(value, L"");
            else if (e.stored == Stored::DwordZero)
                SettingsKey::SetNumber(value, 0);
        }
    }
    s.timeout = Chance(random, 30);
    if (s.timeout)
        SettingsKey::SetNumber(L"timeout", 5);
    return s;
}

// --- the ground truth ---------------------------------------------------------------------------

// The list as a logon reads it: up to its first entry that reads as none.
int IndexIn(const std::vector<Entry> &list, const std::wstring &dn)
{
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].stored != Stored::Text && list[i].stored != Stored::Expandable)
            return -1;
        if (list[i].text == dn)
            return static_cast<int>(i);
    }
    return -1;
}

size_t EscapedLength(const std::wstring &name)
{
    size_t n = 0;
    for (wchar_t c : name)
        n += (c == L'*' || c == L'(' || c == L')' || c == L'\\') ? 3 : 1;
    return n;
}

struct Expected {
    int result;
    bool admin;
    int requests;         // before the unbind: the requests a server that goes away can strike
    bool connectionError = false;
};

Expected Expect(const World &world, const Settings &s, const std::wstring &name, const std::wstring &password)
{
    // The user search: uid matches case-insensitively; a name beyond ASCII reaches it in the code
    // page's bytes and finds nothing; a filter that would not fit is not sent.
    const User *user = nullptr;
    const bool userSearch = EscapedLength(name) + 7 <= 1024;
    const bool membershipSearch = EscapedLength(name) + 13 <= 2048;
    if (IsAscii(name) && userSearch)
        for (const User &u : world.users)
            if (_wcsicmp(u.name.c_str(), name.c_str()) == 0)
                user = &u;
    std::vector<std::wstring> asked;
    if (user)
        for (const Group &g : world.groups)
            if (g.gid == user->gid) {
                asked.push_back(g.dn);
                break;
            }
    // The membership search: memberUid matches exactly.
    if (IsAscii(name) && membershipSearch)
        for (const Group &g : world.groups)
            if (std::find(g.members.begin(), g.members.end(), name) != g.members.end())
                asked.push_back(g.dn);
    bool listed = false, admin = false;
    for (const std::wstring &dn : asked) {
        admin |= IndexIn(s.adminList, dn) >= 0;
        listed |= IndexIn(s.adminList, dn) >= 0 || IndexIn(s.userList, dn) >= 0;
    }
    const bool bindMade = listed && user && !password.empty() && password.size() <= 1023;
    const bool allowed = bindMade && password == user->password;
    // The anonymous bind, the user search, the group search (a user found: every generated user
    // has a primary value), the membership search, the user's bind.
    const int requests = 1 + userSearch + (user != nullptr) + membershipSearch + bindMade;
    return {allowed ? 1 : 0, allowed && admin, requests};
}

// A server that goes away or hangs at request `at`: refused, and while the session opens, with
// the connection error; at a request the logon never makes, nothing changes.
Expected Faulted(Expected e, int at)
{
    if (at > e.requests)
        return e;
    return {0, false, e.requests, at == 1};
}

int Check(unsigned seed, int port, int logons)
{
    const World world = Generate(seed);
    Random random(seed ^ 0x5eedu);
    CorvanePlugin plugin;
    if (!plugin.UserLogin)
        return 2;
    int mismatches = 0, allowed = 0, admins = 0, faults = 0;
    Settings settings;
    const int warmUp = logons / 5;
    long handlesBefore = 0;
    for (int i = 0; i < logons; ++i) {
        if (i == warmUp)
            handlesBefore = HandleCount();
        if (i % 50 == 0)
            settings = RandomSettings(random, world, port);
        const User &u = world.users[Pick(random, static_cast<int>(world.users.size()))];
        std::wstring name = u.name, password = u.password;
        switch (Pick(random, 12)) {
        case 0:
            password += L"x"; // wrong
            break;
        case 1:
            password.clear();
            break;
        case 2:
            password = std::wstring(1024, L'p');
            break;
        case 3:
            name = L"nobody-" + RandomName(random, 5);
            break;
        case 4:
            std::transform(name.begin(), name.end(), name.begin(), ::towupper); // only the user search finds it
            break;
        case 5:
            name = std::wstring(300 + Pick(random, 100), L'*'); // near and past the filters' capacity
            break;
        default:
            break;
        }
        Expected want = Expect(world, settings, name, password);
        // In a share of the logons the server goes away, or hangs (with a 1 s limit), at a random
        // request, through the tests' relay.
        const int fault = Pick(random, 100);
        const int at = 1 + Pick(random, 6);
        LogonOutcome got;
        if (fault < 6) {
            const bool stall = fault == 0;
            SettingsKey::SetText(L"port", std::to_wstring(RelayPort()));
            if (stall)
                SettingsKey::SetNumber(L"timeout", 1);
            LdapRelay relay = stall ? LdapRelay::Stalling(RelayPort(), port, at, 4000) : LdapRelay(RelayPort(), port, at);
            got = RunLogon(plugin, name, password);
            SettingsKey::SetText(L"port", std::to_wstring(port));
            if (settings.timeout)
                SettingsKey::SetNumber(L"timeout", 5);
            else
                SettingsKey::Delete(L"timeout");
            want = Faulted(want, at);
            ++faults;
        } else {
            got = RunLogon(plugin, name, password);
        }
        const bool same = got.result == want.result && got.adminSet == want.admin &&
                          got.errorText == (want.connectionError ? L"Error connecting to server" : L"") &&
                          got.otherChanges.empty();
        if (!same && ++mismatches <= 20)
            printf("MISMATCH logon %d: user \"%s\", password %s%s: got %d%s%s, want %d%s%s\n", i,
                   Utf8(name).c_str(), password == u.password ? "right" : "other",
                   fault < 6 ? (fault == 0 ? ", stalled at a request" : ", cut at a request") : "", got.result,
                   got.adminSet ? " admin" : "", got.errorText.empty() ? "" : " with an error text", want.result,
                   want.admin ? " admin" : "", want.connectionError ? " with an error text" : "");
        allowed += want.result;
        admins += want.admin;
    }
    SettingsKey::Remove();
    // Handles must not grow with the logons: one leaked per logon fails (Wine's client keeps
    // none). Memory is the benchmark's, against a floor: Wine's client itself grows.
    const long handlesGrown = HandleCount() - handlesBefore;
    const bool handlesFlat = handlesBefore > 0 && handlesGrown * 10 < logons - warmUp;
    printf("handles: %ld open after %d logons, %+ld after %d more%s\n", handlesBefore, warmUp, handlesGrown,
           logons - warmUp, handlesFlat ? "" : ": GROWS");
    if (!handlesFlat)
        ++mismatches;
    printf("seed %u: %d logons (%d with a server that went away or hung), %d users, %d groups; %d allowed (%d as "
           "administrators); %d mismatches\n",
           seed, logons, faults, static_cast<int>(world.users.size()), static_cast<int>(world.groups.size()), allowed,
           admins, mismatches);
    return mismatches ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "ldif") {
        FILE *out = fopen(argv[3], "wb");
        if (!out)
            return 2;
        WriteLdif(Generate(static_cast<unsigned>(strtoul(argv[2], nullptr, 10))), out);
        fclose(out);
        return 0;
    }
    if (argc == 5 && std::string(argv[1]) == "check")
        return Check(static_cast<unsigned>(strtoul(argv[2], nullptr, 10)), atoi(argv[3]), atoi(argv[4]));
    fputs("usage: generated_logons ldif SEED FILE | check SEED PORT LOGONS\n", stderr);
    return 2;
}

#include "generated_world.h"

#include <windows.h>

#include <algorithm>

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

bool IsAscii(const std::wstring &text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; });
}

bool SameIgnoringCase(const std::wstring &a, const std::wstring &b)
{
    auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](wchar_t x, wchar_t y) { return fold(x) == fold(y); });
}

size_t EscapedLength(const std::wstring &name)
{
    size_t n = 0;
    for (wchar_t c : name)
        n += (c == L'*' || c == L'(' || c == L')' || c == L'\\') ? 3 : 1;
    return n;
}

namespace {

const wchar_t kPlain[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
const wchar_t kMeta[] = L"*()\\";

wchar_t PlainLetter(Random &random) { return kPlain[Pick(random, static_cast<int>(wcslen(kPlain)))]; }

// A name whose escaped form is `escaped` long, near one filter's capacity, with a few
// metacharacters among the letters.
std::wstring LongName(Random &random, size_t escaped)
{
    std::wstring name;
    const int metas = 1 + Pick(random, 5);
    for (int i = 0; i < metas; ++i)
        name += kMeta[Pick(random, 4)];
    while (EscapedLength(name) < escaped)
        name += PlainLetter(random);
    std::shuffle(name.begin(), name.end(), random);
    return name;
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

std::wstring FirstRdnValue(const std::wstring &dn) { return dn.substr(3, dn.find(L',') - 3); }

const wchar_t kGroupsSuffix[] = L",ou=groups,dc=example,dc=org";

} // namespace

// Plain letters, or with a filter metacharacter, a Latin-1 letter or one beyond the code page.
std::wstring RandomName(Random &random, int length)
{
    std::wstring name;
    const int kind = Pick(random, 10);
    for (int i = 0; i < length; ++i) {
        if (kind == 0 && i == length / 2)
            name += kMeta[Pick(random, 4)];
        else if (kind == 1 && i == 1)
            name += L'\u00e9';
        else if (kind == 2 && i == 1)
            name += L'\u0436';
        else
            name += PlainLetter(random);
    }
    return name;
}

World Generate(unsigned seed)
{
    Random random(seed);
    World world;
    world.sizeLimit = 4 + Pick(random, 5);
    const int groups = 30 + Pick(random, 20), users = 50 + Pick(random, 30);
    for (int g = 0; g < groups; ++g) {
        std::wstring name = L"grp" + std::to_wstring(g) + L"-" + RandomName(random, 3 + Pick(random, 6));
        std::replace(name.begin(), name.end(), L'\\', L'-'); // a DN would need it escaped
        if (Chance(random, 20))
            name += L"-\u0410\u0434\u043c\u0438\u043d";
        // A share of the groups shares a number with an earlier one: the server's first decides.
        const int gid = g > 0 && Chance(random, 10) ? world.groups[Pick(random, g)].gid : 7000 + g;
        world.groups.push_back({L"cn=" + name + kGroupsSuffix, gid, {}, Chance(random, 10)});
    }

    for (int u = 0; u < users; ++u) {
        User user;
        std::wstring name;
        const int kind = Pick(random, 100);
        if (kind < 3)
            name = LongName(random, 1011 + Pick(random, 13)); // about the user filter's capacity
        else if (kind < 5)
            name = LongName(random, 2029 + Pick(random, 13)); // about the membership filter's
        else if (kind < 10 && !world.users.empty()) {
            // The name of an earlier user, sometimes in other letter case: two entries answer.
            name = world.users[Pick(random, u)].uids[0];
            if (Chance(random, 50))
                std::transform(name.begin(), name.end(), name.begin(), ::towupper);
        } else
            name = RandomName(random, 3 + Pick(random, 8));
        user.uids.push_back(name);
        if (Chance(random, 10))
            user.uids.push_back(L"alias-" + RandomName(random, 4));
        user.dn = L"cn=user" + std::to_wstring(u) + (Chance(random, 20) ? L"-J\u014dhn" : L"") +
                  L",ou=people,dc=example,dc=org";
        user.password = L"pw-" + RandomName(random, 4 + Pick(random, 8));
        const int primary = Pick(random, 10);
        user.gid = primary < 7 ? world.groups[Pick(random, groups)].gid
                   : primary < 8 ? 6999                                   // no such group
                                 : kNoGroupAttribute;
        // A few users are in many groups, past the size limit of the membership search.
        const int share = Chance(random, 5) ? 40 : 8;
        for (Group &group : world.groups) {
            if (!Chance(random, share))
                continue;
            std::wstring uid = user.uids[Pick(random, static_cast<int>(user.uids.size()))];
            if (Chance(random, 5)) // listed in other letter case: memberUid matches exactly
                std::transform(uid.begin(), uid.end(), uid.begin(), ::towupper);
            const bool listed = std::find(group.members.begin(), group.members.end(), uid) != group.members.end();
            if (IsAscii(uid) && !listed) // memberUid holds IA5 text, each value once
                group.members.push_back(uid);
        }
        world.users.push_back(user);
    }
    return world;
}

std::string UserLdif(const User &u)
{
    std::string entry = Line("dn", u.dn) + "objectClass: inetOrgPerson\n";
    if (u.gid != kNoGroupAttribute)
        entry += "objectClass: posixAccount\nuidNumber: 9000\ngidNumber: " + std::to_string(u.gid) +
                 "\nhomeDirectory: /home/example\n";
    for (const std::wstring &uid : u.uids)
        entry += Line("uid", uid);
    return entry + Line("cn", FirstRdnValue(u.dn)) + "sn: Example\n" + Line("userPassword", u.password) + "\n";
}

std::string GroupLdif(const Group &g)
{
    std::string entry = Line("dn", g.dn);
    if (g.referral)
        entry += "objectClass: referral\nobjectClass: extensibleObject\n" +
                 Line("ref", L"ldap://ldap.example.com/" + g.dn);
    else
        entry += "objectClass: posixGroup\n";
    entry += Line("cn", FirstRdnValue(g.dn)) + "gidNumber: " + std::to_string(g.gid) + "\n";
    for (const std::wstring &m : g.members)
        entry += Line("memberUid", m);
    return entry + "\n";
}

void WriteLdif(const World &world, FILE *out)
{
    fprintf(out, "# slapd: limits anonymous size=%d\n", world.sizeLimit);
    fputs("dn: dc=example,dc=org\nobjectClass: dcObject\nobjectClass: organization\ndc: example\no: Example\n\n"
          "dn: ou=people,dc=example,dc=org\nobjectClass: organizationalUnit\nou: people\n\n"
          "dn: ou=groups,dc=example,dc=org\nobjectClass: organizationalUnit\nou: groups\n\n",
          out);
    for (const User &u : world.users)
        fputs(UserLdif(u).c_str(), out);
    for (const Group &g : world.groups)
        fputs(GroupLdif(g).c_str(), out);
}

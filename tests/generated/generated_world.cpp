#include "generated_world.h"

#include <windows.h>

#include <algorithm>
#include <set>
#include <string.h>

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

bool IsExactUtf16(const std::wstring &text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return false;
    }
    return true;
}

bool HoldsRepairMark(const std::wstring &text) { return text.find(L'\uFFFD') != std::wstring::npos; }

wchar_t Upper(wchar_t c)
{
    // Not U+00F7 (a sign), U+00FF (its capital is U+0178) or U+03C2, the final sigma, which Windows
    // makes a capital sigma and slapd leaves as it is: the generator writes none of them.
    if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F) || (c >= 0xFF41 && c <= 0xFF5A))
        return static_cast<wchar_t>(c - 32);
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<wchar_t>(c - 80);
    // Latin Extended-A comes in pairs, the capital first, but from U+0139 to U+0148 the capital
    // is odd. U+0130 and U+0131 (the Turkish i) and U+0149 are no pair.
    if (((c >= 0x100 && c < 0x130) || (c >= 0x14A && c < 0x178)) && (c & 1))
        return static_cast<wchar_t>(c - 1);
    if (c >= 0x139 && c < 0x149 && !(c & 1))
        return static_cast<wchar_t>(c - 1);
    return c;
}

wchar_t Lower(wchar_t c)
{
    if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F) || (c >= 0xFF21 && c <= 0xFF3A))
        return static_cast<wchar_t>(c + 32);
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<wchar_t>(c + 80);
    if (((c >= 0x100 && c < 0x130) || (c >= 0x14A && c < 0x178)) && !(c & 1))
        return static_cast<wchar_t>(c + 1);
    if (c >= 0x139 && c < 0x149 && (c & 1))
        return static_cast<wchar_t>(c + 1);
    return c;
}

std::wstring Uppered(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), Upper);
    return text;
}

std::wstring Lowered(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), Lower);
    return text;
}

namespace {

std::wstring FoldBlanks(const std::wstring &value)
{
    std::wstring out;
    for (wchar_t c : value)
        if (c != L' ' || (!out.empty() && out.back() != L' '))
            out += c;
    if (!out.empty() && out.back() == L' ')
        out.pop_back();
    return out;
}

bool IsFullwidthLetterOrDigit(wchar_t c)
{
    return (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
}

} // namespace

std::wstring UidMatchForm(const std::wstring &value)
{
    // slapd folds case letter by letter, then maps to Unicode's compatibility forms: a fullwidth
    // letter becomes the ASCII one, while a precomposed letter (é, ā) stays one letter. A
    // decomposed letter would meet the composition tables of slapd's own Unicode version, which
    // is why no name holds one.
    std::wstring folded;
    for (wchar_t c : value)
        folded += Lower(IsFullwidthLetterOrDigit(c) ? static_cast<wchar_t>(c - 0xFEE0) : c);
    return FoldBlanks(folded);
}

std::wstring MemberUidMatchForm(const std::wstring &value) { return FoldBlanks(value); }

size_t EscapedLength(const std::wstring &name)
{
    size_t n = 0;
    for (char c : Utf8(name)) {
        const unsigned char byte = static_cast<unsigned char>(c);
        n += (byte >= 0x80 || c == '*' || c == '(' || c == ')' || c == '\\') ? 3 : 1;
    }
    return n;
}

namespace {

const wchar_t kPlain[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
const wchar_t kMeta[] = L"*()\\";
// Small letters beyond ASCII, each one UTF-16 unit: Latin-1, Latin Extended-A, Greek, Cyrillic,
// CJK. The first two hold the macron and stroke letters that are look-alikes of ASCII ones. None
// whose case Windows and slapd map differently or that Unicode maps to another letter (ß, ÿ, ı,
// ſ, µ, the final sigma): which entry slapd would return for them is not plain to predict.
const wchar_t *const kLetters[] = {L"\u00e9\u00f1\u00f6\u00f8\u00e5\u00e6\u00fe", L"\u0101\u0113\u012b\u014d\u016b\u0142\u0111",
                                   L"\u03b1\u03b2\u03b3\u03bb\u03c0\u03c9", L"\u0436\u0434\u044f",
                                   L"\u4e2d\u6587\u5b57"};

wchar_t PlainLetter(Random &random) { return kPlain[Pick(random, static_cast<int>(wcslen(kPlain)))]; }
wchar_t LetterOf(Random &random, const wchar_t *letters)
{
    return letters[Pick(random, static_cast<int>(wcslen(letters)))];
}

// A name whose escaped form is `escaped` long, near one filter's capacity, with `metas`
// metacharacters and `others` letters of two or three UTF-8 bytes among the ASCII letters.
std::wstring LongName(Random &random, size_t escaped, int metas, int others)
{
    std::wstring name;
    for (int i = 0; i < metas; ++i)
        name += kMeta[Pick(random, 4)];
    for (int i = 0; i < others; ++i)
        name += LetterOf(random, kLetters[Pick(random, 5)]);
    for (size_t length = EscapedLength(name); length < escaped; ++length)
        name += PlainLetter(random);
    std::shuffle(name.begin(), name.end(), random); // one unit per letter: no pair to tear apart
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

// An LDIF line, base64 when the value is not plain ASCII or has a blank at an end.
std::string Line(const char *attribute, const std::wstring &value)
{
    const std::string bytes = Utf8(value);
    const bool plain = std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > 0x1f && c < 0x7f; }) &&
                       !bytes.empty() && bytes[0] != ' ' && bytes[0] != ':' && bytes[0] != '<' &&
                       bytes.back() != ' ';
    return std::string(attribute) + (plain ? ": " + bytes : ":: " + Base64(bytes)) + "\n";
}

std::wstring FirstRdnValue(const std::wstring &dn) { return dn.substr(3, dn.find(L',') - 3); }

const wchar_t kGroupsSuffix[] = L",ou=groups,dc=example,dc=org";

} // namespace

// Plain letters, or with a filter metacharacter, a letter beyond ASCII (see kLetters) or an
// emoji, two UTF-16 units and four UTF-8 bytes.
std::wstring RandomName(Random &random, int length)
{
    std::wstring name;
    const int kind = Pick(random, 14);
    for (int i = 0; i < length; ++i) {
        if (kind == 0 && i == length / 2)
            name += kMeta[Pick(random, 4)];
        else if (kind >= 1 && kind <= 5 && i == 1)
            name += LetterOf(random, kLetters[kind - 1]);
        else if (kind == 6 && i == 1)
            name += {wchar_t(0xD83D), static_cast<wchar_t>(0xDE00 + Pick(random, 0x50))}; // U+1F600 to U+1F64F
        else
            name += PlainLetter(random);
    }
    return name;
}

bool WithMarkedLetter(Random &random, std::wstring &name)
{
    static const wchar_t kMarked[][2] = {{L'a', 0x101}, {L'A', 0x100}, {L'e', 0x113}, {L'E', 0x112}, {L'i', 0x12B},
                                         {L'I', 0x12A}, {L'o', 0x14D}, {L'O', 0x14C}, {L'u', 0x16B}, {L'U', 0x16A},
                                         {L'o', 0xF8},  {L'O', 0xD8},  {L'l', 0x142}, {L'L', 0x141}, {L'd', 0x111},
                                         {L'D', 0x110}};
    std::vector<std::pair<size_t, wchar_t>> choices;
    for (size_t i = 0; i < name.size(); ++i)
        for (const auto &m : kMarked)
            if (name[i] == m[0])
                choices.push_back({i, m[1]});
    if (choices.empty())
        return false;
    const auto &choice = choices[Pick(random, static_cast<int>(choices.size()))];
    name[choice.first] = choice.second;
    return true;
}

bool WithFullwidth(Random &random, std::wstring &name)
{
    std::vector<size_t> letters;
    for (size_t i = 0; i < name.size(); ++i)
        if ((name[i] >= L'0' && name[i] <= L'9') || (name[i] >= L'A' && name[i] <= L'Z') ||
            (name[i] >= L'a' && name[i] <= L'z'))
            letters.push_back(i);
    if (letters.empty())
        return false;
    if (Chance(random, 30)) {
        for (size_t i : letters)
            name[i] = static_cast<wchar_t>(name[i] + 0xFEE0);
    } else {
        const size_t i = letters[Pick(random, static_cast<int>(letters.size()))];
        name[i] = static_cast<wchar_t>(name[i] + 0xFEE0);
    }
    return true;
}

std::wstring WithBlanks(Random &random, const std::wstring &name)
{
    switch (Pick(random, 3)) {
    case 0:
        return L" " + name;
    case 1:
        return name + L" ";
    default:
        return std::wstring(1 + Pick(random, 2), L' ') + name + std::wstring(1 + Pick(random, 2), L' ');
    }
}

const char *KindName(Kind kind)
{
    return kind == Kind::Rfc2307 ? "rfc2307" : kind == Kind::Rfc2307bis ? "rfc2307bis" : "rfc2307bis-wide";
}

bool ParseKind(const char *text, Kind &kind)
{
    for (Kind k : {Kind::Rfc2307, Kind::Rfc2307bis, Kind::Rfc2307bisWide})
        if (strcmp(text, KindName(k)) == 0) {
            kind = k;
            return true;
        }
    return false;
}

bool ListsDn(const Group &group, const std::wstring &dn)
{
    return std::find(group.memberDns.begin(), group.memberDns.end(), dn) != group.memberDns.end();
}

namespace {

// A group named as the first ones are ("grp", its number, random letters), so that no two DNs
// match; the same share of Cyrillic, of U+FFFD, of shared numbers and of referral objects.
Group DnLayoutGroup(Random &random, const World &world, int index, int letters)
{
    std::wstring name = L"grp" + std::to_wstring(index) + L"-" + RandomName(random, letters);
    std::replace(name.begin(), name.end(), L'\\', L'-');
    if (Chance(random, 10))
        name += L"-\u0410\u0434\u043c\u0438\u043d";
    if (Chance(random, 5))
        name += L"-\uFFFD"; // compared, never in a list, and never searched for: it may be a repair
    const int gid = Chance(random, 10) ? world.groups[Pick(random, static_cast<int>(world.groups.size()))].gid
                                       : 7000 + index;
    Group group{L"cn=" + name + kGroupsSuffix, gid, {}, Chance(random, 10), true, {}, false};
    return group;
}

void AddMember(Group &group, const std::wstring &dn)
{
    if (!ListsDn(group, dn)) // a value once
        group.memberDns.push_back(dn);
}

// Every group that lists `dn`, or lists one that does, at any depth: what a server's memberOf
// may list when it follows nesting itself.
std::vector<size_t> Reachable(const World &world, const std::wstring &dn)
{
    std::vector<bool> in(world.groups.size());
    std::vector<size_t> found;
    std::set<std::wstring> next{dn};
    while (!next.empty()) { // each group enters once, so this ends
        std::set<std::wstring> above;
        for (size_t g = 0; g < world.groups.size(); ++g)
            if (!in[g] && std::any_of(world.groups[g].memberDns.begin(), world.groups[g].memberDns.end(),
                                      [&](const std::wstring &m) { return next.count(m) > 0; })) {
                in[g] = true;
                found.push_back(g);
                above.insert(world.groups[g].dn);
            }
        next = std::move(above);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A wide world's many groups: a few users in some groups, each listed by many, each of those by
// more, so that the user's walk meets more than 1,000 groups within two levels (and more than
// half of the last level's lie past them, so that the most groups decide some logons), and a
// few links to and from the other groups. Indices from `first` up, appended.
void AddWideGroups(Random &random, World &world, int first)
{
    std::vector<size_t> hubs;
    for (int i = 0, n = 1 + Pick(random, 3); i < n; ++i) // few: a walk of 1,000 groups takes seconds under Wine
        hubs.push_back(static_cast<size_t>(Pick(random, static_cast<int>(world.users.size()))));
    auto add = [&](int count) {
        const size_t from = world.groups.size();
        for (int i = 0; i < count; ++i) {
            world.groups.push_back(DnLayoutGroup(random, world, first++, 3 + Pick(random, 3)));
            world.groups.back().wide = true;
        }
        return from;
    };
    const int direct = 8 + Pick(random, 20), above = 120 + Pick(random, 120), top = 1800 + Pick(random, 600);
    const size_t d0 = add(direct), a0 = add(above), t0 = add(top);
    for (size_t g = d0; g < a0; ++g) {
        AddMember(world.groups[g], world.users[hubs[0]].dn); // the first user is in all of them
        for (size_t h = 1; h < hubs.size(); ++h)
            if (Chance(random, 60))
                AddMember(world.groups[g], world.users[hubs[h]].dn);
    }
    for (size_t g = a0; g < t0; ++g)
        for (int i = 0, n = 1 + Pick(random, 3); i < n; ++i)
            AddMember(world.groups[g], world.groups[d0 + Pick(random, direct)].dn);
    for (size_t g = t0; g < world.groups.size(); ++g) {
        for (int i = 0, n = 1 + Pick(random, 2); i < n; ++i)
            AddMember(world.groups[g], world.groups[a0 + Pick(random, above)].dn);
        if (Chance(random, 3)) // above an ordinary group too
            AddMember(world.groups[g], world.groups[Pick(random, static_cast<int>(d0))].dn);
    }
    for (int i = 0, n = 3 + Pick(random, 4); i < n; ++i) // ordinary groups that list a wide one
        AddMember(world.groups[Pick(random, static_cast<int>(d0))], world.groups[d0 + Pick(random, direct)].dn);
}

// The world of the DN layout, from the rfc2307 world drawn for the same seed: its memberships
// as DNs, and from a stream of its own more groups, groups that list groups (chains deeper
// than any nesting drawn, cycles, a group that lists itself), users in the new groups, a size
// limit that is sometimes larger, memberOf values, and a wide world's groups. Last, the new
// groups go to random places in the server's order, so that a group may come before or after
// the groups it lists.
void AddDnLayout(World &world, unsigned seed, Kind kind)
{
    Random random(seed ^ 0xb15b15u);
    world.kind = kind;
    for (Group &g : world.groups) {
        g.byDn = true;
        g.members.clear(); // no memberUid: the same memberships are in memberDns
    }
    // Walks that go up several levels, and answers past the limit that end some of them. A wide
    // world has no limit that would end a walk before it is full.
    world.sizeLimit = kind == Kind::Rfc2307bisWide ? 1000000 : 5 + Pick(random, 30);
    const int first = static_cast<int>(world.groups.size());
    const int extra = 20 + Pick(random, 40);
    for (int i = 0; i < extra; ++i)
        world.groups.push_back(DnLayoutGroup(random, world, first + i, 3 + Pick(random, 6)));
    const int count = static_cast<int>(world.groups.size());
    for (Group &g : world.groups) { // groups in groups, a few at random
        if (!Chance(random, 30))
            continue;
        for (int i = 0, n = 1 + Pick(random, 3); i < n; ++i) {
            const Group &member = world.groups[Pick(random, count)];
            if (&member != &g || Chance(random, 10))
                AddMember(g, member.dn);
        }
    }
    for (int c = 0, chains = 2 + Pick(random, 5); c < chains; ++c) { // chains of 2 to 8 levels
        const int start = Pick(random, count);
        int at = start;
        for (int step = 0, length = 2 + Pick(random, 7); step < length; ++step) {
            const int up = Pick(random, count);
            AddMember(world.groups[up], world.groups[at].dn);
            at = up;
        }
        if (Chance(random, 30)) // and back to its start: a cycle
            AddMember(world.groups[start], world.groups[at].dn);
    }
    for (const User &u : world.users) // users in the new groups too
        if (Chance(random, 15))
            for (int i = 0, n = 1 + Pick(random, 2); i < n; ++i)
                AddMember(world.groups[first + Pick(random, extra)], u.dn);
    if (kind == Kind::Rfc2307bisWide)
        AddWideGroups(random, world, count);

    std::vector<Group> added(world.groups.begin() + first, world.groups.end());
    world.groups.resize(static_cast<size_t>(first));
    for (Group &g : added)
        world.groups.insert(world.groups.begin() + Pick(random, static_cast<int>(world.groups.size()) + 1),
                            std::move(g));

    // memberOf as a server keeps it: mostly the direct groups, or every group above at any depth,
    // or stale (one group gone from it, another added, or a group that is no more); as stored,
    // in the server's order or not.
    world.memberOf = Chance(random, 60);
    if (!world.memberOf)
        return;
    for (User &u : world.users) {
        std::vector<size_t> groups;
        const int how = Pick(random, 100);
        if (how < 25) {
            groups = Reachable(world, u.dn);
        } else {
            for (size_t g = 0; g < world.groups.size(); ++g)
                if (ListsDn(world.groups[g], u.dn))
                    groups.push_back(g);
        }
        for (size_t g : groups)
            u.memberOf.push_back(world.groups[g].dn);
        if (how >= 80) {
            if (!u.memberOf.empty() && Chance(random, 50))
                u.memberOf.erase(u.memberOf.begin() + Pick(random, static_cast<int>(u.memberOf.size())));
            const std::wstring stale = Chance(random, 30)
                                           ? L"cn=gone-" + std::to_wstring(Pick(random, 1000)) + kGroupsSuffix
                                           : world.groups[Pick(random, static_cast<int>(world.groups.size()))].dn;
            if (std::find(u.memberOf.begin(), u.memberOf.end(), stale) == u.memberOf.end())
                u.memberOf.push_back(stale);
        }
        if (Chance(random, 50))
            std::shuffle(u.memberOf.begin(), u.memberOf.end(), random);
    }
}

} // namespace

World Generate(unsigned seed, Kind kind)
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
        if (Chance(random, 5))
            name += L"-\uFFFD"; // what a client leaves of bytes it had to repair: no list holds it
        // A share of the groups shares a number with an earlier one: the server's first decides.
        const int gid = g > 0 && Chance(random, 10) ? world.groups[Pick(random, g)].gid : 7000 + g;
        world.groups.push_back({L"cn=" + name + kGroupsSuffix, gid, {}, Chance(random, 10), false, {}, false});
    }

    for (int u = 0; u < users; ++u) {
        User user;
        std::wstring name;
        size_t at = world.users.size(); // where the user goes in the server's order
        const int kind = Pick(random, 100);
        if (kind < 3) {
            name = LongName(random, 1011 + Pick(random, 13), 1 + Pick(random, 5), Pick(random, 4)); // the user filter's capacity
        } else if (kind < 5) {
            // About the membership filter's capacity: so many metacharacters that the UTF-8 is near
            // the 1,023 bytes a typed name may have, either side of it.
            name = LongName(random, 2029 + Pick(random, 13), 500 + Pick(random, 60), 0);
        } else if (kind < 6) {
            // ASCII about the 1,023 bytes a typed name may have: past them, the logon asks nothing.
            const size_t bytes = 1020 + Pick(random, 8);
            name = LongName(random, 0, 1 + Pick(random, 3), 0);
            while (name.size() < bytes)
                name += PlainLetter(random);
            std::shuffle(name.begin(), name.end(), random);
        } else if (kind < 11 && u > 0) {
            // The name of an earlier user, sometimes in other letter case: two entries answer.
            name = world.users[Pick(random, u)].uids[0];
            if (Chance(random, 50))
                name = Chance(random, 50) ? Uppered(name) : Lowered(name);
        } else if (kind < 16 && u > 0) {
            // A look-alike of an earlier user's name: slapd matches a fullwidth letter or a blank at
            // an end to the plain name, a macron or stroke letter to nothing else. Half of them
            // come first in the server's order, so that the plain name finds the look-alike first.
            const size_t original = static_cast<size_t>(Pick(random, u));
            name = world.users[original].uids[0];
            const int how = Pick(random, 3);
            if (how == 2 || !(how == 0 ? WithFullwidth(random, name) : WithMarkedLetter(random, name)))
                name = WithBlanks(random, name);
            if (Chance(random, 50))
                at = original;
        } else {
            name = RandomName(random, 3 + Pick(random, 8));
        }
        user.uids.push_back(name);
        const std::wstring alias = L"alias-" + RandomName(random, 4);
        if (Chance(random, 10) && UidMatchForm(alias) != UidMatchForm(name)) // an entry holds each value once
            user.uids.push_back(alias);
        user.dn = L"cn=user" + std::to_wstring(u) + (Chance(random, 20) ? L"-J\u014dhn" : L"") +
                  (Chance(random, 3) ? L"-\uFFFD" : L"") + L",ou=people,dc=example,dc=org";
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
            group.memberDns.push_back(user.dn); // the DN layout's member value: no draw of its own
            std::wstring uid = user.uids[Pick(random, static_cast<int>(user.uids.size()))];
            if (Chance(random, 5)) // listed in other letter case: memberUid matches exactly
                uid = Uppered(uid);
            const bool listed = std::any_of(group.members.begin(), group.members.end(), [&](const std::wstring &m) {
                return MemberUidMatchForm(m) == MemberUidMatchForm(uid);
            });
            if (IsAscii(uid) && !listed) // memberUid holds IA5 text, each value once
                group.members.push_back(uid);
        }
        world.users.insert(world.users.begin() + static_cast<std::ptrdiff_t>(at), user);
    }
    if (kind != Kind::Rfc2307)
        AddDnLayout(world, seed, kind);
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
    entry += Line("cn", FirstRdnValue(u.dn)) + "sn: Example\n" + Line("userPassword", u.password);
    for (const std::wstring &dn : u.memberOf) // operational: the memberof overlay defines it
        entry += Line("memberOf", dn);
    return entry + "\n";
}

std::string GroupLdif(const Group &g)
{
    std::string entry = Line("dn", g.dn);
    if (g.referral)
        entry += "objectClass: referral\nobjectClass: extensibleObject\n" +
                 Line("ref", L"ldap://ldap.example.com/" + g.dn);
    else if (g.byDn) // OpenLDAP has no rfc2307bis schema: gidNumber through extensibleObject
        entry += "objectClass: groupOfNames\nobjectClass: extensibleObject\n";
    else
        entry += "objectClass: posixGroup\n";
    entry += Line("cn", FirstRdnValue(g.dn)) + "gidNumber: " + std::to_string(g.gid) + "\n";
    if (!g.byDn) {
        for (const std::wstring &m : g.members)
            entry += Line("memberUid", m);
    } else {
        for (const std::wstring &m : g.memberDns)
            entry += Line("member", m);
        if (g.memberDns.empty() && !g.referral) // groupOfNames must have a member: one that is no entry
            entry += "member: cn=nobody,ou=people,dc=example,dc=org\n";
    }
    return entry + "\n";
}

void WriteLdif(const World &world, FILE *out)
{
    fprintf(out, "# slapd: limits anonymous size=%d\n", world.sizeLimit);
    if (world.kind != Kind::Rfc2307) // member indexed: the answers stay in the order added
        fputs("# slapd: index member eq\n# slapd: moduleload memberof\n# slapd: overlay memberof\n", out);
    fputs("dn: dc=example,dc=org\nobjectClass: dcObject\nobjectClass: organization\ndc: example\no: Example\n\n"
          "dn: ou=people,dc=example,dc=org\nobjectClass: organizationalUnit\nou: people\n\n"
          "dn: ou=groups,dc=example,dc=org\nobjectClass: organizationalUnit\nou: groups\n\n",
          out);
    for (const User &u : world.users)
        fputs(UserLdif(u).c_str(), out);
    for (const Group &g : world.groups)
        fputs(GroupLdif(g).c_str(), out);
}

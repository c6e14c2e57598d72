#include "generated_settings.h"

#include "settings_key.h"

#include <algorithm>
#include <ctype.h>

namespace {

// The second string of a REG_MULTI_SZ entry. It matches no generated group, as their names all
// begin with "grp".
const wchar_t kOtherText[] = L"cn=other,ou=groups,dc=example,dc=org";

// Tells the lists apart by address, so `list` must be a member of `s` itself: a copy of adminList
// would be named userGroup.
const wchar_t *ListName(const Settings &s, const std::vector<Entry> &list)
{
    return &list == &s.adminList ? L"adminGroup" : L"userGroup";
}

std::vector<BYTE> Units(const std::wstring &text, size_t extraBytes)
{
    // The copy overwrites all but the extra bytes, which stay 'x'. With two-byte units, "ab" and
    // one extra byte give five bytes, an odd length that cannot be whole UTF-16.
    std::vector<BYTE> bytes(text.size() * sizeof(wchar_t) + extraBytes, 'x');
    memcpy(bytes.data(), text.data(), text.size() * sizeof(wchar_t));
    return bytes;
}

// Each string gets its own null here. The further null that ends the whole list is the + 1 in
// StoredBytes.
std::wstring MultiText(const std::wstring &text) { return text + L'\0' + kOtherText + L'\0'; }

// A group's DN, or a near miss of one: another letter case, a blank after a comma, a macron
// letter for a plain one; or a long text.
Entry RandomEntry(Random &random, const World &world)
{
    if (Chance(random, 3)) {
        // Text about the size a value may hold, which names no group: past it, the list ends.
        std::wstring filler = L"cn=filler,ou=groups,dc=example,dc=org";
        // Lengths 1022 to 1025 straddle the 2048 bytes of ReadsAsText for both forms. As text with
        // its terminator, 1023 units take 2048 bytes and fit, while 1024 take 2050 and do not; as
        // bytes without one, 1024 fit and 1025 do not.
        filler.resize(1022 + Pick(random, 4), L'x');
        return {filler, Chance(random, 50) ? Stored::Text : Stored::Bytes};
    }
    std::wstring dn = world.groups[Pick(random, static_cast<int>(world.groups.size()))].dn;
    // The kind is tested first, so that worlds of the other kinds spend no draw here.
    if (world.kind == Kind::Rfc2307bisWide && Chance(random, 50)) {
        // Half of them among the few ordinary groups, or the lists would name wide groups alone.
        std::vector<const Group *> ordinary;
        // Never left empty, which Pick could not take: Generate makes at least 30 groups that are
        // not wide before any wide one is added.
        for (const Group &g : world.groups)
            if (!g.wide)
                ordinary.push_back(&g);
        dn = ordinary[Pick(random, static_cast<int>(ordinary.size()))]->dn;
    }
    // Seven in ten DNs stay exact; each near miss has one in ten.
    switch (Pick(random, 10)) {
    case 0:
        // Index 3 is the first letter after "cn=", so "cn=grp0-x" becomes "cn=Grp0-x".
        dn[3] = static_cast<wchar_t>(towupper(dn[3]));
        break;
    case 1:
        dn.insert(dn.find(L',') + 1, L" ");
        break;
    case 2:
        // Replaces each 'a' in the whole DN. The one in "dc=example" makes sure that the DN
        // changes even when the group's name has none.
        std::replace(dn.begin(), dn.end(), L'a', L'\u0101');
        break;
    default:
        break;
    }
    static const Stored rare[] = {Stored::Expandable, Stored::MultiText, Stored::Bytes, Stored::OddBytes,
                                  Stored::Missing,    Stored::Empty,     Stored::DwordZero};
    // Each rare form has one chance in 24, and the other 17 in 24 are plain text.
    const int how = Pick(random, 24);
    return {dn, how < 7 ? rare[how] : Stored::Text};
}

} // namespace

Settings RandomSettings(Random &random, const World &world)
{
    Settings s;
    for (auto *list : {&s.adminList, &s.userList}) {
        // Mostly 0 to 6 entries, so empty lists occur too; one list in five is long, with 7 to 36.
        const int length = Chance(random, 80) ? Pick(random, 7) : 7 + Pick(random, 30);
        for (int i = 0; i < length; ++i)
            list->push_back(RandomEntry(random, world));
    }
    // One draw settles both fields: 0 to 4 set a limit of 5, 5 to 7 set 0, and 8 to 19 leave the
    // value unset.
    const int limit = Pick(random, 20);
    s.timeoutSet = limit < 8;
    s.timeout = limit < 5 ? 5 : 0; // 0: no limit
    s.failover = Chance(random, 25);
    if (world.kind == Kind::Rfc2307) // drawn after the rest: the rfc2307 rounds are as they were
        return s;
    // The repeats are weights: three draws in five give the lower-case spelling.
    static const wchar_t *const kSchemaSpellings[] = {L"rfc2307bis", L"rfc2307bis", L"rfc2307bis", L"RFC2307bis",
                                                      L"Rfc2307BIS"};
    s.schema = kSchemaSpellings[Pick(random, 5)];
    // Missing (3), none above the direct groups, each depth to past the deepest chain, unbounded.
    static const DWORD kNestings[] = {0, 0, 1, 2, 3, 3, 4, 5, 8, 0xFFFFFFFF};
    s.nestingSet = Chance(random, 70);
    // The fallback of 3 agrees with Settings::Nesting(), and no depth is drawn for it.
    s.nesting = s.nestingSet ? kNestings[Pick(random, 10)] : 3;
    // Sometimes set even when the world's users carry no memberOf values, so that the setting also
    // meets entries without the attribute.
    s.memberOfSet = Chance(random, world.memberOf ? 60 : 10);
    s.userAttributeSet = Chance(random, 50);
    s.filterSet = Chance(random, 50);
    s.groupAttributeSet = Chance(random, 50);
    if (world.kind == Kind::Rfc2307bisWide) {
        // No time limit: a walk of 1,000 groups reads as many entries, one message at a time,
        // which a busy Wine has taken over 5 s to do for one search's answer.
        s.timeoutSet = true;
        s.timeout = 0;
    }
    return s;
}

namespace {

// The registry value's size in bytes, as stored.
size_t StoredBytes(const Entry &e)
{
    switch (e.stored) {
    case Stored::Text:
    case Stored::Expandable:
        return (e.text.size() + 1) * sizeof(wchar_t);
    case Stored::MultiText:
        return (MultiText(e.text).size() + 1) * sizeof(wchar_t);
    case Stored::Bytes:
        return e.text.size() * sizeof(wchar_t);
    case Stored::OddBytes:
        return e.text.size() * sizeof(wchar_t) + 1;
    case Stored::Empty:
        return sizeof(wchar_t);
    case Stored::DwordZero:
        return sizeof(DWORD);
    case Stored::Missing:
        break;
    }
    return 0;
}

} // namespace

EntryRead HowEntryReads(const Entry &e)
{
    constexpr size_t kEntryBytes = 2048;
    switch (e.stored) {
    case Stored::Text:
    case Stored::Expandable:
        return StoredBytes(e) <= kEntryBytes ? EntryRead::Text : EntryRead::None;
    case Stored::Missing:
    case Stored::Empty:
        return EntryRead::None;
    case Stored::MultiText:
    case Stored::Bytes:
    case Stored::OddBytes:
    case Stored::DwordZero:
        break;
    }
    return EntryRead::Unreadable;
}

std::wstring ServerValue(const Settings &s, int firstPort)
{
    // The last address bears no port of its own; it relies on the `port` value that
    // WriteConnection writes beside it. `firstPort` is ignored without failover.
    return s.failover ? L"127.0.0.1:" + std::to_wstring(firstPort) + L" 127.0.0.1" : L"127.0.0.1";
}

void WriteConnection(const Settings &s, int port, int firstPort)
{
    SettingsKey::SetText(L"server", ServerValue(s, firstPort));
    SettingsKey::SetText(L"port", std::to_wstring(port));
    // Deleted when unset, so that a limit written by an earlier call does not stay in force.
    if (s.timeoutSet)
        SettingsKey::SetNumber(L"timeout", s.timeout);
    else
        SettingsKey::Delete(L"timeout");
}

void WriteSettings(const Settings &s, int port, int firstPort)
{
    // Has to come first: the steps below replace or delete some of the values it sets.
    SettingsKey::ConfigureExampleOrg(port);
    // An empty schema marks an rfc2307 world, for which RandomSettings returned before drawing any
    // of these.
    if (!s.schema.empty()) {
        SettingsKey::SetText(L"schema", s.schema);
        if (s.nestingSet)
            SettingsKey::SetNumber(L"nesting", s.nesting);
        if (s.memberOfSet)
            SettingsKey::SetText(L"member_of", L"memberOf");
        // The example.org settings name memberUid: the layout's member, or its usual name.
        if (s.filterSet)
            SettingsKey::SetText(L"filter", L"member");
        else
            SettingsKey::Delete(L"filter");
        if (!s.userAttributeSet)
            SettingsKey::Delete(L"user_attribute");
        if (!s.groupAttributeSet)
            SettingsKey::Delete(L"groupAttribute");
    }
    for (const auto *list : {&s.adminList, &s.userList}) {
        for (size_t i = 0; i < list->size(); ++i) {
            const Entry &e = (*list)[i];
            // Numbered from 0 by position in the list, as in adminGroup0.
            const std::wstring name = ListName(s, *list) + std::to_wstring(i);
            switch (e.stored) {
            case Stored::Text:
                SettingsKey::SetText(name, e.text);
                break;
            case Stored::Expandable:
                SettingsKey::SetText(name, e.text, REG_EXPAND_SZ);
                break;
            case Stored::MultiText:
                SettingsKey::SetText(name, MultiText(e.text), REG_MULTI_SZ);
                break;
            case Stored::Bytes:
            case Stored::OddBytes:
                SettingsKey::SetBytes(name, Units(e.text, e.stored == Stored::OddBytes ? 1 : 0));
                break;
            case Stored::Empty:
                SettingsKey::SetText(name, L"");
                break;
            case Stored::DwordZero:
                SettingsKey::SetNumber(name, 0);
                break;
            // Nothing is written, but the index still moves on, which leaves a gap in the
            // numbering.
            case Stored::Missing:
                break;
            }
        }
    }
    WriteConnection(s, port, firstPort);
}

std::string WideLiteral(const std::wstring &text)
{
    std::string out = "L\"";
    bool hexEscape = false; // the last was \x, which a following hex digit would extend
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // A high surrogate counts only with a low one right after it. The pair is written as one
        // \U escape and both units are consumed: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200,
        // which is \U0001f600.
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
        char escaped[16];
        // A lone D800 before 'a' comes out as L"\xd800" L"a"; unsplit, the 'a' would be read as a
        // fifth hex digit. The test for c < 0x80 keeps isxdigit within the range it is defined
        // for.
        if (hexEscape && c < 0x80 && isxdigit(c))
            out += "\" L\""; // the literal goes on in another
        hexEscape = false;
        if (c == L'"' || c == L'\\')
            snprintf(escaped, sizeof escaped, "\\%c", static_cast<char>(c));
        else if (c >= 0x20 && c < 0x7f)
            snprintf(escaped, sizeof escaped, "%c", static_cast<char>(c));
        else if (pair)
            snprintf(escaped, sizeof escaped, "\\U%08x",
                     0x10000u + ((static_cast<unsigned>(c) - 0xD800) << 10) + (static_cast<unsigned>(text[++i]) - 0xDC00));
        else if (c >= 0xD800 && c <= 0xDFFF) { // a lone surrogate has no universal character name
            snprintf(escaped, sizeof escaped, "\\x%04x", static_cast<unsigned>(c));
            hexEscape = true;
        } else
            snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
        out += escaped;
    }
    return out + "\"";
}

std::string DescribeSettings(const Settings &s, int firstPort)
{
    std::string out = "SettingsKey::ConfigureExampleOrg(LdapPort());\n";
    if (!s.schema.empty()) {
        out += "SettingsKey::SetText(L\"schema\", " + WideLiteral(s.schema) + ");\n";
        if (s.nestingSet)
            out += "SettingsKey::SetNumber(L\"nesting\", " + std::to_string(s.nesting) + ");\n";
        if (s.memberOfSet)
            out += "SettingsKey::SetText(L\"member_of\", L\"memberOf\");\n";
        out += s.filterSet ? "SettingsKey::SetText(L\"filter\", L\"member\");\n" : "SettingsKey::Delete(L\"filter\");\n";
        if (!s.userAttributeSet)
            out += "SettingsKey::Delete(L\"user_attribute\");\n";
        if (!s.groupAttributeSet)
            out += "SettingsKey::Delete(L\"groupAttribute\");\n";
    }
    if (s.failover)
        out += "SettingsKey::SetText(L\"server\", " + WideLiteral(ServerValue(s, firstPort)) +
               "); // that port: ClosedPort(), or a relay\n";
    for (const auto *list : {&s.adminList, &s.userList}) {
        for (size_t i = 0; i < list->size() && (i == 0 || HowEntryReads((*list)[i - 1]) == EntryRead::Text); ++i) {
            const Entry &e = (*list)[i];
            const std::string name = WideLiteral(ListName(s, *list) + std::to_wstring(i));
            const std::string text = WideLiteral(e.text);
            switch (e.stored) {
            case Stored::Text:
                out += "SettingsKey::SetText(" + name + ", " + text + ");\n";
                break;
            case Stored::Expandable:
                out += "SettingsKey::SetText(" + name + ", " + text + ", REG_EXPAND_SZ);\n";
                break;
            case Stored::MultiText:
                out += "SettingsKey::SetText(" + name + ", std::wstring(" + text + ") + L'\\0' + " +
                       WideLiteral(kOtherText) + " + L'\\0', REG_MULTI_SZ);\n";
                break;
            case Stored::Bytes:
            case Stored::OddBytes:
                out += "// " + name + ": REG_BINARY, the UTF-16 units of " + text +
                       (e.stored == Stored::OddBytes ? " and one byte more\n" : " without a terminator\n");
                break;
            case Stored::Empty:
                out += "SettingsKey::SetText(" + name + ", L\"\");\n";
                break;
            case Stored::DwordZero:
                out += "SettingsKey::SetNumber(" + name + ", 0);\n";
                break;
            case Stored::Missing:
                out += "// " + name + ": missing\n";
                break;
            }
        }
    }
    if (s.timeoutSet)
        out += "SettingsKey::SetNumber(L\"timeout\", " + std::to_string(s.timeout) + ");\n";
    return out;
}

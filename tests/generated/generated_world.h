// A seeded directory: users and groups with random names, memberships, primary groups and
// passwords, and the server's size limit, written as LDIF for a slapd of the tests'. Its groups
// list members by logon name (memberUid), or, in the worlds of the DN layout, by DN: users and
// other groups, nested, with cycles, and the users' memberOf values where the world has them.
#pragma once

#include <random>
#include <stdio.h>
#include <string>
#include <vector>

using Random = std::mt19937;
int Pick(Random &random, int below);
bool Chance(Random &random, int percent);

constexpr int kNoGroupAttribute = -1; // an entry without gidNumber

// How the groups list their members. Rfc2307 is the world as it always was, draw for draw; the
// DN layout's worlds are that world with its memberships written as DNs, and more drawn from a
// stream of their own: groups among groups, memberOf. A wide world also holds more than a logon
// may collect (GroupWalk's 1,000) above a few users, and no size limit that would end the walk
// before that.
enum class Kind { Rfc2307, Rfc2307bis, Rfc2307bisWide };
const char *KindName(Kind kind);
bool ParseKind(const char *text, Kind &kind);

struct User {
    std::vector<std::wstring> uids; // a second value is an alias
    std::wstring dn, password;
    int gid;
    // The DN layout: the user's memberOf values as stored (and so returned), in that order; none
    // is no attribute.
    std::vector<std::wstring> memberOf;
};
struct Group {
    std::wstring dn;
    int gid;
    std::vector<std::wstring> members;
    bool referral; // a referral object, which ManageDsaIT returns as the plain entry it is
    // The DN layout: a groupOfNames (or a referral object) whose member values are these DNs.
    bool byDn = false;
    std::vector<std::wstring> memberDns;
    bool wide = false; // of the many groups above a wide world's few users
};
struct World {
    // In the order added, which is the order the server returns them in.
    std::vector<User> users;
    std::vector<Group> groups;
    int sizeLimit; // entries an anonymous search may return
    Kind kind = Kind::Rfc2307;
    bool memberOf = false; // the users carry memberOf values (the DN layout only)
};

World Generate(unsigned seed, Kind kind = Kind::Rfc2307);
void WriteLdif(const World &world, FILE *out);
std::string UserLdif(const User &user);
std::string GroupLdif(const Group &group);
// Whether the group lists the DN among its members (distinguishedNameMatch: the generator writes
// each DN in one spelling only, and no two of its DNs match each other).
bool ListsDn(const Group &group, const std::wstring &dn);

std::wstring RandomName(Random &random, int length);
// Look-alikes of a name: one letter with a macron or a stroke (false when it has none that has
// one), one ASCII letter or digit or all of them fullwidth (false when it has none), blanks at
// one end or both.
bool WithMarkedLetter(Random &random, std::wstring &name);
bool WithFullwidth(Random &random, std::wstring &name);
std::wstring WithBlanks(Random &random, const std::wstring &name);
std::string Utf8(const std::wstring &text);
bool IsAscii(const std::wstring &text);
bool IsExactUtf16(const std::wstring &text); // no surrogate without its partner
bool HoldsRepairMark(const std::wstring &text); // U+FFFD

// Windows' simple case mappings, one UTF-16 unit at a time, for the letters the generator writes
// (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic, fullwidth Latin); anything else maps to itself.
wchar_t Upper(wchar_t c);
wchar_t Lower(wchar_t c);
std::wstring Uppered(std::wstring text);
std::wstring Lowered(std::wstring text);

// The value as slapd compares uid (caseIgnoreMatch): letters in small case, fullwidth letters and
// digits as their ASCII selves (Unicode's compatibility mapping), blanks at the ends dropped and
// runs of blanks as one. Right for what the generator writes; it writes no combining mark.
std::wstring UidMatchForm(const std::wstring &value);
// The value as slapd compares memberUid (caseExactIA5Match): the blanks as above, letter case kept.
std::wstring MemberUidMatchForm(const std::wstring &value);

// The length of the name's UTF-8 in an equality filter, each metacharacter and each byte from
// 0x80 up as \xx.
size_t EscapedLength(const std::wstring &name);

// A seeded directory: users and groups with random names, memberships, primary groups and
// passwords, and the server's size limit, written as LDIF for a slapd of the tests'.
#pragma once

#include <random>
#include <stdio.h>
#include <string>
#include <vector>

using Random = std::mt19937;
int Pick(Random &random, int below);
bool Chance(Random &random, int percent);

constexpr int kNoGroupAttribute = -1; // an entry without gidNumber

struct User {
    std::vector<std::wstring> uids; // a second value is an alias
    std::wstring dn, password;
    int gid;
};
struct Group {
    std::wstring dn;
    int gid;
    std::vector<std::wstring> members;
    bool referral; // a referral object, which ManageDsaIT returns as the plain entry it is
};
struct World {
    // In the order added, which is the order the server returns them in.
    std::vector<User> users;
    std::vector<Group> groups;
    int sizeLimit; // entries an anonymous search may return
};

World Generate(unsigned seed);
void WriteLdif(const World &world, FILE *out);
std::string UserLdif(const User &user);
std::string GroupLdif(const Group &group);

std::wstring RandomName(Random &random, int length);
std::string Utf8(const std::wstring &text);
bool IsAscii(const std::wstring &text);
bool SameIgnoringCase(const std::wstring &a, const std::wstring &b); // ASCII letters only
// The length of the name in an equality filter, each metacharacter as \XX.
size_t EscapedLength(const std::wstring &name);

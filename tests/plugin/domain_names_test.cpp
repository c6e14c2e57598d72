// The two things Corvane reads out of Active Directory's own forms: a name typed with its
// domain, and the primary group's SID made of objectSid and primaryGroupID.
#include "account_name.h"
#include "domain_sid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs tables of inputs through AccountNameForSearch, SearchesForTypedName and PrimaryGroupSid and
// compares the text that comes back with the expected text. No test here starts a server or writes
// a setting, so they can run in any order. Refused input is expected to give an empty result,
// which the tables write as nullptr or "none". The same typed name can give different results in
// the first two tests, because only SearchesForTypedName splits off a principal name.
TEST(DomainNamesTest, ANameTypedWithItsDomain)
{
    // The double space and the tab are deliberate: a run of either separates names and must not
    // yield an empty one, or "\ben" could match it.
    const WCHAR *domains = L"EXAMPLE  example.com\tcorp.example.com";
    // A null list and a blank one differ: with nullptr "OTHER\ben" comes back whole, with "  " it
    // is refused because no domain is listed. Names are compared whole, letter case aside, so
    // "EXAMPL" does not pass as the start of "EXAMPLE".
    const struct {
        const wchar_t *typed;
        const wchar_t *domains;
        const wchar_t *searched; // nullptr: refused without a search
    } cases[] = {
        {L"ben", domains, L"ben"},
        {L"EXAMPLE\\ben", domains, L"ben"},
        {L"example\\Ben", domains, L"Ben"},
        {L"ben@example.com", domains, L"ben"},
        {L"ben@EXAMPLE.COM", domains, L"ben"},
        {L"ben@corp.example.com", domains, L"ben"},
        {L"example.com\\ben", domains, L"ben"},
        {L"OTHER\\ben", domains, nullptr},
        {L"ben@other.example.com", domains, nullptr},
        {L"ben@example", domains, L"ben"},
        {L"EXAMPL\\ben", domains, nullptr},
        {L"\\ben", domains, nullptr},
        {L"EXAMPLE\\", domains, nullptr},
        {L"@example.com", domains, nullptr},
        {L"ben@", domains, nullptr},
        // The last "@" splits: a principal name's own part may hold one.
        {L"ben@home@example.com", domains, L"ben@home"},
        // The down-level form wins; what follows its backslash goes to the search as it is.
        {L"EXAMPLE\\ben@example.com", domains, L"ben@example.com"},
        {L"EXAMPLE\\ben", nullptr, L"EXAMPLE\\ben"},
        {L"ben@example.com", nullptr, L"ben@example.com"},
        {L"OTHER\\ben", nullptr, L"OTHER\\ben"},
        {L"OTHER\\ben", L"  ", nullptr},
    };
    for (const auto &c : cases) {
        WideText got = AccountNameForSearch(c.typed, c.domains);
        if (c.searched) {
            // Has to be an ASSERT: the next line builds a string from the pointer, which must not
            // be null.
            ASSERT_TRUE(got) << std::wstring(c.typed).size() << " units typed";
            EXPECT_EQ(std::wstring(got.get()), c.searched);
        } else {
            EXPECT_FALSE(got) << "refused: " << std::wstring(got ? got.get() : L"").size();
        }
    }
}

// What each form of a name becomes: the principal name searched first, then the account name.
TEST(DomainNamesTest, TheSearchesANameTypedMakesUnderActiveDirectory)
{
    const WCHAR *domains = L"EXAMPLE example.com";
    const struct {
        const wchar_t *typed;
        bool activeDirectory;
        const wchar_t *domains;
        const wchar_t *principal; // nullptr: no search by userPrincipalName
        const wchar_t *account;   // nullptr: no search by user_attribute
    } cases[] = {
        {L"ben", true, domains, nullptr, L"ben"},
        {L"EXAMPLE\\ben", true, domains, nullptr, L"ben"},
        {L"OTHER\\ben", true, domains, nullptr, nullptr},
        {L"ben@example.com", true, domains, L"ben@example.com", L"ben"},
        {L"mona.lisa@corvane.test", true, domains, L"mona.lisa@corvane.test", nullptr},
        {L"ben@home@example.com", true, domains, L"ben@home@example.com", L"ben@home"},
        {L"EXAMPLE\\ben@example.com", true, domains, nullptr, L"ben@example.com"},
        {L"@example.com", true, domains, nullptr, nullptr},
        {L"ben@", true, domains, nullptr, nullptr},
        {L"ben@example.com", true, nullptr, L"ben@example.com", nullptr},
        {L"EXAMPLE\\ben", true, nullptr, nullptr, L"EXAMPLE\\ben"},
        // Other layouts know no principal names: the name as typed.
        {L"ben@example.com", false, domains, nullptr, L"ben@example.com"},
        {L"EXAMPLE\\ben", false, domains, nullptr, L"EXAMPLE\\ben"},
    };
    for (const auto &c : cases) {
        const AccountSearches got = SearchesForTypedName(c.typed, c.activeDirectory, c.domains);
        const std::wstring what = std::wstring(c.typed) + (c.activeDirectory ? L" (ad)" : L"");
        // A missing search becomes "(none)", so it can be compared as text and still differs from
        // an empty name.
        EXPECT_EQ(got.principalName ? std::wstring(got.principalName.get()) : L"(none)",
                  c.principal ? c.principal : L"(none)")
            << std::string(what.begin(), what.end());
        EXPECT_EQ(got.accountName ? std::wstring(got.accountName.get()) : L"(none)", c.account ? c.account : L"(none)")
            << std::string(what.begin(), what.end());
    }
}

// Takes the bytes by value because berval wants a writable pointer; the copy outlives the call.
std::string Sid(std::vector<unsigned char> sidBytes, const std::string &rid)
{
    berval sid{static_cast<ULONG>(sidBytes.size()), reinterpret_cast<char *>(sidBytes.data())};
    // The length alone marks the end of the RID, so an empty one arrives as length 0.
    berval group{static_cast<ULONG>(rid.size()), const_cast<char *>(rid.data())};
    WideText text = PrimaryGroupSid(sid, group);
    if (!text)
        return "none";
    std::string narrow;
    for (const WCHAR *p = text.get(); *p; ++p)
        narrow += static_cast<char>(*p);
    return narrow;
}

TEST(DomainNamesTest, ThePrimaryGroupsSid)
{
    // S-1-5-21-1004336348-1177238915-682003330-1103, as the directory sends it.
    const std::vector<unsigned char> user = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 0xdc, 0xf4, 0xdc, 0x3b,
                                             0x83, 0x3d, 0x2b, 0x46, 0x82, 0x8b, 0xa6, 0x28, 0x4f, 0x04, 0, 0};
    // A SID is 8 bytes plus 4 for each part its second byte counts, here 8 + 4 * 5 = 28. The parts
    // are little-endian: 4f 04 00 00 is 0x044f, or 1103. One byte more or less breaks that sum.
    std::vector<unsigned char> longer = user, shorter = user, revision = user, one = {1, 1, 0, 0, 0, 0, 0, 5, 7, 0, 0, 0};
    longer.push_back(0);
    shorter.pop_back();
    revision[0] = 2;
    std::vector<unsigned char> wideAuthority = user;
    wideAuthority[2] = 1; // past 32 bits: written in hex
    std::vector<unsigned char> counted = user;
    // Six parts would need 32 bytes, and reading them would run past the 28 given.
    counted[1] = 6; // says six parts, holds five
    // The RID takes the place of the last part, so 1103 becomes 513. 4294967295 is the largest
    // 32-bit value; one more must be refused, not wrap to 0.
    const struct {
        const char *what;
        std::vector<unsigned char> sid;
        std::string rid;
        std::string expected;
    } cases[] = {
        {"the domain's SID and the RID", user, "513", "S-1-5-21-1004336348-1177238915-682003330-513"},
        {"the largest RID", user, "4294967295", "S-1-5-21-1004336348-1177238915-682003330-4294967295"},
        {"a RID past 32 bits", user, "4294967296", "none"},
        {"a RID with a sign", user, "-513", "none"},
        {"a RID with a blank", user, "513 ", "none"},
        {"no RID", user, "", "none"},
        {"a byte too many", longer, "513", "none"},
        {"a byte too few", shorter, "513", "none"},
        {"a count the bytes do not hold", counted, "513", "none"},
        {"another revision", revision, "513", "none"},
        {"one part only: no domain to take it from", one, "513", "none"},
        {"an authority past 32 bits", wideAuthority, "513", "S-1-0x010000000005-21-1004336348-1177238915-682003330-513"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Sid(c.sid, c.rid), c.expected) << c.what;
}

} // namespace

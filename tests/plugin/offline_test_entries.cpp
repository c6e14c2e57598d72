/*
 * Builds store entries purely from a name, a group count and a time, so a store read back can be
 * checked against entries made afresh instead of a saved copy. FillGeneration puts its number into
 * every entry's name and time; GenerationOf takes the number from the first entry's time, rebuilds
 * each entry from it and compares them field by field.
 */
#include "offline_test_entries.h"

#include "offline_store.h"
#include "offline_store_folder.h"
#include "text_conversion.h"

#include <string.h>
#include <wchar.h>

namespace {

// The null tests come first because wcscmp must not be given a null; one missing text against a
// present one is a difference.
bool SameText(const WideText &a, const WideText &b)
{
    return (!a && !b) || (a && b && wcscmp(a.get(), b.get()) == 0);
}

constexpr ULONG kGenerationGroups = 150;

std::wstring GenerationName(ULONG k, ULONG i) { return L"gen" + std::to_wstring(k) + L"-user" + std::to_wstring(i); }

} // namespace

WideText CopyWideTextOf(const std::wstring &text) { return CopyWideText(text.c_str()); }

OfflineEntry TestEntry(const std::wstring &name, ULONG groups, ULONGLONG madeAt)
{
    OfflineEntry entry;
    entry.directory.server = CopyWideTextOf(L"ldap1.example.org ldap2.example.org");
    entry.directory.baseDn = CopyWideTextOf(L"ou=groups,dc=example,dc=org");
    entry.directory.userContainer = CopyWideTextOf(L"ou=people,dc=example,dc=org");
    entry.userDn = CopyWideTextOf(L"uid=" + name + L",ou=people,dc=example,dc=org");
    entry.accountName = CopyWideTextOf(name);
    for (ULONG g = 0; g < groups; ++g)
        entry.groups.Add(CopyWideTextOf(L"cn=" + name + L"-team" + std::to_wstring(g) + L",ou=groups,dc=example,dc=org"));
    // principalName stays unset, so comparisons of these entries also cover a text that is none.
    entry.madeAt = madeAt;
    entry.wrongPasswords = static_cast<DWORD>(madeAt % 3);
    entry.verifier.iterations = kVerifierIterations;
    for (DWORD i = 0; i < kVerifierSaltBytes; ++i)
        entry.verifier.salt[i] = static_cast<BYTE>(name.size() + i);
    // Only the low byte is kept: madeAt 300 gives 44 for the first byte. Times 256 apart therefore
    // share a hash, and madeAt itself tells them apart.
    for (DWORD i = 0; i < kVerifierHashBytes; ++i)
        entry.verifier.hash[i] = static_cast<BYTE>(madeAt + 7 * i);
    return entry;
}

bool SameEntry(const OfflineEntry &a, const OfflineEntry &b)
{
    if (!SameDirectory(a.directory, b.directory) || !SameText(a.userDn, b.userDn) ||
        !SameText(a.accountName, b.accountName) || !SameText(a.principalName, b.principalName) ||
        a.groups.Count() != b.groups.Count() || a.madeAt != b.madeAt || a.wrongPasswords != b.wrongPasswords ||
        a.verifier.iterations != b.verifier.iterations ||
        memcmp(a.verifier.salt, b.verifier.salt, sizeof a.verifier.salt) != 0 ||
        memcmp(a.verifier.hash, b.verifier.hash, sizeof a.verifier.hash) != 0)
        return false;
    // The counts were found equal above, so i is a valid index in both lists.
    for (ULONG i = 0; i < a.groups.Count(); ++i) {
        if (wcscmp(a.groups.At(i), b.groups.At(i)) != 0)
            return false;
    }
    return true;
}

void FillGeneration(OfflineEntries &entries, ULONG k)
{
    entries.Clear();
    // Generation 6 has 1 + 6 % 4 = 3 entries, generation 8 just one.
    for (ULONG i = 0; i < 1 + k % 4; ++i)
        entries.Add(TestEntry(GenerationName(k, i), kGenerationGroups, k));
}

ULONG GenerationOf(const OfflineEntries &entries)
{
    if (entries.Count() == 0)
        return 0;
    const ULONG k = static_cast<ULONG>(entries.At(0).madeAt);
    // Zero is the answer for no generation, so it can't also name one. The count catches a store
    // with entries lost or added: a first entry made at 6 needs exactly 3.
    if (k == 0 || entries.Count() != 1 + k % 4)
        return 0;
    for (ULONG i = 0; i < entries.Count(); ++i) {
        if (!SameEntry(entries.At(i), TestEntry(GenerationName(k, i), kGenerationGroups, k)))
            return 0;
    }
    return k;
}

void RemoveOfflineStoreAndFolders()
{
    OfflineStorePaths paths;
    if (!GetOfflineStorePaths(paths))
        return;
    // RemoveDirectoryW removes only an empty folder, so the files go first; a folder that still
    // holds something else stays.
    DeleteFileW(paths.store);
    DeleteFileW(paths.pending);
    RemoveDirectoryW(paths.folder);
    RemoveDirectoryW(paths.vendor);
}

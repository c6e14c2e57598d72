// The store's clear text, little-endian as x86 holds it:
//   "CORVENTS", version (4 bytes), entry count (4)
//   per entry: server, base_dn, user_container, schema, user DN, account name, principal name;
//              group count (4) and each group's DN; madeAt (8), wrong passwords (4),
//              the verifier's iterations (4), salt (16) and hash (32)
//   the SHA-256 of every byte before it (32)
// A text is its length in bytes (4; 0xFFFFFFFF for none) and its UTF-16 units, no terminator.
#include "offline_store.h"

#include "sha256.h"

#include <string.h>
#include <wchar.h>

#include <utility>

namespace {

const char kFormatMagic[8] = {'C', 'O', 'R', 'V', 'E', 'N', 'T', 'S'};
constexpr DWORD kFormatVersion = 1;
constexpr DWORD kNoText = 0xFFFFFFFF;
constexpr DWORD kMaxTextUnits = kMaxOfflineTextBytes / sizeof(WCHAR);

// The entry's own texts in the order the format holds them, for the writer and the reader alike.
template <typename Entry, typename Visit> bool ForEachText(Entry &entry, Visit visit)
{
    return visit(entry.directory.server) && visit(entry.directory.baseDn) && visit(entry.directory.userContainer) &&
           visit(entry.directory.schema) && visit(entry.userDn) && visit(entry.accountName) &&
           visit(entry.principalName);
}

bool IterationsInBounds(DWORD iterations)
{
    return iterations >= kVerifierIterations && iterations <= kVerifierMaxIterations;
}

// Without a block it only counts: one walk measures the content and a second one, of the same
// code, writes it into a block of that size.
class ByteWriter {
public:
    ByteWriter(BYTE *block, DWORD capacity) : block_(block), capacity_(capacity) {}
    bool Put(const void *data, DWORD bytes)
    {
        if (bytes > kMaxOfflineClearBytes - used_ || (block_ && bytes > capacity_ - used_))
            return false;
        if (block_)
            CopyMemory(block_ + used_, data, bytes);
        used_ += bytes;
        return true;
    }
    bool PutDword(DWORD value) { return Put(&value, sizeof value); }
    bool PutText(const WCHAR *text)
    {
        if (!text)
            return PutDword(kNoText);
        const size_t units = wcsnlen(text, kMaxTextUnits + 1);
        if (units > kMaxTextUnits)
            return false;
        const DWORD bytes = static_cast<DWORD>(units * sizeof(WCHAR));
        return PutDword(bytes) && Put(text, bytes);
    }
    DWORD Used() const { return used_; }

private:
    BYTE *block_;
    DWORD capacity_;
    DWORD used_ = 0;
};

bool PutEntry(ByteWriter &out, const OfflineEntry &entry)
{
    const DnList &groups = entry.groups;
    if (!ForEachText(entry, [&](const WideText &text) { return out.PutText(text.get()); }) ||
        groups.Count() > kMaxOfflineGroups || !out.PutDword(groups.Count()))
        return false;
    for (ULONG i = 0; i < groups.Count(); ++i) {
        if (!out.PutText(groups.At(i)))
            return false;
    }
    const PasswordVerifier &verifier = entry.verifier;
    return out.Put(&entry.madeAt, sizeof entry.madeAt) && out.PutDword(entry.wrongPasswords) &&
           IterationsInBounds(verifier.iterations) && out.PutDword(verifier.iterations) &&
           out.Put(verifier.salt, sizeof verifier.salt) && out.Put(verifier.hash, sizeof verifier.hash);
}

bool PutContent(ByteWriter &out, const OfflineEntries &entries)
{
    if (!out.Put(kFormatMagic, sizeof kFormatMagic) || !out.PutDword(kFormatVersion) || !out.PutDword(entries.Count()))
        return false;
    for (ULONG i = 0; i < entries.Count(); ++i) {
        if (!PutEntry(out, entries.At(i)))
            return false;
    }
    return true;
}

// Every length is checked against what is left before anything is taken.
class ByteReader {
public:
    ByteReader(const BYTE *data, DWORD bytes) : at_(data), left_(bytes) {}
    bool Take(void *to, DWORD bytes)
    {
        if (bytes > left_)
            return false;
        CopyMemory(to, at_, bytes);
        at_ += bytes;
        left_ -= bytes;
        return true;
    }
    bool TakeDword(DWORD &value) { return Take(&value, sizeof value); }
    // A text with no zero unit, of at most kMaxOfflineTextBytes; none only where `noneAllowed`.
    bool TakeText(WideText &text, bool noneAllowed)
    {
        DWORD bytes = 0;
        if (!TakeDword(bytes))
            return false;
        if (bytes == kNoText) {
            text.reset();
            return noneAllowed;
        }
        if (bytes > kMaxOfflineTextBytes || bytes % sizeof(WCHAR) != 0 || bytes > left_)
            return false;
        const DWORD units = bytes / sizeof(WCHAR);
        text = AllocWideText(units + 1);
        if (!text || !Take(text.get(), bytes))
            return false;
        text.get()[units] = 0;
        return wcslen(text.get()) == units;
    }
    DWORD Left() const { return left_; }

private:
    const BYTE *at_;
    DWORD left_;
};

bool TakeEntry(ByteReader &in, OfflineEntry &entry)
{
    DWORD groupCount = 0;
    if (!ForEachText(entry, [&](WideText &text) { return in.TakeText(text, true); }) || !in.TakeDword(groupCount) ||
        groupCount > kMaxOfflineGroups)
        return false;
    for (DWORD i = 0; i < groupCount; ++i) {
        WideText dn;
        if (!in.TakeText(dn, false) || !entry.groups.Add(std::move(dn)))
            return false;
    }
    PasswordVerifier &verifier = entry.verifier;
    return in.Take(&entry.madeAt, sizeof entry.madeAt) && in.TakeDword(entry.wrongPasswords) &&
           in.TakeDword(verifier.iterations) && IterationsInBounds(verifier.iterations) &&
           in.Take(verifier.salt, sizeof verifier.salt) && in.Take(verifier.hash, sizeof verifier.hash);
}

bool TakeContent(const BYTE *data, DWORD bytes, OfflineEntries &entries)
{
    if (!data || bytes < sizeof kFormatMagic + 2 * sizeof(DWORD) + kSha256Bytes)
        return false;
    const DWORD contentBytes = bytes - kSha256Bytes;
    const BytePiece content{data, contentBytes};
    BYTE digest[kSha256Bytes];
    if (!Sha256Of(&content, 1, digest) || memcmp(digest, data + contentBytes, kSha256Bytes) != 0)
        return false;
    ByteReader in(data, contentBytes);
    char magic[sizeof kFormatMagic];
    DWORD version = 0, count = 0;
    if (!in.Take(magic, sizeof magic) || memcmp(magic, kFormatMagic, sizeof magic) != 0 || !in.TakeDword(version) ||
        version != kFormatVersion || !in.TakeDword(count) || count > kMaxOfflineUsers)
        return false;
    for (DWORD i = 0; i < count; ++i) {
        OfflineEntry entry;
        if (!TakeEntry(in, entry) || !entries.Add(std::move(entry)))
            return false;
    }
    return in.Left() == 0;
}

} // namespace

bool SerializeOfflineEntries(const OfflineEntries &entries, OfflineBytes &out)
{
    out = OfflineBytes();
    ByteWriter measure(nullptr, 0);
    if (!PutContent(measure, entries) || measure.Used() > kMaxOfflineClearBytes - kSha256Bytes)
        return false;
    const DWORD contentBytes = measure.Used();
    OfflineBytes block = OfflineBytes::Allocate(contentBytes + kSha256Bytes);
    if (!block)
        return false;
    ByteWriter writer(block.data(), contentBytes);
    const BytePiece content{block.data(), contentBytes};
    BYTE digest[kSha256Bytes];
    if (!PutContent(writer, entries) || writer.Used() != contentBytes || !Sha256Of(&content, 1, digest))
        return false;
    CopyMemory(block.data() + contentBytes, digest, kSha256Bytes);
    out = std::move(block);
    return true;
}

bool ParseOfflineEntries(const BYTE *data, DWORD bytes, OfflineEntries &entries)
{
    entries.Clear();
    if (TakeContent(data, bytes, entries))
        return true;
    entries.Clear();
    return false;
}

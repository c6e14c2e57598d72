#include "domain_sid.h"

#include "text_conversion.h"

#include <string.h>

namespace {

// A SID: revision, sub-authority count, a 48-bit big-endian authority, then the sub-authorities,
// each 32-bit little-endian (MS-DTYP 2.4.2.2).
constexpr ULONG kSidHeaderBytes = 8;
constexpr ULONG kMaxSubAuthorities = 15;

bool ParseRid(const berval &value, ULONG &rid)
{
    if (value.bv_len == 0 || value.bv_len > 10)
        return false;
    ULONGLONG number = 0;
    for (ULONG i = 0; i < value.bv_len; ++i) {
        const char c = value.bv_val[i];
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<ULONG>(c - '0');
    }
    if (number > 0xFFFFFFFFull)
        return false;
    rid = static_cast<ULONG>(number);
    return true;
}

// The SID's text, written by hand: no format string, no C runtime's idea of %llu.
class SidText {
public:
    void Append(const WCHAR *text)
    {
        while (*text && length_ + 1 < kUnits)
            units_[length_++] = *text++;
    }
    // In hex, the authority's twelve digits, zeros first.
    void AppendNumber(ULONGLONG number, bool hex)
    {
        WCHAR digits[24];
        int n = 0;
        const ULONGLONG base = hex ? 16 : 10;
        do {
            digits[n++] = L"0123456789ABCDEF"[number % base];
            number /= base;
        } while (number || (hex && n < 12));
        while (n > 0 && length_ + 1 < kUnits)
            units_[length_++] = digits[--n];
    }
    WideText Copy()
    {
        units_[length_] = 0;
        return CopyWideText(units_);
    }

private:
    // "S-1-", a 48-bit authority, 15 parts of at most 10 digits and their dashes: under 192.
    static constexpr int kUnits = 192;
    WCHAR units_[kUnits];
    int length_ = 0;
};

// The SID's text: its authority, its first `parts` parts, then `lastPart` when given.
WideText WriteSidText(const unsigned char *sid, ULONG parts, const ULONG *lastPart)
{
    ULONGLONG authority = 0;
    for (int i = 2; i < 8; ++i)
        authority = (authority << 8) | sid[i];
    // The authority in hex past 32 bits, as Windows writes it.
    SidText text;
    text.Append(L"S-1-");
    if (authority > 0xFFFFFFFFull)
        text.Append(L"0x");
    text.AppendNumber(authority, authority > 0xFFFFFFFFull);
    for (ULONG part = 0; part < parts; ++part) {
        const unsigned char *p = sid + kSidHeaderBytes + 4 * part;
        text.Append(L"-");
        text.AppendNumber(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<ULONG>(p[3]) << 24), false);
    }
    if (lastPart) {
        text.Append(L"-");
        text.AppendNumber(*lastPart, false);
    }
    return text.Copy();
}

} // namespace

bool IsWellFormedSid(const berval &sid)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(sid.bv_val);
    if (!bytes || sid.bv_len < kSidHeaderBytes || bytes[0] != 1)
        return false;
    const ULONG parts = bytes[1];
    return parts >= 1 && parts <= kMaxSubAuthorities && sid.bv_len == kSidHeaderBytes + 4 * parts;
}

bool IsOfUsersDomain(const berval &userSid, const berval &sid)
{
    // The user's own SID has the domain's parts and its RID: at least two parts.
    if (!IsWellFormedSid(userSid) || !IsWellFormedSid(sid) || userSid.bv_val[1] < 2 || sid.bv_len != userSid.bv_len)
        return false;
    return memcmp(sid.bv_val, userSid.bv_val, sid.bv_len - 4) == 0;
}

WideText SidText(const berval &sid)
{
    if (!IsWellFormedSid(sid))
        return nullptr;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(sid.bv_val);
    return WriteSidText(bytes, bytes[1], nullptr);
}

WideText PrimaryGroupSid(const berval &objectSid, const berval &primaryGroupId)
{
    const unsigned char *sid = reinterpret_cast<const unsigned char *>(objectSid.bv_val);
    if (!IsWellFormedSid(objectSid) || sid[1] < 2)
        return nullptr;
    ULONG rid = 0;
    if (!ParseRid(primaryGroupId, rid))
        return nullptr;
    // Every part but the user's own, then the primary group's RID.
    return WriteSidText(sid, sid[1] - 1, &rid);
}

/*
 * Turns text between UTF-16 and UTF-8 only where the result is exact, and makes wide copies. Both
 * directions work alike: a form check written here runs first (IsExactText, IsExactUtf8), then the
 * platform's converter with its strict flag, and a failure of either gives an empty holder instead
 * of altered text. No state is kept between calls, and the caller owns the returned block through
 * its holder.
 */
#include "text_conversion.h"

#include <string.h>
#include <wchar.h>

bool IsExactText(const WCHAR *text)
{
    if (!text)
        return false;
    for (const WCHAR *p = text; *p; ++p) {
        if (*p >= 0xD800 && *p <= 0xDBFF) {
            // Reading p[1] stays inside the text when the high surrogate is the last unit: it is
            // then the terminator, which fails this range test.
            if (!(p[1] >= 0xDC00 && p[1] <= 0xDFFF))
                return false;
            ++p;
        } else if (*p >= 0xDC00 && *p <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

NarrowText ToNarrowText(const WCHAR *text)
{
    if (!IsExactText(text))
        return nullptr;
    NarrowText block = AllocNarrowText(kNarrowTextBlock);
    if (!block)
        return nullptr;
    // -1 converts the terminator too; 0 means the block was too small. WC_ERR_INVALID_CHARS as
    // well as the check above: never a replacement character in place of a unit.
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, block.get(), kNarrowTextBlock, nullptr,
                            nullptr) == 0)
        return nullptr;
    return block;
}

bool IsExactUtf8(const char *bytes, ULONG length)
{
    if (!bytes)
        return false;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes);
    const unsigned char *end = p + length;
    while (p < end) {
        const unsigned char lead = *p++;
        if (lead == 0)
            return false;
        if (lead < 0x80)
            continue;
        int more;
        unsigned long code;
        if (lead >= 0xC2 && lead <= 0xDF)
            more = 1, code = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF)
            more = 2, code = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4)
            more = 3, code = lead & 0x07;
        else
            return false; // a continuation byte first, C0, C1 (overlong) or F5 and up
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (*p & 0x3F);
        }
        const unsigned long least = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
        // The lead byte alone does not settle these: E0 80 80 gives 0 (below 0x800, overlong), ED
        // A0 80 gives 0xD800, F4 90 80 80 gives 0x110000.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

WideText WideFromUtf8(const char *bytes, ULONG length)
{
    if (!IsExactUtf8(bytes, length))
        return nullptr;
    const int bytesIn = static_cast<int>(length);
    // The converter refuses a count of 0, so empty input skips it and ends as a block holding just
    // the terminator, not as none.
    const int units = length == 0 ? 0 : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, bytesIn, nullptr, 0);
    if (length != 0 && units <= 0)
        return nullptr;
    WideText wide = AllocWideText(static_cast<SIZE_T>(units) + 1);
    if (!wide)
        return nullptr;
    if (units > 0 && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, bytesIn, wide.get(), units) != units)
        return nullptr;
    // With an explicit byte count the converter adds no terminator, hence the extra unit and this
    // line.
    wide.get()[units] = 0;
    return wide;
}

bool HoldsRepairMark(const WCHAR *text)
{
    return text && wcschr(text, 0xFFFD) != nullptr;
}

WideText CopyWideText(const WCHAR *text)
{
    if (!text)
        return nullptr;
    SIZE_T units = 0;
    while (text[units] != 0)
        ++units;
    WideText copy = AllocWideText(units + 1); // 2 * n + 2 bytes
    if (!copy)
        return nullptr;
    CopyMemory(copy.get(), text, 2 * units + 2);
    return copy;
}

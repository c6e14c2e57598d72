#include "text_conversion.h"

#include <string.h>

NarrowText ToNarrowText(const WCHAR *text)
{
    if (!text)
        return nullptr;
    NarrowText block = AllocNarrowText(kNarrowTextBlock);
    if (!block)
        return nullptr;
    // -1 converts the terminator too; 0 means the block was too small (or the text unconvertible).
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, block.get(), kNarrowTextBlock, nullptr, nullptr) == 0)
        return nullptr;
    return block;
}

NarrowText ExactNarrowFromUtf8(const char *bytes, ULONG length)
{
    if (!bytes || memchr(bytes, 0, length))
        return nullptr;
    if (length == 0) {
        NarrowText empty = AllocNarrowText(1);
        if (empty)
            empty.get()[0] = 0;
        return empty;
    }
    const int bytesIn = static_cast<int>(length);
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, bytesIn, nullptr, 0);
    if (units <= 0)
        return nullptr;
    WideText wide = AllocWideText(units);
    if (!wide || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, bytesIn, wide.get(), units) != units)
        return nullptr;

    const int narrowBytes = WideCharToMultiByte(CP_ACP, 0, wide.get(), units, nullptr, 0, nullptr, nullptr);
    if (narrowBytes <= 0)
        return nullptr;
    NarrowText narrow = AllocNarrowText(static_cast<SIZE_T>(narrowBytes) + 1);
    if (!narrow ||
        WideCharToMultiByte(CP_ACP, 0, wide.get(), units, narrow.get(), narrowBytes, nullptr, nullptr) != narrowBytes)
        return nullptr;
    narrow.get()[narrowBytes] = 0;

    // Exact only when the narrow text reads back as the very same characters: this one test
    // catches best fit (a macron dropped) and the default character alike, on every code page.
    WideText back = AllocWideText(units);
    if (!back || MultiByteToWideChar(CP_ACP, 0, narrow.get(), narrowBytes, back.get(), units) != units ||
        memcmp(back.get(), wide.get(), sizeof(WCHAR) * units) != 0)
        return nullptr;
    return narrow;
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

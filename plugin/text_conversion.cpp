#include "text_conversion.h"

GlobalText ToNarrowText(const WCHAR *text)
{
    if (!text)
        return nullptr;
    GlobalText block = AllocGlobalText(kNarrowTextBlock);
    if (!block)
        return nullptr;
    // -1 converts the terminator too; 0 means the block was too small (or the text unconvertible).
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, block.get(), kNarrowTextBlock, nullptr, nullptr) == 0)
        return nullptr;
    return block;
}

GlobalWideText CopyWideText(const WCHAR *text)
{
    if (!text)
        return nullptr;
    SIZE_T units = 0;
    while (text[units] != 0)
        ++units;
    GlobalWideText copy(static_cast<WCHAR *>(GlobalAlloc(GMEM_FIXED, 2 * units + 2)));
    if (!copy)
        return nullptr;
    CopyMemory(copy.get(), text, 2 * units + 2);
    return copy;
}

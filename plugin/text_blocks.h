// Blocks from the platform's global heap (GlobalAlloc). Every narrow text, filter and copy that
// Corvane makes lives in one, so a single release, GlobalFree, serves them all; it is also the
// one heap that the host shares with the plug-in, for the error text.
#pragma once

#include <windows.h>
#include <memory>

struct GlobalFreeDeleter {
    void operator()(void *block) const { GlobalFree(block); }
};

using NarrowText = std::unique_ptr<char, GlobalFreeDeleter>;
using WideText = std::unique_ptr<WCHAR, GlobalFreeDeleter>;

// A fixed block of `bytes` bytes, or an empty holder when the heap has none.
inline NarrowText AllocNarrowText(SIZE_T bytes)
{
    return NarrowText(static_cast<char *>(GlobalAlloc(GMEM_FIXED, bytes)));
}
inline WideText AllocWideText(SIZE_T units)
{
    return WideText(static_cast<WCHAR *>(GlobalAlloc(GMEM_FIXED, units * sizeof(WCHAR))));
}

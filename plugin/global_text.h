// Blocks from the global heap. Every narrow text, filter and copy that Corvane makes lives in one,
// so a single holder type releases them all with GlobalFree.
#pragma once

#include <windows.h>
#include <memory>

struct GlobalFreeDeleter {
    void operator()(void *block) const { GlobalFree(block); }
};

using GlobalText = std::unique_ptr<char, GlobalFreeDeleter>;
using GlobalWideText = std::unique_ptr<WCHAR, GlobalFreeDeleter>;

// A fixed block of `bytes` bytes, or an empty holder when the heap has none.
inline GlobalText AllocGlobalText(SIZE_T bytes)
{
    return GlobalText(static_cast<char *>(GlobalAlloc(GMEM_FIXED, bytes)));
}

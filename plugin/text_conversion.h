// Text handling: wide text from the host and the registry to narrow text, and wide copies.
#pragma once

#include "global_text.h"

// Every narrow text lives in a block of exactly this size.
constexpr int kNarrowTextBlock = 1024;

// The text in the ANSI code page, or none for none, for want of memory, or when the narrow form
// with its zero byte would not fit the block: a truncated text would be a different name.
GlobalText ToNarrowText(const WCHAR *text);

// A copy in a block of 2 * n + 2 bytes, or none.
GlobalWideText CopyWideText(const WCHAR *text);

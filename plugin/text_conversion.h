// Text handling: wide text from the host and the registry to narrow text, and wide copies.
#pragma once

#include "text_blocks.h"

// Every narrow text lives in a block of exactly this size.
constexpr int kNarrowTextBlock = 1024;

// The text in the ANSI code page, or none for none, for want of memory, or when the narrow form
// with its zero byte would not fit the block: a truncated text would be a different name.
NarrowText ToNarrowText(const WCHAR *text);

// UTF-8 bytes as a directory sends a value, in the ANSI code page; none unless every character
// comes through unchanged: no zero byte, valid UTF-8, and no best-fit or default character. A
// value read lossily would name something else.
NarrowText ExactNarrowFromUtf8(const char *bytes, ULONG length);

// A copy in a block of 2 * n + 2 bytes, or none.
WideText CopyWideText(const WCHAR *text);

// Text handling: wide text from the host and the registry to the UTF-8 that the directory holds,
// and wide copies. No code page stands anywhere between the registry, the user and the wire.
#pragma once

#include "text_blocks.h"

// Every narrow text lives in a block of exactly this size.
constexpr int kNarrowTextBlock = 1024;

// True when the text is well-formed UTF-16: no surrogate without its partner. Only such a text
// converts to UTF-8 exactly; the client itself would turn a lone surrogate into U+FFFD.
bool IsExactText(const WCHAR *text);

// The text in UTF-8, or none for none, for want of memory, for a text that is not exact, or when
// the UTF-8 form with its zero byte would not fit the block: a truncated or repaired text would
// be a different name.
NarrowText ToNarrowText(const WCHAR *text);

// True when the bytes are well-formed UTF-8 (no overlong form, no surrogate, nothing past
// U+10FFFF) and hold no zero byte: only such a value can be compared or searched for exactly.
bool IsExactUtf8(const char *bytes, ULONG length);

// UTF-8 to UTF-16, or none unless the bytes are exact (IsExactUtf8).
WideText WideFromUtf8(const char *bytes, ULONG length);

// True when the text holds U+FFFD, the mark a client leaves where it had to repair bytes that
// were not UTF-8: two different DNs may then read the same.
bool HoldsRepairMark(const WCHAR *text);

// A copy in a block of 2 * n + 2 bytes, or none.
WideText CopyWideText(const WCHAR *text);

// Equality filters for the lookups, with every assertion value escaped.
#pragma once

#include "text_blocks.h"

// The value's bytes with *, (, ), \ and every byte from 0x80 up written as a backslash and two
// hex digits, so that the UTF-8 of a name reaches the server as exactly those bytes. None for
// none or for want of memory.
NarrowText EscapeFilterValue(const char *value, SIZE_T length);

// "(attribute=escaped value)", handed to the client as UTF-16; none when the attribute is none or
// not exact, or when the filter's UTF-8 with its zero byte would not fit `capacity` bytes, so
// that a truncated filter never reaches the server.
WideText FormEqualityFilter(const WCHAR *attribute, const char *value, SIZE_T valueLength, SIZE_T capacity);

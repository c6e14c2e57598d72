// Equality filters for the lookups, with every assertion value escaped.
#pragma once

#include "text_blocks.h"

// The value with *, (, ), \ and every byte from 0x80 up written as a backslash and two hex digits.
// None for none or for want of memory.
NarrowText EscapeFilterValue(const char *value);

// "(attribute=escaped value)" in a block of `capacity` bytes; none when it would not fit whole,
// so that a truncated filter never reaches the server.
NarrowText FormEqualityFilter(const char *attribute, const char *value, SIZE_T capacity);

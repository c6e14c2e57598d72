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

// "(|(attribute=v1)(attribute=v2)...)", or "(attribute=v1)" for a single value, made value by
// value, each escaped as above.
class AnyOfFilter {
public:
    AnyOfFilter(const WCHAR *attribute, SIZE_T capacity);
    AnyOfFilter(const AnyOfFilter &) = delete;
    AnyOfFilter &operator=(const AnyOfFilter &) = delete;

    // Adds the value's assertion; false, with the filter as it was, when the whole would no
    // longer fit `capacity` bytes of UTF-8, or the attribute is none or not exact.
    bool Add(const char *value, SIZE_T length);
    ULONG Count() const { return count_; }
    // The filter as UTF-16; none when it holds no value.
    WideText Form() const;

private:
    NarrowText name_;
    NarrowText items_; // the assertions one after another, without the "(|" and ")" around them
    SIZE_T capacity_, used_ = 0;
    ULONG count_ = 0;
};

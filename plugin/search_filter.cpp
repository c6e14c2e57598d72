/*
 * Builds LDAP equality filters as UTF-8 in buffers measured beforehand, then converts them to
 * UTF-16. Both the single filter and the "any of" filter pass their values through
 * EscapeFilterValue, so a value cannot change the filter's structure. AnyOfFilter gathers finished
 * assertions in one fixed buffer, and Form puts the OR around them without altering it, so more
 * can be added afterwards. Failures come back as none or false, never as a shortened filter.
 */
#include "search_filter.h"

#include "text_conversion.h"

#include <string.h>

namespace {

bool NeedsEscape(unsigned char byte)
{
    return byte == '*' || byte == '(' || byte == ')' || byte == '\\' || byte == 0 || byte >= 0x80;
}

} // namespace

NarrowText EscapeFilterValue(const char *value, SIZE_T length)
{
    if (!value)
        return nullptr;
    // Room for the worst case, every byte escaped, plus the zero byte: the UTF-8 bytes C3 A9
    // become "\c3\a9", 6 characters.
    NarrowText escaped = AllocNarrowText(3 * length + 1);
    if (!escaped)
        return nullptr;
    static const char hex[] = "0123456789abcdef";
    char *out = escaped.get();
    const unsigned char *in = reinterpret_cast<const unsigned char *>(value);
    for (SIZE_T i = 0; i < length; ++i) {
        // A zero byte is escaped as well, so the result holds none inside and callers can measure
        // it with strlen.
        if (NeedsEscape(in[i])) {
            *out++ = '\\';
            *out++ = hex[in[i] >> 4];
            *out++ = hex[in[i] & 0x0f];
        } else {
            *out++ = static_cast<char>(in[i]);
        }
    }
    *out = 0;
    return escaped;
}

WideText FormEqualityFilter(const WCHAR *attribute, const char *value, SIZE_T valueLength, SIZE_T capacity)
{
    if (!attribute || !value)
        return nullptr;
    NarrowText name = ToNarrowText(attribute);
    NarrowText escaped = EscapeFilterValue(value, valueLength);
    if (!name || !escaped)
        return nullptr;
    const SIZE_T nameLength = strlen(name.get());
    // For "cn" and "a" the sum is 2 + 1 + 4 = 7: the six characters of "(cn=a)" and the zero byte.
    const SIZE_T escapedLength = strlen(escaped.get());
    // "(", "=", ")" and the zero byte.
    if (nameLength + escapedLength + 4 > capacity)
        return nullptr;
    NarrowText filter = AllocNarrowText(nameLength + escapedLength + 4);
    if (!filter)
        return nullptr;
    char *out = filter.get();
    *out++ = '(';
    memcpy(out, name.get(), nameLength);
    out += nameLength;
    *out++ = '=';
    memcpy(out, escaped.get(), escapedLength);
    out += escapedLength;
    *out++ = ')';
    *out = 0;
    // The escaped value is ASCII and the name exact, so this reads back unchanged; the client
    // sends it as the same UTF-8.
    return WideFromUtf8(filter.get(), static_cast<ULONG>(out - filter.get()));
}

// A missing name or buffer is not reported here: each Add then returns false, and Form gives none.
AnyOfFilter::AnyOfFilter(const WCHAR *attribute, SIZE_T capacity)
    : name_(attribute ? ToNarrowText(attribute) : nullptr), items_(AllocNarrowText(capacity)), capacity_(capacity)
{
}

bool AnyOfFilter::Add(const char *value, SIZE_T length)
{
    if (!name_ || !items_ || !value)
        return false;
    NarrowText escaped = EscapeFilterValue(value, length);
    if (!escaped)
        return false;
    const SIZE_T nameLength = strlen(name_.get());
    const SIZE_T escapedLength = strlen(escaped.get());
    const SIZE_T itemLength = nameLength + escapedLength + 3; // "(", "=", ")"
    // Room kept for "(|", ")" and the zero byte around the whole.
    if (used_ + itemLength + 4 > capacity_)
        return false;
    char *out = items_.get() + used_;
    *out++ = '(';
    memcpy(out, name_.get(), nameLength);
    out += nameLength;
    *out++ = '=';
    memcpy(out, escaped.get(), escapedLength);
    out += escapedLength;
    *out++ = ')';
    // Counted only once the whole assertion is written; items_ has no zero byte at its end, so
    // used_ alone marks where it stops.
    used_ += itemLength;
    ++count_;
    return true;
}

WideText AnyOfFilter::Form() const
{
    if (count_ == 0)
        return nullptr;
    NarrowText whole = AllocNarrowText(used_ + 4);
    if (!whole)
        return nullptr;
    char *out = whole.get();
    // An OR is needed from two values on: "(cn=a)(cn=b)" has used_ 12 and becomes
    // "(|(cn=a)(cn=b))", 15 characters and the zero byte, which fills the 16 allocated.
    if (count_ > 1) {
        *out++ = '(';
        *out++ = '|';
    }
    memcpy(out, items_.get(), used_);
    out += used_;
    if (count_ > 1)
        *out++ = ')';
    *out = 0;
    return WideFromUtf8(whole.get(), static_cast<ULONG>(out - whole.get()));
}

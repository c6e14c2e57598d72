#include "search_filter.h"

#include <string.h>

namespace {

bool NeedsEscape(unsigned char byte)
{
    return byte == '*' || byte == '(' || byte == ')' || byte == '\\' || byte >= 0x80;
}

} // namespace

NarrowText EscapeFilterValue(const char *value)
{
    if (!value)
        return nullptr;
    const SIZE_T length = strlen(value);
    NarrowText escaped = AllocNarrowText(3 * length + 1);
    if (!escaped)
        return nullptr;
    static const char hex[] = "0123456789abcdef";
    char *out = escaped.get();
    for (const unsigned char *in = reinterpret_cast<const unsigned char *>(value); *in; ++in) {
        if (NeedsEscape(*in)) {
            *out++ = '\\';
            *out++ = hex[*in >> 4];
            *out++ = hex[*in & 0x0f];
        } else {
            *out++ = static_cast<char>(*in);
        }
    }
    *out = 0;
    return escaped;
}

NarrowText FormEqualityFilter(const char *attribute, const char *value, SIZE_T capacity)
{
    if (!attribute || !value)
        return nullptr;
    NarrowText escaped = EscapeFilterValue(value);
    if (!escaped)
        return nullptr;
    const SIZE_T attributeLength = strlen(attribute);
    const SIZE_T valueLength = strlen(escaped.get());
    // "(", "=", ")" and the zero byte.
    if (attributeLength + valueLength + 4 > capacity)
        return nullptr;
    NarrowText filter = AllocNarrowText(capacity);
    if (!filter)
        return nullptr;
    char *out = filter.get();
    *out++ = '(';
    memcpy(out, attribute, attributeLength);
    out += attributeLength;
    *out++ = '=';
    memcpy(out, escaped.get(), valueLength);
    out += valueLength;
    *out++ = ')';
    *out = 0;
    return filter;
}

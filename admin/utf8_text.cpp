#include "utf8_text.h"

#include "text_conversion.h"

std::string Utf8(const WCHAR *text)
{
    if (!text || !*text)
        return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return std::string();
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &narrow[0], bytes, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(bytes) - 1);
    return narrow;
}

std::string Quoted(const WCHAR *text)
{
    return IsExactText(text) ? "\"" + Utf8(text) + "\"" : "a text that is not exact UTF-16";
}

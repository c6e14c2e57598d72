/*
 * Writes UTF-8 or UTF-16 text to standard output or standard error. Each public function ends in
 * WriteTo, the UTF-16 ones after WriteWideTo has turned their text into UTF-8, so console or
 * redirected output is told apart in one place, anew on each call. A failed write is not reported
 * to the caller.
 */
#include "print_text.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

void WriteTo(DWORD which, const char *text, size_t bytes)
{
    HANDLE handle = GetStdHandle(which);
    if (handle == INVALID_HANDLE_VALUE || !handle || !bytes)
        return;
    DWORD mode = 0, written = 0;
    // Succeeds only on a console handle, which makes it the test for one; a pipe or a file goes on
    // to the byte path below.
    if (GetConsoleMode(handle, &mode)) {
        const int units = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(bytes), nullptr, 0);
        std::wstring wide(static_cast<size_t>(units), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(bytes), &wide[0], units);
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::string lines;
    lines.reserve(bytes + bytes / 16);
    for (size_t i = 0; i < bytes; ++i) {
        // A line feed that already follows a carriage return gets no second one: "a\nb\r\n" goes
        // out as "a\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            lines += '\r';
        lines += text[i];
    }
    WriteFile(handle, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
}

void WriteWideTo(DWORD which, const WCHAR *text)
{
    // With -1 the count includes the closing zero, so empty text gives 1 and a failure 0, and
    // neither writes anything.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return;
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &narrow[0], bytes, nullptr, nullptr);
    WriteTo(which, narrow.data(), static_cast<size_t>(bytes - 1));
}

} // namespace

void Print(const char *text) { WriteTo(STD_OUTPUT_HANDLE, text, strlen(text)); }

void PrintLine(const char *text)
{
    std::string line = text;
    line += '\n';
    WriteTo(STD_OUTPUT_HANDLE, line.data(), line.size());
}

void PrintWide(const WCHAR *text) { WriteWideTo(STD_OUTPUT_HANDLE, text); }

void PrintFormat(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the pass that formats needs a copy taken before it.
    va_list again;
    va_copy(again, args);
    const int bytes = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (bytes > 0) {
        std::string text(static_cast<size_t>(bytes) + 1, '\0');
        vsnprintf(&text[0], text.size(), format, again);
        WriteTo(STD_OUTPUT_HANDLE, text.data(), static_cast<size_t>(bytes));
    }
    va_end(again);
}

void PrintError(const char *text) { WriteTo(STD_ERROR_HANDLE, text, strlen(text)); }

void PrintErrorWide(const WCHAR *text) { WriteWideTo(STD_ERROR_HANDLE, text); }

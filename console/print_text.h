// Every line a console program writes goes through here, so that one stream never mixes code
// pages: at a console the text goes to WriteConsoleW as UTF-16, whatever the console's code page;
// into a pipe or a file it goes as UTF-8 with CR LF line ends, as a script or an editor expects.
// (msvcrt's own streams print %ls in the ANSI code page and narrow text as raw bytes.)
#pragma once

#include <windows.h>

// UTF-8 text to standard output.
void Print(const char *text);
// The same, and a line end.
void PrintLine(const char *text);
// UTF-16 text to standard output.
void PrintWide(const WCHAR *text);
// printf's format, the result taken as UTF-8: %s for UTF-8 text; %ls only for ASCII names.
void PrintFormat(const char *format, ...) __attribute__((format(gnu_printf, 1, 2)));
// UTF-8 text to standard error, the same way.
void PrintError(const char *text);
// UTF-16 text to standard error.
void PrintErrorWide(const WCHAR *text);

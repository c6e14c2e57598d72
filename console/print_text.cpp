/*
 * Converts the whole text into one fixed buffer before writing; text that does not fit becomes a
 * notice.
 */
#include "print_text.h"

#include <stdio.h>
#include <string.h>

void PrintWide(const WCHAR *text)
{
    const UINT codePage = GetConsoleOutputCP() ? GetConsoleOutputCP() : CP_UTF8;
    char narrow[4096];
    if (!WideCharToMultiByte(codePage, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr))
        strcpy(narrow, "(text not printable)");
    fputs(narrow, stdout);
}

/*
 * Reads one line as narrow text, with echo off at a console, then converts it to wide text and
 * wipes the narrow copy.
 */
#include "read_secret.h"

#include <stdio.h>
#include <string.h>

bool ReadSecretLine(WCHAR *text, int units, UINT pipeCodePage)
{
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool console = GetConsoleMode(input, &mode) != 0;
    if (console) {
        fputs("Password: ", stderr);
        SetConsoleMode(input, mode & ~ENABLE_ECHO_INPUT);
    }
    char line[4096];
    const bool got = fgets(line, sizeof line, stdin) != nullptr;
    if (console) {
        // Restored before the result is looked at, so a failed read leaves echo on too.
        SetConsoleMode(input, mode);
        fputs("\n", stderr);
    }
    if (!got)
        line[0] = 0;
    line[strcspn(line, "\r\n")] = 0;
    const bool ok = MultiByteToWideChar(console ? GetConsoleCP() : pipeCodePage, 0, line, -1, text, units) != 0;
    SecureZeroMemory(line, sizeof line);
    return ok;
}

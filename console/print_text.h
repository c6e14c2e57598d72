// Wide text to standard output: in the console's code page at a console, UTF-8 into a pipe or a
// file (msvcrt's %ls would stop at the first character beyond ASCII).
#pragma once

#include <windows.h>

void PrintWide(const WCHAR *text);

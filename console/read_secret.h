// A password from standard input, never from the command line, which every user of the machine
// can read. Shared by the stand-in host and corvane-admin.
#pragma once

#include <windows.h>

// One line of standard input without its line end, into `text` (wide, `units` long), with echo
// off and a prompt when it is a console. A pipe's bytes are read in `pipeCodePage`, a console's
// in its own. False when nothing could be read or converted.
bool ReadSecretLine(WCHAR *text, int units, UINT pipeCodePage);

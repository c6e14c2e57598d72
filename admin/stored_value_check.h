// corvane-admin check, offline: how each value is stored, and what Corvane's reader makes of it.
#pragma once

#include "check_run.h"

// Every value under the key: one Corvane does not read is a warning; a setting stored as a type
// that Corvane does not read (a text setting as anything but REG_SZ or REG_EXPAND_SZ, a number
// as anything but a REG_DWORD of four bytes), a text that reads as not set or unexpanded, and a
// text that goes to the directory but is not exact UTF-16, are problems. The lists' entries of
// such types are left to their lists, which end there.
void CheckStoredValues(CheckRun &run);

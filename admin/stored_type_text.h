// How a value is stored, in the words of a report: "stored as REG_BINARY, 1 byte".
#pragma once

#include <windows.h>

#include <string>

const char *TypeName(DWORD type);
std::string StoredAs(DWORD type, DWORD bytes);

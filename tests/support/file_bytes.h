// Files as bytes, for the tests that put a file in place and read one back.
#pragma once

#include <windows.h>

#include <string>

// Every byte from the handle's position to the end of the file.
std::string ReadToEnd(HANDLE file);

// The file's bytes; empty when it cannot be opened.
std::string FileBytes(const std::wstring &path);

// The file made anew with exactly these bytes; false when it could not be.
bool PutFileBytes(const std::wstring &path, const std::string &bytes);

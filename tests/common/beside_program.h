// The shipped binaries lie beside the test programs, in the build's bin directory.
#pragma once

#include <windows.h>
#include <string>

inline std::wstring BesideThisProgram(const WCHAR *fileName)
{
    WCHAR path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, length);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1) + fileName;
}

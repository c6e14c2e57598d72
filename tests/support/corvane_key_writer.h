// The plug-in's settings key written as an administrator would, with nothing but the registry:
// the tests reach it through SettingsKey, and the benchmark, which links no test framework,
// directly. Each call answers the registry's error code, ERROR_SUCCESS when it is done.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

class CorvaneKeyWriter {
public:
    static const WCHAR kPath[]; // under HKEY_LOCAL_MACHINE

    // Removes the key and everything under it; a key that is not there is no error.
    static LONG Remove();
    // Removes the key and creates it empty.
    static LONG Reset();

    static LONG SetBytes(const std::wstring &name, const std::vector<BYTE> &bytes, DWORD type);
    static LONG SetText(const std::wstring &name, const std::wstring &text, DWORD type = REG_SZ);
    // A value that is not there is no error.
    static LONG Delete(const std::wstring &name);

    // A group list ("adminGroup", "userGroup"): entries[i] as the REG_SZ value `list` + i, from
    // index 0, and every value of the list after the last of them deleted, so that the list reads
    // as these entries whatever the key held before.
    static LONG SetList(const std::wstring &list, const std::vector<std::wstring> &entries);
};

// corvane-admin check: every value under the settings key as it is stored, whatever its size or
// type, in the view Corvane reads and, on 64-bit Windows, in the one it never reads.
#pragma once

#include "check_report.h"

#include <windows.h>

#include <map>
#include <string>
#include <vector>

struct StoredValue {
    DWORD type = 0;
    DWORD bytes = 0;
    std::vector<BYTE> data; // to compare the two registry views
};

// Value names as the registry compares them: letter case aside.
struct CaselessLess {
    bool operator()(const std::wstring &a, const std::wstring &b) const;
};
using StoredValues = std::map<std::wstring, StoredValue, CaselessLess>;

struct RegistryListing {
    bool keyFound = false;
    StoredValues values;
    LONG failure = ERROR_SUCCESS; // a value that could not be read: those after it are not listed
    bool cutShort = false;        // the values kept changing: the listing did not reach their end
};

// The values of the open settings key (the one the plug-in's reader opened); only the end of the
// values ends the listing. No key: keyFound false.
RegistryListing ListSettingsValues(HKEY key);

// The listing's own faults, as problems against the key.
void ReportListing(const RegistryListing &listing, CheckReport &report);

// On 64-bit Windows (this program is 32-bit, as Corvane is), the settings path as 64-bit
// programs see it, which Corvane never reads: a problem when only it holds settings, a warning
// when it holds others than `values`. Nothing on 32-bit Windows, which has one view.
void CheckOtherView(const StoredValues &values, CheckReport &report);

// Only a 32-bit program on 64-bit Windows has a second view of HKLM\SOFTWARE.
bool OnWow64();

// The value of that name (in any letter case), or none.
const StoredValue *FindValue(const StoredValues &values, const WCHAR *name);

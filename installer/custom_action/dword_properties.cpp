// CheckDwordProperties (immediate): sets NestingUnderstood when NESTING, and
// OfflineAttemptsUnderstood when OFFLINE_ATTEMPTS, is a DWORD in decimal digits, which a condition
// cannot say: Windows compares condition integers as 32-bit signed numbers.
#include "action_support.h"

#include <msiquery.h>

namespace {

// The plug-in reads both as DWORDs: every value from 0 to 4294967295.
bool IsDwordInDigits(const WCHAR *text)
{
    if (*text == L'\0')
        return false;
    unsigned long long value = 0;
    for (; *text != L'\0'; ++text) {
        if (*text < L'0' || *text > L'9')
            return false;
        value = value * 10 + static_cast<unsigned>(*text - L'0');
        if (value > 0xFFFFFFFFull)
            return false;
    }
    return true;
}

struct DwordProperty {
    const WCHAR *name;
    const WCHAR *understood;
};

const DwordProperty kDwordProperties[] = {
    {L"NESTING", L"NestingUnderstood"},
    {L"OFFLINE_ATTEMPTS", L"OfflineAttemptsUnderstood"},
};

} // namespace

extern "C" UINT WINAPI CheckDwordProperties(MSIHANDLE install)
{
    for (const DwordProperty &property : kDwordProperties) {
        PropertyText text(install, property.name);
        MsiSetPropertyW(install, property.understood, IsDwordInDigits(text.get()) ? L"1" : L"");
    }
    return ERROR_SUCCESS;
}

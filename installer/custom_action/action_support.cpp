#include "action_support.h"

#include <msiquery.h>
#include <stdarg.h>
#include <wchar.h>

PropertyText::PropertyText(MSIHANDLE install, const WCHAR *name)
{
    DWORD length = 0;
    WCHAR probe[1] = L"";
    if (MsiGetPropertyW(install, name, probe, &length) != ERROR_MORE_DATA)
        return; // empty or unreadable
    capacity_ = length + 1;
    text_ = static_cast<WCHAR *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, capacity_ * sizeof(WCHAR)));
    if (text_ == nullptr)
        return;
    DWORD size = capacity_;
    if (MsiGetPropertyW(install, name, text_, &size) != ERROR_SUCCESS)
        text_[0] = L'\0';
}

PropertyText::~PropertyText()
{
    if (text_ == nullptr)
        return;
    SecureZeroMemory(text_, capacity_ * sizeof(WCHAR));
    HeapFree(GetProcessHeap(), 0, text_);
}

void Log(MSIHANDLE install, const WCHAR *format, ...)
{
    WCHAR line[1024];
    va_list arguments;
    va_start(arguments, format);
    const int written = vswprintf(line, 1024, format, arguments);
    va_end(arguments);
    if (written < 0)
        line[1023] = L'\0'; // cut short
    PMSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringW(record, 0, line);
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
}

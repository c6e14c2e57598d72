// What CorvaneSetup.dll's actions share: a property's value, and a line in the installation's log.
#pragma once

#include <windows.h>
#include <msi.h>

// A property's value in a buffer that is wiped before it is released: CustomActionData may hold
// the search account's password.
class PropertyText {
public:
    PropertyText(MSIHANDLE install, const WCHAR *name);
    ~PropertyText();
    PropertyText(const PropertyText &) = delete;
    PropertyText &operator=(const PropertyText &) = delete;

    const WCHAR *get() const { return text_ != nullptr ? text_ : L""; }
    bool empty() const { return text_ == nullptr || text_[0] == L'\0'; }

private:
    WCHAR *text_ = nullptr;
    DWORD capacity_ = 0;
};

// A line in the installation's log, formatted as swprintf does (at most 1023 characters); never
// with the password in it.
void Log(MSIHANDLE install, const WCHAR *format, ...);

// Corvane's settings: values under HKLM\SOFTWARE\Velmo\Corvane, read afresh at every use.
#pragma once

#include "global_text.h"

// The value as narrow text, or none when it is missing, empty, longer than 2048 bytes or unreadable.
GlobalText ReadSettingText(const WCHAR *valueName);

// The same value as the registry holds it, UTF-16, none under the same rules. For texts that are
// compared with what the directory sends: no code page stands between them.
GlobalWideText ReadSettingWideText(const WCHAR *valueName);

// True exactly when the value's first (at most) four bytes hold the number 1.
bool ReadSettingFlag(const WCHAR *valueName);

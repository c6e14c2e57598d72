// Whether a DN that a directory sent lies in the subtree the settings name.
#pragma once

#include <windows.h>

// True when `dn` is `base` or an entry below it: it ends with `base` after an unescaped comma,
// letter case aside (ASCII and the simple mapping, as directories compare DN attribute names
// and most values). A missing or empty base is the whole directory.
bool IsWithinBase(const WCHAR *dn, const WCHAR *base);

#pragma once
#include <windows.h>

// Lives as long as the library; the host neither changes nor frees it.
extern const WCHAR kAboutText[];

// DPAPI of machine scope: what the host (as SYSTEM) and an administrator's corvane-admin can both
// decrypt, on this machine alone.
#pragma once

#include "wiped_block.h"

#include <windows.h>

// The blob of `clear`; an empty holder when DPAPI refuses.
WipedBlock ProtectForMachine(const BYTE *clear, DWORD bytes, const WCHAR *description);

// The clear bytes of `blob`, wiped when released; an empty holder when DPAPI refuses the blob.
WipedBlock UnprotectForMachine(const BYTE *blob, DWORD bytes);

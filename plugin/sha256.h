// SHA-256 through CNG, of bytes given in pieces: the offline store's checks of its own bytes.
#pragma once

#include <windows.h>

constexpr DWORD kSha256Bytes = 32;

struct BytePiece {
    const void *data;
    DWORD bytes;
};

// The hash of the pieces one after another; false when the platform refuses a step.
bool Sha256Of(const BytePiece *pieces, DWORD count, BYTE (&digest)[kSha256Bytes]);

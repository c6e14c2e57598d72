// The holders of CNG's handles (bcrypt.dll): the provider of an algorithm and a hash's state.
#pragma once

#include <windows.h>
#include <bcrypt.h>
#include <memory>

struct AlgorithmCloser {
    void operator()(BCRYPT_ALG_HANDLE algorithm) const { BCryptCloseAlgorithmProvider(algorithm, 0); }
};
using AlgorithmProvider = std::unique_ptr<void, AlgorithmCloser>;

struct HashDestroyer {
    void operator()(BCRYPT_HASH_HANDLE hash) const { BCryptDestroyHash(hash); }
};
using HashState = std::unique_ptr<void, HashDestroyer>;

// The provider of `algorithm` (BCRYPT_SHA256_ALGORITHM, ...) opened with `flags`; empty when refused.
inline AlgorithmProvider OpenAlgorithm(const WCHAR *algorithm, ULONG flags)
{
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, flags)))
        return nullptr;
    return AlgorithmProvider(handle);
}

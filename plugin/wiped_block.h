// A block of bytes that may hold a secret (a password's UTF-8, the store in the clear): wiped
// and released by its one holder. The release is GlobalFree for the blocks Corvane allocates and
// LocalFree for those DPAPI hands over.
#pragma once

#include <windows.h>

class WipedBlock {
public:
    // Called on the wiped bytes; another release only for a test to see them wiped.
    using Release = HGLOBAL(WINAPI *)(HGLOBAL);

    WipedBlock() = default;
    WipedBlock(BYTE *data, DWORD bytes, Release release) : data_(data), bytes_(bytes), release_(release) {}
    ~WipedBlock() { Wipe(); }
    WipedBlock(WipedBlock &&other) noexcept : data_(other.data_), bytes_(other.bytes_), release_(other.release_)
    {
        other.data_ = nullptr;
        other.bytes_ = 0;
    }
    WipedBlock &operator=(WipedBlock &&other) noexcept
    {
        if (this != &other) {
            Wipe();
            data_ = other.data_;
            bytes_ = other.bytes_;
            release_ = other.release_;
            other.data_ = nullptr;
            other.bytes_ = 0;
        }
        return *this;
    }
    WipedBlock(const WipedBlock &) = delete;
    WipedBlock &operator=(const WipedBlock &) = delete;

    // `bytes` bytes from the global heap, or an empty holder when it has none.
    static WipedBlock Allocate(DWORD bytes)
    {
        BYTE *data = static_cast<BYTE *>(GlobalAlloc(GMEM_FIXED, bytes ? bytes : 1));
        return data ? WipedBlock(data, bytes, GlobalFree) : WipedBlock();
    }

    BYTE *data() const { return data_; }
    DWORD bytes() const { return bytes_; }
    Release release() const { return release_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    void Wipe()
    {
        if (data_) {
            SecureZeroMemory(data_, bytes_);
            release_(data_);
            data_ = nullptr;
            bytes_ = 0;
        }
    }
    BYTE *data_ = nullptr;
    DWORD bytes_ = 0;
    Release release_ = GlobalFree;
};

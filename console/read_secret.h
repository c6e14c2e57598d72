// A password from standard input, never from the command line, which every user of the machine
// can read. Shared by the stand-in host and corvane-admin, which read it by the same rules.
#pragma once

#include <windows.h>

// Units or bytes that held a password, wiped when they go out of scope, on every path. Neither
// copied nor moved: a copy would be one more place to wipe.
template <typename Unit, int Count> class WipedBuffer {
public:
    static constexpr int kCount = Count;

    WipedBuffer() = default;
    ~WipedBuffer() { SecureZeroMemory(units_, sizeof units_); }
    WipedBuffer(const WipedBuffer &) = delete;
    WipedBuffer &operator=(const WipedBuffer &) = delete;

    Unit *data() { return units_; }
    const Unit *get() const { return units_; }

private:
    Unit units_[Count] = {};
};

// One password line: at most 1023 UTF-16 units and a terminator.
using SecretLine = WipedBuffer<WCHAR, 1024>;

enum class SecretRead {
    kRead,       // a line of at least one unit
    kNothing,    // an empty line, or no input at all
    kTooLong,    // more than 1023 UTF-16 units: refused, never cut short
    kNotUtf8,    // a pipe's bytes that are not UTF-8 (or hold a zero byte): refused, never repaired
    kUnreadable, // standard input failed
};

// One line of standard input without its line end, into `line`. At a console: a prompt on standard
// error, echo off, the console's own UTF-16. From a pipe or a file: UTF-8, exactly, CR LF or LF.
// `line` holds text only when the answer is kRead.
SecretRead ReadSecretLine(SecretLine &line);

// Why a line was refused, for a message ("password too long: at most 1023 characters"); null for
// kRead and kNothing.
const char *SecretRefusal(SecretRead outcome);

#include "read_secret.h"

#include "print_text.h"

#include <string.h>
#include <wchar.h>

namespace {

constexpr int kMaxUnits = SecretLine::kCount - 1;
// A line that fits takes at most 3 bytes a unit and CR LF, so a buffer full without a line end is
// too long for certain, and nothing beyond it need be read.
constexpr DWORD kMaxLineBytes = 4096;
static_assert(kMaxLineBytes > 3 * kMaxUnits + 2, "room for the longest line that fits");

// The console's mode while echo is off, for the break handler: Ctrl+C ends the process without
// unwinding, and the console keeps the mode after it.
HANDLE g_console = nullptr;
DWORD g_consoleMode = 0;

BOOL WINAPI RestoreOnBreak(DWORD)
{
    SetConsoleMode(g_console, g_consoleMode);
    return FALSE;
}

// Echo off for the life of the read, the console's mode back however it ends.
class EchoOff {
public:
    EchoOff(HANDLE console, DWORD mode)
    {
        g_console = console;
        g_consoleMode = mode;
        SetConsoleCtrlHandler(RestoreOnBreak, TRUE);
        SetConsoleMode(console, (mode & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT);
    }
    ~EchoOff()
    {
        SetConsoleMode(g_console, g_consoleMode);
        SetConsoleCtrlHandler(RestoreOnBreak, FALSE);
        PrintError("\n"); // the Enter that echo did not show
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;
};

SecretRead Take(const WCHAR *units, DWORD length, SecretLine &line)
{
    if (length == 0)
        return SecretRead::kNothing;
    if (length > static_cast<DWORD>(kMaxUnits))
        return SecretRead::kTooLong;
    CopyMemory(line.data(), units, length * sizeof(WCHAR));
    line.data()[length] = 0;
    return SecretRead::kRead;
}

SecretRead FromConsole(HANDLE console, DWORD mode, SecretLine &line)
{
    PrintError("Password: ");
    EchoOff echoOff(console, mode);
    // Room for the longest line that fits and its CR LF.
    WipedBuffer<WCHAR, SecretLine::kCount + 2> typed;
    DWORD length = 0;
    bool ended = false;
    while (!ended && length < static_cast<DWORD>(typed.kCount)) {
        DWORD got = 0;
        if (!ReadConsoleW(console, typed.data() + length, typed.kCount - length, &got, nullptr))
            return SecretRead::kUnreadable;
        if (got == 0)
            break;
        ended = wmemchr(typed.get() + length, L'\n', got) != nullptr;
        length += got;
    }
    if (!ended && length == static_cast<DWORD>(typed.kCount)) {
        // Read the rest of the line, so that none of it is left for the next program to read.
        for (;;) {
            DWORD got = 0;
            if (!ReadConsoleW(console, typed.data(), typed.kCount, &got, nullptr) || got == 0 ||
                wmemchr(typed.get(), L'\n', got))
                break;
        }
        return SecretRead::kTooLong;
    }
    if (length > 0 && typed.get()[length - 1] == L'\n')
        --length;
    if (length > 0 && typed.get()[length - 1] == L'\r')
        --length;
    return Take(typed.get(), length, line);
}

SecretRead FromPipe(HANDLE input, SecretLine &line)
{
    WipedBuffer<char, kMaxLineBytes> bytes;
    DWORD length = 0;
    bool ended = false;
    while (!ended && length < kMaxLineBytes) {
        DWORD got = 0;
        if (!ReadFile(input, bytes.data() + length, kMaxLineBytes - length, &got, nullptr)) {
            // The end of a pipe whose writer has closed it (a file's end reads 0 bytes).
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
                break;
            return SecretRead::kUnreadable;
        }
        if (got == 0)
            break;
        const void *end = memchr(bytes.get() + length, '\n', got);
        if (end) {
            length = static_cast<DWORD>(static_cast<const char *>(end) - bytes.get());
            ended = true;
        } else {
            length += got;
        }
    }
    if (!ended && length == kMaxLineBytes)
        return SecretRead::kTooLong;
    if (length > 0 && bytes.get()[length - 1] == '\r')
        --length;
    if (length == 0)
        return SecretRead::kNothing;
    // A zero byte would end the password early wherever it is read as a C string.
    if (memchr(bytes.get(), 0, length))
        return SecretRead::kNotUtf8;
    // Exactly UTF-8: a byte that is not is refused, never read as U+FFFD, which would let other
    // bytes than the password's own pass for it.
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.get(), static_cast<int>(length),
                                          nullptr, 0);
    if (units <= 0)
        return SecretRead::kNotUtf8;
    if (units > kMaxUnits)
        return SecretRead::kTooLong;
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.get(), static_cast<int>(length), line.data(), units);
    line.data()[units] = 0;
    return SecretRead::kRead;
}

} // namespace

SecretRead ReadSecretLine(SecretLine &line)
{
    line.data()[0] = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (!input || input == INVALID_HANDLE_VALUE)
        return SecretRead::kNothing;
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode))
        return FromConsole(input, mode, line);
    return FromPipe(input, line);
}

const char *SecretRefusal(SecretRead outcome)
{
    switch (outcome) {
    case SecretRead::kTooLong:
        return "password too long: at most 1023 characters";
    case SecretRead::kNotUtf8:
        return "password refused: standard input is not UTF-8 text";
    case SecretRead::kUnreadable:
        return "the password could not be read from standard input";
    case SecretRead::kRead:
    case SecretRead::kNothing:
        break;
    }
    return nullptr;
}

// Prints a binary's version record as Explorer reads it (GetFileVersionInfoW, VerQueryValueW):
// the fixed numbers, then the strings of the first translation, one "name: value" a line.
//   version_reader FILE
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace {

// Converts through the API twice, first for the size and then for the bytes. The -1 makes both
// calls include the terminator, so "©" needs 3 bytes: two for the character and one for the NUL.
void PrintUtf8(const WCHAR *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // At least one byte, so that &bytes[0] exists and an empty line part is printed when the
    // conversion fails with size 0.
    std::string bytes(size > 0 ? size : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &bytes[0], size, nullptr, nullptr);
    fputs(bytes.c_str(), stdout);
}

} // namespace

// Exit code 2 means wrong usage, 1 that a needed part of the record is missing, 0 that the record
// was printed, even if some of the named strings were absent.
int wmain(int argc, WCHAR **argv)
{
    if (argc != 2) {
        fputs("usage: version_reader FILE\n", stderr);
        return 2;
    }
    // Plain line ends, so that the shell compares what it reads without CRs.
    _setmode(_fileno(stdout), _O_BINARY);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    std::vector<BYTE> info(size);
    if (size == 0 || !GetFileVersionInfoW(argv[1], 0, size, info.data())) {
        fprintf(stderr, "version_reader: no version record, error %lu\n", GetLastError());
        return 1;
    }
    // VerQueryValueW hands back pointers into `info`, here and below, so the buffer must stay
    // alive and unchanged until the last print.
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) || length < sizeof *fixed) {
        fputs("version_reader: no fixed numbers\n", stderr);
        return 1;
    }
    // Each DWORD packs two numbers, high word first: 0x00010002 and 0x00030004 print as 1.2.3.4.
    printf("fixed FileVersion: %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
           HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    printf("fixed ProductVersion: %u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS),
           LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS));

    // An array of language and code page pairs; the length is in bytes, so one pair needs 4.
    WORD *translation = nullptr;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &length) ||
        length < 2 * sizeof(WORD)) {
        fputs("version_reader: no translation\n", stderr);
        return 1;
    }
    WCHAR block[32];
    // The pair 0x0409, 0x04B0 gives \StringFileInfo\040904B0\, 25 characters and a terminator,
    // which fits the 32.
    swprintf(block, 32, L"\\StringFileInfo\\%04X%04X\\", translation[0], translation[1]);
    const WCHAR *names[] = {L"CompanyName",      L"FileDescription", L"FileVersion", L"InternalName",
                            L"LegalCopyright",   L"OriginalFilename", L"ProductName", L"ProductVersion"};
    for (const WCHAR *name : names) {
        WCHAR *value = nullptr;
        const std::wstring query = std::wstring(block) + name;
        if (!VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void **>(&value), &length))
            continue; // not in the record: not printed
        PrintUtf8(name);
        fputs(": ", stdout);
        PrintUtf8(length ? value : L"");
        fputs("\n", stdout);
    }
    return 0;
}

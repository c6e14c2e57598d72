// A shipped console program run from beside the test program, with its standard streams as bytes,
// each apart: what a script that pipes a password in and the output away would see.
#pragma once

#include <string>

// Where a stream goes: an anonymous pipe (CreatePipe) or a file on disk. They end differently: a
// pipe's reader sees ERROR_BROKEN_PIPE, a file's a read of 0 bytes.
enum class StreamKind { kPipe, kFile };

struct ProgramRun {
    unsigned long exitCode = ~0ul;
    std::string output; // standard output, byte for byte
    std::string errors; // standard error, byte for byte
};

// Runs `PROGRAM ARGUMENTS` (PROGRAM beside this one) with `input` as all of its standard input;
// a program still running after 60 s is ended (exit code 0xDEAD) and says so in `errors`.
ProgramRun RunProgram(const std::wstring &program, const std::wstring &arguments, const std::string &input,
                      StreamKind inputKind = StreamKind::kPipe, StreamKind outputKind = StreamKind::kPipe);

// What a stream of a run is in a failure message: the text with other bytes in \x form.
std::string Printable(const std::string &bytes);

// Text from the registry or the directory (UTF-16) inside a line of the tools' output (UTF-8).
#pragma once

#include <windows.h>

#include <string>

// The text in UTF-8; a surrogate without its partner shows as U+FFFD, as PrintWide shows it.
std::string Utf8(const WCHAR *text);

// "\"cn=staff,dc=example,dc=org\"", or what the text is when it is not exact UTF-16 (which
// Corvane never sends).
std::string Quoted(const WCHAR *text);

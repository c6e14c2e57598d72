// The BER framing of LDAP messages, as the tests' relay and scripted server read it.
#pragma once

#include <stddef.h>

#include <string>

// Header and content length of the BER element at `at`, or false when it runs past `end`. The
// indefinite length form is refused: no LDAP client sends it.
bool ReadElement(const std::string &data, size_t at, size_t end, size_t &header, size_t &length);

// Length of the complete BER element at the front of `data`, or 0 while it is incomplete.
size_t CompleteMessage(const std::string &data);

/*
 * Defines one constant text, joined from two adjacent literals.
 */
#include "about_text.h"

const WCHAR kAboutText[] = L"Corvane Plugin Version 0.2 for Velmo (https://corvane.example.org/)"
                           L" - Corvane Maintainers - corvane@example.org";

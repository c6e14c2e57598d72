// The name a user types, as Active Directory's users type it: EXAMPLE\ben or ben@example.com.
#pragma once

#include "text_blocks.h"

// The account name to search for. With `domains` (the domain's NetBIOS and DNS names, separated
// by blanks or tabs): a "DOMAIN\" prefix or an "@domain" suffix that names one of them, letter
// case aside, is removed; a name that names another domain, or nothing but a domain, gives none,
// and the logon is refused without a search. Without `domains`: a copy of the name as typed.
WideText AccountNameForSearch(const WCHAR *typedName, const WCHAR *domains);

// The name a user types, as Active Directory's users type it: EXAMPLE\ben or ben@example.com.
#pragma once

#include "text_blocks.h"

// The account name to search for. With `domains` (the domain's NetBIOS and DNS names, separated
// by blanks or tabs): a "DOMAIN\" prefix or an "@domain" suffix that names one of them, letter
// case aside, is removed; a name that names another domain, or nothing but a domain, gives none,
// and the logon is refused without a search. Without `domains`: a copy of the name as typed.
WideText AccountNameForSearch(const WCHAR *typedName, const WCHAR *domains);

// The searches that find the user for a name typed, in order. Under Active Directory
// (`activeDirectory`, with `domains` as above):
// - DOMAIN\name: the account name when DOMAIN is one of `domains` (none when it is another's);
//   without `domains`, the name as typed;
// - name@suffix: the principal name as typed, searched first; and the account name, searched
//   when that finds no entry, if the suffix is one of `domains`;
// - a plain name: the account name.
// Elsewhere the name as typed is the account name. Neither: the logon is refused without a search.
struct AccountSearches {
    WideText principalName; // by userPrincipalName
    WideText accountName;   // by user_attribute
};
AccountSearches SearchesForTypedName(const WCHAR *typedName, bool activeDirectory, const WCHAR *domains);

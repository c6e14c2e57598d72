// The server's own schema, as its subschema entry publishes it (RFC 4512, 4.2 and 4.1.2): what
// kind of values one attribute type holds.
#pragma once

#include "directory_session.h"

#include <string>

struct AttributeSyntax {
    enum Outcome {
        Unreadable, // no subschema entry named, or it could not be read: `code` says why
        Missing,    // the schema has no attribute type of that name or OID
        Found,      // `syntax` holds its syntax's OID
        NoSyntax,   // defined, but neither it nor a supertype gives a syntax
    } outcome = Unreadable;
    ULONG code = LDAP_SUCCESS;
    std::string syntax; // without a length bound ("{256}")
};

// The syntax of `attribute` (one of its names in any letter case, or its OID) in the schema that
// the root DSE's subschemaSubentry names, inherited from its supertypes (SUP) where it has none
// of its own.
AttributeSyntax ReadAttributeSyntax(DirectorySession &session, const std::string &attribute);

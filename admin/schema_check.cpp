#include "schema_check.h"

#include "bounded_run.h"
#include "check_report.h"
#include "print_text.h"
#include "schema_name.h"
#include "server_schema.h"
#include "settings.h"
#include "text_conversion.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

namespace {

struct SyntaxName {
    const char *oid;
    const char *name;
    bool holdsDns;
};

// The syntaxes that member attributes are given (RFC 4517, 3.3). Name and Optional UID is a DN
// with an optional unique-identifier suffix: an equality filter by the user's DN matches it.
const SyntaxName kSyntaxes[] = {
    {"1.3.6.1.4.1.1466.115.121.1.12", "DN", true},
    {"1.3.6.1.4.1.1466.115.121.1.34", "Name and Optional UID", true},
    {"1.3.6.1.4.1.1466.115.121.1.15", "Directory String", false},
    {"1.3.6.1.4.1.1466.115.121.1.26", "IA5 String", false},
    {"1.3.6.1.4.1.1466.115.121.1.44", "Printable String", false},
    {"1.3.6.1.4.1.1466.115.121.1.27", "Integer", false},
    {"1.3.6.1.4.1.1466.115.121.1.40", "Octet String", false},
};

const SyntaxName *KnownSyntax(const std::string &oid)
{
    for (const SyntaxName &syntax : kSyntaxes)
        if (oid == syntax.oid)
            return &syntax;
    return nullptr;
}

// The schema is read on a session of its own, on a thread of its own (RunWithin): its answer is
// the longest any check asks for, and Wine's client never returns from one past a TLS record.
struct SchemaRead {
    std::string attribute;
    AttributeSyntax found;
};

void ReadOnOwnSession(SchemaRead &read)
{
    DirectorySession session = OpenDirectorySession();
    read.found.code = LDAP_SERVER_DOWN;
    if (session)
        read.found = ReadAttributeSyntax(session, read.attribute);
}

} // namespace

bool CheckMemberAttribute(DWORD limitSeconds, Schema schema)
{
    const std::string schemaName = SchemaName(schema);
    const std::string schemaLabel =
        "schema " + schemaName + (ReadSettingWideText(L"schema") ? "" : " (schema not set)");
    std::string attribute, label;
    if (NarrowText filter = ReadSettingText(L"filter")) {
        attribute = label = filter.get();
    } else if (const WCHAR *usual = UsualAttribute(schema, L"filter")) {
        NarrowText name = ToNarrowText(usual);
        attribute = name.get();
        label = attribute + " (filter not set: the usual name under " + schemaName + ")";
    } else {
        return false; // reported offline: filter not set
    }

    auto read = std::make_shared<SchemaRead>();
    read->attribute = attribute;
    // The session was just opened once: one limit covers its opening and both searches.
    const bool ended = RunWithin(limitSeconds ? 1000 * limitSeconds + 2000 : INFINITE, read, ReadOnOwnSession);
    const AttributeSyntax found = ended ? read->found : AttributeSyntax();
    std::string what;
    switch (found.outcome) {
    case AttributeSyntax::Unreadable:
        what = !ended ? "the server's schema was not read within " + std::to_string(limitSeconds) + " s"
               : found.code == LDAP_SUCCESS
                   ? "the server names no schema (no subschemaSubentry in its root DSE)"
                   : "the server's schema could not be read (" + LdapErrorText(found.code) + ")";
        Warning(L"filter", (what + ": whether " + label + " holds names or DNs was not checked").c_str());
        return false;
    case AttributeSyntax::Missing:
        what = "the server's schema has no attribute " + label + ": no group is ever found by it";
        Problem(L"filter", what.c_str());
        return false;
    case AttributeSyntax::NoSyntax:
        Warning(L"filter", ("the server's schema gives " + label + " no syntax: whether it holds names or DNs was "
                            "not checked").c_str());
        return false;
    case AttributeSyntax::Found:
        break;
    }
    const SyntaxName *syntax = KnownSyntax(found.syntax);
    const bool holdsDns = syntax && syntax->holdsDns;
    const std::string kind = std::string(holdsDns ? "DNs" : "names") + " (syntax " +
                             (syntax ? syntax->name : found.syntax.c_str()) + ")";
    if (schema == Schema::Rfc2307 && holdsDns) {
        what = "under " + schemaLabel + " the groups are searched for the user's logon name, but " + label +
               " holds DNs: set schema to rfc2307bis (or ad)";
        Problem(L"filter", what.c_str());
    } else if (schema != Schema::Rfc2307 && !holdsDns) {
        what = "under " + schemaLabel + " the groups are searched for the user's DN, but " + label + " holds " +
               kind + ": set filter to the attribute that lists members by DN (usually member), or schema to rfc2307";
        Problem(L"filter", what.c_str());
    } else {
        PrintFormat("  filter: %s holds %s, as %s searches it\n", label.c_str(), kind.c_str(), schemaLabel.c_str());
        return true;
    }
    return false;
}

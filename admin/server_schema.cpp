#include "server_schema.h"

#include "search_answer.h"
#include "text_conversion.h"

#include <string.h>

#include <vector>

namespace {

// Deeper than any real schema's chain of supertypes; a loop of SUPs ends here too.
constexpr int kMaxSupertypes = 16;

struct AttributeType {
    std::string oid;
    std::vector<std::string> names;
    std::string supertype, syntax;
};

struct Token {
    std::string text;
    bool quoted = false;
};

// A description's tokens: "(", ")", quoted strings (without their quotes) and bare words.
// Active Directory quotes OIDs that other servers write bare ('1.3.6.1.4.1.1466.115.121.1.12').
std::vector<Token> Tokenize(const char *bytes, ULONG length)
{
    std::vector<Token> tokens;
    for (ULONG i = 0; i < length;) {
        const char c = bytes[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '(' || c == ')') {
            tokens.push_back({std::string(1, c), false});
            ++i;
        } else if (c == '\'') {
            const ULONG start = ++i;
            while (i < length && bytes[i] != '\'')
                ++i;
            tokens.push_back({std::string(bytes + start, i - start), true});
            ++i;
        } else {
            const ULONG start = i;
            while (i < length && !strchr(" \t\r\n()'", bytes[i]))
                ++i;
            tokens.push_back({std::string(bytes + start, i - start), false});
        }
    }
    return tokens;
}

bool IsKeyword(const Token &token, const char *keyword)
{
    return !token.quoted && _stricmp(token.text.c_str(), keyword) == 0;
}

// One AttributeTypeDescription; only the OID, the names, SUP and SYNTAX are kept. Every other
// field's arguments are bare words, quoted strings or lists, none of which reads as these
// keywords.
bool ParseAttributeType(const berval &value, AttributeType &type)
{
    const std::vector<Token> tokens = Tokenize(value.bv_val, value.bv_len);
    if (tokens.size() < 2 || tokens[0].text != "(" || tokens[0].quoted)
        return false;
    type.oid = tokens[1].text;
    for (size_t i = 2; i + 1 < tokens.size(); ++i) {
        if (IsKeyword(tokens[i], "NAME")) {
            if (tokens[i + 1].quoted) {
                type.names.push_back(tokens[++i].text);
            } else if (tokens[i + 1].text == "(") {
                for (i += 2; i < tokens.size() && tokens[i].quoted; ++i)
                    type.names.push_back(tokens[i].text);
            }
        } else if (IsKeyword(tokens[i], "SUP")) {
            type.supertype = tokens[++i].text;
        } else if (IsKeyword(tokens[i], "SYNTAX")) {
            const std::string &noidlen = tokens[++i].text;
            type.syntax = noidlen.substr(0, noidlen.find('{'));
        }
    }
    return true;
}

const AttributeType *Find(const std::vector<AttributeType> &types, const std::string &nameOrOid)
{
    for (const AttributeType &type : types) {
        if (type.oid == nameOrOid)
            return &type;
        for (const std::string &name : type.names)
            if (_stricmp(name.c_str(), nameOrOid.c_str()) == 0)
                return &type;
    }
    return nullptr;
}

// One entry read by the plug-in's own answer reader: a base search, within the session's limit.
SearchOutcome ReadEntry(DirectorySession &session, const WCHAR *dn, const WCHAR *filter, WCHAR **attributes,
                        SearchAnswer &answer)
{
    return SearchScoped(session, LDAP_SCOPE_BASE, 0, LogonStep{LogonStepKind::User}, nullptr, dn, filter, attributes,
                        1, answer);
}

// The DN that the root DSE names for its schema; empty when it names none.
std::wstring SubschemaDn(DirectorySession &session, ULONG &code)
{
    WCHAR name[] = L"subschemaSubentry";
    WCHAR *attributes[] = {name, nullptr};
    SearchAnswer root;
    ReadEntry(session, L"", L"(objectClass=*)", attributes, root);
    code = root.code;
    if (!root.entries.Count())
        return std::wstring();
    LdapBinaryValues values(ldap_get_values_lenW(session.get(), root.entries.At(0), name));
    if (!values || !values.get()[0])
        return std::wstring();
    WideText dn = WideFromUtf8(values.get()[0]->bv_val, values.get()[0]->bv_len);
    return dn ? dn.get() : L"";
}

} // namespace

AttributeSyntax ReadAttributeSyntax(DirectorySession &session, const std::string &attribute)
{
    AttributeSyntax result;
    const std::wstring subschema = SubschemaDn(session, result.code);
    if (subschema.empty())
        return result;
    WCHAR name[] = L"attributeTypes";
    WCHAR *attributes[] = {name, nullptr};
    SearchAnswer entry;
    ReadEntry(session, subschema.c_str(), L"(objectClass=subschema)", attributes, entry);
    result.code = entry.code;
    if (!entry.entries.Count())
        return result;
    std::vector<AttributeType> types;
    {
        LdapBinaryValues values(ldap_get_values_lenW(session.get(), entry.entries.At(0), name));
        for (berval **value = values.get(); value && *value; ++value) {
            AttributeType type;
            if (ParseAttributeType(**value, type))
                types.push_back(type);
        }
    } // the value list is released here, the entry with the answer
    if (types.empty())
        return result; // a subschema entry without attribute types is no schema to judge by
    const AttributeType *type = Find(types, attribute);
    if (!type) {
        result.outcome = AttributeSyntax::Missing;
        return result;
    }
    for (int depth = 0; type && type->syntax.empty() && depth < kMaxSupertypes; ++depth)
        type = type->supertype.empty() ? nullptr : Find(types, type->supertype);
    if (!type || type->syntax.empty()) {
        result.outcome = AttributeSyntax::NoSyntax;
        return result;
    }
    result.outcome = AttributeSyntax::Found;
    result.syntax = type->syntax;
    return result;
}

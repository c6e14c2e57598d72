// corvane-admin check: the settings that say how the directory lays out its users and groups
// (schema, nesting, member_of, domain), as Corvane reads them.
#pragma once

#include "schema_name.h"

// Reports a value Corvane cannot understand as a problem, and a setting that the chosen schema
// never reads as a warning. False when Corvane would refuse every logon for one of them.
// `schema` is the one the setting names (rfc2307 when it names none Corvane knows).
bool CheckLayoutSettings(Schema &schema);

// corvane-admin check: the settings that say how the directory lays out its users and groups
// (schema, nesting, member_of, domain), as Corvane reads them.
#pragma once

#include "check_run.h"

// The layout the settings name, for the checks that depend on it: the plug-in's reading where it
// reads, otherwise the schema that the setting names (rfc2307 when it names none Corvane knows),
// also where another of the layout's values is at fault.
Schema NamedSchema(const SettingsReader &settings);

// A schema name Corvane does not know is a problem, and so is a layout that the plug-in's reader
// refuses where no other check named the value at fault; a setting that run.schema never reads
// is a warning.
void CheckLayoutSettings(CheckRun &run);

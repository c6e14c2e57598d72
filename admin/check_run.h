// What one run of corvane-admin check works from, passed to each of its checks: the settings as
// the plug-in's reader reads them, the same values as stored, and the report.
#pragma once

#include "check_report.h"
#include "directory_layout.h"
#include "registry_listing.h"
#include "settings.h"

struct CheckRun {
    const SettingsReader &settings; // the run's one open settings key, read as Corvane reads it
    const StoredValues &values;     // every value under it, as stored
    CheckReport &report;
    Schema schema = Schema::Rfc2307; // the layout the schema setting names (NamedSchema)
};

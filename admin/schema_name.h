// The schema setting's names for the layouts, as an administrator writes them.
#pragma once

#include "directory_layout.h"

inline const char *SchemaName(Schema schema)
{
    return schema == Schema::Rfc2307bis ? "rfc2307bis" : schema == Schema::Ad ? "ad" : "rfc2307";
}

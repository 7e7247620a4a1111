// A row of a table that has only a name: test categories and question themes.
#pragma once

#include "engine/Row.h"

#include <wx/string.h>

#include <string>
#include <vector>

struct NamedRecord {
    std::string key;
    std::string upd;
    wxString name;
};

// Reads "key", "upd" and "name" of every row.
std::vector<NamedRecord> ToNamedRecords(const Rows& rows);

// An operator of the administration mode, as held in memory.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

struct OperatorRecord {
    std::string key;
    std::string upd;
    wxString name;
    wxString password;                  // the stored value: a hash, or a legacy plain text
    std::vector<std::string> permitList;  // keys split from permitText
    std::string permitText;             // `permits` as stored
    bool isMain = false;
    bool isLoggedIn = false;
};

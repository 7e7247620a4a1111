// An operator of the administration mode, as held in memory.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

struct OperatorRecord {
    std::string key;
    std::string upd;
    wxString name;
    // The stored value as its bytes: a hash, or a legacy plain text (compared byte for
    // byte, so that text which is not UTF-8 cannot turn into an empty password).
    std::string password;
    std::vector<std::string> permitList;  // keys split from permitText
    std::string permitText;             // `permits` as stored
    bool isMain = false;
    bool isLoggedIn = false;
};

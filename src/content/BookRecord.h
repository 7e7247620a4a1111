// A library document as held by the book list and the book editor.
#pragma once

#include <wx/string.h>

#include <string>

struct BookRecord {
    std::string key;
    std::string upd;
    wxString title;  // the library section
    wxString name;
    wxString file;   // file name in the "db_files" folder
    std::string body;
};

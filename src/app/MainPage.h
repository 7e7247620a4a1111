// The main page of the HTML view: the three modes of the program.
#pragma once

#include <wx/string.h>

// `exeFolder` is the program's folder, without a trailing separator.
wxString BuildMainPage(const wxString& exeFolder);

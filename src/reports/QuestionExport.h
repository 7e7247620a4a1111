// Export of the whole live question base to one HTML page with its pictures beside it.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace questionexport {

// Asks where to save the page and writes the export there; nothing when cancelled.
void ExportQuestions(wxWindow* parent);

// Writes the page to the path and the pictures, as PNG files, into its folder.
// Files that cannot be written are left out without a message.
void WriteExport(const wxString& pagePath);

}  // namespace questionexport

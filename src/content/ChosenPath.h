// The path confirmed in an open-file dialog.
#pragma once

#include <wx/filedlg.h>

namespace files {

// The native chooser reports a path given to SetPath only once it has loaded that folder,
// which it does asynchronously; the path kept by the dialog itself is used then.
inline wxString ChosenPath(const wxFileDialog& chooser) {
    const wxString path = chooser.GetPath();
    return path.empty() ? chooser.wxFileDialogBase::GetPath() : path;
}

}  // namespace files

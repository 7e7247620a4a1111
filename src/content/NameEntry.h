// Asking for the name of a category or a theme through the text entry dialog.
#pragma once

#include "content/zqTextEntryDialog.h"

namespace names {

// True, with the entered text, when the operator confirmed a text that is not empty.
inline bool Ask(wxWindow* parent, const wxString& caption, const wxString& message,
                const wxString& value, wxString& entered) {
    zqTextEntryDialog dialog(parent, message, caption, value);
    if (dialog.ShowModal() != wxID_OK || dialog.m_value.empty())
        return false;
    entered = dialog.m_value;
    return true;
}

}  // namespace names

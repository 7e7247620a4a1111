// Ending a dialog from its own handlers. A dialog that is not in its modal loop (its
// modal loop was answered by a test's expectation) only keeps the code.
#pragma once

#include <wx/dialog.h>

namespace dialogs {

inline void End(wxDialog* dialog, int code) {
    if (dialog->IsModal())
        dialog->EndModal(code);
    else
        dialog->SetReturnCode(code);
}

}  // namespace dialogs

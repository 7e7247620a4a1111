// Reaching the controls of the program's dialogs by their window names.
#pragma once

#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/window.h>

namespace testenv {

// The child window of that name and type; fails the test when there is none.
template <class W>
W* Child(wxWindow* parent, const wxString& name) {
    W* window = dynamic_cast<W*>(wxWindow::FindWindowByName(name, parent));
    EXPECT_NE(window, nullptr) << "no window " << name.utf8_string();
    return window;
}

// Clicks the button of that window name; returns the dialog's code afterwards.
inline int ClickNamed(wxDialog* dialog, const wxString& name) {
    wxWindow* button = Child<wxWindow>(dialog, name);
    return button == nullptr ? 0 : ClickButton(dialog, button->GetId());
}

}  // namespace testenv

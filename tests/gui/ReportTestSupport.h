// Helpers of the report windows' tests: running a dialog's real modal loop, clicking
// its buttons and finding its controls by window name.
#pragma once

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace reporttest {

// Shows the dialog modally; once it is up (and its page timer has fired), runs
// `whileShown` and ends the modal run with `endId` unless `whileShown` ended it.
inline int RunModal(wxDialog& dialog, const std::function<void()>& whileShown,
                    int endId = wxID_CANCEL) {
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        whileShown();
        if (dialog.IsModal())
            dialog.EndModal(endId);
    });
    timer.StartOnce(150);
    return dialog.ShowModal();
}

template <class W>
W* Named(wxWindow* parent, const wxString& name) {
    W* window = dynamic_cast<W*>(wxWindow::FindWindowByName(name, parent));
    EXPECT_NE(window, nullptr) << "no window " << name.utf8_string();
    return window;
}

// Sends the button's click as the toolkit does.
inline void Click(wxWindow* button) {
    if (button == nullptr)
        return;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace reporttest

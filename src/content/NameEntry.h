// Asking for the name of a category or a theme through the text entry dialog.
#pragma once

#include "content/zqTextEntryDialog.h"

#include <cstddef>

namespace names {

// The statements that store a name are formatted into 512 bytes. A character takes at
// most 4 bytes of UTF-8 (an apostrophe, doubled, 2) and a key at most 20 digits, so a name
// of this many characters always fits the longest of them, and the field takes no more.
inline constexpr unsigned long kMaxLength = 100;

// True when a statement template with one name and one key always fits its buffer.
constexpr bool NameStatementFits(std::size_t templateSize, std::size_t buffer) {
    // templateSize counts the two "%s" and the terminating zero, which the buffer holds.
    return templateSize - 4 + 4 * kMaxLength + 20 <= buffer;
}

// True, with the entered text, when the operator confirmed a text that is not empty.
inline bool Ask(wxWindow* parent, const wxString& caption, const wxString& message,
                const wxString& value, wxString& entered) {
    zqTextEntryDialog dialog(parent, message, caption, value);
    dialog.SetMaxLength(kMaxLength);
    if (dialog.ShowModal() != wxID_OK || dialog.m_value.empty())
        return false;
    entered = dialog.m_value;
    return true;
}

}  // namespace names

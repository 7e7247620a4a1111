// Buttons shared by the dialogs: the row of "OK" (the default button) and
// "Отмена" that closes most of them, and buttons with the standard identifiers
// that show our own texts.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

class wxBoxSizer;
class wxButton;

namespace dialogs {

// A button with the identifier `id` (wxID_OK, wxID_CANCEL: Enter and Escape
// find it) that shows exactly `label`. GTK replaces a standard identifier's
// usual text by its own stock button ("Отмена" would read "Отменить"), so the
// identifier is given only after the button has its text.
wxButton *LabelledButton(wxWindow *parent, wxWindowID id, const wxString &label,
                         const wxString &name);

// Creates both buttons on the dialog (identifiers and window names wxID_OK and
// wxID_CANCEL) in a horizontal row, each with a 5-pixel border; the caller
// places the row.
wxBoxSizer *CreateOkCancelRow(wxWindow *dialog);

} // namespace dialogs

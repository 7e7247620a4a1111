/*
 * Builds buttons that keep a given text while carrying a standard identifier, and the row of two
 * such buttons (OK as the default, then cancel) that dialogs place themselves.
 */
#include "engine/DialogButtons.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>

namespace dialogs {

wxButton *LabelledButton(wxWindow *parent, wxWindowID id, const wxString &label,
                         const wxString &name) {
  // Created as wxID_ANY so the toolkit shows `label` unchanged; the real identifier comes next.
  auto *button = new wxButton(parent, wxID_ANY, label, wxDefaultPosition,
                              wxDefaultSize, 0, wxDefaultValidator, name);
  button->SetId(id);
  return button;
}

wxBoxSizer *CreateOkCancelRow(wxWindow *dialog) {
  auto *buttons = new wxBoxSizer(wxHORIZONTAL);
  auto *ok = LabelledButton(dialog, wxID_OK, _("OK"), "wxID_OK");
  ok->SetDefault();
  buttons->Add(ok, 0, wxALL, 5);
  buttons->Add(LabelledButton(dialog, wxID_CANCEL, _(L"Отмена"), "wxID_CANCEL"),
               0, wxALL, 5);
  return buttons;
}

} // namespace dialogs

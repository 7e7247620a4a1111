#include "app/DialogButtons.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>

wxBoxSizer* CreateOkCancelRow(wxWindow* dialog) {
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(dialog, wxID_OK, _("OK"), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "wxID_OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 5);
    buttons->Add(new wxButton(dialog, wxID_CANCEL, _(L"Отмена"), wxDefaultPosition,
                              wxDefaultSize, 0, wxDefaultValidator, "wxID_CANCEL"),
                 0, wxALL, 5);
    return buttons;
}

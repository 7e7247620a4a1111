#include "content/DialogTemplateList.h"

#include "engine/DialogButtons.h"
#include "engine/DialogEnd.h"
#include "content/zqListCtrlProportion.h"
#include "engine/CEngine.h"
#include "engine/DesignSize.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>

DialogTemplateList::DialogTemplateList(wxWindow* parent, wxWindowID, const wxPoint&,
                                       const wxSize&)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER,
               "wxID_ANY") {
    SetClientSize(designsize::Scaled(this, wxSize(500, 303)));

    auto* top = new wxFlexGridSizer(1, 2, 0, 0);
    top->AddGrowableCol(0);
    top->AddGrowableRow(0);
    m_list = new zqListCtrlProportion(
        this, wxWindow::NewControlId(), wxDefaultPosition, designsize::Scaled(this, wxSize(357, 277)),
        wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES, wxDefaultValidator,
        "ID_LISTCTRL_MAIN");
    top->Add(m_list, 1, wxALL | wxEXPAND, 5);

    auto* buttons = new wxFlexGridSizer(6, 1, 0, 0);
    buttons->AddGrowableRow(5);
    auto makeButton = [this](const wxString& label, const wxString& name) {
        return new wxButton(this, wxWindow::NewControlId(), label, wxDefaultPosition,
                            wxDefaultSize, 0, wxDefaultValidator, name);
    };
    m_buttonReload = makeButton(_(L"Обновить"), "ID_BUTTON_RELOAD");
    buttons->Add(m_buttonReload, 1, wxBOTTOM | wxEXPAND, 5);
    const wxSize gap = designsize::Scaled(this, wxSize(57, 6));
    buttons->Add(gap.x, gap.y, 1, wxALL | wxEXPAND, 5);
    m_buttonAdd = makeButton(_(L"Добавить"), "ID_BUTTON_ADD");
    buttons->Add(m_buttonAdd, 1, wxBOTTOM | wxEXPAND, 5);
    m_buttonDelete = makeButton(_(L"Удалить"), "ID_BUTTON_DELETE");
    buttons->Add(m_buttonDelete, 1, wxBOTTOM | wxEXPAND, 5);
    m_buttonEdit = makeButton(_(L"Редактировать"), "ID_BUTTON_EDIT");
    buttons->Add(m_buttonEdit, 1, wxBOTTOM | wxEXPAND, 5);

    auto* bottom = new wxFlexGridSizer(3, 1, 0, 0);
    bottom->AddGrowableCol(0);
    bottom->AddGrowableRow(0);
    bottom->AddStretchSpacer(1);
    m_buttonCancel = dialogs::LabelledButton(this, wxID_CANCEL, _(L"Отмена"), "wxID_CANCEL");
    bottom->Add(m_buttonCancel, 1, wxBOTTOM | wxEXPAND, 5);
    m_buttonOk = makeButton(_("OK"), "ID_BUTTON_OK");
    bottom->Add(m_buttonOk, 1, wxEXPAND, 0);
    buttons->Add(bottom, 1, wxEXPAND, 0);
    top->Add(buttons, 1, wxALL | wxEXPAND, 5);

    SetSizer(top);
    top->SetSizeHints(this);

    // Menu entries keep their identifiers for the whole run (a menu does not give back
    // identifiers it was handed).
    static const wxWindowID menuReload = wxWindow::NewControlId();
    static const wxWindowID menuAdd = wxWindow::NewControlId();
    static const wxWindowID menuEdit = wxWindow::NewControlId();
    static const wxWindowID menuDelete = wxWindow::NewControlId();
    m_menu.Append(menuReload, _(L"Обновить список"));
    m_menu.Append(menuAdd, _(L"Добавить"));
    m_menu.Append(menuEdit, _(L"Редактировать"));
    m_menu.Append(menuDelete, _(L"Удалить"));

    auto call = [this](void (DialogTemplateList::*operation)()) {
        return [this, operation](wxCommandEvent&) { (this->*operation)(); };
    };
    Bind(wxEVT_BUTTON, call(&DialogTemplateList::DoReload), m_buttonReload->GetId());
    Bind(wxEVT_BUTTON, call(&DialogTemplateList::DoAdd), m_buttonAdd->GetId());
    Bind(wxEVT_BUTTON, call(&DialogTemplateList::DoDelete), m_buttonDelete->GetId());
    Bind(wxEVT_BUTTON, call(&DialogTemplateList::DoEdit), m_buttonEdit->GetId());
    Bind(wxEVT_BUTTON, call(&DialogTemplateList::DoCancel), wxID_CANCEL);
    Bind(wxEVT_BUTTON, call(&DialogTemplateList::DoOk), m_buttonOk->GetId());
    Bind(wxEVT_MENU, call(&DialogTemplateList::DoReload), menuReload);
    Bind(wxEVT_MENU, call(&DialogTemplateList::DoAdd), menuAdd);
    Bind(wxEVT_MENU, call(&DialogTemplateList::DoEdit), menuEdit);
    Bind(wxEVT_MENU, call(&DialogTemplateList::DoDelete), menuDelete);
    Bind(wxEVT_CONTEXT_MENU, &DialogTemplateList::OnContextMenu, this);
    Bind(wxEVT_CLOSE_WINDOW, &DialogTemplateList::OnClose, this);
    // The rows live in the list's inner window, which receives the mouse.
    m_list->GetRowsWindow()->Bind(wxEVT_LEFT_DCLICK, &DialogTemplateList::OnListDoubleClick,
                                  this);

    SetEscapeId(m_buttonOk->GetId());
}

void DialogTemplateList::HideButtons(const wxString& names) {
    const std::pair<wxButton*, const char*> buttons[] = {
        {m_buttonReload, "Reload"}, {m_buttonAdd, "Add"},       {m_buttonDelete, "Delete"},
        {m_buttonEdit, "Edit"},     {m_buttonCancel, "Cancel"}, {m_buttonOk, "OK"},
    };
    // The English word names the button whatever catalogue translates it.
    for (const auto& [button, word] : buttons) {
        if (names.Find(word) != wxNOT_FOUND || names.Find(wxGetTranslation(word)) != wxNOT_FOUND)
            button->Hide();
    }
    Layout();
}

long DialogTemplateList::SelectedIndex(std::size_t recordCount) const {
    const long row = m_list->GetFirstSelected();
    if (row < 0 || static_cast<std::size_t>(row) >= recordCount)
        return -1;
    return row;
}

void DialogTemplateList::DoReload() {
    CEngine::Get().ShowMessage(this, "Reload button clicked", wxEmptyString, 0);
}

void DialogTemplateList::DoAdd() {
    CEngine::Get().ShowMessage(this, "Add button clicked", wxEmptyString, 0);
}

void DialogTemplateList::DoDelete() {
    CEngine::Get().ShowMessage(this, "Delete button clicked", wxEmptyString, 0);
}

void DialogTemplateList::DoEdit() {
    CEngine::Get().ShowMessage(this, "Edit button clicked", wxEmptyString, 0);
}

void DialogTemplateList::DoCancel() {
    dialogs::End(this, wxID_CANCEL);
}

void DialogTemplateList::DoOk() {
    dialogs::End(this, wxID_OK);
}

void DialogTemplateList::OnContextMenu(wxContextMenuEvent&) {
    if (m_list->GetFirstSelected() >= 0)
        PopupMenu(&m_menu);
}

void DialogTemplateList::OnListDoubleClick(wxMouseEvent& event) {
    event.Skip();
    DoEdit();
}

void DialogTemplateList::OnClose(wxCloseEvent&) {
    DoCancel();
}

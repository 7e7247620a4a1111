// The shape shared by every administration list: the records on the left, the buttons
// reload, add, delete and edit on the right (with cancel and OK at the bottom), a context
// menu with the same four operations, and a double click that edits.
#pragma once

#include <wx/dialog.h>
#include <wx/menu.h>

#include <cstddef>

class wxButton;
class wxContextMenuEvent;
class zqListCtrlProportion;

class DialogTemplateList : public wxDialog {
public:
    // The identifier, position and size are accepted for the usual dialog signature and
    // not used: the list is always laid out the same way.
    DialogTemplateList(wxWindow* parent, wxWindowID id = wxID_ANY,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // Hides every button whose English word ("Reload", "Add", "Delete", "Edit", "Cancel",
    // "OK") occurs in `names`.
    void HideButtons(const wxString& names);

    virtual void DoReload();
    virtual void DoAdd();
    virtual void DoDelete();
    virtual void DoEdit();
    virtual void DoCancel();
    virtual void DoOk();

    zqListCtrlProportion* GetList() const { return m_list; }

protected:
    // The first selected row when it is below `recordCount`, else -1.
    long SelectedIndex(std::size_t recordCount) const;

    wxButton* m_buttonOk = nullptr;
    wxButton* m_buttonReload = nullptr;
    wxButton* m_buttonAdd = nullptr;
    wxButton* m_buttonCancel = nullptr;
    wxMenu m_menu;
    zqListCtrlProportion* m_list = nullptr;
    wxButton* m_buttonEdit = nullptr;
    wxButton* m_buttonDelete = nullptr;

private:
    void OnContextMenu(wxContextMenuEvent& event);
    void OnListDoubleClick(wxMouseEvent& event);
    void OnClose(wxCloseEvent& event);
};

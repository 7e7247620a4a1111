// Adds a library document (copying its file into "db_files") or changes the section and
// name of an existing one.
#pragma once

#include "content/BookRecord.h"

#include <wx/dialog.h>

class CEngine;
class wxButton;
class wxComboBox;
class wxTextCtrl;

class DialogAddEditBook : public wxDialog {
public:
    DialogAddEditBook(wxWindow* parent, wxWindowID id = wxID_ANY,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    // Fills the controls from the members set by the caller, then runs the dialog.
    int ShowModal() override;

    // The largest document accepted, in bytes.
    static constexpr long long kMaxFileSize = 15LL * 1048576;

    bool m_isEdit = false;
    wxString m_title;
    BookRecord m_book;

private:
    void Prepare();
    void OnChooseFile(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    // Stores a new book and copies its file; false when the dialog is to stay open.
    bool AddBook(const wxString& section, const wxString& name);
    void Warn(const wxString& message);

    CEngine* m_engine = nullptr;
    wxComboBox* m_sectionCombo = nullptr;
    wxTextCtrl* m_nameCtrl = nullptr;
    wxTextCtrl* m_fileCtrl = nullptr;
    wxButton* m_chooseButton = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;
};

#include "content/DialogAddEditBook.h"

#include "engine/DialogButtons.h"
#include "content/ChosenPath.h"
#include "engine/DialogEnd.h"
#include "content/RowValues.h"
#include "engine/CEngine.h"
#include "engine/TextUtil.h"
#include "engine/DesignSize.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <ctime>

DialogAddEditBook::DialogAddEditBook(wxWindow* parent, wxWindowID, const wxPoint& pos,
                                     const wxSize& size)
    : wxDialog(parent, wxID_ANY, wxEmptyString, pos, size,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "wxID_ANY") {
    m_engine = &CEngine::Get();

    auto* grid = new wxFlexGridSizer(0, 1, 0, 0);
    grid->AddGrowableCol(0);

    grid->Add(new wxStaticText(this, wxID_ANY, _(L"Название раздела")), 0, wxLEFT | wxRIGHT | wxTOP, 5);
    m_sectionCombo = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                                    "ID_COMBOBOX1");
    grid->Add(m_sectionCombo, 1, wxALL | wxEXPAND, 5);

    grid->Add(new wxStaticText(this, wxID_ANY, _(L"Название книги")), 0, wxLEFT | wxRIGHT | wxTOP, 5);
    m_nameCtrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, "ID_TEXTCTRL1");
    grid->Add(m_nameCtrl, 1, wxALL | wxEXPAND, 5);

    grid->Add(new wxStaticText(this, wxID_ANY, _(L"Файл книги")), 0, wxLEFT | wxRIGHT | wxTOP, 5);
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    m_fileCtrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                designsize::Scaled(this, wxSize(217, -1)), wxTE_READONLY,
                                wxDefaultValidator, "ID_TEXTCTRL2");
    fileRow->Add(m_fileCtrl, 1, wxALIGN_CENTER_VERTICAL, 0);
    m_chooseButton = new wxButton(this, wxWindow::NewControlId(), "...", wxDefaultPosition,
                                  designsize::Scaled(this, wxSize(35, -1)), 0, wxDefaultValidator,
                                  "ID_BUTTON1");
    fileRow->Add(m_chooseButton, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(fileRow, 1, wxALL | wxEXPAND, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_okButton = new wxButton(this, wxWindow::NewControlId(), _("OK"), wxDefaultPosition,
                              wxDefaultSize, 0, wxDefaultValidator, "wxID_OK_");
    m_okButton->SetDefault();
    buttons->Add(m_okButton, 0, wxALL, 5);
    m_cancelButton = dialogs::LabelledButton(this, wxID_CANCEL, _(L"Отмена"), "wxID_CANCEL");
    buttons->Add(m_cancelButton, 0, wxALL, 5);
    grid->Add(buttons, 1, wxALIGN_RIGHT | wxALIGN_BOTTOM, 0);
    grid->AddGrowableRow(grid->GetItemCount() - 1);

    SetSizer(grid);
    grid->Fit(this);
    grid->SetSizeHints(this);

    Bind(wxEVT_BUTTON, &DialogAddEditBook::OnChooseFile, this, m_chooseButton->GetId());
    Bind(wxEVT_BUTTON, &DialogAddEditBook::OnOk, this, m_okButton->GetId());
}

int DialogAddEditBook::ShowModal() {
    Prepare();
    return wxDialog::ShowModal();
}

void DialogAddEditBook::Prepare() {
    SetTitle(m_title);
    Rows rows;
    m_engine->Query("SELECT DISTINCT title FROM book WHERE flag_deleted = 0;", rows);
    m_sectionCombo->Clear();
    for (const Row& row : rows)
        m_sectionCombo->Append(rowvalue::Display(row, "title"));
    if (m_isEdit) {
        m_sectionCombo->SetValue(m_book.title);
        m_nameCtrl->SetValue(m_book.name);
        m_fileCtrl->Disable();
        m_chooseButton->Disable();
    }
}

void DialogAddEditBook::Warn(const wxString& message) {
    m_engine->ShowMessage(this, message, _(L"Внимание"), 0);
}

void DialogAddEditBook::OnChooseFile(wxCommandEvent&) {
    wxFileDialog chooser(this, _(L"Выберите файл с книгой"), wxEmptyString, wxEmptyString,
                         wxFileSelectorDefaultWildcardStr, wxFD_OPEN | wxFD_FILE_MUST_EXIST,
                         wxDefaultPosition, wxDefaultSize, "filedlg");
    if (chooser.ShowModal() == wxID_OK)
        m_fileCtrl->SetValue(files::ChosenPath(chooser));
}

void DialogAddEditBook::OnOk(wxCommandEvent&) {
    const wxString section = CEngine::SqlEscape(m_sectionCombo->GetValue());
    const wxString name = CEngine::SqlEscape(m_nameCtrl->GetValue());
    if (section.empty()) {
        Warn(_(L"Введите название раздела"));
        return;
    }
    if (name.empty()) {
        Warn(_(L"Введите название книги"));
        return;
    }
    if (m_isEdit) {
        const int rc = m_engine->Execute("UPDATE book SET title = '" + section + "', name = '" +
                                         name + "' WHERE key = '" +
                                         CEngine::SqlEscape(CEngine::FromUtf8(m_book.key)) + "';");
        if (rc != 0) {
            Warn(_(L"При внесении изменений произошла ошибка. Проверьте вводные данные."));
            return;
        }
        dialogs::End(this, wxID_OK);
        return;
    }
    if (AddBook(section, name))
        dialogs::End(this, wxID_OK);
}

bool DialogAddEditBook::AddBook(const wxString& section, const wxString& name) {
    const wxString path = m_fileCtrl->GetValue();
    wxFile file;
    {
        wxLogNull quiet;  // a file that cannot be opened has its own message below
        if (path.empty() || !wxFileExists(path) || !file.Open(path, wxFile::read)) {
            Warn(_(L"Пожалуйста выберите файл"));
            return false;
        }
    }
    const wxFileOffset length = file.Length();
    file.Close();
    if (length < 0 || length > kMaxFileSize) {
        Warn(_(L"Размер файла не должен превышать 15 мегабайт"));
        return false;
    }
    // The extension of the file's own name: a dot in a folder name is not one.
    const wxString extension = wxFileName(path).GetExt();
    // Finds the new row again; replaced by the stored name at once.
    const wxString marker = wxString::FromUTF8(CEngine::Format(64, "%ld", static_cast<long>(std::clock())));

    m_engine->Execute("BEGIN;");
    m_engine->Execute("INSERT INTO book (title, name, file) VALUES ('" + section + "', '" + name +
                      "', '" + marker + "');");
    Rows rows;
    m_engine->Query("SELECT key FROM book WHERE file = '" + marker + "';", rows);
    if (!rows.empty()) {
        const wxString key = rowvalue::Display(rows[0], "key");
        const wxString stored = "zq_book_" + key + "." + extension;
        m_engine->Execute("UPDATE book SET file = '" + CEngine::SqlEscape(stored) +
                          "' WHERE key = '" + CEngine::SqlEscape(key) + "';");
        if (!text::IsPlainFileName(stored.utf8_string()) ||
            !wxCopyFile(path, platform::ProgramFile("db_files", stored), true)) {
            m_engine->Execute("ROLLBACK;");
            return false;
        }
    }
    m_engine->Execute("END;");
    return true;
}

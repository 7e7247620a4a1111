#include "content/DialogListBooks.h"

#include "content/DialogAddEditBook.h"
#include "content/RowValues.h"
#include "content/zqListCtrlProportion.h"
#include "engine/CEngine.h"
#include "engine/TextUtil.h"

#include <wx/filefn.h>
#include <wx/intl.h>

DialogListBooks::DialogListBooks(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size)
    : DialogTemplateList(parent, id, pos, size) {
    HideButtons("Cancel");
    SetTitle(_(L"Список литературы"));
    m_engine = &CEngine::Get();
    m_list->ClearAll();
    m_list->AppendColumn(_(L"Раздел"), wxLIST_FORMAT_LEFT, 80, 1);
    m_list->AppendColumn(_(L"Название"), wxLIST_FORMAT_LEFT, 80, 2);
    DoReload();
}

void DialogListBooks::DoReload() {
    Rows rows;
    m_engine->Query(
        "SELECT key, upd, title, name, body, file FROM book WHERE flag_deleted = 0 ORDER BY key;",
        rows);
    m_records.clear();
    m_records.reserve(rows.size());
    for (const Row& row : rows)
        m_records.push_back({rowvalue::Text(row, "key"), rowvalue::Text(row, "upd"),
                             rowvalue::Display(row, "title"), rowvalue::Display(row, "name"),
                             rowvalue::Display(row, "file"), rowvalue::Text(row, "body")});
    m_list->DeleteAllItems();
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const long row = m_list->InsertItem(static_cast<long>(i), m_records[i].title);
        m_list->SetItem(row, 1, m_records[i].name);
    }
}

void DialogListBooks::DoAdd() {
    DialogAddEditBook editor(this, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    editor.m_title = _(L"Новай книга");
    if (editor.ShowModal() != wxID_OK)
        return;
    DoReload();
    m_engine->SendKeys();
}

void DialogListBooks::DoEdit() {
    const long index = SelectedIndex(m_records.size());
    if (index < 0)
        return;
    DialogAddEditBook editor(this, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    editor.m_title = _(L"Редактирование книги");
    editor.m_isEdit = true;
    editor.m_book = m_records[index];
    if (editor.ShowModal() != wxID_OK)
        return;
    DoReload();
    m_engine->SendKeys();
}

void DialogListBooks::DoDelete() {
    const long index = SelectedIndex(m_records.size());
    if (index < 0)
        return;
    if (m_engine->ShowMessage(this, _(L"Вы уверены, что хотите удалить книгу?"), _(L"Внимание"),
                              wxYES_NO | wxICON_QUESTION) != wxID_YES)
        return;
    const std::string key = m_records[index].key;
    RemoveDocumentFile(key);
    m_list->DeleteItem(index);
    m_engine->ExecuteFormatted(512, "DELETE FROM book WHERE key = '%s';",
                               CEngine::SqlEscape(key).c_str());
    m_engine->SendKeys();
    DoReload();
}

// The stored name comes from the database (possibly from the server), so only a plain
// file name inside "db_files" is ever deleted.
void DialogListBooks::RemoveDocumentFile(const std::string& key) {
    Rows rows;
    m_engine->Query("SELECT file FROM book WHERE key = '" + CEngine::FromUtf8(CEngine::SqlEscape(key)) +
                        "';",
                    rows);
    if (rows.empty())
        return;
    const std::string file = rowvalue::Text(rows[0], "file");
    if (!text::IsPlainFileName(file))
        return;
    const wxString path = platform::ProgramFile("db_files", CEngine::FromUtf8(file));
    if (wxFileExists(path))
        wxRemoveFile(path);
}

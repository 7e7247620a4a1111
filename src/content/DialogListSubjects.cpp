#include "content/DialogListSubjects.h"

#include "content/NameEntry.h"
#include "content/RowValues.h"
#include "content/zqListCtrlProportion.h"
#include "engine/CEngine.h"

#include <wx/intl.h>

namespace {
// The longest statement that stores a name: the name field's limit keeps it in its buffer.
constexpr char kRenameStatement[] = "UPDATE subject SET name = '%s' WHERE key = '%s';";
static_assert(names::NameStatementFits(sizeof kRenameStatement, 512),
              "a name of the longest allowed length must fit its statement");
}  // namespace

DialogListSubjects::DialogListSubjects(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size)
    : DialogTemplateList(parent, id, pos, size) {
    HideButtons("Cancel");
    SetTitle(_(L"Темы вопросов"));
    m_engine = &CEngine::Get();
    m_list->ClearAll();
    m_list->AppendColumn(_(L"Название"), wxLIST_FORMAT_LEFT, 80, 2);
    m_list->AppendColumn(_(L"Кол-во вопросов"), wxLIST_FORMAT_CENTRE, 80, 1);
    DoReload();
    CentreOnScreen();
}

void DialogListSubjects::DoReload() {
    Rows rows;
    // The count includes questions flagged as deleted.
    m_engine->Query(
        "SELECT subject.key, subject.upd, subject.name, COUNT(question.key) AS num FROM subject "
        "LEFT JOIN question ON(question.key_subj = subject.key) WHERE subject.flag_deleted = 0 "
        "GROUP BY subject.key ORDER BY subject.key;",
        rows);
    m_records = ToNamedRecords(rows);
    m_list->DeleteAllItems();
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const long row = m_list->InsertItem(static_cast<long>(i), m_records[i].name);
        m_list->SetItem(row, 1, wxString::Format("%d", rowvalue::Integer(rows[i], "num")));
    }
}

void DialogListSubjects::DoAdd() {
    wxString name;
    if (!names::Ask(this, _(L"Новая тема"), _(L"Введите название темы"), wxEmptyString, name))
        return;
    m_engine->ExecuteFormatted(512, "INSERT INTO subject(name) VALUES('%s');",
                               CEngine::SqlEscape(name.utf8_string()).c_str());
    DoReload();
    m_engine->SendKeys();
}

void DialogListSubjects::DoEdit() {
    const long index = SelectedIndex(m_records.size());
    if (index < 0)
        return;
    wxString name;
    if (!names::Ask(this, _(L"Редактировать тему"), _(L"Введите название темы"),
                    m_list->GetCellText(index, 0), name))
        return;
    m_engine->ExecuteFormatted(512, kRenameStatement,
                               CEngine::SqlEscape(name.utf8_string()).c_str(),
                               CEngine::SqlEscape(m_records[index].key).c_str());
    DoReload();
    m_engine->SendKeys();
}

void DialogListSubjects::DoDelete() {
    const long index = SelectedIndex(m_records.size());
    if (index < 0)
        return;
    if (m_engine->ShowMessage(this, _(L"Вы уверены, что хотите удалить тему?"), _(L"Внимание"),
                              wxYES_NO | wxICON_QUESTION) != wxID_YES)
        return;
    const std::string key = m_records[index].key;
    m_list->DeleteItem(index);
    m_engine->ExecuteFormatted(512, "DELETE FROM subject WHERE key = '%s';",
                               CEngine::SqlEscape(key).c_str());
    m_engine->SendKeys();
    DoReload();
}

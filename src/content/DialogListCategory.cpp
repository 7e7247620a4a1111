#include "content/DialogListCategory.h"

#include "content/NameEntry.h"
#include "content/zqListCtrlProportion.h"
#include "engine/CEngine.h"

#include <wx/intl.h>

namespace {
// The longest statement that stores a name: the name field's limit keeps it in its buffer.
constexpr char kRenameStatement[] = "UPDATE category SET name = '%s' WHERE key = '%s';";
static_assert(names::NameStatementFits(sizeof kRenameStatement, 512),
              "a name of the longest allowed length must fit its statement");
}  // namespace

DialogListCategory::DialogListCategory(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                       const wxSize& size)
    : DialogTemplateList(parent, id, pos, size) {
    HideButtons("Cancel");
    SetTitle(_(L"Категории тестов"));
    m_engine = &CEngine::Get();
    m_list->ClearAll();
    m_list->AppendColumn(_(L"Название"), wxLIST_FORMAT_LEFT, 80, 1);
    DoReload();
    CentreOnScreen();
}

void DialogListCategory::DoReload() {
    Rows rows;
    m_engine->Query("SELECT key, upd, name FROM category WHERE flag_deleted = 0 ORDER BY key;",
                    rows);
    m_records = ToNamedRecords(rows);
    m_list->DeleteAllItems();
    for (std::size_t i = 0; i < m_records.size(); ++i)
        m_list->InsertItem(static_cast<long>(i), m_records[i].name);
}

void DialogListCategory::DoAdd() {
    wxString name;
    if (!names::Ask(this, _(L"Новая категория"), _(L"Введите название категории"),
                    wxEmptyString, name))
        return;
    m_engine->ExecuteFormatted(512, "INSERT INTO category(name) VALUES('%s');",
                               CEngine::SqlEscape(name.utf8_string()).c_str());
    DoReload();
    m_engine->SendKeys();
}

void DialogListCategory::DoEdit() {
    const long index = SelectedIndex(m_records.size());
    if (index < 0)
        return;
    wxString name;
    if (!names::Ask(this, _(L"Редактировать категорию"), _(L"Введите название категории"),
                    m_list->GetCellText(index, 0), name))
        return;
    m_engine->ExecuteFormatted(512, kRenameStatement,
                               CEngine::SqlEscape(name.utf8_string()).c_str(),
                               CEngine::SqlEscape(m_records[index].key).c_str());
    DoReload();
    m_engine->SendKeys();
}

void DialogListCategory::DoDelete() {
    const long index = SelectedIndex(m_records.size());
    if (index < 0)
        return;
    if (m_engine->ShowMessage(this, _(L"Вы уверены, что хотите удалить категорию?"),
                              _(L"Внимание"), wxYES_NO | wxICON_QUESTION) != wxID_YES)
        return;
    const std::string key = m_records[index].key;
    m_list->DeleteItem(index);
    m_engine->ExecuteFormatted(512, "DELETE FROM category WHERE key = '%s';",
                               CEngine::SqlEscape(key).c_str());
    m_engine->SendKeys();
    DoReload();
}

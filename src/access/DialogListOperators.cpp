#include "access/DialogListOperators.h"

#include "access/DialogAddEditOperator.h"
#include "access/OperatorRows.h"
#include "content/zqListCtrlProportion.h"
#include "engine/CEngine.h"

#include <wx/intl.h>

DialogListOperators::DialogListOperators(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                         const wxSize& size)
    : DialogTemplateList(parent, id, pos, size) {
    HideButtons("Cancel");
    SetTitle(_(L"Список операторов"));
    m_engine = &CEngine::Get();
    m_list->ClearAll();
    m_list->AppendColumn(_(L"Имя оператора"), wxLIST_FORMAT_LEFT, 80, 1);
    DoReload();
}

void DialogListOperators::DoReload() {
    m_records = operators::Load(*m_engine,
                                "SELECT key, upd, flag_main, name, permits, password FROM operator "
                                "WHERE operator.flag_deleted = 0 ORDER BY key;");
    m_list->DeleteAllItems();
    for (std::size_t i = 0; i < m_records.size(); ++i)
        m_list->InsertItem(static_cast<long>(i), m_records[i].name);
}

void DialogListOperators::DoAdd() {
    DialogAddEditOperator editor(this, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    editor.m_isEdit = false;
    editor.m_title = _(L"Новый оператор");
    if (editor.ShowModal() != wxID_OK)
        return;
    DoReload();
    m_engine->SendKeys();
}

void DialogListOperators::DoEdit() {
    const long index = SelectedIndex(m_records.size());
    if (index < 0)
        return;
    DialogAddEditOperator editor(this, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    editor.m_isEdit = true;
    editor.m_title = _(L"Редактирование оператора");
    editor.m_operator = m_records[index];
    if (editor.ShowModal() != wxID_OK)
        return;
    DoReload();
    m_engine->SendKeys();
}

void DialogListOperators::DoDelete() {
    const long index = SelectedIndex(m_records.size());
    if (index < 0)
        return;
    if (m_records[index].isMain) {
        m_engine->ShowMessage(this, _(L"Нельзя удалить главного администратора"), _(L"Внимание"),
                              0);
        return;
    }
    if (m_engine->ShowMessage(this, _(L"Вы уверены, что хотите удалить оператора?"),
                              _(L"Внимание"), wxYES_NO | wxICON_QUESTION) != wxID_YES)
        return;
    const std::string key = m_records[index].key;
    m_list->DeleteItem(index);
    m_engine->ExecuteFormatted(512, "DELETE FROM operator WHERE key = '%s';",
                               CEngine::SqlEscape(key).c_str());
    m_engine->SendKeys();
    DoReload();
}

#include "content/DialogListExams.h"

#include "content/DialogAddEditExam.h"
#include "content/RowValues.h"
#include "content/zqListCtrlProportion.h"
#include "engine/CEngine.h"
#include "engine/DesignSize.h"

#include <wx/intl.h>

DialogListExams::DialogListExams(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size)
    : DialogTemplateList(parent, id, pos, size) {
    HideButtons("Cancel");
    SetTitle(_(L"Список экзаменов"));
    m_engine = &CEngine::Get();
    m_list->ClearAll();
    m_list->AppendColumn(_(L"Предмет"), wxLIST_FORMAT_LEFT, 80, 1);
    m_list->AppendColumn(_(L"Название"), wxLIST_FORMAT_LEFT, 80, 2);
    DoReload();
    const wxSize opening(designsize::ScaledWidth(this, 600), GetSize().y);
    SetSize(opening);
    SetMinSize(wxSize(opening.x, GetMinSize().y));
    CentreOnScreen();
}

void DialogListExams::DoReload() {
    Rows rows;
    m_engine->Query(
        "SELECT exam.key, exam.upd, exam.name, exam.timeout, exam.num_questions, "
        "exam.key_category, exam.num_q_ok, category.name AS cat_name, exam.arr_key_subj FROM "
        "exam LEFT JOIN category ON(category.key = exam.key_category) WHERE exam.flag_deleted "
        "= 0 ORDER BY exam.key;",
        rows);
    m_records.assign(rows.size(), ExamRecord());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        ExamRecord& exam = m_records[i];
        exam.key = rowvalue::Text(row, "key");
        exam.upd = rowvalue::Text(row, "upd");
        exam.name = rowvalue::Display(row, "name");
        exam.timeout = rowvalue::Integer(row, "timeout");
        exam.num_questions = rowvalue::Integer(row, "num_questions");
        exam.num_q_ok = rowvalue::Integer(row, "num_q_ok");
        exam.key_category = rowvalue::Text(row, "key_category");
        CEngine::Split(rowvalue::Text(row, "arr_key_subj"), ";", exam.arr_key_subj, false);
        exam.cat_name = rowvalue::Display(row, "cat_name");
    }
    m_list->Freeze();
    m_list->DeleteAllItems();
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const long row = m_list->InsertItem(static_cast<long>(i), m_records[i].cat_name);
        m_list->SetItem(row, 1, m_records[i].name);
    }
    m_list->Thaw();
}

void DialogListExams::DoAdd() {
    DialogAddEditExam editor(this, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    editor.m_title = _(L"Новый экзамен");
    if (editor.ShowModal() != wxID_OK)
        return;
    DoReload();
    m_engine->SendKeys();
}

void DialogListExams::DoEdit() {
    const long index = SelectedIndex(m_records.size());
    if (index < 0)
        return;
    DialogAddEditExam editor(this, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    editor.m_title = _(L"Редактирование экзамена");
    editor.m_isEdit = true;
    editor.m_exam = m_records[index];
    if (editor.ShowModal() != wxID_OK)
        return;
    DoReload();
    m_engine->SendKeys();
}

void DialogListExams::DoDelete() {
    const long index = SelectedIndex(m_records.size());
    if (index < 0)
        return;
    if (m_engine->ShowMessage(this, _(L"Вы уверены, что хотите удалить экзамен?"),
                              _(L"Внимание"), wxYES_NO | wxICON_QUESTION) != wxID_YES)
        return;
    const std::string key = m_records[index].key;
    m_list->DeleteItem(index);
    m_engine->ExecuteFormatted(512, "DELETE FROM exam WHERE key = '%s';",
                               CEngine::SqlEscape(key).c_str());
    m_engine->SendKeys();
    DoReload();
}

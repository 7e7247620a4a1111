#include "content/DialogListQuestions.h"

#include "content/DialogAddEditQuestion.h"
#include "content/QuestionListQuery.h"
#include "content/zqListCtrlProportion.h"
#include "engine/CEngine.h"

#include <wx/intl.h>

DialogListQuestions::DialogListQuestions(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                         const wxSize& size)
    : DialogTemplateList(parent, id, pos, size) {
    HideButtons("Cancel");
    SetTitle(_(L"Список вопросов"));
    m_engine = &CEngine::Get();
    m_list->ClearAll();
    // Thousands of questions: the list asks only for the rows it shows.
    m_list->MakeVirtual([this](long row, long column) { return CellText(row, column); });
    m_list->AppendColumn(_(L"Тема"), wxLIST_FORMAT_LEFT, 80, 1);
    m_list->AppendColumn(_(L"Категории"), wxLIST_FORMAT_LEFT, 80, 1);
    m_list->AppendColumn(_(L"Текст вопроса"), wxLIST_FORMAT_LEFT, 80, 2);
    DoReload();
    SetSize(600, -1);
    SetMinSize(wxSize(600, GetMinSize().y));
    Centre(wxBOTH);
}

void DialogListQuestions::DoReload() {
    m_records = questionlist::Load(*m_engine);
    m_list->Freeze();
    m_list->ShowRows(static_cast<long>(m_records.size()));
    m_list->Thaw();
}

wxString DialogListQuestions::CellText(long row, long column) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_records.size())
        return wxString();
    const QuestionRecord& question = m_records[row];
    switch (column) {
    case 0:
        return question.subj_name;
    case 1:
        return question.categoryNames;
    case 2:
        return question.body;
    default:
        return wxString();
    }
}

void DialogListQuestions::DoAdd() {
    DialogAddEditQuestion editor(this, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    editor.m_title = _(L"Новый вопрос");
    if (editor.ShowModal() != wxID_OK)
        return;
    DoReload();
    m_engine->SendKeys();
}

void DialogListQuestions::DoEdit() {
    const long index = SelectedIndex(m_records.size());
    if (index < 0)
        return;
    DialogAddEditQuestion editor(this, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    editor.m_title = _(L"Редактирование вопроса");
    editor.m_isEdit = true;
    editor.m_record = m_records[index];
    editor.m_record.picture = questionlist::LoadPicture(*m_engine, m_records[index].key);
    if (editor.ShowModal() != wxID_OK)
        return;
    DoReload();
    m_engine->SendKeys();
    // The operator keeps his place in a long list.
    if (index < m_list->GetItemCount()) {
        m_list->EnsureVisible(index);
        m_list->SetItemState(index, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
}

void DialogListQuestions::DoDelete() {
    const long index = SelectedIndex(m_records.size());
    if (index < 0)
        return;
    if (m_engine->ShowMessage(this, _(L"Вы уверены, что хотите удалить вопорс?"), _(L"Внимание"),
                              wxYES_NO | wxICON_QUESTION) != wxID_YES)
        return;
    const std::string key = m_records[index].key;
    // The rows of this list are its records: the reload below takes the row away.
    m_engine->ExecuteFormatted(512, "DELETE FROM question WHERE key = '%s';",
                               CEngine::SqlEscape(key).c_str());
    m_engine->SendKeys();
    DoReload();
}

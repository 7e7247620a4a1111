#include "content/DialogListQuestions.h"

#include "content/DialogAddEditQuestion.h"
#include "content/QuestionListQuery.h"
#include "content/zqListCtrlProportion.h"
#include "engine/CEngine.h"
#include "engine/DesignSize.h"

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
    const wxSize opening(designsize::ScaledWidth(this, 600), GetSize().y);
    SetSize(opening);
    SetMinSize(wxSize(opening.x, GetMinSize().y));
    CentreOnScreen();
}

void DialogListQuestions::DoReload() {
    m_records = questionlist::Load(*m_engine);
    m_list->Freeze();
    m_list->ShowRows(static_cast<long>(m_records.size()));
    // A virtual list keeps its selection by row number, which now may be another question
    // (after a deletion, the next one): nothing stays selected, as in the other lists.
    m_list->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    m_list->Thaw();
}

wxString DialogListQuestions::CellText(long row, long column) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_records.size())
        return wxString();
    switch (column) {
    case 0:
        return m_records.SubjectName(row);
    case 1:
        return m_records.CategoryNames(row);
    case 2:
        return m_records.Body(row);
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
    const std::string key = m_records.Key(index);
    DialogAddEditQuestion editor(this, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    editor.m_title = _(L"Редактирование вопроса");
    editor.m_isEdit = true;
    // The list holds only what it shows; the editor gets the question as stored now. One
    // that has gone meanwhile (deleted, or by the server) is not edited: the list shows
    // what is left.
    if (!questionlist::LoadQuestion(*m_engine, key, editor.m_record)) {
        DoReload();
        return;
    }
    if (editor.ShowModal() != wxID_OK)
        return;
    DoReload();
    m_engine->SendKeys();
    // The operator keeps his place in a long list: the edited question is selected again,
    // found by its key, since rows may have come or gone while the editor was open.
    for (std::size_t row = 0; row < m_records.size(); ++row) {
        if (m_records.Key(row) != key)
            continue;
        const long item = static_cast<long>(row);
        m_list->EnsureVisible(item);
        m_list->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        break;
    }
}

void DialogListQuestions::DoDelete() {
    const long index = SelectedIndex(m_records.size());
    if (index < 0)
        return;
    if (m_engine->ShowMessage(this, _(L"Вы уверены, что хотите удалить вопорс?"), _(L"Внимание"),
                              wxYES_NO | wxICON_QUESTION) != wxID_YES)
        return;
    const std::string key = m_records.Key(index);
    // The rows of this list are its records: the reload below takes the row away.
    m_engine->ExecuteFormatted(512, "DELETE FROM question WHERE key = '%s';",
                               CEngine::SqlEscape(key).c_str());
    m_engine->SendKeys();
    DoReload();
}

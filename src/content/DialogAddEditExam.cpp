#include "content/DialogAddEditExam.h"

#include "engine/DialogButtons.h"
#include "engine/DialogEnd.h"
#include "content/RowValues.h"
#include "engine/CEngine.h"
#include "engine/DesignSize.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

DialogAddEditExam::DialogAddEditExam(wxWindow* parent, wxWindowID, const wxPoint& pos,
                                     const wxSize& size)
    : wxDialog(parent, wxID_ANY, wxEmptyString, pos, size,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER,
               "wxID_ANY") {
    m_engine = &CEngine::Get();
    const wxSize designedClient = designsize::Scaled(this, wxSize(508, 209));
    SetClientSize(designedClient);

    auto* top = new wxFlexGridSizer(0, 1, 0, 0);
    top->AddGrowableCol(0);

    auto* fields = new wxFlexGridSizer(0, 2, 0, 0);
    fields->AddGrowableCol(1);
    auto label = [this, fields](const wxString& text) {
        fields->Add(new wxStaticText(this, wxID_ANY, text), 0,
                    wxALL | wxALIGN_CENTER_VERTICAL, 5);
    };
    // Heights (and the spin controls' widths) are the toolkit's own: its controls do not
    // fit into 21 pixels.
    label(_(L"Название"));
    m_nameCtrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                designsize::Scaled(this, wxSize(143, -1)),
                                0, wxDefaultValidator, "ID_TEXTCTRL1");
    fields->Add(m_nameCtrl, 1, wxALL | wxEXPAND, 5);
    label(_(L"Категория теста"));
    m_categoryCombo = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, 0, nullptr, wxCB_READONLY, wxDefaultValidator,
                                     "ID_COMBOBOX2");
    fields->Add(m_categoryCombo, 1, wxALL | wxEXPAND, 5);
    label(_(L"Время экзамена, минут"));
    const wxString times[] = {"5", "10", "15", "20", "30", "40"};
    m_timeCombo = new wxComboBox(this, wxID_ANY, "10", wxDefaultPosition,
                                 designsize::Scaled(this, wxSize(79, -1)), 6, times, 0,
                                 wxDefaultValidator, "ID_COMBOBOX1");
    m_timeCombo->SetSelection(1);
    fields->Add(m_timeCombo, 0, wxALL, 5);
    label(_(L"Количество вопросов"));
    m_questionsSpin = new wxSpinCtrl(this, wxID_ANY, "10", wxDefaultPosition, wxDefaultSize,
                                     wxSP_ARROW_KEYS, 1, 100, 10, "ID_SPINCTRL1");
    fields->Add(m_questionsSpin, 0, wxALL, 5);
    label(_(L"Необх. кол-во правильных"));
    m_rightSpin = new wxSpinCtrl(this, wxID_ANY, "10", wxDefaultPosition, wxDefaultSize,
                                 wxSP_ARROW_KEYS, 1, 100, 10, "ID_SPINCTRL2");
    fields->Add(m_rightSpin, 0, wxALL, 5);
    top->Add(fields, 1, wxEXPAND, 0);

    top->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxSize(10, -1), wxLI_HORIZONTAL,
                              "ID_STATICLINE1"),
             0, wxALL | wxEXPAND, 5);

    auto* subjectRow = new wxBoxSizer(wxHORIZONTAL);
    subjectRow->Add(new wxStaticText(this, wxID_ANY, _(L"Предметы подготовки")), 1,
                    wxALL | wxALIGN_CENTER_VERTICAL, 5);
    auto* checkAll = new wxButton(this, wxWindow::NewControlId(), _(L"Установить все"),
                                  wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                  "ID_BUTTON1");
    subjectRow->Add(checkAll, 0, wxALL, 5);
    auto* clearAll = new wxButton(this, wxWindow::NewControlId(), _(L"Очистить"),
                                  wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                  "ID_BUTTON2");
    subjectRow->Add(clearAll, 0, wxALL, 5);
    top->Add(subjectRow, 0, wxEXPAND, 0);

    m_subjectList = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition,
                                       designsize::Scaled(this, wxSize(197, 152)), 0,
                                       nullptr, 0, wxDefaultValidator, "ID_CHECKLISTBOX1");
    top->Add(m_subjectList, 1, wxALL | wxEXPAND, 5);
    top->AddGrowableRow(top->GetItemCount() - 1);

    wxBoxSizer* buttons = dialogs::CreateOkCancelRow(this);
    top->Add(buttons, 0, wxALIGN_RIGHT, 0);

    SetSizer(top);
    top->SetSizeHints(this);
    // The designed client size is the smallest the editor opens at.
    wxSize client = GetClientSize();
    client.IncTo(designedClient);
    SetClientSize(client);
    SetMinClientSize(client);
    CentreOnScreen();

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CheckAllSubjects(true); }, checkAll->GetId());
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CheckAllSubjects(false); }, clearAll->GetId());
    Bind(wxEVT_BUTTON, &DialogAddEditExam::OnOk, this, wxID_OK);
}

int DialogAddEditExam::ShowModal() {
    if (!Prepare())
        return wxID_CANCEL;
    return wxDialog::ShowModal();
}

bool DialogAddEditExam::Prepare() {
    SetTitle(m_title);
    Rows rows;
    m_engine->Query("SELECT key, upd, name FROM subject WHERE flag_deleted = 0 ORDER BY key;",
                    rows);
    m_subjects = ToNamedRecords(rows);
    m_subjectList->Clear();
    for (const NamedRecord& subject : m_subjects)
        m_subjectList->Append(subject.name);
    m_engine->Query("SELECT key, upd, name FROM category WHERE flag_deleted = 0 ORDER BY key;",
                    rows);
    m_categories = ToNamedRecords(rows);
    m_categoryCombo->Clear();
    for (const NamedRecord& category : m_categories)
        m_categoryCombo->Append(category.name);
    if (m_categories.empty()) {
        Warn(_(L"Сначала нужно создать категории тестов"));
        return false;
    }
    m_categoryCombo->SetSelection(0);
    if (!m_isEdit)
        return true;

    m_nameCtrl->SetValue(m_exam.name);
    m_timeCombo->SetValue(wxString::Format("%02d", m_exam.timeout));
    m_questionsSpin->SetValue(m_exam.num_questions);
    m_rightSpin->SetValue(m_exam.num_q_ok);
    for (std::size_t i = 0; i < m_categories.size(); ++i) {
        if (m_categories[i].key == m_exam.key_category) {
            m_categoryCombo->SetSelection(static_cast<int>(i));
            break;
        }
    }
    for (std::size_t i = 0; i < m_subjects.size(); ++i) {
        const auto& keys = m_exam.arr_key_subj;
        if (std::find(keys.begin(), keys.end(), m_subjects[i].key) != keys.end())
            m_subjectList->Check(static_cast<unsigned>(i), true);
    }
    return true;
}

void DialogAddEditExam::CheckAllSubjects(bool check) {
    for (unsigned i = 0; i < m_subjectList->GetCount(); ++i)
        m_subjectList->Check(i, check);
}

void DialogAddEditExam::Warn(const wxString& message) {
    m_engine->ShowMessage(this, message, _(L"Внимание"), 0);
}

void DialogAddEditExam::OnOk(wxCommandEvent&) {
    const std::string name = CEngine::SqlEscape(m_nameCtrl->GetValue().utf8_string());
    const int timeout = rowvalue::Integer(m_timeCombo->GetValue().utf8_string());
    const int questions = m_questionsSpin->GetValue();
    const int rightNeeded = m_rightSpin->GetValue();

    if (name.empty()) {
        Warn(_(L"Введите название"));
        return;
    }
    if (timeout < 1 || timeout > 120) {
        Warn(_(L"Неверное значение времени экзамена"));
        return;
    }
    if (questions < 1 || questions > 100) {
        Warn(_(L"Неверное значение количества вопросов"));
        return;
    }
    if (questions < rightNeeded) {
        Warn(_(L"Количество вопросов меньше количества правильных ответов"));
        return;
    }
    const int category = m_categoryCombo->GetSelection();
    if (category < 0 || static_cast<std::size_t>(category) >= m_categories.size()) {
        Warn(_(L"Выберите категорию теста"));
        return;
    }
    std::string subjects;
    for (std::size_t i = 0; i < m_subjects.size(); ++i) {
        if (m_subjectList->IsChecked(static_cast<unsigned>(i)))
            subjects += m_subjects[i].key + ";";
    }
    if (subjects.empty()) {
        Warn(_(L"Выберите предметы подготовки"));
        return;
    }

    const std::string categoryKey = CEngine::SqlEscape(m_categories[category].key);
    subjects = CEngine::SqlEscape(subjects);
    int rc = 0;
    if (m_isEdit)
        rc = m_engine->ExecuteFormatted(
            1048576,
            "UPDATE exam SET name = '%s', timeout = '%d', num_questions = '%d', key_category = "
            "'%s', arr_key_subj = '%s', num_q_ok='%d' WHERE key = '%s';",
            name.c_str(), timeout, questions, categoryKey.c_str(), subjects.c_str(), rightNeeded,
            CEngine::SqlEscape(m_exam.key).c_str());
    else
        rc = m_engine->ExecuteFormatted(
            1048576,
            "INSERT INTO exam(name, timeout, num_questions, key_category, arr_key_subj, "
            "num_q_ok) VALUES('%s', '%d', '%d', '%s', '%s', '%d')",
            name.c_str(), timeout, questions, categoryKey.c_str(), subjects.c_str(), rightNeeded);
    if (rc != 0) {
        Warn(m_isEdit ? _(L"При сохранении произошла ошибка. Проверьте вводные данные.")
                      : _(L"При добавлении произошла ошибка. Проверьте вводные данные."));
        return;
    }
    dialogs::End(this, wxID_OK);
}

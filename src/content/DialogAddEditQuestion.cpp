#include "content/DialogAddEditQuestion.h"

#include "engine/DialogButtons.h"
#include "content/ChosenPath.h"
#include "engine/DialogEnd.h"
#include "content/zqListCtrlProportion.h"
#include "content/zqScrolledPicture.h"
#include "content/zqTextEntryDialog.h"
#include "engine/CEngine.h"
#include "testing/AnswerFormat.h"
#include "engine/DesignSize.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/combobox.h>
#include <wx/file.h>
#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

const wxString kRightMark = L"Да";

// An image from the bytes of an image file; not IsOk() when they are not one.
wxImage ImageFromBytes(const std::vector<unsigned char>& bytes) {
    wxImage image;
    if (bytes.empty())
        return image;
    wxLogNull quiet;  // bytes that are not an image simply give no picture
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    image.LoadFile(stream, wxBITMAP_TYPE_ANY);
    return image;
}

}  // namespace

DialogAddEditQuestion::DialogAddEditQuestion(wxWindow* parent, wxWindowID, const wxPoint& pos,
                                             const wxSize& size)
    : wxDialog(parent, wxID_ANY, wxEmptyString, pos, size,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "wxID_ANY") {
    m_engine = &CEngine::Get();
    BuildLayout();
}

void DialogAddEditQuestion::BuildLayout() {
    auto* top = new wxFlexGridSizer(0, 1, 0, 0);
    top->AddGrowableCol(0);
    top->AddGrowableRow(0);
    m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0,
                                "ID_NOTEBOOK1");

    auto makeButton = [](wxWindow* parent, const wxString& label, const wxString& name) {
        return new wxButton(parent, wxWindow::NewControlId(), label, wxDefaultPosition,
                            wxDefaultSize, 0, wxDefaultValidator, name);
    };

    // Text of the question.
    auto* bodyPanel = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* bodySizer = new wxBoxSizer(wxVERTICAL);
    m_bodyCtrl = new wxTextCtrl(bodyPanel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                designsize::Scaled(this, wxSize(483, 233)), wxTE_MULTILINE, wxDefaultValidator,
                                "ID_TEXTCTRL1");
    bodySizer->Add(m_bodyCtrl, 1, wxALL | wxEXPAND, 5);
    bodyPanel->SetSizer(bodySizer);

    // Answers.
    auto* answersPanel = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxTAB_TRAVERSAL, "ID_PANEL2");
    auto* answersSizer = new wxBoxSizer(wxHORIZONTAL);
    m_answersList = new zqListCtrlProportion(
        answersPanel, wxWindow::NewControlId(), wxDefaultPosition, wxDefaultSize,
        wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES, wxDefaultValidator,
        "ID_LISTCTRL_ANS");
    // At least wide enough for its heading in the toolkit's font.
    const wxString rightHeading = _(L"Правильный");
    const int rightWidth = std::max(designsize::ScaledWidth(this, 80),
                                    m_answersList->GetTextExtent(rightHeading).x + 16);
    m_answersList->AppendColumn(rightHeading, wxLIST_FORMAT_LEFT, rightWidth, 0);
    m_answersList->AppendColumn(_(L"Текст"), wxLIST_FORMAT_LEFT, 80, 1);
    answersSizer->Add(m_answersList, 1, wxALL | wxEXPAND, 5);
    auto* answerButtons = new wxBoxSizer(wxVERTICAL);
    auto* addAnswer = makeButton(answersPanel, _(L"Добавить ответ"), "ID_BUTTON2");
    auto* editAnswer = makeButton(answersPanel, _(L"Редактировать"), "ID_BUTTON1");
    auto* deleteAnswer = makeButton(answersPanel, _(L"Удалить"), "ID_BUTTON3");
    auto* markRight = makeButton(answersPanel, _(L"Правильный"), "ID_BUTTON6");
    answerButtons->Add(addAnswer, 0, wxBOTTOM | wxEXPAND, 5);
    answerButtons->Add(editAnswer, 0, wxBOTTOM | wxEXPAND, 5);
    answerButtons->Add(deleteAnswer, 0, wxBOTTOM | wxEXPAND, 5);
    answerButtons->Add(new wxStaticLine(answersPanel, wxID_ANY, wxDefaultPosition,
                                        wxSize(10, -1), wxLI_HORIZONTAL, "ID_STATICLINE1"),
                       0, wxTOP | wxBOTTOM | wxEXPAND, 5);
    answerButtons->Add(markRight, 0, wxEXPAND, 0);
    answersSizer->Add(answerButtons, 0, wxALL, 5);
    answersPanel->SetSizer(answersSizer);

    // Theory.
    auto* theoryPanel = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxTAB_TRAVERSAL, "ID_PANEL3");
    auto* theorySizer = new wxBoxSizer(wxVERTICAL);
    m_theoryCtrl = new wxTextCtrl(theoryPanel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                  wxDefaultSize, wxTE_MULTILINE, wxDefaultValidator,
                                  "ID_TEXTCTRL2");
    theorySizer->Add(m_theoryCtrl, 1, wxALL | wxEXPAND, 5);
    theoryPanel->SetSizer(theorySizer);

    // Theme and categories.
    auto* belongPanel = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxTAB_TRAVERSAL, "ID_PANEL4");
    auto* belongSizer = new wxBoxSizer(wxVERTICAL);
    auto* subjectRow = new wxBoxSizer(wxHORIZONTAL);
    subjectRow->Add(new wxStaticText(belongPanel, wxID_ANY, _(L"Тема вопорса"),
                                     wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT1"),
                    1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_subjectCombo = new wxComboBox(belongPanel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, 0, nullptr, wxCB_READONLY, wxDefaultValidator,
                                    "ID_COMBOBOX1");
    subjectRow->Add(m_subjectCombo, 2, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    belongSizer->Add(subjectRow, 0, wxEXPAND, 0);
    auto* categoryBox = new wxStaticBoxSizer(wxVERTICAL, belongPanel, _(L"Категории тестов"));
    m_categoryList = new wxCheckListBox(categoryBox->GetStaticBox(), wxID_ANY, wxDefaultPosition,
                                        wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                                        "ID_CHECKLISTBOX1");
    categoryBox->Add(m_categoryList, 1, wxALL | wxEXPAND, 5);
    auto* categoryButtons = new wxBoxSizer(wxHORIZONTAL);
    auto* checkAll = makeButton(categoryBox->GetStaticBox(), _(L"Выделить все"), "ID_BUTTON4");
    auto* uncheckAll = makeButton(categoryBox->GetStaticBox(), _(L"Снять все"), "ID_BUTTON5");
    categoryButtons->Add(checkAll, 0, wxALL, 5);
    categoryButtons->Add(uncheckAll, 0, wxALL, 5);
    categoryBox->Add(categoryButtons, 0, wxALIGN_RIGHT, 0);
    belongSizer->Add(categoryBox, 1, wxALL | wxEXPAND, 5);
    belongPanel->SetSizer(belongSizer);

    // Picture.
    auto* picturePanel = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     wxTAB_TRAVERSAL, "ID_PANEL5");
    auto* pictureSizer = new wxBoxSizer(wxVERTICAL);
    m_picture = new zqScrolledPicture(picturePanel, wxID_ANY, wxDefaultPosition,
                                      designsize::Scaled(this, wxSize(483, 257)));
    pictureSizer->Add(m_picture, 1, wxALL | wxEXPAND, 5);
    auto* pictureButtons = new wxBoxSizer(wxHORIZONTAL);
    auto* loadPicture = makeButton(picturePanel, _(L"Загрузить"), "ID_BUTTON7");
    auto* clearPicture = makeButton(picturePanel, _(L"Очистить"), "ID_BUTTON8");
    pictureButtons->Add(loadPicture, 0, wxALL, 5);
    pictureButtons->Add(clearPicture, 0, wxALL, 5);
    pictureSizer->Add(pictureButtons, 0, wxALIGN_RIGHT, 0);
    picturePanel->SetSizer(pictureSizer);

    m_notebook->AddPage(bodyPanel, _(L"Текст вопроса"), true);
    m_notebook->AddPage(answersPanel, _(L"Ответы"));
    m_notebook->AddPage(theoryPanel, _(L"Теория"));
    m_notebook->AddPage(belongPanel, _(L"Принадлежность"));
    m_notebook->AddPage(picturePanel, _(L"Изображение"));
    top->Add(m_notebook, 1, wxALL | wxEXPAND, 5);

    wxBoxSizer* buttons = dialogs::CreateOkCancelRow(this);
    top->Add(buttons, 0, wxALIGN_RIGHT, 0);
    SetSizer(top);
    top->SetSizeHints(this);
    // Wide enough to show the five page tabs without scroll arrows.
    SetSize(wxSize(std::max(GetSize().x, 720), GetSize().y));
    m_bodyCtrl->SetFocus();

    // Identifiers for the whole run: a menu does not give back identifiers it was handed.
    static const wxWindowID menuRight = wxWindow::NewControlId();
    static const wxWindowID menuAdd = wxWindow::NewControlId();
    static const wxWindowID menuEdit = wxWindow::NewControlId();
    static const wxWindowID menuDelete = wxWindow::NewControlId();
    m_answerMenu.Append(menuRight, _(L"Правильный"));
    m_answerMenu.AppendSeparator();
    m_answerMenu.Append(menuAdd, _(L"Добавить"));
    m_answerMenu.Append(menuEdit, _(L"Редактировать"));
    m_answerMenu.Append(menuDelete, _(L"Удалить"));

    Bind(wxEVT_BUTTON, &DialogAddEditQuestion::OnAddAnswer, this, addAnswer->GetId());
    Bind(wxEVT_MENU, &DialogAddEditQuestion::OnAddAnswer, this, menuAdd);
    Bind(wxEVT_BUTTON, &DialogAddEditQuestion::OnEditAnswer, this, editAnswer->GetId());
    Bind(wxEVT_MENU, &DialogAddEditQuestion::OnEditAnswer, this, menuEdit);
    m_answersList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
        wxCommandEvent edit;
        OnEditAnswer(edit);
    });
    Bind(wxEVT_BUTTON, &DialogAddEditQuestion::OnDeleteAnswer, this, deleteAnswer->GetId());
    Bind(wxEVT_MENU, &DialogAddEditQuestion::OnDeleteAnswer, this, menuDelete);
    Bind(wxEVT_BUTTON, &DialogAddEditQuestion::OnMarkRight, this, markRight->GetId());
    Bind(wxEVT_MENU, &DialogAddEditQuestion::OnMarkRight, this, menuRight);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CheckAllCategories(true); }, checkAll->GetId());
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CheckAllCategories(false); },
         uncheckAll->GetId());
    Bind(wxEVT_BUTTON, &DialogAddEditQuestion::OnLoadPicture, this, loadPicture->GetId());
    Bind(wxEVT_BUTTON, &DialogAddEditQuestion::OnClearPicture, this, clearPicture->GetId());
    Bind(wxEVT_BUTTON, &DialogAddEditQuestion::OnOK, this, wxID_OK);
    Bind(wxEVT_CONTEXT_MENU, &DialogAddEditQuestion::OnContextMenu, this);
}

int DialogAddEditQuestion::ShowModal() {
    if (!Prepare())
        return wxID_CANCEL;
    return wxDialog::ShowModal();
}

bool DialogAddEditQuestion::Prepare() {
    SetTitle(m_title);
    Rows rows;
    m_engine->Query("SELECT key, upd, name FROM category WHERE flag_deleted = 0 ORDER BY key;",
                    rows);
    m_categories = ToNamedRecords(rows);
    m_categoryList->Clear();
    for (const NamedRecord& category : m_categories)
        m_categoryList->Append(category.name);
    if (m_categories.empty()) {
        Warn(_(L"Сначала нужно создать категории тестов"));
        return false;
    }
    m_engine->Query("SELECT key, upd, name FROM subject WHERE flag_deleted = 0 ORDER BY key;",
                    rows);
    m_subjects = ToNamedRecords(rows);
    m_subjectCombo->Clear();
    for (const NamedRecord& subject : m_subjects)
        m_subjectCombo->Append(subject.name);
    if (m_subjects.empty()) {
        Warn(_(L"Сначала нужно создать темы вопросов"));
        return false;
    }

    m_subjectCombo->SetSelection(0);
    m_bodyCtrl->SetValue(m_record.body);
    m_theoryCtrl->SetValue(m_record.body_theory);
    if (!m_isEdit)
        return true;

    m_answersList->DeleteAllItems();
    for (const AnswerRecord& answer : m_record.answers) {
        const long row = m_answersList->InsertItem(m_answersList->GetItemCount(),
                                                   answer.isRight ? kRightMark : wxString());
        m_answersList->SetItem(row, 1, answer.text);
    }
    const auto& keys = m_record.arr_key_category;
    for (std::size_t i = 0; i < m_categories.size(); ++i) {
        if (std::find(keys.begin(), keys.end(), m_categories[i].key) != keys.end())
            m_categoryList->Check(static_cast<unsigned>(i), true);
    }
    for (std::size_t i = 0; i < m_subjects.size(); ++i) {
        if (m_subjects[i].key == m_record.key_subj) {
            m_subjectCombo->SetSelection(static_cast<int>(i));
            break;
        }
    }
    ShowStoredPicture();
    return true;
}

// The stored picture is decoded in memory; bytes that are not an image leave it empty.
void DialogAddEditQuestion::ShowStoredPicture() {
    if (m_record.picture.empty())
        return;
    std::vector<unsigned char> bytes(m_record.picture.size() / 2);
    CEngine::HexDecode(m_record.picture, bytes.data());
    const wxImage image = ImageFromBytes(bytes);
    if (image.IsOk())
        m_picture->SetImage(image);
}

void DialogAddEditQuestion::Warn(const wxString& message) {
    m_engine->ShowMessage(this, message, _(L"Внимание"), 0);
}

void DialogAddEditQuestion::OnAddAnswer(wxCommandEvent&) {
    zqTextEntryDialog entry(this, _(L"Введите текст ответа"), _(L"Новый ответ"), wxEmptyString);
    if (entry.ShowModal() != wxID_OK || entry.m_value.empty())
        return;
    const long row = m_answersList->InsertItem(m_answersList->GetItemCount(), wxString());
    m_answersList->SetItem(row, 1, entry.m_value);
}

void DialogAddEditQuestion::OnEditAnswer(wxCommandEvent&) {
    const long row = m_answersList->GetFirstSelected();
    if (row < 0)
        return;
    zqTextEntryDialog entry(this, _(L"Введите текст ответа"),
                            m_isEdit ? _(L"Редактировать ответ") : _(L"Новый ответ"),
                            m_answersList->GetCellText(row, 1));
    if (entry.ShowModal() != wxID_OK || entry.m_value.empty())
        return;
    m_answersList->SetItem(row, 1, entry.m_value);
}

void DialogAddEditQuestion::OnDeleteAnswer(wxCommandEvent&) {
    const long row = m_answersList->GetFirstSelected();
    if (row >= 0)
        m_answersList->DeleteItem(row);
}

void DialogAddEditQuestion::OnMarkRight(wxCommandEvent&) {
    const long selected = m_answersList->GetFirstSelected();
    if (selected < 0)
        return;
    for (long row = 0; row < m_answersList->GetItemCount(); ++row)
        m_answersList->SetItem(row, 0, row == selected ? kRightMark : wxString());
}

void DialogAddEditQuestion::CheckAllCategories(bool check) {
    for (unsigned i = 0; i < m_categoryList->GetCount(); ++i)
        m_categoryList->Check(i, check);
}

void DialogAddEditQuestion::OnLoadPicture(wxCommandEvent&) {
    wxFileDialog chooser(
        this, _(L"Выберите изображение"), wxEmptyString, wxEmptyString,
        _(L"Файлы изображения (*.bmp;*.gif;*.png;*jpg;*jpeg;)|*.bmp;*.gif;*.png;*jpg;*jpeg;"),
        wxFD_OPEN, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (chooser.ShowModal() != wxID_OK)
        return;
    const wxString path = files::ChosenPath(chooser);

    std::vector<unsigned char> bytes;
    {
        wxLogNull quiet;  // an unreadable file gives the message below
        wxFile file;
        if (file.Open(path, wxFile::read)) {
            if (file.Length() > kMaxPictureSize) {
                Warn(_(L"Размер файла не должен превышать 100 килобайт"));
                return;
            }
            bytes.resize(static_cast<std::size_t>(file.Length()));
            if (!bytes.empty() && file.Read(bytes.data(), bytes.size()) !=
                                      static_cast<ssize_t>(bytes.size()))
                bytes.clear();
        }
    }
    // Only an image replaces the picture text: the test page shows these bytes as one.
    const wxImage image = ImageFromBytes(bytes);
    if (!image.IsOk()) {
        Warn(_(L"Нефозможно открыть файл"));
        return;
    }
    m_record.picture = CEngine::HexEncode(bytes.data(), bytes.size());
    m_picture->SetImage(image);
}

void DialogAddEditQuestion::OnClearPicture(wxCommandEvent&) {
    m_picture->SetImage(wxImage());
    m_record.picture.clear();
}

void DialogAddEditQuestion::OnContextMenu(wxContextMenuEvent&) {
    if (m_answersList->GetFirstSelected() >= 0)
        PopupMenu(&m_answerMenu);
}

void DialogAddEditQuestion::OnOK(wxCommandEvent&) {
    const std::string body = CEngine::SqlEscape(m_bodyCtrl->GetValue().utf8_string());
    const std::string theory = CEngine::SqlEscape(m_theoryCtrl->GetValue().utf8_string());
    if (body.empty()) {
        Warn(_(L"Введите текст вопроса"));
        return;
    }
    if (m_answersList->GetItemCount() < 2) {
        Warn(_(L"Ответов должно быть как минимум два"));
        return;
    }
    std::vector<answers::Piece> pieces;
    bool hasRight = false;
    for (long row = 0; row < m_answersList->GetItemCount(); ++row) {
        const bool isRight = !m_answersList->GetCellText(row, 0).empty();
        hasRight = hasRight || isRight;
        pieces.push_back({isRight, m_answersList->GetCellText(row, 1).utf8_string()});
    }
    if (!hasRight) {
        Warn(_(L"Укажите правилный ответ"));
        return;
    }
    std::string categories;
    for (std::size_t i = 0; i < m_categories.size(); ++i) {
        if (m_categoryList->IsChecked(static_cast<unsigned>(i)))
            categories += m_categories[i].key + ";";
    }
    if (categories.empty()) {
        Warn(_(L"Выберите категории тестов"));
        return;
    }
    const int subject = m_subjectCombo->GetSelection();
    const std::string subjectKey =
        subject >= 0 && static_cast<std::size_t>(subject) < m_subjects.size()
            ? m_subjects[subject].key
            : std::string();

    const std::string answersText = CEngine::SqlEscape(answers::Encode(pieces));
    categories = CEngine::SqlEscape(categories);
    const std::string subjectText = CEngine::SqlEscape(subjectKey);
    const std::string picture = CEngine::SqlEscape(m_record.picture);
    int rc = 0;
    if (m_isEdit)
        rc = m_engine->ExecuteFormatted(
            1048576,
            "UPDATE question SET body = '%s', body_theory = '%s', body_ans = '%s', "
            "arr_key_category = '%s', key_subj = '%s', picture = '%s' WHERE key = '%s';",
            body.c_str(), theory.c_str(), answersText.c_str(), categories.c_str(),
            subjectText.c_str(), picture.c_str(), CEngine::SqlEscape(m_record.key).c_str());
    else
        rc = m_engine->ExecuteFormatted(
            1048576,
            "INSERT INTO question(body, body_theory, body_ans, arr_key_category, key_subj, "
            "picture) VALUES('%s', '%s', '%s', '%s', '%s', '%s')",
            body.c_str(), theory.c_str(), answersText.c_str(), categories.c_str(),
            subjectText.c_str(), picture.c_str());
    if (rc != 0) {
        Warn(m_isEdit ? _(L"При сохранении произошла ошибка. Проверьте вводные данные.")
                      : _(L"При добавлении вопроса произошла ошибка. Проверьте вводные данные."));
        return;
    }
    dialogs::End(this, wxID_OK);
}

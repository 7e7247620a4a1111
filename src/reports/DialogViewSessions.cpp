#include "reports/DialogViewSessions.h"

#include "engine/DialogButtons.h"
#include "content/zqListCtrlProportion.h"
#include "content/zqTextEntryDialog.h"
#include "engine/CEngine.h"
#include "reports/HtmlText.h"
#include "reports/RecordSheet.h"
#include "reports/SessionJournal.h"
#include "reports/zqDialogHtmlWindow.h"
#include "engine/DesignSize.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/dateevt.h>
#include <wx/datectrl.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

const char kSignatureKey[] = "/signature/sig";

// The fixed widths suit the original system font; a larger font widens a column just
// enough to show its heading and its longest content.
int FittedWidth(const wxWindow& list, const wxString& title, const wxString& longest, int width) {
    constexpr int kPadding = 16;
    const int needed = std::max(list.GetTextExtent(title).x, list.GetTextExtent(longest).x);
    return std::max(width, needed + kPadding);
}

wxString Cell(const Row& row, const char* column) {
    return CEngine::FromUtf8(journal::Column(row, column));
}

}  // namespace

DialogViewSessions::DialogViewSessions(wxWindow* parent, wxWindowID id) : m_refreshTimer(this) {
    Create(parent, id, _(L"Проведенные экзамены"), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);

    auto* grid = new wxFlexGridSizer(2, 1, 0, 0);
    grid->AddGrowableCol(0);
    grid->AddGrowableRow(0);
    const wxSize designedList = designsize::Scaled(this, wxSize(730, 365));
    m_list = new zqListCtrlProportion(this, wxID_ANY, wxDefaultPosition, designedList,
                                      wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES,
                                      wxDefaultValidator, "ID_LISTCTRL1");
    grid->Add(m_list, 1, wxALL | wxEXPAND, 5);

    const struct {
        const wchar_t* title;
        int alignment, width, proportion;
        const wchar_t* longest;  // of the fixed columns
    } columns[] = {
        {L"ФИО", wxLIST_FORMAT_LEFT, 80, 1, L""},
        {L"Подразделение", wxLIST_FORMAT_LEFT, 80, 1, L""},
        {L"Квалификация", wxLIST_FORMAT_LEFT, 80, 1, L""},
        {L"Начало", wxLIST_FORMAT_CENTRE, 80, 0, L"00:00:00"},
        {L"Конец", wxLIST_FORMAT_CENTRE, 80, 0, L"Не окончен"},
        {L"Вопросов", wxLIST_FORMAT_CENTRE, 60, 0, L"000"},
        {L"Верных", wxLIST_FORMAT_CENTRE, 60, 0, L"000"},
        {L"Результат", wxLIST_FORMAT_CENTRE, 70, 0, L"Не зачет"},
    };
    int widened = 0;  // what the fixed columns took beyond their widths
    for (const auto& column : columns) {
        const wxString title = wxGetTranslation(column.title);
        const int designed = designsize::ScaledWidth(this, column.width);
        const int width = column.proportion > 0
                              ? designed
                              : FittedWidth(*m_list, title, wxGetTranslation(column.longest),
                                            designed);
        widened += width - designed;
        m_list->AppendColumn(title, column.alignment, width, column.proportion);
    }
    // The named columns keep the room they have with the design font.
    m_list->SetInitialSize(wxSize(designedList.x + widened, designedList.y));


    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    m_dateLabel = new wxStaticText(this, wxID_ANY, _(L"Дата"), wxDefaultPosition, wxDefaultSize,
                                   0, "ID_STATICTEXT1");
    m_datePicker = new wxDatePickerCtrl(this, wxID_ANY, wxDateTime::Today(), wxDefaultPosition,
                                        wxDefaultSize, wxDP_DROPDOWN | wxDP_SHOWCENTURY,
                                        wxDefaultValidator, "ID_DATEPICKERCTRL1");
    m_buttonShow = new wxButton(this, wxID_ANY, _(L"Показать"), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON1");
    m_buttonShow->SetDefault();
    m_buttonPrint = new wxButton(this, wxID_ANY, _(L"Печать"), wxDefaultPosition,
                                 wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON2");
    m_buttonDelete = new wxButton(this, wxID_ANY, _(L"Удалить"), wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "ID_BUTTON3");
    m_buttonClose = dialogs::LabelledButton(this, wxID_CANCEL, _(L"Закрыть"), "wxID_CANCEL");
    bottom->Add(m_dateLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    bottom->Add(m_datePicker, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    bottom->Add(m_buttonShow, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    bottom->Add(m_buttonPrint, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    bottom->Add(m_buttonDelete, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    bottom->AddStretchSpacer(1);
    bottom->Add(m_buttonClose, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(bottom, 1, wxEXPAND, 0);
    SetSizer(grid);
    grid->Fit(this);
    grid->SetSizeHints(this);
    CentreOnParent();

    Bind(wxEVT_INIT_DIALOG, &DialogViewSessions::OnInit, this);
    m_datePicker->Bind(wxEVT_DATE_CHANGED, &DialogViewSessions::OnDateChanged, this);
    m_buttonShow->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ReloadList(); });
    m_buttonPrint->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PrintRecordSheet(); });
    m_buttonDelete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); });
    Bind(wxEVT_TIMER, &DialogViewSessions::OnRefreshTimer, this, m_refreshTimer.GetId());
    m_refreshTimer.Start(10000);
}

void DialogViewSessions::OnInit(wxInitDialogEvent& event) {
    event.Skip();
    ReloadList();
}

void DialogViewSessions::OnDateChanged(wxDateEvent&) {
    ReloadList();
}

void DialogViewSessions::OnRefreshTimer(wxTimerEvent&) {
    ReloadList();
}

void DialogViewSessions::ReloadList() {
    m_list->DeleteAllItems();
    const wxDateTime date = m_datePicker->GetValue();
    const int day = date.GetDay();
    const int month = date.GetMonth() + 1;
    const int year = date.GetYear();
    m_dateText = wxString::FromUTF8(journal::DateText(day, month, year));
    CEngine::Get().Query(wxString::FromUTF8(journal::DayQuery(day, month, year)), m_records);

    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const Row& row = m_records[i];
        const long item = m_list->InsertItem(long(i), Cell(row, "user_name"));
        m_list->SetItem(item, 1, Cell(row, "department"));
        m_list->SetItem(item, 2, CEngine::FromUtf8(htmltext::StripTags(
                                     journal::Column(row, "name_exam"))));
        m_list->SetItem(item, 3, Cell(row, "tm_begin"));
        m_list->SetItem(item, 4, journal::HasEndTime(row) ? Cell(row, "tm_end")
                                                          : _(L"Не окончен"));
        m_list->SetItem(item, 5, Cell(row, "num_q_all"));
        m_list->SetItem(item, 6, Cell(row, "num_q_ok"));
        m_list->SetItem(item, 7, journal::IsPassed(row) ? _(L"Зачет") : _(L"Не зачет"));
    }
}

void DialogViewSessions::DeleteSelected() {
    CEngine& engine = CEngine::Get();
    const long selected = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (selected < 0 || selected >= long(m_records.size())) {
        engine.ShowMessage(this, _(L"Для удаления выберите запись из списка"), _(L"Внимание"), 0);
        ReloadList();
        return;
    }
    // Taken before asking: the refresh timer may reload the list while the question is up.
    const std::string key = journal::Column(m_records[selected], "key");
    if (engine.ShowMessage(this, _(L"Вы уверены, что хотите удалить запись?"), _(L"Внимание"),
                           wxYES_NO | wxICON_QUESTION) != wxID_YES)
        return;
    engine.ExecuteUtf8("DELETE FROM session WHERE key = '" + CEngine::SqlEscape(key) + "';");
    engine.SendKeys();
    ReloadList();
}

void DialogViewSessions::PrintRecordSheet() {
    wxConfigBase* config = CEngine::Get().m_config;
    const wxString stored = config != nullptr ? config->Read(kSignatureKey, wxString())
                                              : wxString();
    zqTextEntryDialog entry(this, _(L"Введите ФИО экзаменатора или преподователя:"),
                            _(L"Введите данные"), stored);
    if (entry.ShowModal() != wxID_OK)
        return;
    const wxString examiner = entry.m_value;
    if (config != nullptr)
        config->Write(kSignatureKey, examiner);

    zqDialogHtmlWindow window(this);
    window.m_title = _(L"Ведомость");
    window.m_html = CEngine::FromUtf8(journal::BuildRecordSheet(
        m_records, m_dateText.utf8_string(), examiner.utf8_string()));
    window.m_config = config;
    window.ShowModal();
}

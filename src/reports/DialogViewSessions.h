// The journal of one day's examination sessions: the list, deletion of a session and
// the record sheet of the day.
#pragma once

#include "engine/Row.h"

#include <wx/dialog.h>
#include <wx/timer.h>

class wxButton;
class wxDatePickerCtrl;
class wxDateEvent;
class wxStaticText;
class zqListCtrlProportion;

class DialogViewSessions : public wxDialog {
public:
    DialogViewSessions(wxWindow* parent, wxWindowID id = wxID_ANY);

    // Loads the sessions of the picked day into m_records and the list.
    void ReloadList();
    // Deletes the selected session after a confirmation.
    void DeleteSelected();
    // Asks for the examiner's name and shows the record sheet of the last load.
    void PrintRecordSheet();

    wxTimer m_refreshTimer;
    wxDatePickerCtrl* m_datePicker = nullptr;
    wxStaticText* m_dateLabel = nullptr;
    wxButton* m_buttonShow = nullptr;
    wxButton* m_buttonClose = nullptr;
    wxButton* m_buttonPrint = nullptr;
    wxButton* m_buttonDelete = nullptr;
    zqListCtrlProportion* m_list = nullptr;
    Rows m_records;
    wxString m_dateText;

private:
    void OnInit(wxInitDialogEvent& event);
    void OnDateChanged(wxDateEvent& event);
    void OnRefreshTimer(wxTimerEvent& event);
};

// The start-up splash: the emblem above a gauge that fills up at random speed.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

class wxGauge;
class wxStaticBitmap;

class DialogSplash : public wxDialog {
public:
    explicit DialogSplash(wxWindow* parent);

private:
    void OnTimer(wxTimerEvent& event);

    wxStaticBitmap* m_bitmap = nullptr;
    wxGauge* m_gauge = nullptr;
    wxTimer m_timer;
};

// Loads a picture of the program's "files" folder; an empty bitmap when it is missing.
class wxBitmap;
wxBitmap LoadProgramPicture(const wxString& name);

// A scripted trainee inside the real program, for the kill tables: the program's own
// main window and engine, driven by a timer that takes examination after examination
// and answers at random. Each examination is logged on standard output the moment its
// end is recorded ("ended KEY SECONDS", wall-clock seconds since 1970), so that whoever
// kills the program knows which sessions the data file must hold.
// Usage: tarvil_kill_trainee PROGRAM_FOLDER [EXAM_KEY]
#include "app/DialogSplash.h"
#include "app/rovaxFrame.h"
#include "engine/CEngine.h"
#include "engine/Platform.h"
#include "testing/DialogEnterPersonal.h"
#include "testing/PanelMainTest.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdio>
#include <random>

namespace {

// Answers the dialogs the trainee meets: the splash at once, the personal data with a name.
class AnswerDialogs : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        if (dynamic_cast<DialogSplash*>(dialog) != nullptr)
            return wxID_CANCEL;
        if (auto* personal = dynamic_cast<DialogEnterPersonal*>(dialog)) {
            personal->InitDialog();
            personal->m_nameCtrl->SetValue(L"Курсант К.К.");
            return personal->AcceptInput() ? wxID_OK : wxID_CANCEL;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

double WallClockSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

class TraineeApp : public wxApp {
public:
    bool OnInit() override {
        if (argc < 2) {
            std::fprintf(stderr, "usage: tarvil_kill_trainee PROGRAM_FOLDER [EXAM_KEY]\n");
            return false;
        }
        m_examKey = argc > 2 ? argv[2] : wxString("1");
        wxInitAllImageHandlers();
        wxSetAssertHandler(nullptr);  // dialogs answered without ShowModal assert on EndModal
        platform::SetExecutableFolderForTests(argv[1]);
        platform::WatchStopRequests();
        CEngine::SetMessageHandlerForTests([](const wxString& message, const wxString&, long style) {
            std::fprintf(stderr, "[message box] %s\n", message.utf8_str().data());
            return (style & wxYES_NO) != 0 ? wxID_YES : wxID_OK;
        });
        m_hook.Register();
        m_frame = new rovaxFrame(nullptr, wxID_ANY);
        m_frame->Show();
        SetTopWindow(m_frame);
        m_timer.Bind(wxEVT_TIMER, &TraineeApp::OnStep, this);
        m_timer.Start(30);
        return true;
    }

    int OnExit() override {
        m_hook.Unregister();
        return wxApp::OnExit();
    }

private:
    void ClickLink(const wxString& href) {
        m_frame->m_htmlView->OnLinkClicked(wxHtmlLinkInfo(href));
    }

    void OnStep(wxTimerEvent&) {
        PanelMainTest* panel = m_frame->m_testPanel;
        if (panel->IsShown()) {
            std::vector<wxButton*> buttons;
            for (wxSizerItem* item : panel->m_answerSizer->GetChildren())
                if (auto* button = dynamic_cast<wxButton*>(item->GetWindow()))
                    buttons.push_back(button);
            if (buttons.empty())
                return;
            wxButton* button = buttons[m_random() % buttons.size()];
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->ProcessWindowEvent(click);
            return;
        }
        if (!m_session.empty()) {
            // The result page: the session's end is recorded.
            std::printf("ended %s %.3f\n", m_session.utf8_str().data(), WallClockSeconds());
            std::fflush(stdout);
            m_session.clear();
            ClickLink("mainmenu");
            return;
        }
        ClickLink("exam");
        ClickLink("start_exam:" + m_examKey);
        m_session = m_frame->m_params["current_session_key"];
        std::printf("started %s %.3f\n", m_session.utf8_str().data(), WallClockSeconds());
        std::fflush(stdout);
    }

    AnswerDialogs m_hook;
    rovaxFrame* m_frame = nullptr;
    wxTimer m_timer;
    wxString m_examKey;
    wxString m_session;
    std::minstd_rand m_random{std::random_device{}()};
};

}  // namespace

wxIMPLEMENT_APP(TraineeApp);

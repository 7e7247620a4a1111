#include "app/rovaxApp.h"

#include "app/RussianLanguage.h"
#include "app/rovaxFrame.h"
#include "engine/CEngine.h"
#include "engine/Platform.h"

#include <wx/image.h>

bool rovaxApp::Initialize(int& argc, wxChar** argv) {
    // Settings that the toolkit reads only while it starts.
    platform::KeepScrollBarsVisible();
    return wxApp::Initialize(argc, argv);
}

bool rovaxApp::OnInit() {
    UseRussianLanguage();
    wxInitAllImageHandlers();
    // Two copies on one folder would each write the data file at exit, and the last to
    // close would drop the other's work.
    if (!platform::ClaimProgramFolder(CEngine::GetExeFolder())) {
        CEngine::Get().ShowMessage(nullptr,
                                   _(L"Программа уже запущена из этой папки. Второй экземпляр "
                                     L"запущен не будет."),
                                   _(L"Внимание"), 0);
        return false;
    }
    // Signals, like the end of the user's session, close the program the way "Выход"
    // does (see the main window).
    platform::WatchStopRequests();
    rovaxFrame* frame = new rovaxFrame(nullptr, wxID_ANY);
    frame->Show();
    SetTopWindow(frame);
    return true;
}

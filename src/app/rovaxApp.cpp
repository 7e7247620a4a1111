#include "app/rovaxApp.h"

#include "app/rovaxFrame.h"

#include <wx/image.h>

bool rovaxApp::OnInit() {
    wxInitAllImageHandlers();
    rovaxFrame* frame = new rovaxFrame(nullptr, wxID_ANY);
    frame->Show();
    SetTopWindow(frame);
    return true;
}

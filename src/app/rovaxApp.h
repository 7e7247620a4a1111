// The application object: prepares the toolkit, registers the image formats and opens
// the main window.
#pragma once

#include <wx/app.h>

class rovaxApp : public wxApp {
public:
    bool Initialize(int& argc, wxChar** argv) override;
    bool OnInit() override;
};

wxDECLARE_APP(rovaxApp);

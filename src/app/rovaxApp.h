// The application object: registers the image formats and opens the main window.
#pragma once

#include <wx/app.h>

class rovaxApp : public wxApp {
public:
    bool OnInit() override;
};

wxDECLARE_APP(rovaxApp);

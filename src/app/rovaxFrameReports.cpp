// Report commands of the main window: the session journal and the export.
#include "app/rovaxFrame.h"

void rovaxFrame::BindReportCommands() {}

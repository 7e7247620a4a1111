// Report commands of the main window: the session journal and the export.
#include "app/rovaxFrame.h"

#include "access/AdminGuard.h"
#include "app/MenuIds.h"
#include "reports/DialogViewSessions.h"
#include "reports/QuestionExport.h"

void rovaxFrame::BindReportCommands() {
    Bind(wxEVT_MENU, &rovaxFrame::OnSessions, this, ID_MENU_SESSIONS);
    Bind(wxEVT_MENU, &rovaxFrame::OnExportQuestions, this, ID_MENU_EXPORT);
}

void rovaxFrame::OnSessions(wxCommandEvent&) {
    if (!guard::HasPermit(this, "view_exams"))
        return;
    DialogViewSessions dialog(this, wxID_ANY);
    dialog.ShowModal();
}

void rovaxFrame::OnExportQuestions(wxCommandEvent&) {
    if (!guard::HasPermit(this, "export_question"))
        return;
    questionexport::ExportQuestions(this);
}

// Administration commands of the main window: login, operators and content lists. Every
// command but the login runs behind the administration guard.
#include "app/rovaxFrame.h"

#include "access/AdminGuard.h"
#include "access/DialogListOperators.h"
#include "access/DialogSelectOperator.h"
#include "app/MenuIds.h"
#include "content/DialogListBooks.h"
#include "content/DialogListCategory.h"
#include "content/DialogListExams.h"
#include "content/DialogListQuestions.h"
#include "content/DialogListSubjects.h"
#include "engine/CEngine.h"

#include <wx/intl.h>

void rovaxFrame::BindAdministrationCommands() {
    Bind(wxEVT_MENU, &rovaxFrame::OnBeginAdministration, this, ID_MENU_BEGIN_ADMIN);
    Bind(wxEVT_MENU, &rovaxFrame::OnOperators, this, ID_MENU_OPERATORS);
    Bind(wxEVT_MENU, &rovaxFrame::OnQuestions, this, ID_MENU_QUESTIONS);
    Bind(wxEVT_MENU, &rovaxFrame::OnSubjects, this, ID_MENU_SUBJECTS);
    Bind(wxEVT_MENU, &rovaxFrame::OnCategories, this, ID_MENU_CATEGORIES);
    Bind(wxEVT_MENU, &rovaxFrame::OnExams, this, ID_MENU_EXAMS);
    Bind(wxEVT_MENU, &rovaxFrame::OnBooks, this, ID_MENU_BOOKS);
}

void rovaxFrame::OnBeginAdministration(wxCommandEvent&) {
    DialogSelectOperator login(this, wxID_ANY);
    if (login.ShowModal() == wxID_OK)
        SetTitle(_(L"Режим администрирования - ") + CEngine::Get().m_operator.name);
}

void rovaxFrame::OnOperators(wxCommandEvent&) {
    if (!guard::IsMainAdministrator(this))
        return;
    DialogListOperators list(this);
    list.ShowModal();
}

void rovaxFrame::OnQuestions(wxCommandEvent&) {
    if (!guard::HasPermit(this, "edit_question"))
        return;
    DialogListQuestions list(this);
    list.ShowModal();
}

void rovaxFrame::OnSubjects(wxCommandEvent&) {
    if (!guard::HasPermit(this, "edit_subject"))
        return;
    DialogListSubjects list(this);
    list.ShowModal();
}

void rovaxFrame::OnCategories(wxCommandEvent&) {
    if (!guard::HasPermit(this, "edit_category"))
        return;
    DialogListCategory list(this);
    list.ShowModal();
}

void rovaxFrame::OnExams(wxCommandEvent&) {
    if (!guard::HasPermit(this, "edit_exam"))
        return;
    DialogListExams list(this);
    list.ShowModal();
}

void rovaxFrame::OnBooks(wxCommandEvent&) {
    if (!guard::HasPermit(this, "edit_books"))
        return;
    DialogListBooks list(this);
    list.ShowModal();
}

#include "app/rovaxFrame.h"

#include "app/Branding.h"
#include "app/DialogSplash.h"
#include "app/DocumentViewer.h"
#include "app/MainPage.h"
#include "app/MenuIds.h"
#include "engine/CEngine.h"
#include "network/ReceivedMessages.h"
#include "engine/Platform.h"
#include "testing/PanelMainTest.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/socket.h>
#include <wx/splash.h>
#include <wx/statusbr.h>

#include <cstdlib>

rovaxFrame::rovaxFrame(wxWindow* parent, wxWindowID id) {
    // Nothing else happens until the start-up splash has closed itself.
    auto* splash = new DialogSplash(nullptr);
    splash->ShowModal();

    Create(parent, id, branding::kTitle, wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN, "wxID_ANY");
    SetClientSize(wxSize(823, 500));

    m_contentSizer = new wxFlexGridSizer(0, 1, 0, 0);
    m_contentSizer->AddGrowableCol(0);
    m_contentSizer->AddGrowableRow(0);
    m_htmlView = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxSize(826, 500),
                                  wxHW_SCROLLBAR_AUTO, "ID_HTMLWINDOW1");
    m_contentSizer->Add(m_htmlView, 1, wxEXPAND, 0);
    SetSizer(m_contentSizer);

    BuildMenuBar();

    m_statusBar = new wxStatusBar(this, wxID_ANY, wxSTB_DEFAULT_STYLE, "ID_STATUSBAR1");
    const int widths[2] = {-1, -10};
    const int styles[2] = {wxSB_NORMAL, wxSB_NORMAL};
    m_statusBar->SetFieldsCount(2, widths);
    m_statusBar->SetStatusStyles(2, styles);
    SetStatusBar(m_statusBar);

    m_reconnectTimer.SetOwner(this, ID_TIMER_RECONNECT);
    m_keysTimer.SetOwner(this, ID_TIMER_KEYS);
    m_reconnectTimer.Start(30000);
    m_stopRequestTimer.SetOwner(this, ID_TIMER_STOP_REQUEST);

    m_contentSizer->SetSizeHints(this);
    CentreOnScreen();

    Bind(wxEVT_MENU, &rovaxFrame::OnQuit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &rovaxFrame::OnEndAdministration, this, ID_MENU_END_ADMIN);
    Bind(wxEVT_MENU, &rovaxFrame::OnNetworkSettings, this, ID_MENU_NETWORK);
    Bind(wxEVT_MENU, &rovaxFrame::OnUserGuide, this, ID_MENU_USER_GUIDE);
    Bind(wxEVT_MENU, &rovaxFrame::OnAdminGuide, this, ID_MENU_ADMIN_GUIDE);
    Bind(wxEVT_MENU, &rovaxFrame::OnAbout, this, wxID_ABOUT);
    Bind(wxEVT_TIMER, &rovaxFrame::OnReconnectTimer, this, ID_TIMER_RECONNECT);
    Bind(wxEVT_TIMER, &rovaxFrame::OnKeysTimer, this, ID_TIMER_KEYS);
    Bind(wxEVT_TIMER, &rovaxFrame::OnStopRequestTimer, this, ID_TIMER_STOP_REQUEST);
    Bind(wxEVT_SOCKET, &rovaxFrame::OnSocketEvent, this, ID_SOCKET);
    SetUpNetwork();
    Bind(wxEVT_CLOSE_WINDOW, &rovaxFrame::OnClose, this);
    // The end of the user's session closes the program the way "Выход" does.
    if (wxTheApp != nullptr)
        wxTheApp->Bind(wxEVT_END_SESSION, &rovaxFrame::OnEndSession, this);
    Bind(wxEVT_HTML_LINK_CLICKED, &rovaxFrame::OnLinkClicked, this);
    BindAdministrationCommands();
    BindReportCommands();

    CEngine& engine = CEngine::Get();
    engine.LoadDataFile();
    engine.RecoverDeadRuns();
    engine.OpenDatabase();
    engine.m_parent = this;
    engine.m_socket = m_socket;
    engine.Execute("REPLACE INTO sett(param, value) VALUES('trg', 'on');");
    engine.LoadSettings();

    m_testPanel = new PanelMainTest(this);
    m_testPanel->Hide();

    ShowMainPage();
    Maximize(true);
    ConnectToServer();
    m_stopRequestTimer.Start(200);

    splash->Destroy();
}

rovaxFrame::~rovaxFrame() {
    if (wxTheApp != nullptr)
        wxTheApp->Unbind(wxEVT_END_SESSION, &rovaxFrame::OnEndSession, this);
    CloseNetwork();
}

void rovaxFrame::BuildMenuBar() {
    auto* menuBar = new wxMenuBar();

    auto* fileMenu = new wxMenu();
    fileMenu->Append(wxID_EXIT, _(L"&Выход\tAlt-F4"), _("Quit the application"));
    menuBar->Append(fileMenu, _(L"Файл"));

    auto* adminMenu = new wxMenu();
    adminMenu->Append(ID_MENU_BEGIN_ADMIN, _(L"Начать администрирование"));
    adminMenu->Append(ID_MENU_END_ADMIN, _(L"Закончить администрирование"));
    adminMenu->AppendSeparator();
    auto* settingsMenu = new wxMenu();
    settingsMenu->Append(ID_MENU_OPERATORS, _(L"Операторы программы"));
    settingsMenu->Append(ID_MENU_NETWORK, _(L"Сетевые настройки"));
    adminMenu->AppendSubMenu(settingsMenu, _(L"Настройки"));
    auto* contentMenu = new wxMenu();
    contentMenu->Append(ID_MENU_QUESTIONS, _(L"Вопросы"));
    contentMenu->Append(ID_MENU_SUBJECTS, _(L"Предмет подготовки"));
    contentMenu->Append(ID_MENU_CATEGORIES, _(L"Категории тестов"));
    contentMenu->Append(ID_MENU_EXAMS, _(L"Экзамены"));
    contentMenu->Append(ID_MENU_BOOKS, _(L"Литература"));
    contentMenu->AppendSeparator();
    contentMenu->Append(ID_MENU_EXPORT, _(L"Экспорт вопросов в HTML"));
    adminMenu->AppendSubMenu(contentMenu, _(L"Наполнение"));
    adminMenu->AppendSeparator();
    adminMenu->Append(ID_MENU_SESSIONS, _(L"Список проведенных экзаменов"));
    menuBar->Append(adminMenu, _(L"Администрирование"));

    auto* helpMenu = new wxMenu();
    helpMenu->Append(ID_MENU_USER_GUIDE, _(L"Руководство для обучаемого"));
    helpMenu->Append(ID_MENU_ADMIN_GUIDE, _(L"Руководство по программе"));
    helpMenu->Append(wxID_ABOUT, _(L"О программе\tF1"), _("Show info about this application"));
    menuBar->Append(helpMenu, _(L"Помощь"));

    SetMenuBar(menuBar);
}

void rovaxFrame::ShowPage(const wxString& html) {
    m_contentSizer->Clear(false);
    if (m_testPanel != nullptr)
        m_testPanel->Hide();
    m_htmlView->Show();
    Freeze();
    m_htmlView->SetPage(html);
    m_contentSizer->Add(m_htmlView, 1, wxEXPAND, 0);
    m_contentSizer->Layout();
    Thaw();
}

void rovaxFrame::ShowMainPage() {
    ShowPage(BuildMainPage(CEngine::GetExeFolder()));
}

void rovaxFrame::OnQuit(wxCommandEvent&) {
    Close(false);
}

void rovaxFrame::OnEndAdministration(wxCommandEvent&) {
    CEngine::Get().m_operator = OperatorRecord();
    SetTitle(branding::kTitle);
}

void rovaxFrame::OnUserGuide(wxCommandEvent&) {
    ShowDocument(this, platform::ProgramFile("files", platform::HelpFileName("user")),
                 _(L"Руководство для обучаемого"));
}

void rovaxFrame::OnAdminGuide(wxCommandEvent&) {
    ShowDocument(this, platform::ProgramFile("files", platform::HelpFileName("admin_help")),
                 _(L"Руководство по программе"));
}

void rovaxFrame::OnAbout(wxCommandEvent&) {
    wxString text;
    text << branding::kTitle << ".\n\n"
         << _(L"Заказчик:") << "\t" << branding::kCustomer << "\n"
         << _(L"Исполнитель:") << "\t" << branding::kContractor;
    CEngine::Get().ShowMessage(nullptr, text, _(L"О программе..."), wxOK | wxCENTRE);
}

void rovaxFrame::RemoveOrphanedLibraryCopies() {
    const wxString folder = CEngine::GetExeFolder() + wxFILE_SEP_PATH + "db_files";
    if (!wxDir::Exists(folder))
        return;
    wxArrayString files;
    wxDir::GetAllFiles(folder, &files, "zq_book_*", wxDIR_FILES);
    CEngine& engine = CEngine::Get();
    Rows rows;
    for (const wxString& path : files) {
        const wxString name = wxFileName(path).GetFullName();
        engine.Query("SELECT key FROM book WHERE file ='" + CEngine::SqlEscape(name) +
                         "' and flag_deleted = 0;",
                     rows);
        if (rows.empty())
            wxRemoveFile(path);
    }
}

void rovaxFrame::OnClose(wxCloseEvent& event) {
    RunExitSteps();
    event.Skip();
}

void rovaxFrame::RunExitSteps() {
    if (m_exitStepsDone)
        return;
    m_exitStepsDone = true;
    m_stopRequestTimer.Stop();
    CloseNetwork();
    Hide();

    wxBitmap picture = LoadProgramPicture("embl_out.png");
    if (!picture.IsOk())
        picture.Create(1, 1);
    auto* splash = new wxSplashScreen(picture, wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT,
                                      100000, this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxSIMPLE_BORDER | wxSTAY_ON_TOP);
    splash->Update();

    RemoveOrphanedLibraryCopies();
    CEngine& engine = CEngine::Get();
    engine.Execute("VACUUM;");
    engine.CloseDatabase();
    engine.SaveDataFile();

    splash->Destroy();
}

namespace {
// True while a dialog or message box runs its own event loop inside the main one.
bool ModalLoopRunning() {
    if (CEngine::Get().MessageBoxesShown() > 0)
        return true;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog != nullptr && dialog->IsModal())
            return true;
    }
    return false;
}
}  // namespace

void rovaxFrame::OnStopRequestTimer(wxTimerEvent&) {
    if (platform::StopRequested())
        StopInOrder();
}

void rovaxFrame::OnEndSession(wxCloseEvent&) {
    StopInOrder();
}

void rovaxFrame::StopInOrder() {
    if (m_exitStepsDone)
        return;
    if (!ModalLoopRunning()) {
        // The same road as the "Выход" command.
        Close(true);
        return;
    }
    // A dialog waits for an answer that will not come: its loop cannot be left in order,
    // so the exit steps run here and the program ends without going back to it.
    RunExitSteps();
    std::exit(0);
}
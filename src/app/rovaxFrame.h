// The main window: an HTML view with the trainee's pages (or the test panel while a
// test runs), the administration menu, a status bar, the reconnection and keys timers
// and the connection to the synchronisation server.
#pragma once

#include "engine/MainWindowPages.h"
#include "engine/Row.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <cstdint>
#include <map>
#include <memory>

class wxFlexGridSizer;
class wxHtmlLinkEvent;
class wxHtmlWindow;
class wxSocketClient;
class wxSocketEvent;
class wxStatusBar;
class wxThreadEvent;
class PanelMainTest;
class ReceivedMessages;

class rovaxFrame : public wxFrame, public MainWindowPages {
public:
    rovaxFrame(wxWindow* parent, wxWindowID id);
    ~rovaxFrame() override;

    // Pages of the HTML view (rovaxFrame.cpp, rovaxFramePages.cpp).
    void ShowMainPage() override;
    void ShowTestListPage();
    void ShowSectionsPage();
    void ShowBookListPage();
    // Replaces the HTML view by the test panel and starts the test.
    void ShowTestPanel();
    // The result page after a test (rovaxFrameResults.cpp).
    void ShowTestResults() override;

    // Connects to the configured synchronisation server unless a connection is up.
    void ConnectToServer();

    wxTimer m_reconnectTimer;
    wxTimer m_keysTimer;
    std::map<wxString, wxString> m_params;
    wxHtmlWindow* m_htmlView = nullptr;
    PanelMainTest* m_testPanel = nullptr;
    wxFlexGridSizer* m_contentSizer = nullptr;
    wxStatusBar* m_statusBar = nullptr;
    wxSocketClient* m_socket = nullptr;

private:
    void BuildMenuBar();
    // Each group of menu commands connects its own handlers.
    void BindAdministrationCommands();  // rovaxFrameAdmin.cpp
    void BindReportCommands();          // rovaxFrameReports.cpp
    // Puts a page into the HTML view and the view into the content area.
    void ShowPage(const wxString& html);
    void RemoveOrphanedLibraryCopies();

    // Links of the pages (rovaxFramePages.cpp).
    void OnLinkClicked(wxHtmlLinkEvent& event);
    void OpenLibraryDocument(const wxString& key);
    void StartTest(const wxString& key);

    void OnQuit(wxCommandEvent& event);
    void OnEndAdministration(wxCommandEvent& event);
    // Administration (rovaxFrameAdmin.cpp).
    void OnBeginAdministration(wxCommandEvent& event);
    void OnOperators(wxCommandEvent& event);
    void OnQuestions(wxCommandEvent& event);
    void OnSubjects(wxCommandEvent& event);
    void OnCategories(wxCommandEvent& event);
    void OnExams(wxCommandEvent& event);
    void OnBooks(wxCommandEvent& event);
    // Reports (rovaxFrameReports.cpp).
    void OnSessions(wxCommandEvent& event);
    void OnExportQuestions(wxCommandEvent& event);
    void OnUserGuide(wxCommandEvent& event);
    void OnAdminGuide(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    // Connection and synchronisation (rovaxFrameNetwork.cpp).
    void OnNetworkSettings(wxCommandEvent& event);
    void OnReconnectTimer(wxTimerEvent& event);
    void OnKeysTimer(wxTimerEvent& event);
    void OnSocketEvent(wxSocketEvent& event);
    void OnHostLookup(wxThreadEvent& event);
    // Starts a non-blocking connection to a resolved address.
    void ConnectToAddress(const wxString& address, int port);
    // The end of a connection or of an attempt: socket destroyed, "Оффлайн" shown.
    void ConnectionLost();
    void DestroySocket();
    // Before the window goes: socket destroyed, lookups under way cut off.
    void CloseNetwork();
    void OnOutgoingEncoded(wxThreadEvent& event);
    // Creates the handling of received messages and connects the outgoing queue.
    void SetUpNetwork();
    // Empties what is received and what waits to be sent (a connection lost or made).
    void StartNewStream();
    // Reads what has arrived, unless enough is already waiting (see ReceivedMessages).
    void ReadSocket();
    void OnClose(wxCloseEvent& event);
    // The steps of an orderly exit, up to the destruction of the window: library copies
    // removed, database compacted and closed, data file written. Run once.
    void RunExitSteps();
    // Polls for a stop requested by the system (a signal) and exits in order.
    void OnStopRequestTimer(wxTimerEvent& event);
    // The end of the user's session (the toolkit's event to the application).
    void OnEndSession(wxCloseEvent& event);
    // The steps of "Выход" on a request that does not come from the window: through the
    // window's closing, or at once when a dialog waits for an answer that will not come.
    void StopInOrder();

    // Every connection attempt has a number, carried by its socket's events and by its
    // host name lookup: what belongs to an earlier attempt is ignored.
    std::uintptr_t m_connectionNumber = 0;
    // Where host name lookups answer; cut off when the window goes.
    struct LookupMailbox;
    std::shared_ptr<LookupMailbox> m_lookupMailbox;

    std::unique_ptr<ReceivedMessages> m_received;
    // The socket has data that was left unread while much was waiting.
    bool m_inputHeld = false;

    wxTimer m_stopRequestTimer;
    bool m_exitStepsDone = false;
};

// Runs the GUI tests inside a real toolkit application (under Xvfb), with toolkit
// assertions turned into test failures.
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>
#include <iostream>

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override {
        wxInitAllImageHandlers();
        return true;
    }
};

void FailOnAssert(const wxString& file, int line, const wxString& function,
                  const wxString& condition, const wxString& message) {
    if (testenv::IsEndModalWithoutShowModalAllowed(message))
        return;
    if (testenv::InDeathTestChild()) {
        std::cerr << "toolkit assertion in a death test: " << message.utf8_string() << "\n";
        std::_Exit(4);
    }
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "toolkit assertion \"" << condition.utf8_string() << "\" in " << function.utf8_string()
        << ": " << message.utf8_string();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    testenv::PrepareProcessFolders();
    // Registered before the engine exists, so that it runs after the engine's own
    // clean-up at exit.
    std::atexit(testenv::RemoveProcessFolders);
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::cerr << "cannot start the toolkit (is there a display?)\n";
        return 2;
    }
    wxSetAssertHandler(FailOnAssert);
    // The toolkit's log goes to standard error: a log window would wait for a click,
    // at the latest when the process exits.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // A running event loop lets modal dialogs, timers and sockets work as in the program.
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);

    const int result = RUN_ALL_TESTS();

    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}

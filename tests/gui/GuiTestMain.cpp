// Runs the GUI tests inside a real toolkit application (under Xvfb), with toolkit
// assertions turned into test failures.
#include "TestEnvironment.h"

#include "app/RussianLanguage.h"
#include "engine/Platform.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

class TestApp : public wxApp {
public:
    // The toolkit is prepared as the program prepares it, so that windows under test
    // look and speak as in the program.
    bool Initialize(int& argc, wxChar** argv) override {
        platform::KeepScrollBarsVisible();
        return wxApp::Initialize(argc, argv);
    }
    bool OnInit() override {
        UseRussianLanguage();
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

// A busy virtual display now and then refuses a new client for a moment; the test is
// then started again (at most twice) instead of failing for a reason of the machine's.
constexpr const char* kStartAttemptVariable = "TARVIL_GUI_TEST_START_ATTEMPT";

// The variables that the process folders replace, as the test was started with them.
struct StartEnvironment {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> variables;

    StartEnvironment(int argc, char** argv) : arguments(argv, argv + argc) {
        for (const char* name : {"TMPDIR", "HOME", "XDG_CONFIG_HOME"})
            if (const char* value = std::getenv(name))
                variables.emplace_back(name, value);
    }
};

[[noreturn]] void StartAgainOrGiveUp(const StartEnvironment& start) {
#ifndef _WIN32
    const char* previous = std::getenv(kStartAttemptVariable);
    const int attempt = previous ? std::atoi(previous) : 1;
    if (attempt < 3) {
        std::cerr << "the toolkit did not start; trying again\n";
        testenv::RemoveProcessFolders();
        for (const char* name : {"TMPDIR", "HOME", "XDG_CONFIG_HOME", "TARVIL_TEST_ROOT"})
            unsetenv(name);
        for (const auto& [name, value] : start.variables)
            setenv(name.c_str(), value.c_str(), 1);
        setenv(kStartAttemptVariable, std::to_string(attempt + 1).c_str(), 1);
        usleep(500 * 1000);
        std::vector<char*> argv;
        for (const std::string& argument : start.arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
    }
#endif
    std::cerr << "cannot start the toolkit (is there a display?)\n";
    testenv::RemoveProcessFolders();
    std::_Exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    const StartEnvironment start(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    testenv::PrepareProcessFolders();
    // Registered before the engine exists, so that it runs after the engine's own
    // clean-up at exit.
    std::atexit(testenv::RemoveProcessFolders);
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        StartAgainOrGiveUp(start);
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

// The pages of the main window that a window of a lower subsystem returns to, so that
// the test panel can end a test without knowing the main window's class.
#pragma once

class MainWindowPages {
public:
    virtual void ShowMainPage() = 0;
    // The result page after a test.
    virtual void ShowTestResults() = 0;

protected:
    ~MainWindowPages() = default;
};

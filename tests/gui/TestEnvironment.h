// Isolation of GUI tests: every test process has its own temporary folder (TMPDIR) and
// home folder, and every test its own program folder with a supplied data file, the
// program's pictures and a db_files folder.
#pragma once

#include "engine/DataFileFormat.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/string.h>
#include <wx/testing.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testenv {

namespace fs = std::filesystem;

// Called by main() before the toolkit starts: makes (or, in a death test's child,
// reuses) the process's folders and points TMPDIR and HOME at them.
void PrepareProcessFolders();
void RemoveProcessFolders();
// True in the child process of a death test.
bool InDeathTestChild();

fs::path ProcessRoot();
fs::path TempFolder();

// Files of the temporary folder whose names begin with "zq_".
std::vector<std::string> TempFilesWithPrefix(const std::string& prefix = "zq_");

// The supplied data file built from tests/data/program-data, made once per process.
const fs::path& SuppliedDataFile();

// Deciphers a data file with the program's key; empty when it is not one.
datafile::Bytes DecipherDataFile(const fs::path& path);

// Runs a query on an SQLite image held in memory and returns the first column of
// every row.
std::vector<std::string> QueryImage(const datafile::Bytes& image, const std::string& sql);

// A test with a program folder of its own, set up as the executable's folder.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    fs::path ProgramFolder() const { return m_program; }
    fs::path DbFiles() const { return m_program / "db_files"; }
    fs::path DataFile() const { return m_program / "datax.dat"; }

    // Deciphers the data file into the engine's working file and opens it.
    void OpenSuppliedDatabase();

    fs::path m_program;
};

// Expects a message box with the given text (and caption) and answers it. Every shown
// box is also written to standard error, so that a death test can match the order.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    explicit ExpectMessage(const wxString& message, int answer = wxID_OK,
                           const wxString& caption = L"Внимание");

protected:
    int OnInvoked(wxMessageDialog* dialog) const override;

private:
    wxString m_message;
    wxString m_caption;
    int m_answer;
};

// Runs the event loop for a while (timers, socket events, idle processing).
void PumpEvents(int milliseconds);

// While a dialog is answered through wx/testing.h its ShowModal() never runs, so the
// dialog's own EndModal() (called by its OK handler) trips the toolkit's "ShowModal
// wasn't called" assertion after setting the return code. Inside this scope that one
// assertion is tolerated; any other still fails the test.
class AllowEndModalWithoutShowModal {
public:
    AllowEndModalWithoutShowModal();
    ~AllowEndModalWithoutShowModal();
};
bool IsEndModalWithoutShowModalAllowed(const wxString& message);

// Clicks a button of a dialog (the button's own click event, as a user's click) and
// returns the dialog's return code afterwards (0 while the dialog stays open).
int ClickButton(wxDialog* dialog, int buttonId);

// Expects a modal dialog of class T and acts on it: the dialog is initialised (its
// init-dialog handlers run, as ShowModal would do), then `act` fills its controls,
// clicks its buttons (ClickButton) and returns the code ShowModal is to return.
//   wxTEST_DIALOG(list.DoAdd(),
//                 testenv::AnswerDialog<DialogAddEditBook>([](DialogAddEditBook* d) {
//                     ...; return testenv::ClickButton(d, wxID_OK); }));
template <class T>
class AnswerDialog : public wxExpectModalBase<T, AnswerDialog<T>> {
public:
    explicit AnswerDialog(std::function<int(T*)> act) : m_act(std::move(act)) {}

protected:
    int OnInvoked(T* dialog) const override {
        AllowEndModalWithoutShowModal allow;
        dialog->InitDialog();
        return m_act(dialog);
    }

private:
    std::function<int(T*)> m_act;
};

// The warnings and errors logged while it lives, instead of the usual log.
class RecordedErrors : public wxLog {
public:
    RecordedErrors() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~RecordedErrors() override { wxLog::SetActiveTarget(m_previous); }
    RecordedErrors(const RecordedErrors&) = delete;
    RecordedErrors& operator=(const RecordedErrors&) = delete;

    // Everything recorded so far.
    const std::vector<wxString>& Messages() {
        wxLog::FlushActive();
        return m_messages;
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override {
        if (level <= wxLOG_Warning)
            m_messages.push_back(message);
    }

private:
    wxLog* m_previous;
    std::vector<wxString> m_messages;
};

}  // namespace testenv

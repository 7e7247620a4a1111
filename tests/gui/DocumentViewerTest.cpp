// Library documents and guides that the system cannot open: web pages are shown in the
// program's own HTML window, other documents and missing files get a message; the copy
// of a document is one file; the system's opener is watched for its answer.
#include "DialogControls.h"
#include "TraineeTestSupport.h"

#include "engine/CEngine.h"
#include "engine/Platform.h"
#include "reports/zqDialogHtmlWindow.h"

#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>
#include <fstream>

namespace {

using namespace trainee;
using testenv::AnswerDialog;
using testenv::ExpectMessage;

class DocumentViewerTest : public testenv::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        m_frame = StartProgram();
        // The system has a program for nothing.
        platform::SetDocumentOpenerForTests([this](const wxString& path) {
            m_opened.push_back(path);
            return false;
        });
    }
    void TearDown() override {
        platform::SetDocumentOpenerForTests(nullptr);
        m_frame->Destroy();
        ProgramFolderTest::TearDown();
    }

    std::string BookKey(const std::string& name) {
        return SqlValue("SELECT key FROM book WHERE name = '" + name + "';");
    }

    // Chooses the guide from the Help menu.
    void OpenGuide(size_t position) {
        wxMenu* help = m_frame->GetMenuBar()->GetMenu(2);
        wxCommandEvent click(wxEVT_MENU, help->FindItemByPosition(position)->GetId());
        m_frame->ProcessWindowEvent(click);
    }

    // Answers the program's HTML window: its title and a piece of its page.
    static AnswerDialog<zqDialogHtmlWindow> ExpectPage(const wxString& title, const wxString& piece) {
        return AnswerDialog<zqDialogHtmlWindow>([=](zqDialogHtmlWindow* window) {
            EXPECT_EQ(window->GetTitle(), title);
            EXPECT_NE(window->m_html.find(piece), wxString::npos) << window->m_html.utf8_string();
            return wxID_CANCEL;
        });
    }

    rovaxFrame* m_frame = nullptr;
    std::vector<wxString> m_opened;
};

TEST_F(DocumentViewerTest, WebPageTheSystemCannotOpenIsShownInTheProgramsWindow) {
    const auto before = testenv::TempFilesWithPrefix();
    wxTEST_DIALOG(ClickLink(m_frame, "go_book:" + BookKey("Первая помощь")),
                  ExpectPage(L"Первая помощь", L"<body>Помощь</body>"));
    ASSERT_EQ(m_opened.size(), 1u);

    // The copy is one file, named after the document; nothing else is left beside it.
    const auto after = testenv::TempFilesWithPrefix();
    std::vector<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(wxString(testenv::TempFolder().string()) + "/" + added[0], m_opened[0]);
    const std::string file = SqlValue("SELECT file FROM book WHERE name = 'Первая помощь';");
    EXPECT_EQ(added[0].substr(added[0].size() - file.size()), file);
}

TEST_F(DocumentViewerTest, PageInAnotherCharsetIsReadInIt) {
    std::ofstream(DbFiles() / "old.htm", std::ios::binary)
        << "<html><head><meta http-equiv='Content-Type' content='text/html; charset=windows-1251'>"
           "</head><body>\xCF\xF0\xE8\xEA\xE0\xE7</body></html>";  // "Приказ" in Windows-1251
    SqlValue("INSERT INTO book(title, name, file) VALUES('Законы', 'Старый приказ', 'old.htm');");
    wxTEST_DIALOG(ClickLink(m_frame, "go_book:" + BookKey("Старый приказ")),
                  ExpectPage(L"Старый приказ", L"<body>Приказ</body>"));
}

TEST_F(DocumentViewerTest, OtherDocumentsAndMissingFilesGetAMessage) {
    std::ofstream(DbFiles() / "order.pdf", std::ios::binary) << "%PDF-1.4";
    SqlValue("INSERT INTO book(title, name, file) VALUES('Законы', 'Приказ', 'order.pdf');");
    wxTEST_DIALOG(ClickLink(m_frame, "go_book:" + BookKey("Приказ")),
                  ExpectMessage(L"Не удалось открыть документ «Приказ»: в системе нет программы для просмотра файлов этого типа."));
    EXPECT_EQ(m_opened.size(), 1u);

    // A file missing from db_files is reported and nothing is asked of the system.
    const auto before = testenv::TempFilesWithPrefix();
    std::filesystem::remove(DbFiles() / SqlValue("SELECT file FROM book WHERE name = 'О спасателях';"));
    wxTEST_DIALOG(ClickLink(m_frame, "go_book:" + BookKey("О спасателях")),
                  ExpectMessage(L"Не удалось открыть документ «О спасателях»: файл документа не найден."));
    EXPECT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(testenv::TempFilesWithPrefix(), before);
}

TEST_F(DocumentViewerTest, GuidesTheSystemCannotOpenAreShownInTheProgramsWindow) {
    wxTEST_DIALOG(OpenGuide(0), ExpectPage(L"Руководство для обучаемого", L"<html"));
    wxTEST_DIALOG(OpenGuide(1), ExpectPage(L"Руководство по программе", L"<html"));
    EXPECT_EQ(m_opened.size(), 2u);

    std::filesystem::remove(ProgramFolder() / "files" / platform::HelpFileName("user").utf8_string());
    wxTEST_DIALOG(OpenGuide(0),
                  ExpectMessage(L"Не удалось открыть документ «Руководство для обучаемого»: файл документа не найден."));
    EXPECT_EQ(m_opened.size(), 2u);
}

#ifndef __WXMSW__
// The system's opener (xdg-open) answers by its exit status, after the call has returned.
class SystemOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetDocumentOpenerForTests(nullptr);
        wxGetEnv("PATH", &m_path);
        m_folder = testenv::TempFolder() / "opener";
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        m_document = (m_folder / "document.pdf").string();
        std::ofstream(m_document) << "%PDF-1.4";
        wxSetEnv("PATH", wxString(m_folder.string()));
    }
    void TearDown() override { wxSetEnv("PATH", m_path); }

    // An opener that notes the file it was given and ends with the status.
    void InstallOpener(int status) {
        const auto opener = m_folder / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\necho \"$1\" > '" << (m_folder / "asked").string()
                              << "'\nexit " << status << "\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    }

    // Waits until the opener has run and its end has been seen.
    void WaitForOpener() {
        for (int i = 0; i < 100 && !std::filesystem::exists(m_folder / "asked"); ++i)
            testenv::PumpEvents(50);
        testenv::PumpEvents(300);
    }

    wxString m_path;
    std::filesystem::path m_folder;
    std::string m_document;
};

TEST_F(SystemOpenerTest, FailureIsReportedWhenTheOpenerGivesUpOrIsMissing) {
    bool failed = false;
    platform::OpenDocument(wxString(m_document), [&] { failed = true; });
    EXPECT_TRUE(failed) << "no opener at all is known at once";

    InstallOpener(3);  // xdg-open: no program for the file's type
    failed = false;
    platform::OpenDocument(wxString(m_document), [&] { failed = true; });
    EXPECT_FALSE(failed) << "the opener's answer comes later";
    WaitForOpener();
    EXPECT_TRUE(failed);
    std::ifstream asked(m_folder / "asked");
    std::string line;
    std::getline(asked, line);
    EXPECT_EQ(line, m_document);
}

TEST_F(SystemOpenerTest, NothingIsReportedWhenTheOpenerSucceeds) {
    InstallOpener(0);
    bool failed = false;
    platform::OpenDocument(wxString(m_document), [&] { failed = true; });
    WaitForOpener();
    EXPECT_FALSE(failed);
}
#endif

}  // namespace

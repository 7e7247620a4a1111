// The HTML print window: its buttons, the page, printing to a file, saving and the
// geometry remembered in the configuration store.
#include "ReportTestSupport.h"
#include "TestEnvironment.h"

#include "engine/CEngine.h"
#include "reports/RecordSheet.h"
#include "reports/zqDialogHtmlWindow.h"

#include <wx/bmpbuttn.h>
#include <wx/cmndata.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/html/htmlwin.h>
#include <wx/html/htmprint.h>
#include <wx/log.h>
#include <wx/print.h>
#include <wx/tooltip.h>

#include <clocale>
#include <cstdlib>

namespace {

using namespace testenv;
using reporttest::Click;
using reporttest::Named;
using reporttest::RunModal;

const wxString kPage = wxString::FromUTF8(
    u8"<html><meta charset=utf-8><body><h3>Ведомость</h3><p>Иванов&nbsp;И.И. — 5</p></body></html>");

class HtmlWindowTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        m_config = CEngine::Get().m_config;
        ASSERT_NE(m_config, nullptr);
        m_config->DeleteGroup("zqhtmlwindow");
        m_parent = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(200, 150), wxSize(700, 600));
        m_parent->Show();
    }
    void TearDown() override {
        m_parent->Destroy();
        ProgramFolderTest::TearDown();
    }

    long Stored(const char* key) { return m_config->ReadLong(wxString("zqhtmlwindow/") + key, -99); }
    void Store(long full, long x1, long y1, long x2, long y2) {
        m_config->Write("zqhtmlwindow/fullscreen", full);
        m_config->Write("zqhtmlwindow/x1", x1);
        m_config->Write("zqhtmlwindow/y1", y1);
        m_config->Write("zqhtmlwindow/x2", x2);
        m_config->Write("zqhtmlwindow/y2", y2);
    }

    wxConfigBase* m_config = nullptr;
    wxFrame* m_parent = nullptr;
};

// Records the maximising that the window asks for: without a window manager the
// display cannot maximise anything.
class RecordingHtmlWindow : public zqDialogHtmlWindow {
public:
    using zqDialogHtmlWindow::zqDialogHtmlWindow;
    void Maximize(bool maximize) override {
        maximizeRequested = maximize;
        zqDialogHtmlWindow::Maximize(maximize);
    }
    bool maximizeRequested = false;
};

TEST_F(HtmlWindowTest, ShowsThePageWithItsTitleButtonsAndPrintMargins) {
    zqDialogHtmlWindow window(m_parent);
    window.m_title = L"Ведомость";
    window.m_html = kPage;
    EXPECT_EQ(window.GetTitle(), "");

    const struct {
        const char* name;
        const wchar_t* tooltip;
    } buttons[] = {{"ID_BITMAPBUTTON1", L"Печать"},
                   {"ID_BITMAPBUTTON4", L"Настройки страницы"},
                   {"ID_BITMAPBUTTON3", L"Сохранить в файл"},
                   {"wxID_CANCEL", L"Закрыть"}};
    int previousX = -1;
    for (const auto& b : buttons) {
        auto* button = Named<wxBitmapButton>(&window, b.name);
        ASSERT_NE(button, nullptr);
        ASSERT_NE(button->GetToolTip(), nullptr) << b.name;
        EXPECT_EQ(button->GetToolTip()->GetTip(), b.tooltip);
        EXPECT_TRUE(button->GetLabel().empty()) << b.name;
        EXPECT_GT(button->GetPosition().x, previousX) << "buttons from left to right";
        previousX = button->GetPosition().x;
    }
    EXPECT_EQ(Named<wxWindow>(&window, "wxID_CANCEL")->GetId(), wxID_CANCEL);
    auto* view = Named<wxHtmlWindow>(&window, "ID_HTMLWINDOW1");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(window.GetMinSize(), window.GetSize());

    wxString shownText;
    const int code = RunModal(window, [&] {
        EXPECT_EQ(window.GetTitle(), L"Ведомость");
        shownText = view->ToText();
        const wxPageSetupDialogData* setup = window.Printer()->GetPageSetupData();
        EXPECT_EQ(setup->GetMarginTopLeft(), wxPoint(15, 10));
        EXPECT_EQ(setup->GetMarginBottomRight(), wxPoint(10, 10));
        // Settings changed for this window stay with it only.
        window.Printer()->GetPageSetupData()->SetMarginTopLeft(wxPoint(30, 30));
        Click(Named<wxWindow>(&window, "wxID_CANCEL"));
    });
    EXPECT_EQ(code, wxID_CANCEL) << "the close button ends the modal run";
    EXPECT_NE(shownText.Find(L"Ведомость"), wxNOT_FOUND);
    EXPECT_NE(shownText.Find(L"Иванов"), wxNOT_FOUND);

    zqDialogHtmlWindow second(m_parent);
    RunModal(second, [&] {
        EXPECT_EQ(second.Printer()->GetPageSetupData()->GetMarginTopLeft(), wxPoint(15, 10));
    });
}

// Checks the save dialog's texts and answers it with cancel.
class ExpectSaveDialog : public wxExpectModalBase<wxFileDialog, ExpectSaveDialog> {
protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        EXPECT_EQ(dialog->GetMessage(), L"Сохранить файл");
        EXPECT_EQ(dialog->GetWildcard(), "(*.html)|*.html");
        EXPECT_TRUE(dialog->HasFlag(wxFD_SAVE));
        EXPECT_FALSE(dialog->HasFlag(wxFD_OVERWRITE_PROMPT));
        return wxID_CANCEL;
    }
};

TEST_F(HtmlWindowTest, SavingWritesExactlyThePageInUtf8WithoutByteOrderMark) {
    const std::string path = (ProgramFolder() / "sheet.html").string();
    std::ofstream(path) << std::string(5000, 'x');  // an older, longer file is replaced

    zqDialogHtmlWindow window(m_parent);
    window.m_html = kPage;
    EXPECT_TRUE(window.WritePageTo(wxString::FromUTF8(path)));
    EXPECT_EQ(reporttest::ReadBytes(path), std::string(kPage.utf8_str()));
    EXPECT_EQ(reporttest::ReadBytes(path).substr(0, 6), "<html>") << "no byte order mark";
    {
        wxLogNull quiet;  // the toolkit logs the failure
        EXPECT_FALSE(window.WritePageTo(wxString::FromUTF8((ProgramFolder() / "no" / "x.html").string())));
    }

    // The save button asks for the file; cancelling writes nothing.
    RunModal(window, [&] {
        wxTEST_DIALOG(Click(Named<wxWindow>(&window, "ID_BITMAPBUTTON3")), ExpectSaveDialog());
        EXPECT_TRUE(window.IsModal()) << "the window stays open";
    });
    EXPECT_EQ(reporttest::ReadBytes(path), std::string(kPage.utf8_str()));
}

TEST_F(HtmlWindowTest, FirstOpeningStoresItsRectangleAndTheNextRestoresIt) {
    wxRect shown;
    {
        zqDialogHtmlWindow window(m_parent);
        window.m_config = m_config;
        RunModal(window, [&] { shown = window.GetRect(); });
        // Fitted size, centred over the parent.
        EXPECT_EQ(shown.GetSize(), window.GetMinSize());
        const wxPoint parentCentre = m_parent->GetRect().GetPosition() + m_parent->GetSize() / 2;
        EXPECT_NEAR(shown.x + shown.width / 2, parentCentre.x, 2);
        EXPECT_NEAR(shown.y + shown.height / 2, parentCentre.y, 2);
    }
    EXPECT_EQ(Stored("fullscreen"), 0);
    EXPECT_EQ(Stored("x1"), shown.x);
    EXPECT_EQ(Stored("y1"), shown.y);
    EXPECT_EQ(Stored("x2"), shown.x + shown.width);
    EXPECT_EQ(Stored("y2"), shown.y + shown.height);

    Store(0, 40, 30, 940, 730);
    {
        zqDialogHtmlWindow window(m_parent);
        window.m_config = m_config;
        RunModal(window, [&] {
            EXPECT_EQ(window.GetRect(), wxRect(40, 30, 900, 700));
            window.SetSize(60, 50, 1000, 760);
        });
    }
    EXPECT_EQ(Stored("x1"), 60);
    EXPECT_EQ(Stored("y1"), 50);
    EXPECT_EQ(Stored("x2"), 1060);
    EXPECT_EQ(Stored("y2"), 810);
}

TEST_F(HtmlWindowTest, StoredRectangleWithAMinusOneIsIgnoredAsAWhole) {
    for (const char* key : {"x1", "y1", "x2", "y2"}) {
        Store(0, 40, 30, 940, 730);
        m_config->Write(wxString("zqhtmlwindow/") + key, -1L);
        RecordingHtmlWindow window(m_parent);
        window.m_config = m_config;
        RunModal(window, [&] {
            EXPECT_EQ(window.GetSize(), window.GetMinSize()) << key;
            EXPECT_NE(window.GetPosition(), wxPoint(40, 30)) << key;
        });
        EXPECT_FALSE(window.maximizeRequested);
    }
}

TEST_F(HtmlWindowTest, WindowClosedMaximisedAsksToBeMaximisedAgain) {
    Store(1, 40, 30, 940, 730);
    RecordingHtmlWindow window(m_parent);
    window.m_config = m_config;
    RunModal(window, [] {});
    EXPECT_TRUE(window.maximizeRequested);

    Store(0, 40, 30, 940, 730);
    RecordingHtmlWindow normal(m_parent);
    normal.m_config = m_config;
    RunModal(normal, [] {});
    EXPECT_FALSE(normal.maximizeRequested);
}

TEST_F(HtmlWindowTest, WithoutConfigurationNothingIsStored) {
    {
        zqDialogHtmlWindow window(m_parent);
        RunModal(window, [] {});
    }
    EXPECT_FALSE(m_config->HasGroup("zqhtmlwindow"));
}

// The record sheet goes through the window's own printing object into a PostScript
// file (no print dialog), which ghostscript turns into a PDF and poppler into text.
TEST_F(HtmlWindowTest, PrintsTheRecordSheetThroughItsPrintingObject) {
    const Rows sessions = {{{"user_name", "Petrov P.P."}, {"department", "PSCh-7"},
                            {"name_exam", "<b>Rescuer</b>"}, {"date_end", "2026-12-14"},
                            {"num_q_all", "20"}, {"num_q_ok", "18"}, {"status", "1"}}};
    zqDialogHtmlWindow window(m_parent);
    window.m_html = wxString::FromUTF8(journal::BuildRecordSheet(sessions, "14.12.2026", "Sidorov"));
    const std::string ps = (ProgramFolder() / "sheet.ps").string();
    const std::string pdf = (ProgramFolder() / "sheet.pdf").string();
    const std::string txt = (ProgramFolder() / "sheet.txt").string();
    wxPrintFactory::SetPrintFactory(new wxNativePrintFactory);
    // The PostScript printer measures text through the C library's multibyte conversion:
    // under the program's UTF-8 locale each Cyrillic letter counts as two Latin ones and
    // the sheet seems too wide for the page, which asks whether to print it cut. What is
    // printed is checked here, not that measuring, so the conversion is the plain one.
    const std::string characters = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    RunModal(window, [&] {
        wxHtmlEasyPrinting* printer = window.Printer();
        printer->SetPromptMode(wxHtmlEasyPrinting::Prompt_Never);
        printer->GetPrintData()->SetPrintMode(wxPRINT_MODE_FILE);
        printer->GetPrintData()->SetFilename(ps);
        EXPECT_EQ(printer->GetName(), L"Распечатать на принтере");
        Click(Named<wxWindow>(&window, "ID_BITMAPBUTTON1"));
    });
    std::setlocale(LC_CTYPE, characters.c_str());
    ASSERT_TRUE(fs::exists(ps));
    ASSERT_EQ(std::system(("ps2pdf '" + ps + "' '" + pdf + "' && pdftotext -layout '" + pdf +
                           "' '" + txt + "'").c_str()),
              0);
    const std::string text = reporttest::ReadBytes(txt);
    EXPECT_NE(text.find("Petrov"), std::string::npos) << text;
    EXPECT_NE(text.find("_P.P."), std::string::npos) << text;
    EXPECT_NE(text.find("PSCh"), std::string::npos) << text;
    EXPECT_NE(text.find("Rescuer"), std::string::npos) << text;
    EXPECT_NE(text.find("14.12.2026"), std::string::npos) << text;
    EXPECT_NE(text.find("/Sidorov/"), std::string::npos) << text;
}

}  // namespace

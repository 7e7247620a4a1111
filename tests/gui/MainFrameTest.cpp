#include "TestEnvironment.h"

#include "app/DialogSplash.h"
#include "app/MainPage.h"
#include "app/rovaxFrame.h"
#include "engine/CEngine.h"
#include "engine/Platform.h"

#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <fstream>

namespace {

using namespace testenv;

class MainFrameTest : public ProgramFolderTest {
protected:
    // Builds the main window with the start-up splash answered.
    rovaxFrame* StartProgram() {
        rovaxFrame* frame = nullptr;
        wxTEST_DIALOG(frame = new rovaxFrame(nullptr, wxID_ANY),
                      wxExpectDismissableModal<DialogSplash>(wxID_CANCEL));
        return frame;
    }

    std::string SqlValue(const char* sql) {
        Rows rows;
        CEngine::Get().Query(sql, rows);
        return rows.empty() || rows[0].empty() ? "" : rows[0].begin()->second;
    }
};

std::vector<wxString> MenuLabels(wxMenu* menu) {
    std::vector<wxString> labels;
    for (wxMenuItem* item : menu->GetMenuItems())
        labels.push_back(item->IsSeparator() ? wxString("-") : item->GetItemLabel());
    return labels;
}

TEST_F(MainFrameTest, StartUpShowsTheMainPageWithMenuAndStatusBar) {
    rovaxFrame* frame = StartProgram();
    CEngine& engine = CEngine::Get();

    EXPECT_EQ(frame->GetTitle(), L"Тарвил");
    EXPECT_EQ(engine.m_parent, frame);
    EXPECT_NE(engine.m_db, nullptr);
    EXPECT_EQ(SqlValue("SELECT value FROM sett WHERE param = 'trg';"), "on");
    EXPECT_EQ(engine.m_programName, L"Тестовая станция");

    EXPECT_TRUE(frame->m_reconnectTimer.IsRunning());
    EXPECT_EQ(frame->m_reconnectTimer.GetInterval(), 30000);
    EXPECT_FALSE(frame->m_reconnectTimer.IsOneShot());
    EXPECT_FALSE(frame->m_keysTimer.IsRunning());

    ASSERT_EQ(frame->m_statusBar->GetFieldsCount(), 2);
    EXPECT_EQ(frame->m_statusBar->GetStatusText(0), "");
    EXPECT_EQ(frame->m_statusBar->GetStatusText(1), "");

    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabel(0), L"Файл");
    EXPECT_EQ(bar->GetMenuLabel(1), L"Администрирование");
    EXPECT_EQ(bar->GetMenuLabel(2), L"Помощь");
    EXPECT_EQ(MenuLabels(bar->GetMenu(0)), std::vector<wxString>{L"&Выход\tAlt-F4"});
    EXPECT_EQ(MenuLabels(bar->GetMenu(1)),
              (std::vector<wxString>{L"Начать администрирование", L"Закончить администрирование",
                                     "-", L"Настройки", L"Наполнение", "-",
                                     L"Список проведенных экзаменов"}));
    wxMenu* admin = bar->GetMenu(1);
    EXPECT_EQ(MenuLabels(admin->FindItemByPosition(3)->GetSubMenu()),
              (std::vector<wxString>{L"Операторы программы", L"Сетевые настройки"}));
    EXPECT_EQ(MenuLabels(admin->FindItemByPosition(4)->GetSubMenu()),
              (std::vector<wxString>{L"Вопросы", L"Предмет подготовки", L"Категории тестов",
                                     L"Экзамены", L"Литература", "-",
                                     L"Экспорт вопросов в HTML"}));
    EXPECT_EQ(MenuLabels(bar->GetMenu(2)),
              (std::vector<wxString>{L"Руководство для обучаемого", L"Руководство по программе",
                                     L"О программе\tF1"}));
    EXPECT_EQ(bar->GetHelpString(wxID_EXIT), "Quit the application");
    EXPECT_EQ(bar->GetHelpString(wxID_ABOUT), "Show info about this application");

    // The main page, with its pictures taken from the program's folder.
    const wxString page = frame->m_htmlView->ToText();
    EXPECT_NE(page.Find(L"Этот режим предназначен для учебного тестирования."), wxNOT_FOUND);
    EXPECT_TRUE(frame->m_htmlView->IsShown());
    frame->Destroy();
}

TEST_F(MainFrameTest, MainPageFollowsItsTemplate) {
    const wxString page = BuildMainPage("/opt/tarvil");
    EXPECT_TRUE(page.StartsWith(L"<html><body link=#cc0000  alink=#cc0000  vlink=#cc0000 bgcolor=#eeeeee><meta charset=utf-8><br><h1><center>Тарвил</center></h1>"));
    EXPECT_NE(page.Find("<a href='learn'><img src='/opt/tarvil/files/button_learn.png'></a>"), wxNOT_FOUND);
    EXPECT_NE(page.Find("<a href='exam'><img src='/opt/tarvil/files/button_exam.png'></a>"), wxNOT_FOUND);
    EXPECT_NE(page.Find("<a href='books'><img src='/opt/tarvil/files/button_books.png'></a>"), wxNOT_FOUND);
    EXPECT_NE(page.Find("<td rowspan=3><img src='/opt/tarvil/files/main2.jpg'></td>"), wxNOT_FOUND);
    EXPECT_TRUE(page.EndsWith("</center></b></font></td></tr></table></center></body></html>"));
}

TEST_F(MainFrameTest, HelpCommandsOpenTheGuidesAndAboutNamesTheProgram) {
    rovaxFrame* frame = StartProgram();
    std::vector<wxString> opened;
    platform::SetDocumentOpenerForTests([&](const wxString& path) {
        opened.push_back(path);
        return true;
    });
    wxMenuBar* bar = frame->GetMenuBar();
    wxMenu* help = bar->GetMenu(2);
    for (size_t i = 0; i < 2; ++i) {
        wxCommandEvent click(wxEVT_MENU, help->FindItemByPosition(i)->GetId());
        frame->ProcessWindowEvent(click);
    }
    const wxString files = wxString(ProgramFolder().string()) + "/files/";
    EXPECT_EQ(opened, (std::vector<wxString>{files + platform::HelpFileName("user"),
                                             files + platform::HelpFileName("admin_help")}));

    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    wxTEST_DIALOG(frame->ProcessWindowEvent(about),
                  ExpectMessage(wxString(L"Тарвил.\n\nЗаказчик:\t") +
                                    L"Учебно-методический центр подготовки спасателей" +
                                    L"\nИсполнитель:\tОтдел информационных технологий учебного центра",
                                wxID_OK, L"О программе..."));
    frame->Destroy();
}

TEST_F(MainFrameTest, EndingAdministrationClearsTheOperatorAndTitle) {
    rovaxFrame* frame = StartProgram();
    CEngine::Get().m_operator.name = L"Петров";
    CEngine::Get().m_operator.isLoggedIn = true;
    frame->SetTitle(L"Режим администрирования - Петров");
    wxCommandEvent end(wxEVT_MENU, frame->GetMenuBar()->FindMenuItem(L"Администрирование",
                                                                     L"Закончить администрирование"));
    frame->ProcessWindowEvent(end);
    EXPECT_FALSE(CEngine::Get().m_operator.isLoggedIn);
    EXPECT_TRUE(CEngine::Get().m_operator.name.empty());
    EXPECT_EQ(frame->GetTitle(), L"Тарвил");
    frame->Destroy();
}

// Closing the window compacts the database, enciphers it back into datax.dat, removes
// library copies no live book refers to, and at exit nothing is left in the temporary
// folder.
TEST_F(MainFrameTest, ShutdownSavesTheDataAndCleansUp) {
    const fs::path orphan = DbFiles() / "zq_book_O'Neil.pdf";
    const fs::path deleted = DbFiles() / "zq_book_2.html";  // its book is flagged deleted
    const fs::path live = DbFiles() / "zq_book_1.html";
    const fs::path other = DbFiles() / "notes.txt";
    if (!InDeathTestChild()) {
        std::ofstream(orphan) << "orphan";
        std::ofstream(other) << "not a copy";
    }
    ASSERT_TRUE(fs::exists(live));
    ASSERT_TRUE(fs::exists(deleted));

    EXPECT_EXIT(
        {
            rovaxFrame* frame = StartProgram();
            CEngine& engine = CEngine::Get();
            engine.Execute(L"INSERT INTO category(name) VALUES('Добавлена перед выходом');");
            engine.Execute("UPDATE book SET flag_deleted = 1 WHERE key = '2';");
            frame->Close();
            PumpEvents(50);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    const auto image = DecipherDataFile(DataFile());
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(QueryImage(image, "SELECT count(*) FROM category WHERE name = 'Добавлена перед выходом'"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(QueryImage(image, "SELECT value FROM sett WHERE param = 'trg'"),
              std::vector<std::string>{"on"});
    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_FALSE(fs::exists(deleted));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(TempFilesWithPrefix("zq_").empty());
}

TEST_F(MainFrameTest, SplashFillsItsGaugeAndClosesItself) {
    DialogSplash splash(nullptr);
    EXPECT_EQ(splash.ShowModal(), wxID_CANCEL);
}

}  // namespace

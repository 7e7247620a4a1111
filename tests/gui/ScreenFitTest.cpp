// What a trainee sees on a 1366x768 screen: scroll bars that show that a page goes on,
// the main page whole, and a question with a picture together with its answers.
#include "TraineeTestSupport.h"

#include "engine/CEngine.h"
#include "testing/PanelMainTest.h"

#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <string>

namespace {

using namespace trainee;

// A maximised window on a 1366x768 screen keeps what a taskbar or top panel and a title
// bar leave: 64 pixels less on the usual desktops.
constexpr int kScreenWidth = 1366;
constexpr int kMaximisedHeight = 768 - 64;

class ScreenFitTest : public testenv::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        m_frame = StartProgram();
        m_frame->Show();
        ResizeFrame(kScreenWidth, kMaximisedHeight);
    }
    void TearDown() override {
        m_frame->Destroy();
        ProgramFolderTest::TearDown();
    }

    void ResizeFrame(int width, int height) {
        m_frame->SetSize(width, height);
        m_frame->Layout();
        testenv::PumpEvents(200);
    }

    // Height of the page below the visible part of the view (0 when it all shows).
    static int HiddenHeight(wxHtmlWindow* view) {
        return std::max(0, view->GetVirtualSize().y - view->GetClientSize().y);
    }

    rovaxFrame* m_frame = nullptr;
};

// A picture of the given size as the question editor stores it.
std::string PictureHex(int width, int height) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), 90, 140, 200);
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return CEngine::HexEncode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST_F(ScreenFitTest, ScrollBarsShowWhenAPageGoesOn) {
    // A short window: the main page needs scrolling.
    ResizeFrame(800, 300);
    wxHtmlWindow* view = m_frame->m_htmlView;
    ASSERT_GT(view->GetVirtualSize().y, view->GetClientSize().y);
    // A drawn scroll bar takes its width from the page; an overlay one takes nothing.
    EXPECT_GE(view->GetSize().x - view->GetClientSize().x, 8);
}

TEST_F(ScreenFitTest, MainPageFitsTheScreen) {
    m_frame->ShowMainPage();
    testenv::PumpEvents(100);
    EXPECT_EQ(HiddenHeight(m_frame->m_htmlView), 0)
        << "view " << m_frame->m_htmlView->GetClientSize().y << ", page "
        << m_frame->m_htmlView->GetVirtualSize().y;
}

TEST_F(ScreenFitTest, QuestionWithAPictureShowsItsAnswers) {
    // A long question of three lines with four answers and a picture of the largest size
    // the supplied questions use.
    const std::string subject = AddSubject("Картинки");
    SqlValue(
        "INSERT INTO question(body, body_theory, body_ans, arr_key_category, key_subj, picture) "
        "VALUES('Спасатель подходит к пострадавшему, который лежит на спине без сознания, "
        "дышит ровно и не имеет видимых травм. Какое положение следует придать пострадавшему "
        "до прибытия бригады скорой медицинской помощи, как показано на рисунке?', 'Теория', "
        "'$zqBeginAnswer$0Оставить лежать на спине и подложить под голову свёрнутую одежду"
        "$zqBeginAnswer$1Повернуть на бок, согнув верхнюю ногу в колене, голову запрокинуть"
        "$zqBeginAnswer$0Усадить, прислонив спиной к стене или дереву, и дать воды"
        "$zqBeginAnswer$0Положить на живот, повернув голову набок и вытянув руки вдоль тела', "
        "'1;', '" + subject + "', '" + PictureHex(420, 190) + "');");
    const std::string exam = AddExam("Картинки", 5, 1, "1", subject + ";", 1);
    ClickLink(m_frame, "learn");
    ClickLink(m_frame, "start_exam:" + exam);
    testenv::PumpEvents(200);

    wxHtmlWindow* view = m_frame->m_testPanel->m_questionView;
    ASSERT_NE(view->ToText().find(L"Положить на живот"), wxString::npos);
    EXPECT_EQ(HiddenHeight(view), 0)
        << "view " << view->GetClientSize().y << ", page " << view->GetVirtualSize().y;
}

}  // namespace

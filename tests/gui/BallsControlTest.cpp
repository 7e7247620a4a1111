// The ball control in a sizer: its height for the balls at its width, its states and
// the four ball pictures kept inside the program.
#include "TestEnvironment.h"

#include "resources/BallIcons.h"
#include "testing/zqStaticBalls.h"

#include <wx/frame.h>
#include <wx/sizer.h>

namespace {

class BallsControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "balls");
        m_sizer = new wxBoxSizer(wxVERTICAL);
        m_balls = new zqStaticBalls(m_frame, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, wxBORDER_NONE, "ID_STATICTEXT1");
        m_sizer->Add(m_balls, 0, wxEXPAND, 0);
        m_frame->SetSizer(m_sizer);
        m_frame->Show();
    }
    void TearDown() override { m_frame->Destroy(); }

    int MinHeightAt(int width, int count) {
        m_frame->SetClientSize(width, 300);
        m_sizer->Layout();
        m_balls->SetStates(std::vector<int>(count, 0), 0);
        testenv::PumpEvents(50);
        EXPECT_EQ(m_balls->GetClientSize().x, width);
        return m_sizer->GetItem(m_balls)->GetMinSize().y;
    }

    wxFrame* m_frame = nullptr;
    wxBoxSizer* m_sizer = nullptr;
    zqStaticBalls* m_balls = nullptr;
};

TEST_F(BallsControlTest, TakesTheHeightOfItsRows) {
    EXPECT_EQ(MinHeightAt(200, 20), 62);
    EXPECT_EQ(MinHeightAt(404, 8), 22);
    EXPECT_EQ(MinHeightAt(404, 0), 2);
    EXPECT_EQ(MinHeightAt(300, 30), 62);  // 14 a row: three rows
}

TEST_F(BallsControlTest, StartsWithTenGreyBallsAndKeepsTheCurrentOneInRange) {
    EXPECT_EQ(m_balls->States(), std::vector<int>(10, 0));
    EXPECT_EQ(m_balls->CurrentBall(), 0);
    m_balls->SetStates({1, 2, 3}, 2);
    EXPECT_EQ(m_balls->States(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(m_balls->CurrentBall(), 2);
    m_balls->SetStates({1, 2, 3}, 3);
    EXPECT_EQ(m_balls->CurrentBall(), 0);
    m_balls->SetStates({1, 2, 3}, -1);
    EXPECT_EQ(m_balls->CurrentBall(), 0);
}

TEST(BallIconsTest, FourSixteenPixelBallsAreInsideTheProgram) {
    for (const char* name :
         {"ZQ_ICO_BALL_GRAY", "ZQ_ICO_BALL_GREEN", "ZQ_ICO_BALL_RED", "ZQ_ICO_BALL_YELLOW"}) {
        SCOPED_TRACE(name);
        const wxBitmap bitmap = resources::LoadBallBitmap(name);
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetSize(), wxSize(16, 16));
        EXPECT_TRUE(resources::LoadBallIcon(name).IsOk());
    }
    EXPECT_FALSE(resources::LoadBallBitmap("ZQ_ICO_BALL_BLUE").IsOk());
}

}  // namespace

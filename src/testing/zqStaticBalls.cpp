#include "testing/zqStaticBalls.h"

#include "resources/BallIcons.h"
#include "testing/BallLayout.h"

#include <wx/dcbuffer.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>

namespace {
constexpr int kMinWidth = 24;
}  // namespace

zqStaticBalls::zqStaticBalls(wxWindow* parent, wxWindowID id, const wxString& label,
                             const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : wxGenericStaticText(parent, id, label, pos, size, style, name),
      m_ballImages(std::make_unique<wxImageList>(16, 16, true)),
      m_ballStates(10, 0) {
    for (const char* resource :
         {"ZQ_ICO_BALL_GRAY", "ZQ_ICO_BALL_GREEN", "ZQ_ICO_BALL_RED", "ZQ_ICO_BALL_YELLOW"})
        m_ballImages->Add(resources::LoadBallIcon(resource));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &zqStaticBalls::OnPaint, this);
    Bind(wxEVT_SIZE, &zqStaticBalls::OnSize, this);
}

zqStaticBalls::~zqStaticBalls() = default;

void zqStaticBalls::SetStates(const std::vector<int>& states, int current) {
    m_ballStates = states;
    m_currentBall = current >= 0 && current < static_cast<int>(states.size()) ? current : 0;
    FitHeight();
    if (wxSizer* sizer = GetContainingSizer())
        sizer->Layout();
    Refresh();
}

wxSize zqStaticBalls::DoGetBestSize() const {
    const int width = GetClientSize().x;
    return wxSize(kMinWidth, balls::RequiredHeight(width, static_cast<int>(m_ballStates.size())));
}

void zqStaticBalls::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, client.x, client.y);
    const int count = static_cast<int>(m_ballStates.size());
    if (count == 0)
        return;
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetFont(GetFont());
    dc.SetTextForeground(*wxBLACK);

    const balls::Layout layout = balls::ComputeLayout(client.x, count);
    for (int i = 0; i < count; ++i) {
        const balls::Place& place = layout.places[i];
        if (m_ballStates[i] >= 0 && m_ballStates[i] < m_ballImages->GetImageCount())
            m_ballImages->Draw(m_ballStates[i], dc, place.x, place.y,
                               wxIMAGELIST_DRAW_TRANSPARENT);
        dc.DrawLabel(wxString::Format("%d", i + 1), wxRect(place.x, place.labelY, 15, 15),
                     wxALIGN_CENTER);
        if (i == m_currentBall) {
            if (layout.oneRow)
                dc.DrawRectangle(place.x - 2, 1, 20, 18);
            else
                dc.DrawRectangle(place.x, place.y, 15, 15);
        }
    }
}

// The item's minimum width stays small: a minimum of the current width would keep the
// panel from ever getting narrower again.
void zqStaticBalls::FitHeight() {
    wxSizer* sizer = GetContainingSizer();
    if (sizer == nullptr || sizer->GetItem(this) == nullptr)
        return;
    const int height =
        balls::RequiredHeight(GetClientSize().x, static_cast<int>(m_ballStates.size()));
    if (sizer->GetItem(this)->GetMinSize() != wxSize(kMinWidth, height))
        sizer->SetItemMinSize(this, kMinWidth, height);
}

void zqStaticBalls::OnSize(wxSizeEvent& event) {
    wxSizer* sizer = GetContainingSizer();
    if (sizer != nullptr && sizer->GetItem(this) != nullptr) {
        const wxSize before = sizer->GetItem(this)->GetMinSize();
        FitHeight();
        // Only a change of the needed height lays the sizer out again, so that the
        // layout does not feed back into itself.
        if (sizer->GetItem(this)->GetMinSize() != before)
            sizer->Layout();
    }
    event.Skip();
}

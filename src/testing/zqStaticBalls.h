// The row of numbered coloured balls above a question: one ball per question of the
// test, grey (not answered), green (right), red (wrong) or yellow (skipped), the
// current one framed. Drawn by the program itself, so that it paints on every platform.
#pragma once

#include <wx/stattext.h>
#include <wx/generic/stattextg.h>

#include <memory>
#include <vector>

class wxImageList;
class wxPaintEvent;
class wxSizeEvent;

class zqStaticBalls : public wxGenericStaticText {
public:
    zqStaticBalls(wxWindow* parent, wxWindowID id, const wxString& label,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = 0, const wxString& name = wxStaticTextNameStr);
    ~zqStaticBalls() override;

    void SetStates(const std::vector<int>& states, int current);

    const std::vector<int>& States() const { return m_ballStates; }
    int CurrentBall() const { return m_currentBall; }

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    // Gives the control the height its rows need at its current width.
    void FitHeight();

    std::unique_ptr<wxImageList> m_ballImages;
    std::vector<int> m_ballStates;
    int m_currentBall = 0;
};
